#pragma once

// The native side of the scripts' Game Center achievements and leaderboards:
// achievement descriptions with their images, the player's achievements,
// progress reports through a cache that suppresses reports that would not
// raise the progress, resetting, scores, and the leaderboard objects scripts
// create. Entry points run on the main thread; results reach the script class
// GameCenterPlatform and the script leaderboards (GameCenterCallbacks.h).

#include "Platform/Services/GameService.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace AchievementWrapper
{
void LoadAchievementDescriptions();
void LoadAchievements();
// Through the cache when there is one, then again once the achievements are
// loaded anew.
void ReportProgress(const std::string& identifier, double percent);
// Not reported (answered with 0) when the cached progress is complete or
// already at least `percent`.
void ReportProgressWithCache(const std::string& identifier, double percent);
// Forgets the cache; for a fresh start.
void ClearCache();
} // namespace AchievementWrapper

void GameCenterResetAllAchievements();
// Copied into the achievements the cache creates.
void GameCenterShowDefaultAchievementBanner(bool show);
// The service's achievements screen, shown over the root view controller.
void GameCenterShowAchievementsUI();
// The service's leaderboard screen: the default one over all time (time
// scope 2), or the category's in the time scope.
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const std::string& category, int timeScope);
void GameCenterReportScore(int64_t score, const std::string& category);
// The first score of the category, all players, time scope 2, answered by a
// direct "ScoreLoaderCallbackWrapper".
void GameCenterLoadScores(const std::string& category);

// A script leaderboard's native record, kept in that object's native pointer
// (its first field) from its first load until it is disposed.
struct GameCenterLeaderboard
{
    GameServiceLeaderboardQuery query;
    bool loading = false;
};

// Loads the scores into the script leaderboard: its "SetScores",
// "SetLocalScore", "SetMaxRange" and "SetTitle", then a queued
// "LeaderboardCallbackWrapper".
void GcLeaderboardLoadScores(ScriptObject* leaderboard, const std::string& category, int from, int count,
                             int playerScope, int timeScope);
// The same for the players named; range 1 to 10, player scope 0.
void GcLeaderboardLoadScoresWithUsers(ScriptObject* leaderboard, const std::string& category, int timeScope,
                                      const std::vector<std::string>& playerIDs);
bool GcLeaderboardLoading(ScriptObject* leaderboard);
void GcLeaderboardDispose(ScriptObject* leaderboard);
