/*
 * Tests the windows that offer videos, invite to share, count towards a stock tip and list a
 * course's perks. Most tests change player data or table rows, open or refresh a window and read
 * its texts, pictures and markers back. Others click a button, follow the request to the recorded
 * bridge, deliver an answer and check the payment and the waiting popup. The share and perk tests
 * have fixtures that make their window first; changes to the data show only after the next
 * Refresh, Open or Show.
 */
#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Tests/WindowTestSupport.h"
#include "Managed/Game/Windows/GameWindows.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "Managed/Game/Windows/WndShare.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Managed/Game/Windows/WndTrick.h"
#include "Managed/OrvexEngine/Events/PersistentListener.h"

#include <set>

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::UI::Graphic;
using Strings = std::vector<std::string>;

// Converts through the engine's operator rather than testing the pointer, since a destroyed object
// counts as false even where the pointer is not null.
bool PopupShown()
{
    return OrvexEngine::Object::op_Implicit(WndMessage::get_Instance());
}

using OfferWindow = WindowTest;

// Every case passes the handbill kind, which belongs to none of the three pictures: the reward
// kind is stored as given and the offer type alone decides picture and texts.
TEST_F(OfferWindow, EachOfferShowsItsPictureAlone)
{
    ADVideoWindow* window = ADVideoWindow::get_Instance();
    EXPECT_TRUE(window->offerImageMoney->get_gameObject()->get_activeSelf()) << "stored hidden, shown when found";
    EXPECT_TRUE(window->offerImageStamina->get_gameObject()->get_activeSelf());
    // The amounts are read from the game's own tables, so the expected texts follow them if the
    // rewards change.
    const std::string money = std::to_string(RuntimeData::GetMoneyReward());
    const std::string stamina = std::to_string(RuntimeData::GetStaminaReward());
    struct Case
    {
        int32_t type;
        Graphic* shown;
        const char* title;
        std::string description;
    };
    const Case cases[] = {
        {ADVideoWindow::kPlainOffer, window->offerImageDefault, "Free reward", "Watch a short video for a reward."},
        {ADVideoWindow::kMoneyOffer, window->offerImageMoney, "Short of money?",
         "Watch a short video and get " + money + " money."},
        {ADVideoWindow::kStaminaOffer, window->offerImageStamina, "Out of stamina?",
         "Watch a short video and get " + stamina + " stamina."},
    };
    for (const Case& c : cases)
    {
        window->Show(AdManager::kHandbillRefill, c.type);
        EXPECT_EQ(window->rewardKind, AdManager::kHandbillRefill);
        for (Graphic* picture : {window->offerImageDefault, window->offerImageMoney, window->offerImageStamina})
            EXPECT_EQ(picture->get_enabled(), picture == c.shown) << c.title;
        EXPECT_EQ(TextOf(window->titleText), c.title);
        EXPECT_EQ(TextOf(window->descriptionText), c.description);
    }

    // Type 7 has no case of its own. All three pictures go off, the texts of the stamina offer
    // shown last remain, and the reward kind is still taken over.
    window->Show(AdManager::kMoneyReward, 7);
    for (Graphic* picture : {window->offerImageDefault, window->offerImageMoney, window->offerImageStamina})
        EXPECT_FALSE(picture->get_enabled());
    EXPECT_EQ(TextOf(window->titleText), "Out of stamina?") << "an unknown offer leaves the texts";
    EXPECT_EQ(window->rewardKind, AdManager::kMoneyReward);
}

