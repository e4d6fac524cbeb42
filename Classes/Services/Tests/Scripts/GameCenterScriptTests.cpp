// The engine's social platform over the host's Game Center wrappers and the
// in-memory game service: script code, its natives, the wrappers and their
// callback queue, delivered by the player loop.
#include "Classes/Services/GameCenterAchievements.h"
#include "Classes/Services/GameCenterCallbacks.h"
#include "Classes/Services/ScriptServiceAdapters.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostViews.h"
#include "Platform/Services/GameService.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Values/DeviceFacts.h"
#include "Runtime/Scripting/Values/GameCenterHost.h"
#include "Runtime/Scripting/Values/PlayerPrefsStore.h"
#include "Runtime/Scripting/Values/ReceivedNotifications.h"
#include "TestSupport/FreshProcess.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace OrvexEngine::SocialPlatforms;
using namespace OrvexEngine::SocialPlatforms::GameCenter;
using Strings = std::vector<std::string>;

// What the callbacks heard.
Strings gHeard;

// The label travels as the delegate's target object and comes back as `self`, so the lambda needs
// no capture. HearFlag("loaded") answered with true records "loaded true".
GameCenterPlatform::BoolCallback* HearFlag(const char* name)
{
    return GameCenterPlatform::BoolCallback::New(Moxtar::NewString(name), [](System::Object* self, bool flag) {
        gHeard.push_back(Moxtar::ToUTF8(static_cast<System::String*>(self)) + (flag ? " true" : " false"));
    });
}

// The formatted text is simply the number written out: a value of 70 also carries the text "70".
GameServiceScore Score(const char* playerID, int64_t value, int rank)
{
    return {"points", value, 0, std::to_string(value), playerID, rank};
}

class GameCenterScripts : public ScriptingTests::ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        // The service and the achievement cache are process-wide; both are emptied here and again
        // in TearDown so that players and scores do not pass between tests.
        GetGameService().Reset();
        AchievementWrapper::ClearCache();
        InstallScriptServiceAdapters();
        gHeard.clear();
    }
    void TearDown() override
    {
        // The order matters: first the service finishes its pending work, then the queued answers
        // are delivered while the platform's callbacks are still set. Only after that are the
        // records disposed and the fields cleared, so no late answer reaches the next test.
        GetGameService().WaitForCompletions();
        DeliverQueued();
        // The leaderboard loads give their records back.
        if (GameCenterPlatform::leaderboards != nullptr)
            for (int32_t i = 0; i < GameCenterPlatform::leaderboards->get_Count(); ++i)
                GameCenterPlatform::leaderboards->get_Item(i)->Dispose();
        // Must follow the loop above, since it drops the list that leads to the native records.
        ResetPlatform();
        SetGameCenterHost(nullptr);
        SetPlayerPrefsStore(nullptr);
        SetDeviceFacts(nullptr);
        SetReceivedNotifications(nullptr);
        GetGameService().Reset();
        AchievementWrapper::ClearCache();
        ScriptingTest::TearDown();
    }

    // The platform keeps its state in static fields, which outlive any platform object. Each is
    // set to null so that the next test does not meet callbacks or players of this one.
    static void ResetPlatform()
    {
        using Platform = GameCenterPlatform;
        Platform::authenticateCallback = Platform::friendsCallback = Platform::progressCallback =
            Platform::scoreCallback = Platform::leaderboardCallback = Platform::resetCallback = nullptr;
        Platform::achievementDescriptionsCallback = nullptr;
        Platform::achievementsCallback = nullptr;
        Platform::scoresCallback = nullptr;
        Platform::usersCallback = nullptr;
        Platform::achievementDescriptionCache = nullptr;
        Platform::friends = Platform::users = nullptr;
        Platform::localUser = nullptr;
        Platform::leaderboards = nullptr;
    }
    static void DeliverQueued()
    {
        // One call delivers at most one answer and an empty queue is harmless, so a fixed number
        // of calls above what a test leaves behind drains it.
        for (int i = 0; i < 16; ++i)
            GameCenterDeliverQueuedCallback();
    }

    // The platform with a local player made before the platform asks the
    // host about it; its blank picture, like every picture the host makes,
    // is an engine texture destroyed after the test.
    GameCenterPlatform* NewPlatform()
    {
        // Assigned before the platform is constructed, so its picture can be tracked before
        // anything replaces it.
        GameCenterPlatform::localUser = Moxtar::New<LocalPlayerProfile>();
        Track(GameCenterPlatform::localUser->get_image());
        return Moxtar::New<GameCenterPlatform>();
    }
    // Each call makes a new texture, so each result has to be tracked for destruction.
    OrvexEngine::Texture2D* UserImage() { return Track(GameCenterPlatform::Internal_UserImage()); }
};

