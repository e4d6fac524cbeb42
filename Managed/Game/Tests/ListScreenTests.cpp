// The hub's list screens: each list built once from its template whatever
// the inits and enters, the gated screens' blinks, and the company,
// dormitory, training and works screens' own parts: the company rows'
// refresh, ticks and effect window, the dormitory count and the rows
// redrawn after a change, the training counts and windows, the works title.
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Tests/ListScreenTestSupport.h"
#include "Managed/Game/Windows/WndEffect.h"
#include "Managed/Game/Windows/WndTrick.h"

#include <functional>

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::UI::GridLayoutGroup;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;
using Strings = std::vector<std::string>;

// Builds a dormitory requirement with one entry, keyed by item id: Requirement(2, 3) asks for item
// 2 at level 3.
IntMap* Requirement(int32_t id, int32_t level)
{
    IntMap* map = IntMap::New();
    map->Add(id, level);
    return map;
}

// Runs Init and enter several times over on each screen, then compares the grid's children with
// the table. A list built twice would show as extra rows or extra children.
TEST_F(ListScreenTest, EachListIsBuiltOnceFromItsHiddenTemplateWhateverTheInitsAndEnters)
{
    SceneCompany* company = MakeCompanyScreen();
    SceneDorm* dorm = MakeDormScreen();
    SceneStock* stock = MakeStockScreen();
    SceneTraining* training = MakeTrainingScreen();
    SceneWorks* works = MakeWorksScreen();
    GameTables* tables = RuntimeData::get_Tables();
    // Rows and grid are read through functions because the stock screen has neither until it is
    // set up, which happens after this table is filled.
    struct Case
    {
        const char* screen;
        SceneState* state;
        std::function<void()> init;
        std::function<GridLayoutGroup*()> grid;
        std::function<int32_t()> rows;
        int32_t tableRows;
    };
    const Case cases[] = {
        {"company", company, [&] { company->Init(); }, [&] { return company->itemGrid; },
         [&] { return company->rows->get_Count(); }, tables->companies->get_Count()},
        {"dorm", dorm, [&] { dorm->Init(); }, [&] { return dorm->itemGrid; }, [&] { return dorm->rows->get_Count(); },
         tables->dorm->get_Count()},
        {"stock", stock, [&] { stock->Init(); }, [&] { return stock->listGrid; },
         [&] { return stock->rows->get_Count(); }, tables->stocks->get_Count()},
        {"training", training, [&] { training->Init(); }, [&] { return training->listGrid; },
         [&] { return training->rows->get_Count(); }, tables->trainings->get_Count()},
        {"works", works, [&] { works->Init(); }, [&] { return works->listGrid; },
         [&] { return works->rows->get_Count(); }, tables->jobs->get_Count()},
    };
    // The exact height expected below suits the stock screen only with four table rows or more:
    // four give 512, above the viewport's 500, while three would give 384 and be raised to it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.screen);
        // For the stock screen this Init comes before its first enter, for the others it repeats
        // the one already run by their Make method.
        c.init();
        Enter(c.state);
        // Init again while the screen is shown, then a leave and a second enter, are the moments
        // at which a list could be built a second time.
        c.init();
        Enter(nullptr);
        Enter(c.state);
        EXPECT_EQ(c.rows(), c.tableRows);
        // The template, then (on the stock screen) the hidden detail panel, then the rows.
        const bool stockScreen = c.state == stock;
        OrvexEngine::Transform* content = c.grid()->get_transform();
        ASSERT_EQ(content->get_childCount(), (stockScreen ? 2 : 1) + c.tableRows);
        // The first child is the row template, which must stay hidden while its copies are shown.
        EXPECT_FALSE(content->GetChild(0)->get_gameObject()->get_activeSelf());
        for (int32_t i = stockScreen ? 2 : 1; i < content->get_childCount(); ++i)
            EXPECT_TRUE(content->GetChild(i)->get_gameObject()->get_activeSelf()) << i;
        // Only the stock screen's list is sized to at least its viewport.
        EXPECT_EQ(ListHeight(c.grid()), float(c.tableRows) * kRowPitch);
        EXPECT_TRUE(c.state->canvas->get_enabled());
    }
}

