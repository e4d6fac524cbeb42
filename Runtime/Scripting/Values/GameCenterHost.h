#pragma once

// The host's Game Center layer as the script API's Game Center natives reach
// it. Requests return at once; the host answers them later by calling the
// script classes GameCenterPlatform and GcLeaderboard by name. The host
// installs its layer when it starts; until then the null layer is a device
// without Game Center whose requests are never answered.

#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class GameCenterHost
{
public:
    virtual ~GameCenterHost() = default;

    // The local player.
    virtual void Authenticate() = 0;
    virtual bool IsAuthenticated() = 0;
    // Empty when unknown.
    virtual std::string GetUserName() = 0;
    virtual std::string GetUserID() = 0;
    virtual bool IsUnderage() = 0;
    // The script object of the player's picture.
    virtual ScriptObject* GetUserImage() = 0;
    virtual void LoadFriends() = 0;
    // The profiles of the players whose identifiers the script array holds.
    virtual void LoadUsers(ScriptArray* playerIDs) = 0;

    // Achievements.
    virtual void LoadAchievementDescriptions() = 0;
    virtual void LoadAchievements() = 0;
    virtual void ReportProgress(const std::string& identifier, double percent) = 0;
    virtual void ResetAllAchievements() = 0;
    virtual void ShowDefaultAchievementBanner(bool show) = 0;
    virtual void ShowAchievementsUI() = 0;

    // Scores and leaderboards; time scopes 0 today, 1 this week, 2 all time,
    // player scopes 0 everyone, 1 friends only.
    virtual void ReportScore(int64_t score, const std::string& category) = 0;
    virtual void LoadScores(const std::string& category) = 0;
    virtual void ShowLeaderboardUI() = 0;
    virtual void ShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope) = 0;
    // The loads of a script leaderboard (GcLeaderboard), which keeps the
    // host's record of it in its native pointer.
    virtual void LoadLeaderboardScores(ScriptObject* leaderboard, const std::string& category, int32_t from,
                                       int32_t count, int32_t playerScope, int32_t timeScope) = 0;
    virtual void LoadLeaderboardScoresWithUsers(ScriptObject* leaderboard, const std::string& category,
                                                int32_t timeScope, const std::vector<std::string>& playerIDs) = 0;
    virtual bool IsLeaderboardLoading(ScriptObject* leaderboard) = 0;
    virtual void DisposeLeaderboard(ScriptObject* leaderboard) = 0;
};

GameCenterHost& GetGameCenterHost();
// Null installs the null layer again.
void SetGameCenterHost(GameCenterHost* host);
