/*
 * Checks a game service through its requests and through the screens it puts over view
 * controllers. The service tests script state where they need it, make requests whose callbacks
 * write into locals by reference, and read those locals only after WaitForCompletions has
 * returned. The screen test needs no service: it presents and dismisses screens on a
 * RecordingController and compares the appearance calls. The sign-in test joins both halves by
 * presenting and finishing the screen its handler was given.
 */
#include "Platform/Services/GameService.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// googletest builds a new fixture for each test, so state scripted into m_Service by one test is
// not in the object the next one uses.
class GameServiceTest : public testing::Test
{
protected:
    void TearDown() override { m_Service.Reset(); }

    GameService m_Service;
};

TEST_F(GameServiceTest, CompletionsRunInOrderOnTheServicesOwnThread)
{
    // The callbacks hold references to these locals while m_Service outlives them, so the test has
    // to wait for the completions before it returns, not just before it reads.
    std::vector<std::string> order;
    std::thread::id completionThread;
    GameServiceScore score;
    score.category = "points";
    score.value = 5;
    m_Service.ReportScore(score, [&](GameServiceError error) {
        completionThread = std::this_thread::get_id();
        order.push_back(error ? "failed" : "reported");
    });
    m_Service.LoadFriendIDs([&](std::vector<std::string> ids, GameServiceError) {
        order.push_back("friends " + std::to_string(ids.size()));
    });
    m_Service.WaitForCompletions();
    // Comparing the whole vector checks the order and also that each callback ran exactly once. No
    // friends were scripted, hence the count of 0.
    EXPECT_EQ(order, (std::vector<std::string>{"reported", "friends 0"}));
    EXPECT_NE(completionThread, std::this_thread::get_id());
}

TEST_F(GameServiceTest, ScriptedFailuresAnswerWithTheErrorAndChangeNothing)
{
    // The failing list names requests by their method names; a request named here answers with
    // kFailure instead of doing its work.
    m_Service.Script([](GameService::State& state) { state.failing = {"ReportAchievement", "LoadPlayers"}; });
    GameServiceError reported;
    GameServiceAchievement achievement;
    achievement.identifier = "win";
    achievement.percentComplete = 50.0;
    m_Service.ReportAchievement(achievement, [&](GameServiceError error) { reported = error; });
    // Starts false so that true proves two things: the callback ran, and it got no list at all
    // rather than an empty one.
    bool loadedNone = false;
    m_Service.LoadPlayers({"G:1"}, [&](std::optional<std::vector<GameServicePlayer>> players, GameServiceError) {
        loadedNone = !players.has_value();
    });
    m_Service.WaitForCompletions();
    EXPECT_EQ(reported, std::string(GameService::kFailure));
    EXPECT_TRUE(loadedNone);
    EXPECT_TRUE(m_Service.GetState().achievements.empty());
}

TEST_F(GameServiceTest, AScoreQueryTakesItsRangeOfTheCategorysRowsByRank)
{
    m_Service.Script([](GameService::State& state) {
        state.localPlayer.playerID = "G:me";
        // The points rows are scripted out of rank order, with a row of another category between
        // them, so an answer that merely copied the rows would fail.
        state.scores = {{"points", 30, 0, "30", "G:3", 3},
                        {"laps", 9, 0, "9", "G:1", 1},
                        {"points", 10, 0, "10", "G:1", 1},
                        {"points", 20, 0, "20", "G:me", 2}};
    });
    GameServiceLeaderboardQuery query;
    query.category = "points";
    // Ranks count from 1. Of the points ranks 1, 2 and 3, a range of 5 from rank 2 leaves only 2
    // and 3: G:me with 20, then G:3 with 30.
    query.rangeFrom = 2;
    query.rangeLength = 5;
    GameServiceLeaderboardPage page;
    m_Service.LoadScores(query, [&](GameServiceLeaderboardPage answer, GameServiceError) { page = answer; });
    m_Service.WaitForCompletions();
    ASSERT_EQ(page.scores.size(), 2u);
    EXPECT_EQ(page.scores[0].playerID, "G:me");
    EXPECT_EQ(page.scores[1].playerID, "G:3");
    // The range limit counts the three points rows, not the two returned or the four scripted.
    EXPECT_EQ(page.maxRange, 3);
    ASSERT_TRUE(page.localPlayerScore.has_value());
    EXPECT_EQ(page.localPlayerScore->value, 20);
}
} // namespace

namespace
{
// A view controller that records its appearance calls.
class RecordingController final : public HostViewController
{
public:
    void ViewWillDisappear() override { calls.push_back("will disappear"); }
    void ViewDidDisappear() override { calls.push_back("did disappear"); }
    void ViewWillAppear() override { calls.push_back("will appear"); }
    void ViewDidAppear() override { calls.push_back("did appear"); }

