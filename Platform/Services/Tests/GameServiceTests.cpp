#include "Platform/Services/GameService.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class GameServiceTest : public testing::Test
{
protected:
    void TearDown() override { m_Service.Reset(); }

    GameService m_Service;
};

TEST_F(GameServiceTest, CompletionsRunInOrderOnTheServicesOwnThread)
{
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
    EXPECT_EQ(order, (std::vector<std::string>{"reported", "friends 0"}));
    EXPECT_NE(completionThread, std::this_thread::get_id());
}

TEST_F(GameServiceTest, ScriptedFailuresAnswerWithTheErrorAndChangeNothing)
{
    m_Service.Script([](GameService::State& state) { state.failing = {"ReportAchievement", "LoadPlayers"}; });
    GameServiceError reported;
    GameServiceAchievement achievement;
    achievement.identifier = "win";
    achievement.percentComplete = 50.0;
    m_Service.ReportAchievement(achievement, [&](GameServiceError error) { reported = error; });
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
        state.scores = {{"points", 30, 0, "30", "G:3", 3},
                        {"laps", 9, 0, "9", "G:1", 1},
                        {"points", 10, 0, "10", "G:1", 1},
                        {"points", 20, 0, "20", "G:me", 2}};
    });
    GameServiceLeaderboardQuery query;
    query.category = "points";
    query.rangeFrom = 2;
    query.rangeLength = 5;
    GameServiceLeaderboardPage page;
    m_Service.LoadScores(query, [&](GameServiceLeaderboardPage answer, GameServiceError) { page = answer; });
    m_Service.WaitForCompletions();
    ASSERT_EQ(page.scores.size(), 2u);
    EXPECT_EQ(page.scores[0].playerID, "G:me");
    EXPECT_EQ(page.scores[1].playerID, "G:3");
    EXPECT_EQ(page.maxRange, 3);
    ASSERT_TRUE(page.localPlayerScore.has_value());
    EXPECT_EQ(page.localPlayerScore->value, 20);
}
} // namespace
