/*
 * Lists the jobs of the tables and shows in the title how many the player has running against the
 * limit. The first OnEnter goes through Init to bind the children and build the rows, and each
 * enter refreshes them. While the screen is updated, OnUpdate ticks every row. A row that changes
 * reports to OnRowChanged, which refreshes the hub and counts the running jobs again.
 */
#include "Managed/Game/Screens/SceneWorks.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Screens/ListScreenSupport.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::GameObject;

namespace
{
// The state of a job entry that runs.
constexpr int32_t kJobRunningState = 2;
} // namespace

void SceneWorks::Init()
{
    if (initialised)
        return;
    initialised = true;
    // Takes an animator found at or below the root, so this screen needs no named panel for it.
    rootAnimator = Moxtar::NotNull(root)->GetComponentInChildren<OrvexEngine::Animator>();
    // A local is enough, as the text is switched off once below and not used again.
    OrvexEngine::UI::Text* hiddenText = nullptr;
    ForEachChild(root, [this, &hiddenText](GameObject* child) {
        BindChild(child, kRowTemplateName, rowTemplate) || BindChild(child, kHiddenTextName, hiddenText) ||
            BindChild(child, kListGridName, listGrid) || BindChild(child, kTitleTextName, titleText);
    });
    Moxtar::NotNull(rowTemplate)->SetActive(false);
    // Disables only the text component; its object stays active.
    Moxtar::NotNull(hiddenText)->set_enabled(false);
    // Needs titleText, so it cannot move above the binding.
    UpdateTitle();
    BuildList();
}

void SceneWorks::BuildList()
{
    rows = List<ControlJob*>::New();
    for (JobRow* job : *Tables()->jobs)
    {
        GameObject* copy =
            GenericHelper::InstantiateUnder(Moxtar::NotNull(listGrid)->get_transform(), rowTemplate, false);
        // The template was switched off in Init before this copy was made, so the copy has to be
        // switched on itself.
        copy->SetActive(true);
        ControlJob::JobEvent* changed = ControlJob::JobEvent::Create<&SceneWorks::OnRowChanged>(this);
        // The same callback is passed for both of the row's events, so either one leads to
        // OnRowChanged.
        ControlJob* row = ControlJob::Create(copy, changed, changed);
        row->Setup(job);
        rows->Add(row);
    }
    GridListControl::FitContentHeight(listGrid->get_gameObject(), rows->get_Count(), nullptr);
    GridListControl::ScrollToItem(listGrid, 0, nullptr);
}

// Counts afresh from the player's entries each time, so no running total has to be kept right
// elsewhere. Entries in states 2, 1 and 2 with a limit of 5 put 2 and 5 into the text.
void SceneWorks::UpdateTitle()
{
    int32_t running = 0;
    for (JobEntry* entry : *CurrentPlayer()->jobs)
        running += entry->state == kJobRunningState ? 1 : 0;
    Moxtar::NotNull(titleText)->set_text(Moxtar::Format(GameText::CountOfTotal(), running, RuntimeData::GetMaxJobs()));
}

void SceneWorks::OnRowChanged(ControlJob*)
{
    Moxtar::NotNull(SceneMain::get_Instance())->Refresh();
    UpdateTitle();
}

void SceneWorks::OnEnter()
{
    Init();
    UpdateTitle();
    Show(true);
    Moxtar::NotNull(rootAnimator)->Rebind();
    // Rows are ticked only from OnUpdate, so each is brought up to date here after the time the
    // screen was closed.
    for (ControlJob* row : *rows)
        row->Refresh();
    StopTabBlink(&SceneMain::worksTabMarker);
}

void SceneWorks::OnExit()
{
    Show(false);
}

void SceneWorks::OnUpdate()
{
    for (ControlJob* row : *rows)
        row->Tick();
}

namespace
{
// The rows field is null until Init has run, which is why OnEnter calls Init before it walks the
// list.
const auto s_SceneWorks = Moxtar::ClassBuilder<SceneWorks>(kGameAssemblyName, "", "SceneWorks")
                              .Parent<SceneState>()
                              .Field("initialised", &SceneWorks::initialised, Moxtar::kFieldPrivate)
                              .Field("rowTemplate", &SceneWorks::rowTemplate, Moxtar::kFieldPrivate)
                              .Field("listGrid", &SceneWorks::listGrid, Moxtar::kFieldPrivate)
                              .Field("titleText", &SceneWorks::titleText, Moxtar::kFieldPrivate)
                              .Field("rows", &SceneWorks::rows, Moxtar::kFieldPrivate)
                              .Method<&SceneWorks::Init>("Init")
                              .Method<&SceneWorks::UpdateTitle>("UpdateTitle")
                              .Method<&SceneWorks::OnRowChanged>("OnRowChanged");
} // namespace
} // namespace Game