TEST_F(GameCenterScripts, AHeadlessFrameLoopAuthenticatesReportsAScoreAndLoadsALeaderboardOneAnswerAFrame)
{
    // The player is known to the service but not yet marked as authenticated, so Authenticate has
    // to wait for an answer.
    GetGameService().Script([](GameService::State& state) {
        state.localPlayer = {"G:1", "Ada", false, std::nullopt};
        state.scores = {Score("G:2", 70, 1), Score("G:3", 50, 2)};
    });
    // The player loop's settings and its hook for the Game Center queue, for
    // this test.
    struct LoopState
    {
        // Members are built before this body and destroyed after the destructor's, so the quality
        // settings exist whenever the global manager pointer refers to them.
        LoopState()
        {
            quality->Reset();
            SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
            GetPlayerLoopHooks().GameCenterCallbackHook = &GameCenterDeliverQueuedCallback;
        }
        ~LoopState()
        {
            // Puts back a default set of hooks, not just the one changed above.
            GetPlayerLoopHooks() = PlayerLoopHooks();
            SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        }
        ScopedObject<QualitySettings> quality;
    } loop;
    // One frame: wait until the service has answered, run the loop, which hands over at most one
    // queued answer, then return what was heard and empty the record. Each result therefore covers
    // its own frame alone.
    const auto frame = [] {
        GetGameService().WaitForCompletions();
        PlayerLoop();
        return std::exchange(gHeard, {});
    };

    GameCenterPlatform* platform = NewPlatform();
    LocalPlayerProfile* user = platform->get_localPlayer();
    platform->Authenticate(user, HearFlag("authenticated"));
    // The service has finished by now, but its answer is only queued; it takes a frame of the
    // player loop to call the script.
    GetGameService().WaitForCompletions();
    EXPECT_EQ(gHeard, Strings()) << "the answer waits for the frame's end";
    EXPECT_EQ(frame(), Strings{"authenticated true"});
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ(Moxtar::ToUTF8(user->get_userName()), "Ada");
    // Authentication may have given the player a new picture, so the current one is tracked as
    // well.
    Track(user->get_image());

    // The report and the load are both started before the next frame. Their answers queue up in
    // the order asked: the first frame hears the report, the second the load and the third
    // nothing.
    platform->ReportScore(60, u"points"_s, HearFlag("reported"));
    Leaderboard* leaderboard = platform->NewLeaderboard();
    leaderboard->set_id(u"points"_s);
    platform->LoadScores(leaderboard, HearFlag("loaded"));
    EXPECT_EQ(frame(), Strings{"reported true"});
    EXPECT_EQ(frame(), Strings{"loaded true"});
    EXPECT_EQ(frame(), Strings());

    std::vector<int64_t> values;
    // Collected and sorted because the test is about which scores arrive, not about their order.
    for (LeaderboardScore* score : *leaderboard->m_Scores)
        values.push_back(score->get_value());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int64_t>{50, 60, 70})) << "the reported score is among them";
    // The 60 reported a moment ago comes back as the local player's own score, and the maximum
    // range of 3 counts it along with 70 and 50.
    EXPECT_EQ(leaderboard->m_LocalUserScore->get_value(), 60);
    EXPECT_EQ(leaderboard->m_MaxRange, 3u);
    EXPECT_EQ(Moxtar::ToUTF8(leaderboard->m_Title), "points");
    EXPECT_FALSE(platform->IsLoading(leaderboard));
}