TEST_F(ListScreenTest, EachGatedScreenTakesTheBlinkOffItsTabWhenEntered)
{
    struct Case
    {
        const char* screen;
        SceneState* state;
        Image* marker;
    };
    // The dormitory is entered between the cases as a neutral screen, so each gated screen is
    // reached by a real change of state.
    SceneDorm* dorm = MakeDormScreen();
    const Case cases[] = {{"company", MakeCompanyScreen(), m_Hub->companyTabMarker},
                          {"stock", MakeStockScreen(), m_Hub->stockTabMarker},
                          {"training", MakeTrainingScreen(), m_Hub->trainingTabMarker},
                          {"works", MakeWorksScreen(), m_Hub->worksTabMarker}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.screen);
        // An alpha of 0.3 stands for a marker caught halfway through its blink; entering must
        // bring it back to 1 and not just stop the blink.
        c.marker->set_color(OrvexEngine::Color{1.0f, 1.0f, 1.0f, 0.3f});
        Enter(dorm);
        EXPECT_TRUE(Blinks(c.marker)) << "the dormitory has no tab blink";
        Enter(c.state);
        // The blink is checked after a frame, which gives its removal time to take effect.
        Frame();
        EXPECT_FALSE(Blinks(c.marker));
        EXPECT_EQ(c.marker->get_color().a, 1.0f);
    }
}

TEST_F(ListScreenTest, WithoutCompaniesTheCompanyListIsEmptyAndItsTabStopsBlinking)
{
    // The table is emptied before the screen is made, since Init builds the rows from it. With no
    // rows the height must be 0, as this list has no minimum height.
    RuntimeData::get_Tables()->companies->Clear();
    SceneCompany* company = MakeCompanyScreen();
    Enter(company);
    Frame();
    EXPECT_EQ(company->rows->get_Count(), 0);
    EXPECT_EQ(ListHeight(company->itemGrid), 0.0f);
    EXPECT_FALSE(Blinks(m_Hub->companyTabMarker));
}

TEST_F(ListScreenTest, TheCompanyScreenRefreshesItsRowsOnEnterTicksThemAndOpensTheEffectWindow)
{
    SceneCompany* company = MakeCompanyScreen();
    ControlCompany* first = (*company->rows)[0];
    // Init has already drawn the row and the label, so both are spoiled by hand; what they show
    // after the enter can then come from the enter alone.
    first->levelText->set_text(u"stale"_s);
    company->summaryLabel->set_text(u"stale"_s);
    Enter(company);
    EXPECT_EQ(TextOf(first->levelText), "1");
    EXPECT_FALSE(company->hintLabel->get_enabled());
    // Entering leaves this label blank; the text of GetSummaryText is tested separately.
    EXPECT_EQ(TextOf(company->summaryLabel), "");

    // The first company is owned from the start: two whole periods pay twice.
    const int64_t period = int64_t(first->IncomePeriod());
    // Moving the last collection back by exactly two periods makes one update owe two payments at
    // the income of level 1.
    first->entry->lastCollectTime = m_Clock.Seconds() - 2 * period;
    const int64_t money = Player()->status->money;
    company->OnUpdate();
    EXPECT_EQ(Player()->status->money, money + 2 * RuntimeData::GetCompanyIncome(first->record, 1));

    // Takes away the sounds heard so far, so that the comparison below sees just the window's.
    TakeSounds();
    first->selectButton->get_onClick()->Invoke();
    ASSERT_NE(WndEffect::get_Instance(), nullptr);
    EXPECT_EQ(TextOf(WndEffect::get_Instance()->nameText), Moxtar::ToUTF8(first->record->name));
    EXPECT_EQ(TakeSounds(), Strings{Clip(GameAssets::SoundHubButton)}) << "the window sound";
}

TEST_F(ListScreenTest, TheCompanySummaryAddsTheLevelsOfTheCompaniesAndCountsTheBoughtOnes)
{
    EXPECT_EQ(Moxtar::ToUTF8(SceneCompany::GetSummaryText()), "1/1");
    // Company 2 has an entry that was not counted before, being unbought. At level 3 it makes the
    // sum 1 + 3 = 4 and the number of bought companies 2.
    ById(Player()->companies, 2)->level = 3;
    EXPECT_EQ(Moxtar::ToUTF8(SceneCompany::GetSummaryText()), "4/2");
}

