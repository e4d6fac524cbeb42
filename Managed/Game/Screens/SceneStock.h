#pragma once

// The stock market screen: one row per stock of the tables, built once on
// the first open and refreshed on each; a detail panel that takes the grid
// cell right below the selected row; the trade panel of a row; and the stock
// tip window. Prices take their steps while the screen is the hub's
// sub-screen, except while the trade panel is open.

#include "Managed/Game/Controls/ControlStock.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"

namespace Game
{
class SceneStock : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Stock";
    static constexpr const char16_t* kListGridName = u"ItemGrid";
    static constexpr const char16_t* kAnimatedPanelName = u"ListPanel";
    static constexpr const char16_t* kDetailPanelName = u"DetailPanel";
    static constexpr const char16_t* kRowTemplateName = u"StockRowTemplate";
    static constexpr const char16_t* kListViewportName = u"Viewport";
    static constexpr const char16_t* kTipButtonName = u"TipButton";
    // Objects of the prefab hidden when the screen is set up.
    static constexpr const char16_t* kMarkerNames[] = {u"GuideArrow", u"GuideFinger"};
    static constexpr const char16_t* kEnterLog = u"Stock screen opened";

    // The screen last entered; the trade panel clears its trade flag when it closes.
    static SceneStock* get_Instance() { return s_Instance; }
    // Binds the children, builds the list, makes the trade panel and takes
    // the model's price notice; once.
    void Init();
    void OnEnter() override;
    void OnExit() override;
    // A price step, unless the trade panel is open.
    void OnUpdate() override;
    // A row's detail shown (selected) or hidden; a row selected while
    // another is closes the other first.
    void OnRowSelected(ControlStock* row, bool selected);
    void OnRowTrade(ControlStock* row);
    void OpenStockTip();
    void RefreshAllRows();

    bool initialised;
    OrvexEngine::UI::GridLayoutGroup* listGrid;
    OrvexEngine::GameObject* animatedPanel;
    OrvexEngine::GameObject* detailPanel;
    OrvexEngine::UI::Button* rowTemplate;
    OrvexEngine::RectTransform* listViewport;
    OrvexEngine::UI::Button* tipButton;
    List<ControlStock*>* rows;
    ControlStock* selectedRow;
    StockTradePanel* tradePanel;
    // True while the trade panel is open; prices do not move meanwhile.
    bool tradeOpen;

private:
    void BindChildren();
    void BuildList();
    // The list's height for `cells` grid cells, at least the viewport's.
    void FitList(int32_t cells);

    static inline SceneStock* s_Instance = nullptr;
};
} // namespace Game
