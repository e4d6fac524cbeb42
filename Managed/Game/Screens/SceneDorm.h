#pragma once

// The dormitory screen: one row per dormitory item of the tables, built once
// when the hub sets its screens up and ticked every frame while the screen
// shows, and a count of the items being upgraded against those whose
// requirement is met. When a row's upgrade ends, the rows that wait for
// exactly that item at its new level are redrawn at once.

#include "Managed/Game/Controls/ControlDorm.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class SceneDorm : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Dorm";
    static constexpr const char16_t* kRowTemplateName = u"DormRowTemplate";
    static constexpr const char16_t* kHintLabelName = u"HintLabel";
    static constexpr const char16_t* kCountLabelName = u"CountLabel";
    static constexpr const char16_t* kItemGridName = u"ItemGrid";
    static constexpr const char16_t* kEnterLog = u"Dorm screen opened";
    static constexpr const char16_t* kUnknownItemFormat = u"No dorm item {0} in the tables";

    // Binds the children, counts and builds the list; once.
    void Init();
    void OnEnter() override;
    void OnExit() override;
    void OnUpdate() override;
    // The count label: the player's items being upgraded, and the items
    // whose requirement the player's items meet (an item named by a
    // requirement that the player has no entry of counts as met).
    void UpdateCount();
    // A row started its upgrade.
    void OnRowStarted(ControlDorm* row);
    // A row's upgrade ended: the other rows that require its item at its
    // new level are redrawn, then the count.
    void OnRowChanged(ControlDorm* changed);

    bool initialised;
    OrvexEngine::GameObject* rowTemplate;
    OrvexEngine::UI::GridLayoutGroup* itemGrid;
    OrvexEngine::UI::Text* countLabel;
    OrvexEngine::UI::Text* hintLabel;
    List<ControlDorm*>* rows;

private:
    void BuildList();
};
} // namespace Game