    std::vector<std::string> calls;
};

TEST(GameServiceScreen, AControllerShowsOneScreenAtATimeAndItsViewComesBackOnDismissal)
{
    RecordingController root;
    // The screens are declared after root and so are destroyed before it, which keeps the
    // presenter alive for as long as a screen could refer to it.
    GameServiceScreen achievements(GameServiceScreen::kAchievements);
    GameServiceScreen leaderboard(GameServiceScreen::kLeaderboard);
    ASSERT_TRUE(GameServicePresentScreen(root, achievements, true));
    EXPECT_EQ(root.calls, (std::vector<std::string>{"will disappear", "did disappear"}));
    EXPECT_EQ(achievements.GetPresenter(), &root);
    EXPECT_TRUE(achievements.WasPresentedAnimated());
    EXPECT_EQ(GameServiceGetPresentedScreen(root), &achievements);
    EXPECT_FALSE(GameServicePresentScreen(root, leaderboard, true)) << "one screen at a time";
    // This controller shows nothing yet, so the refusal can only come from the screen being up
    // over root.
    RecordingController other;
    EXPECT_FALSE(GameServicePresentScreen(other, achievements, false)) << "shown elsewhere already";

    // Cleared so that the next comparison sees the calls of the dismissal alone.
    root.calls.clear();
    GameServiceDismissScreen(root, true);
    EXPECT_EQ(root.calls, (std::vector<std::string>{"will appear", "did appear"}));
    EXPECT_EQ(achievements.GetPresenter(), nullptr);
    EXPECT_EQ(GameServiceGetPresentedScreen(root), nullptr);
    GameServiceDismissScreen(root, true);
    // Still the two calls of the first dismissal: a second one must not make the view appear
    // again.
    EXPECT_EQ(root.calls.size(), 2u) << "nothing to dismiss";

    // A screen that goes while shown is taken away first.
    {
        GameServiceScreen shortLived(GameServiceScreen::kLeaderboard);
        ASSERT_TRUE(GameServicePresentScreen(root, shortLived, false));
    }
    EXPECT_EQ(GameServiceGetPresentedScreen(root), nullptr);
}

// Authenticating with a handler while sign-in is required hands the handler
// the sign-in screen; the user's finishing with it takes it away and the
// handler hears the outcome.
TEST_F(GameServiceTest, SignInShowsItsScreenFirstAndAuthenticatesWhenTheUserIsDone)
{
    for (const bool succeeds : {true, false})
    {
        SCOPED_TRACE(succeeds ? "signed in" : "refused");
        // The first round leaves the player authenticated, so the refused round has to start from
        // a reset service or its checks would see the earlier sign-in.
        m_Service.Reset();
        m_Service.Script([succeeds](GameService::State& state) {
            state.signInRequired = true;
            state.authenticationSucceeds = succeeds;
        });
        std::mutex heardMutex;
        std::vector<std::pair<GameServiceScreen*, GameServiceError>> heard;
        m_Service.AuthenticateWithHandler([&](GameServiceScreen* signIn, GameServiceError error) {
            std::lock_guard<std::mutex> lock(heardMutex);
            heard.emplace_back(signIn, error);
        });
        m_Service.WaitForCompletions();
        // One call so far, carrying the screen; the outcome arrives as a second call to the same
        // handler.
        ASSERT_EQ(heard.size(), 1u);
        GameServiceScreen* signIn = heard[0].first;
        ASSERT_NE(signIn, nullptr);
        EXPECT_EQ(signIn->GetKind(), GameServiceScreen::kSignIn);
        EXPECT_FALSE(m_Service.IsLocalPlayerAuthenticated()) << "nothing is decided while the screen shows";

        RecordingController root;
        ASSERT_TRUE(GameServicePresentScreen(root, *signIn, true));
        signIn->Finish();
        EXPECT_EQ(GameServiceGetPresentedScreen(root), nullptr) << "the sign-in screen takes itself away";
        m_Service.WaitForCompletions();
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[1].first, nullptr);
        // The second call has no screen, and it carries an error exactly when the scripted sign-in
        // is refused.
        EXPECT_EQ(heard[1].second.has_value(), !succeeds);
        EXPECT_EQ(m_Service.IsLocalPlayerAuthenticated(), succeeds);
    }

    // Without sign-in the handler hears the outcome at once.
    m_Service.Reset();
    GameServiceScreen* screen = nullptr;
    // A screen of nullptr is also the starting value, so this flag is what shows that the handler
    // was called.
    bool called = false;
    m_Service.AuthenticateWithHandler([&](GameServiceScreen* signIn, GameServiceError) {
        screen = signIn;
        called = true;
    });
    m_Service.WaitForCompletions();
    EXPECT_TRUE(called);
    EXPECT_EQ(screen, nullptr);
    EXPECT_TRUE(m_Service.IsLocalPlayerAuthenticated());
}
} // namespace
