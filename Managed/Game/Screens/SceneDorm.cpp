/*
 * Runs the dormitory list: Init binds the root's children, writes the count label and builds one
 * row per dorm record. Rows call back through two delegates: OnRowStarted recounts the label, and
 * OnRowChanged also refreshes the other rows whose requirement matches the new level. The label is
 * computed from the player's entries and the tables, not from the rows, which is why Init can fill
 * it before BuildList. OnUpdate walks the rows list and so needs Init to have run.
 */
#include "Managed/Game/Screens/SceneDorm.h"

#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Screens/ListScreenSupport.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Moxtar/Format.h"

namespace Game
{
using OrvexEngine::GameObject;

namespace
{
// The state of a dormitory entry whose upgrade runs.
constexpr int32_t kDormUpgradingState = 2;
} // namespace

void SceneDorm::Init()
{
    if (initialised)
        return;
    initialised = true;
    rootAnimator = Moxtar::NotNull(root)->GetComponentInChildren<OrvexEngine::Animator>();
    ForEachChild(root, [this](GameObject* child) {
        BindChild(child, kRowTemplateName, rowTemplate) || BindChild(child, kHintLabelName, hintLabel) ||
            BindChild(child, kCountLabelName, countLabel) || BindChild(child, kItemGridName, itemGrid);
    });
    Moxtar::NotNull(rowTemplate)->SetActive(false);
    Moxtar::NotNull(hintLabel)->set_enabled(false);
    UpdateCount();
    BuildList();
}

void SceneDorm::BuildList()
{
    rows = List<ControlDorm*>::New();
    for (DormRow* item : *Tables()->dorm)
    {
        ControlDorm* row = ControlDorm::Attach(AddListRow(rowTemplate, itemGrid),
                                               ControlDorm::DormEvent::Create<&SceneDorm::OnRowStarted>(this),
                                               ControlDorm::DormEvent::Create<&SceneDorm::OnRowChanged>(this));
        row->SetDorm(item);
        rows->Add(row);
    }
    GridListControl::FitContentHeight(itemGrid->get_gameObject(), rows->get_Count(), nullptr);
    GridListControl::ScrollToItem(itemGrid, 0, nullptr);
}

void SceneDorm::UpdateCount()
{
    List<DormEntry*>* entries = CurrentPlayer()->dorm;
    int32_t available = 0;
    int32_t upgrading = 0;
    for (DormEntry* entry : *entries)
    {
        // Counted before the table lookup, so an upgrading entry with an unknown id still adds to
        // the first number.
        upgrading += entry->state == kDormUpgradingState ? 1 : 0;
        DormRow* item = FindById(Tables()->dorm, entry->id);
        if (item == nullptr)
        {
            OrvexEngine::Debug::LogError(Moxtar::Format(Moxtar::NewString(kUnknownItemFormat), entry->id));
            continue;
        }
        // The pair is the required dorm's id and its level. An empty map gives (0, 0), so both
        // elements can be read either way.
        Moxtar::Array<int32_t>* requirement = GenericHelper::FirstPair(item->requirement);
        DormEntry* required = FindById(entries, (*requirement)[0]);
        // For a requirement of (3, 5), the item is not counted while entry 3 is at level 4 and is
        // counted from level 5 on; when the player has no entry 3, it counts as available.
        if (required == nullptr || required->level >= (*requirement)[1])
            ++available;
    }
    Moxtar::NotNull(countLabel)->set_text(Moxtar::Format(GameText::CountOfTotal(), upgrading, available));
}

void SceneDorm::OnRowStarted(ControlDorm*)
{
    UpdateCount();
}

void SceneDorm::OnRowChanged(ControlDorm* changed)
{
    // The changed row must have an entry by now, because its level is read from there.
    const int32_t id = Moxtar::NotNull(changed)->record->id;
    const int32_t level = Moxtar::NotNull(changed->entry)->level;
    for (ControlDorm* row : *rows)
    {
        if (row == changed)
            continue;
        Moxtar::Array<int32_t>* requirement = GenericHelper::FirstPair(row->record->requirement);
        // Equality picks the rows whose requirement is met by this very level: when dorm 3 reaches
        // level 5, a row asking for (3, 5) is refreshed and one asking for (3, 4) is left as it
        // is.
        if ((*requirement)[0] == id && (*requirement)[1] == level)
            row->Refresh();
    }
    UpdateCount();
}

void SceneDorm::OnEnter()
{
    OrvexEngine::Debug::Log(Moxtar::NewString(kEnterLog));
    // Returns at once after the first run, so the rows are built a single time however often the
    // screen is entered.
    Init();
    Show(true);
    Moxtar::NotNull(rootAnimator)->Rebind();
}

void SceneDorm::OnExit()
{
    Show(false);
}

void SceneDorm::OnUpdate()
{
    for (ControlDorm* row : *rows)
        row->Tick();
}

namespace
{
const auto s_SceneDorm = Moxtar::ClassBuilder<SceneDorm>(kGameAssemblyName, "", "SceneDorm")
                             .Parent<SceneState>()
                             .Field("initialised", &SceneDorm::initialised, Moxtar::kFieldPrivate)
                             .Field("rowTemplate", &SceneDorm::rowTemplate, Moxtar::kFieldPrivate)
                             .Field("itemGrid", &SceneDorm::itemGrid, Moxtar::kFieldPrivate)
                             .Field("countLabel", &SceneDorm::countLabel, Moxtar::kFieldPrivate)
                             .Field("hintLabel", &SceneDorm::hintLabel, Moxtar::kFieldPrivate)
                             .Field("rows", &SceneDorm::rows, Moxtar::kFieldPrivate)
                             .Method<&SceneDorm::Init>("Init")
                             .Method<&SceneDorm::UpdateCount>("UpdateCount")
                             .Method<&SceneDorm::OnRowStarted>("OnRowStarted")
                             .Method<&SceneDorm::OnRowChanged>("OnRowChanged");
} // namespace
} // namespace Game