TEST_F(GameCenterScripts, BeforeAuthenticationTheNativesAnswerEmptyTextsNewPicturesAndFriendsFalse)
{
    EXPECT_FALSE(GameCenterPlatform::Internal_Authenticated());
    System::String* name = GameCenterPlatform::Internal_UserName();
    ASSERT_NE(name, nullptr);
    // The script gets an empty string and not null, so it can use the result without a check.
    EXPECT_EQ(name->get_Length(), 0);
    ASSERT_NE(GameCenterPlatform::Internal_UserID(), nullptr);
    // Two calls must give two textures, since sharing one would let its destruction affect the
    // other holder.
    OrvexEngine::Texture2D* first = UserImage();
    OrvexEngine::Texture2D* second = UserImage();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->get_width(), 76);
    EXPECT_EQ(second->get_height(), 76);

    GameCenterPlatform* platform = NewPlatform();
    platform->LoadFriends(platform->get_localPlayer(), HearFlag("friends"));
    EXPECT_EQ(gHeard, Strings{"friends false"}) << "answered at once";
    platform->ReportScore(60, u"points"_s, HearFlag("reported"));
    // No queued callback is delivered in this test, so the false answer for the report must arrive
    // without going through the queue.
    GetGameService().WaitForCompletions();
    EXPECT_EQ(gHeard, (Strings{"friends false", "reported false"}));
    EXPECT_TRUE(GetGameService().GetState().scores.empty()) << "nothing reached the service";
}

TEST_F(GameCenterScripts, ALoadForNamedPlayersAsksForTheFirstTenRanksOfThem)
{
    // Filled inside the lambda through a reference and read further down, so Script must have run
    // the lambda by then.
    std::vector<std::string> ids;
    GetGameService().Script([&ids](GameService::State& state) {
        state.localPlayer = {"G:me", "Ada", false, std::nullopt};
        state.localPlayerAuthenticated = true;
        // Twelve players with the scores 100 down to 89 on ranks 1 to 12, two more than the ten a
        // load for named players asks for.
        for (int i = 0; i < 12; ++i)
        {
            ids.push_back("G:" + std::to_string(i));
            state.scores.push_back(Score(ids.back().c_str(), 100 - i, i + 1));
        }
    });
    GameCenterPlatform* platform = NewPlatform();
    platform->Authenticate(platform->get_localPlayer(), HearFlag("authenticated"));
    EXPECT_EQ(gHeard, Strings{"authenticated true"}) << "an authenticated player is answered at once";
    Track(platform->get_localPlayer()->get_image());

    Leaderboard* leaderboard = platform->NewLeaderboard();
    leaderboard->set_id(u"points"_s);
    // Asks for a hundred ranks. Because user ids are set as well, the query below starts at 1 with
    // a length of 10 and this range is not used.
    leaderboard->set_range(ScoreRange{1, 100});
    leaderboard->m_UserIDs = Moxtar::Array<System::String*>::New(int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        (*leaderboard->m_UserIDs)[int32_t(i)] = Moxtar::NewString(ids[i].c_str());
    // Holding back the service's answers keeps the load pending, so that its state and its native
    // query can be inspected.
    GetGameService().HoldCompletions(true);
    platform->LoadScores(leaderboard, HearFlag("loaded"));
    EXPECT_TRUE(platform->IsLoading(leaderboard));
    // The fixture cleared the static list, so the load just started is its first entry.
    GcLeaderboard* load = GameCenterPlatform::leaderboards->get_Item(0);
    // The script object keeps the native record as an untyped pointer; the cast must name the type
    // the host stored there.
    const auto* record = static_cast<const GameCenterLeaderboard*>(load->nativeLeaderboard);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->query.rangeFrom, 1);
    EXPECT_EQ(record->query.rangeLength, 10);
    EXPECT_EQ(record->query.playerScope, 0);
    EXPECT_EQ(record->query.playerIDs, ids);
    GetGameService().HoldCompletions(false);
    GetGameService().WaitForCompletions();
    // The scores are already in place before the queued callback is delivered, so a script that
    // hears "loaded" can read them at once.
    EXPECT_EQ(leaderboard->m_Scores->get_Length(), 10);
    GameCenterDeliverQueuedCallback();
    EXPECT_EQ(gHeard, (Strings{"authenticated true", "loaded true"}));

    // Dispose gives the native record back and clears the pointer, so a load that TearDown meets
    // again in the list no longer refers to it.
    load->Dispose();
    EXPECT_EQ(load->nativeLeaderboard, nullptr);
}