// The label reads running upgrades, then items whose requirement is met. The two are counted
// independently, so an upgrading item does not lower the second number.
TEST_F(ListScreenTest, TheDormCountShowsTheUpgradingItemsAndTheItemsWhoseRequirementIsMet)
{
    SceneDorm* dorm = MakeDormScreen();
    // Bed and desk need nothing; the lamp needs the desk at level 3, and so on up.
    EXPECT_EQ(TextOf(dorm->countLabel), "0/2");
    List<DormEntry*>* entries = Player()->dorm;
    // State 2 marks a running upgrade: setting it on two entries moves the first number from 0 to
    // 2 and leaves the second at 2.
    ById(entries, 1)->state = 2;
    ById(entries, 5)->state = 2;
    dorm->UpdateCount();
    EXPECT_EQ(TextOf(dorm->countLabel), "2/2");

    // Without the lamp's entry, the bookshelf's requirement of it counts as met.
    entries->Remove(ById(entries, 3));
    // The second number rises to 3 with bed, desk and bookshelf; the lamp was not among the
    // counted ones, so its removal takes nothing away.
    dorm->UpdateCount();
    EXPECT_EQ(TextOf(dorm->countLabel), "2/3");

    // An entry of no table row is logged and counts for nothing but its state.
    auto* unknown = Moxtar::New<DormEntry>();
    unknown->id = 99;
    entries->Add(unknown);
    // Cleared right before the call, so the message found below must come from this UpdateCount.
    m_Console.Clear();
    dorm->UpdateCount();
    EXPECT_EQ(TextOf(dorm->countLabel), "2/3");
    EXPECT_TRUE(m_Console.Contains("No dorm item 99 in the tables"));
}

TEST_F(ListScreenTest, AChangedDormRowRedrawsOnlyTheOtherRowsWaitingForItsItemAtItsLevel)
{
    SceneDorm* dorm = MakeDormScreen();
    // The lamp waits for the desk at level 3; now the sofa and the desk itself
    // do too, the bookshelf at level 4.
    List<DormRow*>* items = RuntimeData::get_Tables()->dorm;
    ById(items, 2)->requirement = Requirement(2, 3);
    ById(items, 4)->requirement = Requirement(2, 4);
    ById(items, 5)->requirement = Requirement(2, 3);
    ControlDorm* desk = (*dorm->rows)[1];
    // The level is set on the entry directly, which redraws nothing, so any fresh text below is
    // due to OnRowChanged.
    desk->entry->level = 3;
    for (ControlDorm* row : *dorm->rows)
        row->valueText->set_text(u"stale"_s);
    dorm->OnRowChanged(desk);
    Strings redrawn;
    for (ControlDorm* row : *dorm->rows)
        if (TextOf(row->valueText) != "stale")
            redrawn.push_back(Moxtar::ToUTF8(row->record->name));
    // The desk now waits for itself at the matching level but is left out as the changed row, and
    // the bookshelf waits for level 4. That leaves lamp and sofa, in row order.
    EXPECT_EQ(redrawn, (Strings{"Lamp", "Sofa"}));
    // Bed, desk, lamp and sofa are met with the desk at level 3; the bookshelf still wants 4.
    EXPECT_EQ(TextOf(dorm->countLabel), "0/4");
}

TEST_F(ListScreenTest, ADormUpgradeCountsWhileItRunsAndItsEndOnATickFreesTheRowsWaitingForIt)
{
    SceneDorm* dorm = MakeDormScreen();
    Enter(dorm);
    ControlDorm* desk = (*dorm->rows)[1];
    ControlDorm* lamp = (*dorm->rows)[2];
    // Level 2 is one short of what the lamp needs, so the single upgrade below is the one that
    // frees it.
    desk->entry->level = 2;
    const std::string waiting = TextOf(lamp->statusText);
    desk->button->get_onClick()->Invoke();
    EXPECT_EQ(TextOf(dorm->countLabel), "1/2");

    // One second past the duration, so the next update finds the upgrade finished.
    m_Clock.Advance(desk->GetDuration() + 1);
    dorm->OnUpdate();
    EXPECT_EQ(desk->entry->level, 3);
    // The upgrade no longer runs, and the lamp joins bed and desk among the items whose
    // requirement is met.
    EXPECT_EQ(TextOf(dorm->countLabel), "0/3");
    EXPECT_EQ(waiting, "Not ready");
    EXPECT_EQ(TextOf(lamp->statusText), "Lamp is ready");
}

