#pragma once

// The company screen: one row per company of the tables, built once when
// the hub sets its screens up; entering the screen refreshes the rows, and
// while it is the hub's sub-screen they collect their income every frame. A
// row's select button opens the effect window for its company.

#include "Managed/Game/Controls/ControlCompany.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class SceneCompany : public SceneState
{
public:
    // The prefab the hub makes the screen's root from.
    static constexpr const char16_t* kPrefabPath = u"UI/Company";
    static constexpr const char16_t* kItemGridName = u"ItemGrid";
    static constexpr const char16_t* kItemTemplateName = u"CompanyRowTemplate";
    static constexpr const char16_t* kHintLabelName = u"HintLabel";
    static constexpr const char16_t* kSummaryLabelName = u"SummaryLabel";
    static constexpr const char16_t* kEnterLog = u"Company screen opened";

    // Binds the children and builds the list; once.
    void Init();
    void OnEnter() override;
    void OnExit() override;
    void OnUpdate() override;
    // A row's select button: the effect window for its company.
    void OnRowEffect(ControlCompany* row);
    // The summed levels of the player's companies against how many are bought.
    static System::String* GetSummaryText();

    bool initialised;
    OrvexEngine::UI::GridLayoutGroup* itemGrid;
    OrvexEngine::GameObject* itemTemplate;
    List<ControlCompany*>* rows;
    OrvexEngine::UI::Text* hintLabel;
    OrvexEngine::UI::Text* summaryLabel;

private:
    void BuildList();
};
} // namespace Game