// A free offer draws one of five titles and replaces the kind it was given. Draws 0, 2 and 4 pay
// money, draws 1 and 3 pay stamina.
TEST_F(OfferWindow, AFreeOfferPaysMoneyOnThreeOfItsFiveDraws)
{
    ADVideoWindow* window = ADVideoWindow::get_Instance();
    const std::string money =
        "Watch a short video and get " + std::to_string(RuntimeData::GetMoneyReward()) + " money.";
    // Collects the draws seen. If all five are equally likely, the chance that 200 tries miss one
    // of them is about 5 * 0.8^200, far too small to make the test unsteady.
    std::set<int> drawn;
    for (int i = 0; i < 200; ++i)
    {
        window->Show(AdManager::kHandbillRefill, ADVideoWindow::kFreeOffer);
        const std::string title = TextOf(window->titleText);
        // The window does not tell its draw, so it is found again from the title, which must
        // therefore be different for each case. A title that matches none runs to kFreeOfferCases
        // and fails the assertion after the loop.
        int draw = 0;
        while (draw < ADVideoWindow::kFreeOfferCases &&
               title != Moxtar::ToUTF8(Moxtar::NewString(ADVideoWindow::kFreeOfferTitles[draw])))
            ++draw;
        ASSERT_LT(draw, ADVideoWindow::kFreeOfferCases) << title;
        drawn.insert(draw);
        const bool paysMoney = draw % 2 == 0;
        ASSERT_EQ(window->rewardKind, paysMoney ? AdManager::kMoneyReward : AdManager::kStaminaReward) << title;
        ASSERT_EQ(TextOf(window->descriptionText) == money, paysMoney) << title;
        ASSERT_TRUE(window->offerImageDefault->get_enabled());
        ASSERT_FALSE(window->offerImageMoney->get_enabled());
    }
    EXPECT_EQ(drawn.size(), 5u) << "every draw comes up";
}

// Runs the same window through a failure and then a success: the first leaves window and money as
// they were, the second pays the full reward and removes the window.
TEST_F(OfferWindow, AWatchedOfferPaysAndClosesWhileAFailedOneStaysOpen)
{
    ADVideoWindow* window = ADVideoWindow::get_Instance();
    window->Show(AdManager::kMoneyReward, ADVideoWindow::kMoneyOffer);
    const int64_t money = Status()->money;

    Click(window->watchButton);
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"VideoAdBridgeCheckAD"}));
    Answer("OnADFinish", "fail");
    Deliver();
    Frame();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(ADVideoWindow::get_Instance(), window) << "the player may try again";
    EXPECT_EQ(Status()->money, money);
    // Drops the box of the failed video.
    TakeBoxTexts();

    Click(window->watchButton);
    // Kept before the answer arrives, because afterwards the window is destroyed and its root can
    // no longer be read through it.
    OrvexEngine::GameObject* root = window->root;
    Answer("OnADFinish", "ok");
    Deliver();
    Frame();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(Status()->money, money + RuntimeData::GetMoneyReward());
    EXPECT_EQ(CountLive<ADVideoWindow>(), 0);
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(root)) << "its UI goes with it";
}

// While the window lives, get_Instance returns the same one. After the close and a frame both the
// window and its root are gone, and the next call makes another.
TEST_F(OfferWindow, TheCloseButtonDestroysTheWindowAndTheNextOneIsNew)
{
    ADVideoWindow* window = ADVideoWindow::get_Instance();
    EXPECT_EQ(ADVideoWindow::get_Instance(), window);
    OrvexEngine::GameObject* root = window->root;
    Click(window->closeButton);
    Frame();
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(root));
    EXPECT_FALSE(OrvexEngine::Object::op_Implicit(window));
    EXPECT_NE(ADVideoWindow::get_Instance(), window);
}

using GameWithoutPrefabs = FlowTest;

// FlowTest does not add the window prefabs, so root stays null. Show must still store the kind and
// the type, and Close must still remove the window.
TEST_F(GameWithoutPrefabs, AnOfferWindowWithoutItsPrefabKeepsItsOfferUnseen)
{
    ADVideoWindow* window = ADVideoWindow::get_Instance();
    EXPECT_EQ(window->root, nullptr);
    window->Show(AdManager::kStaminaReward, ADVideoWindow::kStaminaOffer);
    EXPECT_EQ(window->rewardKind, AdManager::kStaminaReward);
    EXPECT_EQ(window->offerType, ADVideoWindow::kStaminaOffer);
    window->Close();
    Frame();
    EXPECT_EQ(CountLive<ADVideoWindow>(), 0);
}