// Kind k is shown by the label at index k - 1. Kinds 0 and 10 would fall at -1 and 9, outside the
// nine labels, and must be skipped.
TEST_F(ListScreenTest, TheTrainingScreenShowsTheCountsOfKindsOneToNineOnly)
{
    SceneTraining* training = MakeTrainingScreen();
    EXPECT_EQ(Moxtar::ToUTF8(training->captionText->get_text()), Moxtar::ToUTF8(GameText::TrainingCaption()));
    EXPECT_EQ(TextOf((*training->kindTexts)[0]), "x1");
    struct Item
    {
        int32_t kind;
        int32_t count;
    };
    List<ItemEntry*>* items = Player()->items;
    items->Clear();
    for (const Item& item : {Item{0, 70}, Item{3, 4}, Item{10, 80}, Item{9, 9}, Item{3, 6}})
    {
        auto* entry = Moxtar::New<ItemEntry>();
        entry->kind = item.kind;
        entry->count = item.count;
        items->Add(entry);
    }
    // A dash in each label tells the ones RefreshAttributes wrote from the ones it left alone.
    for (Text* text : *training->kindTexts)
        text->set_text(u"-"_s);
    training->RefreshAttributes();
    Strings shown;
    for (Text* text : *training->kindTexts)
        shown.push_back(TextOf(text));
    // A kind listed twice shows its last count.
    EXPECT_EQ(shown, (Strings{"-", "-", "x6", "-", "-", "-", "-", "-", "x9"}));
}

TEST_F(ListScreenTest, ATrainedCourseRedrawsTheCountsAndATappedOneOpensTheTrickWindow)
{
    SceneTraining* training = MakeTrainingScreen();
    Enter(training);
    ControlTraining* first = (*training->rows)[0];
    // Enough money for the course, so that the press really trains.
    Player()->status->money = 100000;
    first->trainButton->get_onClick()->Invoke();
    EXPECT_EQ(TextOf((*training->kindTexts)[first->record->itemKind - 1]), "x2");

    TakeSounds();
    first->rowButton->get_onClick()->Invoke();
    EXPECT_TRUE(training->trickWindow->get_gameObject()->get_activeSelf());
    EXPECT_EQ(TextOf(training->trickWindow->titleText),
              Moxtar::ToUTF8(first->record->name) + " (" + Moxtar::ToUTF8(first->record->caption) + ")");
    EXPECT_EQ(TakeSounds(), Strings{Clip(GameAssets::SoundClick)});
}

TEST_F(ListScreenTest, TheWorksTitleCountsTheRunningJobsAgainstTheJobsThatMayRun)
{
    SceneWorks* works = MakeWorksScreen();
    EXPECT_EQ(TextOf(works->titleText), "0/2");
    EXPECT_FALSE(
        GenericHelper::FindInChildren<Text>(works->get_Root(), Moxtar::NewString(SceneWorks::kHiddenTextName), true)
            ->get_enabled())
        << "the hint text is off from the start";
    // Two of the five jobs are in state 2, the running one, and the other states do not count.
    // Enabling perk 1 raises the limit from 2 to 3, which gives 2/3.
    const int32_t states[] = {1, 2, 3, 2, 0};
    for (int32_t i = 0; i < 5; ++i)
        (*Player()->jobs)[i]->state = states[i];
    ById(Player()->perks, 1)->enabled = true;
    works->UpdateTitle();
    EXPECT_EQ(TextOf(works->titleText), "2/3");
}

TEST_F(ListScreenTest, TheWorksTitleIsRightAsSoonAsARowStartsOrEndsItsJob)
{
    SceneWorks* works = MakeWorksScreen();
    Enter(works);
    ControlJob* first = (*works->rows)[0];
    // The test does not call UpdateTitle here or after the tick: the row's own change has to reach
    // the title.
    first->button->get_onClick()->Invoke();
    EXPECT_EQ(first->entry->state, 2);
    EXPECT_EQ(TextOf(works->titleText), "1/2");

    // Past the job's duration, the screen's update ends it; the state returns to 1 and the title's
    // first number to 0.
    m_Clock.Advance(first->GetDuration() + 1);
    works->OnUpdate();
    EXPECT_EQ(first->entry->state, 1);
    EXPECT_EQ(TextOf(works->titleText), "0/2");
}

TEST_F(ListScreenTest, EnteringTheWorksScreenRedrawsItsRows)
{
    SceneWorks* works = MakeWorksScreen();
    ControlJob* first = (*works->rows)[0];
    // Spoils the text Init drew, so a correct level afterwards proves the redraw on entering.
    first->levelText->set_text(u"stale"_s);
    Enter(works);
    EXPECT_EQ(TextOf(first->levelText), "1");
}
} // namespace
} // namespace GameTests
