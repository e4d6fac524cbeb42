/*
 * Builds and runs the company list: Init binds the named children of the root, hides the row
 * template and makes one row per company in the tables. OnEnter calls Init itself, then shows the
 * screen and refreshes the rows, and OnUpdate ticks them. Both walk the rows list, which Init
 * creates, so no update may come before it. A row reports back through the one delegate it is
 * given, which ends in OnRowEffect.
 */
#include "Managed/Game/Screens/SceneCompany.h"

#include "Managed/Game/Controls/ControlSupport.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Screens/ListScreenSupport.h"
#include "Managed/Game/Screens/ScreenSupport.h"
#include "Managed/Game/UI/GridListControl.h"
#include "Managed/Game/Windows/WndEffect.h"
#include "Managed/OrvexEngine/Debug.h"

namespace Game
{
using OrvexEngine::GameObject;

void SceneCompany::Init()
{
    if (initialised)
        return;
    initialised = true;
    ForEachChild(root, [this](GameObject* child) {
        // The chain stops at the first call that returns true, so the later names are not tried
        // for that child.
        BindChild(child, kItemGridName, itemGrid) || BindChild(child, kItemTemplateName, itemTemplate) ||
            BindChild(child, kHintLabelName, hintLabel) || BindChild(child, kSummaryLabelName, summaryLabel);
    });
    rootAnimator = root->GetComponentInChildren<OrvexEngine::Animator>();
    // Hidden before the list is built, so the copies start inactive; AddListRow switches each one
    // on.
    Moxtar::NotNull(itemTemplate)->SetActive(false);
    BuildList();
}

void SceneCompany::BuildList()
{
    rows = List<ControlCompany*>::New();
    for (CompanyRow* company : *Tables()->companies)
    {
        // The two spare events of the row are never raised.
        ControlCompany* row =
            ControlCompany::Attach(AddListRow(itemTemplate, itemGrid), nullptr, nullptr,
                                   ControlCompany::CompanyEvent::Create<&SceneCompany::OnRowEffect>(this));
        row->SetCompany(company);
        rows->Add(row);
    }
    // Needs the final row count, so it follows the loop.
    GridListControl::FitContentHeight(itemGrid->get_gameObject(), rows->get_Count(), nullptr);
    GridListControl::ScrollToItem(itemGrid, 0, nullptr);
}

void SceneCompany::OnEnter()
{
    OrvexEngine::Debug::Log(Moxtar::NewString(kEnterLog));
    // Does nothing when the screen is already set up; otherwise the labels, animator and rows used
    // below would not exist yet.
    Init();
    Moxtar::NotNull(hintLabel)->set_enabled(false);
    Moxtar::NotNull(summaryLabel)->set_text(u""_s);
    Show(true);
    Moxtar::NotNull(rootAnimator)->Rebind();
    for (ControlCompany* row : *rows)
        row->Refresh();
    StopTabBlink(&SceneMain::companyTabMarker);
}

void SceneCompany::OnExit()
{
    Show(false);
}

void SceneCompany::OnUpdate()
{
    for (ControlCompany* row : *rows)
        row->Tick();
}

void SceneCompany::OnRowEffect(ControlCompany* row)
{
    WndEffect::ShowItem(Moxtar::NotNull(row)->record);
    PlayGameSound(GameAssets::SoundHubButton);
}

System::String* SceneCompany::GetSummaryText()
{
    int32_t levels = 0;
    int32_t bought = 0;
    for (CompanyEntry* entry : *CurrentPlayer()->companies)
    {
        // With company levels 3, 0 and 2, levels ends at 5 and bought at 2: an entry at level 0 is
        // in the list but does not count as bought.
        levels += entry->level;
        bought += entry->level > 0 ? 1 : 0;
    }
    return Moxtar::Format(GameText::CountOfTotal(), levels, bought);
}

namespace
{
const auto s_SceneCompany = Moxtar::ClassBuilder<SceneCompany>(kGameAssemblyName, "", "SceneCompany")
                                .Parent<SceneState>()
                                .Field("initialised", &SceneCompany::initialised, Moxtar::kFieldPrivate)
                                .Field("itemGrid", &SceneCompany::itemGrid, Moxtar::kFieldPrivate)
                                .Field("itemTemplate", &SceneCompany::itemTemplate, Moxtar::kFieldPrivate)
                                .Field("rows", &SceneCompany::rows, Moxtar::kFieldPrivate)
                                .Field("hintLabel", &SceneCompany::hintLabel, Moxtar::kFieldPrivate)
                                .Field("summaryLabel", &SceneCompany::summaryLabel, Moxtar::kFieldPrivate)
                                .Method<&SceneCompany::Init>("Init")
                                .Method<&SceneCompany::OnRowEffect>("OnRowEffect")
                                .Method<&SceneCompany::GetSummaryText>("GetSummaryText");
} // namespace
} // namespace Game