// The authored share levels, from the highest requirement down: 60, 30, 10, 0.
class ShareWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_Window = WndShare::GetOrCreate();
    }
    // Tells white by a red value of exactly 1; the other markers are grey at 0.5.
    std::vector<bool> WhiteMarkers()
    {
        std::vector<bool> white;
        for (OrvexEngine::UI::Image* marker : *m_Window->levelMarkers)
            white.push_back(marker->get_color().r == 1.0f);
        return white;
    }

    WndShare* m_Window = nullptr;
};

// With a score of 35 the rows for 30, 10 and 0 are all reached, yet only the first of them from
// the top, index 1, turns white. It also sets the title and the reward.
TEST_F(ShareWindow, OnlyTheFirstLevelReachedInTableOrderIsWhite)
{
    std::vector<std::string> markerNames;
    for (OrvexEngine::UI::Image* marker : *m_Window->levelMarkers)
        markerNames.push_back(Moxtar::ToUTF8(marker->get_name()));
    // Fixes the order of the markers, on which the positions in the vectors below depend.
    EXPECT_EQ(markerNames, (Strings{"levelMarker0", "levelMarker1", "levelMarker2", "levelMarker3"}));

    Player()->score = 35;
    (*m_Window->levelMarkers)[2]->set_enabled(false);
    m_Window->Refresh();
    EXPECT_EQ(WhiteMarkers(), (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE((*m_Window->levelMarkers)[2]->get_enabled()) << "every marker is shown";
    EXPECT_EQ((*m_Window->levelMarkers)[0]->get_color().r, 0.5f);
    EXPECT_EQ(TextOf(m_Window->titleText), "Manager");
    EXPECT_EQ(TextOf(m_Window->rewardText), "Share now and get 1500 money!");
    EXPECT_EQ(WndShare::CurrentReward(), 1500);

    (*Tables()->shareRows)[3]->required = 6;
    // The last row, which normally needs 0, was raised to 6, so a score of 5 reaches no row. This
    // is the only way to have no current level, and the reward is then 0.
    Player()->score = 5;
    m_Window->Refresh();
    EXPECT_EQ(WhiteMarkers(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(m_Window->currentLevel, nullptr);
    EXPECT_EQ(TextOf(m_Window->titleText), "Manager") << "no level reached: the texts stay";
    EXPECT_EQ(WndShare::CurrentReward(), 0);
}

// Seconds are divided by 86400 and the rest is dropped: 86399 gives 0, 86400 gives 1, and 3 *
// 86400 + 5 = 259205 gives 3.
TEST_F(ShareWindow, TheDaysCountWholeDaysSinceTheFirstStart)
{
    Player()->score = 0;
    const std::pair<int64_t, const char*> cases[] = {
        {0, "On the street for 0 days"},
        {86399, "On the street for 0 days"},
        {86400, "On the street for 1 days"},
        {3 * 86400 + 5, "On the street for 3 days"},
    };
    for (const auto& [played, text] : cases)
    {
        // Set back from the test's own clock, so the result does not depend on the time of the
        // run.
        Player()->firstStartTime = m_Clock.Seconds() - played;
        m_Window->Refresh();
        EXPECT_EQ(TextOf(m_Window->daysText), text);
    }
}

// A score of 10 reaches the third row, whose reward is the 800 expected below. The money is
// compared with the amount before the first click, so a payment for the failed share would show.
TEST_F(ShareWindow, OnlyAShareThatWentOutPaysAndEveryOneHidesThePopup)
{
    Player()->score = 10;
    const int64_t money = Status()->money;
    Click(m_Window->shareButton);
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(TakeBridgeCalls().size(), 1u);
    Answer("OnShare", "fail");
    Deliver();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(Status()->money, money);

    Click(m_Window->shareButton);
    Answer("OnShare", "ok");
    Deliver();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(Status()->money, money + 800);
    // Empties the log, so that the last check covers only the click without internet.
    TakeBridgeCalls();

    m_Network.reachability = 0;
    Click(m_Window->shareButton);
    EXPECT_FALSE(PopupShown()) << "no internet: it fails at once";
    EXPECT_EQ(Status()->money, money + 800);
    EXPECT_TRUE(TakeBridgeCalls().empty());
}

// The window is closed first because the test needs to see Open switch the canvas on and pause the
// hub.
TEST_F(ShareWindow, OpeningHoldsTheHubAndClosingSaves)
{
    m_Window->Close();
    EXPECT_FALSE(m_Window->canvas->get_enabled());
    // Changed while the window is closed; the title "Tycoon" below can only come from a refresh
    // inside Open.
    Player()->score = 60;
    m_Window->Open();
    EXPECT_TRUE(m_Window->canvas->get_enabled());
    EXPECT_TRUE(m_Hub->paused);
    EXPECT_EQ(TextOf(m_Window->titleText), "Tycoon") << "refreshed";

    // Any earlier save is removed, so a file found after the click was written by closing.
    std::filesystem::remove(SavePath("player"));
    Click(m_Window->closeButton);
    EXPECT_FALSE(m_Window->canvas->get_enabled());
    EXPECT_FALSE(m_Hub->paused);
    EXPECT_TRUE(std::filesystem::exists(SavePath("player")));
}

// The number shown is 2 minus the counter, but at least 1: counters 1, 2 and 5 all show 1, and 0
// shows 2.
TEST_F(WindowTest, TheTipCountShowsTheVideosStillNeededAndNeverLessThanOne)
{
    WndStockTrick* window = WndStockTrick::GetOrCreate();
    EXPECT_EQ(TextOf(window->countText), "Watch 2 more video(s) for a stock tip.");
    // The 0 comes last on purpose: the click after the loop starts from it and must bring the
    // counter to 1.
    for (const auto& [counter, count] : {std::pair{1, "1"}, {2, "1"}, {5, "1"}, {0, "2"}})
    {
        Player()->events->tipAdCounter = counter;
        // Called directly, the window's callback only rewrites the text. The counter itself is
        // raised by the manager when a video is rewarded, as the click below shows.
        window->OnTipVideoDone(AdManager::kWatched);
        EXPECT_EQ(TextOf(window->countText), std::string("Watch ") + count + " more video(s) for a stock tip.");
    }

    Click(window->tipButton);
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(TakeBridgeCalls(), (Strings{"VideoAdBridgeCheckAD"}));
    Answer("OnADFinish", "ok");
    Deliver();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(Player()->events->tipAdCounter, 1);
    EXPECT_EQ(TextOf(window->countText), "Watch 1 more video(s) for a stock tip.");

    m_Network.reachability = 0;
    Click(window->tipButton);
    EXPECT_FALSE(PopupShown()) << "no internet: the popup closes at once";
    EXPECT_EQ(TextOf(window->countText), "Watch 1 more video(s) for a stock tip.");
    // Drops the box about the missing connection.
    TakeBoxTexts();

    window->Close();
    EXPECT_FALSE(window->canvas->get_enabled());
    window->Show();
    EXPECT_TRUE(window->canvas->get_enabled());
    EXPECT_FALSE(m_Hub->paused) << "the stock screen's window leaves the hub alone";
    EXPECT_EQ(WndStockTrick::GetOrCreate(), window);
}

// Course 1 switches its perks on at levels 5, 10 and 15.
class TrickWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_Window = WndTrick::Create();
        // The row of the live table, so the tests can change the course itself.
        m_Course = (*Tables()->trainings)[0];
    }
    Strings Lines()
    {
        Strings lines;
        for (OrvexEngine::UI::Text* line : *m_Window->requirementTexts)
            lines.push_back(TextOf(line));
        return lines;
    }
    // The closing callback has no captures and counts here; TearDown sets it back to 0 for the
    // next test.
    static int& Closings()
    {
        static int closings;
        return closings;
    }
    void TearDown() override
    {
        Closings() = 0;
        WindowTest::TearDown();
    }

    WndTrick* m_Window = nullptr;
    TrainingRow* m_Course = nullptr;
};

// A perk is on when the level is at least its own: at 5 the first is on, and at 14 the second,
// which needs 10, is on while the third, which needs 15, is not. Lines not reached name the level
// and the item.
TEST_F(TrickWindow, APerkIsReachedFromItsLevelOn)
{
    EXPECT_FALSE(m_Window->get_gameObject()->get_activeSelf()) << "made hidden";
    // The level is in the player's training with the course's id, not in the course row that Show
    // receives.
    FindById(Player()->trainings, m_Course->id)->level = 5;
    m_Window->Show(m_Course, nullptr);
    EXPECT_TRUE(m_Window->get_gameObject()->get_activeSelf());
    EXPECT_EQ(TextOf(m_Window->titleText), "Course 1 (Street talk)");
    EXPECT_EQ(Lines(), (Strings{"Extra job slot: on", "Double pay: at level 10 of Certificate 1",
                                "Trader: at level 15 of Certificate 1"}));

    FindById(Player()->trainings, m_Course->id)->level = 14;
    m_Window->Show(m_Course, nullptr);
    EXPECT_EQ(Lines()[1], "Double pay: on");
    EXPECT_EQ(Lines()[2], "Trader: at level 15 of Certificate 1");
}

// With no item of kind 99 its name is missing, so the line ends after "of ", and the gap is
// logged.
TEST_F(TrickWindow, AMissingItemIsLoggedAndTheLinesStillFill)
{
    m_Course->itemKind = 99;
    m_Window->Show(m_Course, nullptr);
    EXPECT_TRUE(m_Console.Contains("No item of the course's kind 99"));
    EXPECT_EQ(Lines()[0], "Extra job slot: at level 5 of ");

    // Removed from the end, as taking out index 2 first would move the entry at 3. Perks 0 and 1
    // remain, and the third line is empty rather than left with its old text.
    m_Course->perkIds->RemoveAt(3);
    m_Course->perkIds->RemoveAt(2);
    m_Window->Show(m_Course, nullptr);
    EXPECT_EQ(Lines()[2], "") << "a course of two perks";
}

// Show runs nothing; each Close runs the callback, even the second one on a window already hidden.
// A caller must therefore be ready for more than one call.
TEST_F(TrickWindow, EachCloseRunsTheCallbackOnce)
{
    auto* onClosed = VoidCallback::New(nullptr, [](System::Object*) { ++Closings(); });
    m_Window->Show(m_Course, onClosed);
    EXPECT_EQ(Closings(), 0);
    Click(m_Window->closeButton);
    EXPECT_EQ(Closings(), 1);
    EXPECT_FALSE(m_Window->get_gameObject()->get_activeSelf());
    m_Window->Close();
    EXPECT_EQ(Closings(), 2);
}

// Gives the prefab's button a stored listener that does something other than closing. The window
// must still connect its own close action instead of relying on the one already there.
TEST_F(TrickWindow, TheCloseButtonClosesEvenWhenItsPrefabWiredIt)
{
    OrvexEngine::GameObject* prefab = UILoader::LoadPrefab(Moxtar::NewString(WndTrick::kPrefabPath));
    auto* button = GameWindows::Child<OrvexEngine::UI::Button>(prefab, u"closeButton");
    auto* stored = Moxtar::New<OrvexEngine::Events::PersistentListener>();
    stored->m_TargetObject = button;
    stored->m_MethodName = u"Select"_s;
    stored->m_Mode = OrvexEngine::Events::ListenerArgumentMode::NoArgument;
    button->get_onClick()->m_PersistentListeners->m_Listeners->Add(stored);
    // The listener was added to the list directly, so the event has to be told that its stored
    // listeners changed.
    button->get_onClick()->MarkPersistentListenersDirty();

    // The fixture's window was made before the prefab changed, so the test needs a new one.
    WndTrick* window = WndTrick::Create();
    window->Show(m_Course, nullptr);
    Click(window->closeButton);
    EXPECT_FALSE(window->get_gameObject()->get_activeSelf());
}
} // namespace
} // namespace GameTests
