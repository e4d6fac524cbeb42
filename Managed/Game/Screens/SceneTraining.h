#pragma once

// The training screen: one row per training course of the tables, built
// once, and the counts of the player's nine item kinds. A row's training
// redraws the counts and the hub's header; a tap on a row opens the trick
// window with the course's perks.

#include "Managed/Game/Controls/ControlTraining.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/Game/Windows/WndTrick.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class SceneTraining : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Training";
    // The item kinds whose counts the screen shows: 1 to this.
    static constexpr int32_t kShownKinds = 9;
    static constexpr const char16_t* kListGridName = u"ItemGrid";
    static constexpr const char16_t* kRowTemplateName = u"TrainingRowTemplate";
    static constexpr const char16_t* kFirstPanelName = u"ListPanel";
    static constexpr const char16_t* kSecondPanelName = u"ItemPanel";
    static constexpr const char16_t* kCaptionTextName = u"CaptionLabel";
    // The count texts of kinds 1 to 9.
    static constexpr const char16_t* kKindTextNames[kShownKinds] = {u"Item1", u"Item2", u"Item3", u"Item4", u"Item5",
                                                                    u"Item6", u"Item7", u"Item8", u"Item9"};
    // {0}: the count of an item kind.
    static constexpr const char16_t* kCountFormat = u"x{0}";

    void _ctor();
    // Binds the children, builds the list and shows the caption and counts; once.
    void Init();
    void OnEnter() override;
    void OnExit() override;
    void OnUpdate() override {}
    // The counts of kinds 1 to 9 from the player's items, in their order.
    void RefreshAttributes();
    void OnItemTrained(ControlTraining* row);
    void OnShowItemDetails(ControlTraining* row);

    bool initialised;
    OrvexEngine::UI::GridLayoutGroup* listGrid;
    OrvexEngine::UI::Button* rowTemplate;
    OrvexEngine::Animator* firstPanel;
    OrvexEngine::Animator* secondPanel;
    OrvexEngine::UI::Text* captionText;
    Moxtar::Array<OrvexEngine::UI::Text*>* kindTexts;
    List<ControlTraining*>* rows;
    // Given by the hub when it sets its screens up.
    WndTrick* trickWindow;

private:
    void BindChildren();
    void BuildList();
};
} // namespace Game