TEST_F(GameCenterScripts, ALeaderboardLoadedAgainIsLoadingUntilItsSecondLoadAnswers)
{
    GetGameService().Script([](GameService::State& state) {
        state.localPlayer = {"G:me", "Ada", false, std::nullopt};
        state.localPlayerAuthenticated = true;
        state.scores = {Score("G:2", 70, 1)};
    });
    GameCenterPlatform* platform = NewPlatform();
    platform->Authenticate(platform->get_localPlayer(), HearFlag("authenticated"));
    Track(platform->get_localPlayer()->get_image());
    Leaderboard* leaderboard = platform->NewLeaderboard();
    leaderboard->set_id(u"points"_s);
    platform->LoadScores(leaderboard, HearFlag("first"));
    GetGameService().WaitForCompletions();
    GameCenterDeliverQueuedCallback();
    EXPECT_FALSE(platform->IsLoading(leaderboard));

    // Held so that the second load is still pending while the first has long been answered; the
    // two could not be told apart otherwise.
    GetGameService().HoldCompletions(true);
    platform->LoadScores(leaderboard, HearFlag("second"));
    EXPECT_TRUE(platform->IsLoading(leaderboard)) << "the latest load is the one asked about";
    // The second load takes the place of the finished one. If both stayed listed, a search that
    // met the old one first would report that nothing is loading.
    EXPECT_EQ(GameCenterPlatform::leaderboards->get_Count(), 1) << "one load per leaderboard";
    GetGameService().HoldCompletions(false);
    GetGameService().WaitForCompletions();
    GameCenterDeliverQueuedCallback();
    EXPECT_FALSE(platform->IsLoading(leaderboard));
    // Each load answers the callback it was started with, once.
    EXPECT_EQ(gHeard, (Strings{"authenticated true", "first true", "second true"}));
}

// The platform's screens over the key window's root view controller: the
// leaderboard screen on its own shows the default leaderboard over all time.
TEST_F(GameCenterScripts, TheLeaderboardScreenShowsAllTimeUnlessAScopeIsGiven)
{
    // View, controller and window live on the stack and are linked by pointer, so the application
    // has to forget the window before they go out of scope.
    HostView rootView;
    HostViewController root;
    root.SetView(&rootView);
    HostWindow window;
    window.SetRootViewController(&root);
    GetSharedApplication().SetKeyWindow(&window);
    GameCenterPlatform* platform = NewPlatform();

    platform->ShowLeaderboardUI();
    GameServiceScreen* shown = GameServiceGetPresentedScreen(root);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetKind(), GameServiceScreen::kLeaderboard);
    EXPECT_EQ(shown->GetCategory(), "");
    // A scope of 2 is all time, used when none is given; the Week passed further down arrives as
    // 1.
    EXPECT_EQ(shown->GetTimeScope(), 2);
    // Dismissed before the next one opens, so that the look-up below cannot find this screen
    // again.
    shown->Finish();

    GameCenterPlatform::ShowLeaderboardUIFor(u"laps"_s, LeaderboardTimeScope::Week);
    shown = GameServiceGetPresentedScreen(root);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetCategory(), "laps");
    EXPECT_EQ(shown->GetTimeScope(), 1);
    shown->Finish();
    EXPECT_EQ(GameServiceGetPresentedScreen(root), nullptr);
    // Must come before the end of the test, as the application would otherwise keep a pointer to a
    // destroyed window.
    GetSharedApplication().SetKeyWindow(nullptr);
}

TEST_F(GameCenterScripts, WithoutTheServiceAuthenticationAnswersFalseAtOnce)
{
    // True means that the test was run in another process and this one has nothing left to do; the
    // body below runs only where the call gives false.
    if (RunTestInFreshProcess())
        return;
    GetGameService().Script([](GameService::State& state) { state.present = false; });
    GameCenterPlatform* platform = NewPlatform();
    platform->Authenticate(platform->get_localPlayer(), HearFlag("authenticated"));
    // Neither a wait for the service nor a delivery from the queue comes before this check, so the
    // refusal must be given inside Authenticate itself.
    EXPECT_EQ(gHeard, Strings{"authenticated false"});
    EXPECT_FALSE(GameCenterPlatform::Internal_Authenticated());
}
} // namespace
