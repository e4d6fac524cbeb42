#pragma once

// The works screen: one row per job of the tables, built once when the hub
// sets its screens up and ticked every frame while the screen shows, and a
// title of the jobs running against how many may run at once, right again
// as soon as a row starts or ends its job.

#include "Managed/Game/Controls/ControlJob.h"
#include "Managed/Game/Flow/BaseState.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

namespace Game
{
class SceneWorks : public SceneState
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/Works";
    static constexpr const char16_t* kRowTemplateName = u"JobRowTemplate";
    static constexpr const char16_t* kHiddenTextName = u"HintLabel";
    static constexpr const char16_t* kListGridName = u"ItemGrid";
    static constexpr const char16_t* kTitleTextName = u"TitleLabel";

    // Binds the children, shows the title and builds the list; once.
    void Init();
    void OnEnter() override;
    void OnExit() override;
    void OnUpdate() override;
    void UpdateTitle();
    // A row started or ended its job.
    void OnRowChanged(ControlJob* row);

    bool initialised;
    OrvexEngine::GameObject* rowTemplate;
    OrvexEngine::UI::GridLayoutGroup* listGrid;
    OrvexEngine::UI::Text* titleText;
    List<ControlJob*>* rows;

private:
    void BuildList();
};
} // namespace Game
