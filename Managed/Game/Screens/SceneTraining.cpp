/*
 * Lists the training courses and shows how many of each item kind the player holds. The first
 * OnEnter runs Init, which binds the children, makes a row for each course and fills in the
 * counts; later enters show the same rows again. Rows call back through two events: one after
 * training, which redraws the counts and the hub, and one for details, which opens the trick
 * window. The kind texts sit in an array indexed by kind minus one, which binding and drawing both
 * rely on.
 */
#include "Managed/Game/Screens/SceneTraining.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Screens/ListScreenSupport.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/UI/GridListControl.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::UI::Text;

void SceneTraining::_ctor()
{
    // Allocated here because BindChildren writes straight into its slots. Slot 0 belongs to kind 1
    // and slot 8 to kind 9.
    kindTexts = Moxtar::Array<Text*>::New(kShownKinds);
}

void SceneTraining::BindChildren()
{
    ForEachChild(root, [this](GameObject* child) {
        // The fixed names are tried first, and a match ends the work for this child, so the loop
        // over the kind names only sees children that are still unclaimed.
        if (BindChild(child, kListGridName, listGrid) || BindChild(child, kRowTemplateName, rowTemplate) ||
            BindChild(child, kFirstPanelName, firstPanel) || BindChild(child, kSecondPanelName, secondPanel) ||
            BindChild(child, kCaptionTextName, captionText))
            return;
        for (int32_t kind = 0; kind < kShownKinds; ++kind)
            if (BindChild(child, kKindTextNames[kind], (*kindTexts)[kind]))
                return;
    });
}

void SceneTraining::Init()
{
    if (initialised)
        return;
    initialised = true;
    BindChildren();
    BuildList();
    // The first panel's animator doubles as the screen's root animator, and OnEnter rebinds it
    // under that name.
    rootAnimator = firstPanel;
    // Comes after BuildList, which copies its rows from this template.
    Moxtar::NotNull(rowTemplate)->get_gameObject()->SetActive(false);
    Moxtar::NotNull(captionText)->set_text(GameText::TrainingCaption());
    RefreshAttributes();
}

void SceneTraining::BuildList()
{
    rows = List<ControlTraining*>::New();
    for (TrainingRow* course : *Tables()->trainings)
    {
        // The first event of the row is never raised.
        ControlTraining* row =
            ControlTraining::Create(AddListRow(Moxtar::NotNull(rowTemplate)->get_gameObject(), listGrid), nullptr,
                                    ControlTraining::TrainingEvent::Create<&SceneTraining::OnItemTrained>(this),
                                    ControlTraining::TrainingEvent::Create<&SceneTraining::OnShowItemDetails>(this));
        // Setup gives the row its course, so it runs before the row joins the list.
        row->Setup(course);
        rows->Add(row);
    }
    // Needs the finished list, as the height comes from the row count. No viewport is passed here.
    GridListControl::FitContentHeight(listGrid->get_gameObject(), rows->get_Count(), nullptr);
    GridListControl::ScrollToItem(listGrid, 0, nullptr);
}

// Draws straight from the player's item list. An item of kind 3 with a count of 12 puts x12 into
// slot 2. Kinds outside 1 to 9 have no text and are skipped, which also keeps the index inside the
// array. A kind that is missing from the list keeps the text it had, and if a kind occurs twice
// the later entry is the one left showing.
void SceneTraining::RefreshAttributes()
{
    for (ItemEntry* item : *CurrentPlayer()->items)
        if (item->kind >= 1 && item->kind <= kShownKinds)
            Moxtar::NotNull((*kindTexts)[item->kind - 1])
                ->set_text(Moxtar::Format(Moxtar::NewString(kCountFormat), item->count));
}

void SceneTraining::OnEnter()
{
    Init();
    Show(true);
    // Both panels are rebound on each enter, after the root is shown, because Init runs only once.
    Moxtar::NotNull(rootAnimator)->Rebind();
    Moxtar::NotNull(secondPanel)->Rebind();
    StopTabBlink(&SceneMain::trainingTabMarker);
}

void SceneTraining::OnExit()
{
    Show(false);
}

// Which row was trained does not matter, since all the counts are redrawn from the player's items.
void SceneTraining::OnItemTrained(ControlTraining*)
{
    RefreshAttributes();
    Moxtar::NotNull(SceneMain::get_Instance())->Refresh();
}

void SceneTraining::OnShowItemDetails(ControlTraining* row)
{
    // The window is not made or bound in this class, so trickWindow must be set before a row can
    // ask for details.
    Moxtar::NotNull(trickWindow)->Show(Moxtar::NotNull(row)->record, nullptr);
    PlayGameSound(GameAssets::SoundClick);
}

namespace
{
// trickWindow is the one field registered without the private flag, as it is set from outside the
// screen.
const auto s_SceneTraining = Moxtar::ClassBuilder<SceneTraining>(kGameAssemblyName, "", "SceneTraining")
                                 .Parent<SceneState>()
                                 .Field("initialised", &SceneTraining::initialised, Moxtar::kFieldPrivate)
                                 .Field("listGrid", &SceneTraining::listGrid, Moxtar::kFieldPrivate)
                                 .Field("rowTemplate", &SceneTraining::rowTemplate, Moxtar::kFieldPrivate)
                                 .Field("firstPanel", &SceneTraining::firstPanel, Moxtar::kFieldPrivate)
                                 .Field("secondPanel", &SceneTraining::secondPanel, Moxtar::kFieldPrivate)
                                 .Field("captionText", &SceneTraining::captionText, Moxtar::kFieldPrivate)
                                 .Field("kindTexts", &SceneTraining::kindTexts, Moxtar::kFieldPrivate)
                                 .Field("rows", &SceneTraining::rows, Moxtar::kFieldPrivate)
                                 .Field("trickWindow", &SceneTraining::trickWindow)
                                 .Constructor<&SceneTraining::_ctor>()
                                 .Method<&SceneTraining::Init>("Init")
                                 .Method<&SceneTraining::RefreshAttributes>("RefreshAttributes")
                                 .Method<&SceneTraining::OnItemTrained>("OnItemTrained")
                                 .Method<&SceneTraining::OnShowItemDetails>("OnShowItemDetails");
} // namespace
} // namespace Game
