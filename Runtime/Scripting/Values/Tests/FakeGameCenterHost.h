/*
 * Records Game Center requests as text so that a test can compare them with what it expected.
 * Constructing the fake installs it as the host, and calls then append one line each to a shared
 * list in the order they arrive. Player and loading-state queries read public fields that the test
 * sets beforehand, and leave no line. Destroying the fake uninstalls it.
 */
#pragma once

#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Values/GameCenterHost.h"

#include <string>
#include <vector>

// A Game Center layer that writes down every request with its arguments and
// answers the player queries with what the test set; installed while it
// lives. It answers no request: the test calls the script side's result
// methods itself.
class FakeGameCenterHost final : public GameCenterHost
{
public:
    FakeGameCenterHost() { SetGameCenterHost(this); }
    // Installs null and not the host that was there before, so of two nested fakes the inner one's
    // end also removes the outer.
    ~FakeGameCenterHost() override { SetGameCenterHost(nullptr); }
    // The installed pointer is this object's address. A copy would not be installed, yet its
    // destructor would still uninstall the host.
    FakeGameCenterHost(const FakeGameCenterHost&) = delete;
    FakeGameCenterHost& operator=(const FakeGameCenterHost&) = delete;

    void Authenticate() override { m_Requests.push_back("Authenticate"); }
    bool IsAuthenticated() override { return m_Authenticated; }
    std::string GetUserName() override { return m_UserName; }
    std::string GetUserID() override { return m_UserID; }
    bool IsUnderage() override { return m_Underage; }
    ScriptObject* GetUserImage() override { return nullptr; }
    void LoadFriends() override { m_Requests.push_back("LoadFriends"); }
    // Joined puts a space before each ID, so IDs a and b give "LoadUsers a b" and an empty array
    // gives just "LoadUsers".
    void LoadUsers(ScriptArray* playerIDs) override { m_Requests.push_back("LoadUsers" + Joined(playerIDs)); }
    void LoadAchievementDescriptions() override { m_Requests.push_back("LoadAchievementDescriptions"); }
    void LoadAchievements() override { m_Requests.push_back("LoadAchievements"); }
    void ReportProgress(const std::string& identifier, double percent) override
    {
        // std::to_string writes a double with six decimals, so 50 percent is recorded as
        // "50.000000"; expected texts must include them.
        m_Requests.push_back("ReportProgress " + identifier + " " + std::to_string(percent));
    }
    void ResetAllAchievements() override { m_Requests.push_back("ResetAllAchievements"); }
    void ShowDefaultAchievementBanner(bool show) override
    {
        m_Requests.push_back(std::string("ShowDefaultAchievementBanner ") + (show ? "true" : "false"));
    }
    void ShowAchievementsUI() override { m_Requests.push_back("ShowAchievementsUI"); }
    void ReportScore(int64_t score, const std::string& category) override
    {
        m_Requests.push_back("ReportScore " + std::to_string(score) + " " + category);
    }
    void LoadScores(const std::string& category) override { m_Requests.push_back("LoadScores " + category); }
    void ShowLeaderboardUI() override { m_Requests.push_back("ShowLeaderboardUI"); }
    void ShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope) override
    {
        m_Requests.push_back("ShowSpecificLeaderboardUI " + category + " " + std::to_string(timeScope));
    }
    void LoadLeaderboardScores(ScriptObject*, const std::string& category, int32_t from, int32_t count,
                               int32_t playerScope, int32_t timeScope) override
    {
        // Records the numbers in parameter order: from 1, count 10, player scope 0 and time scope
        // 2 for category c give "LoadLeaderboardScores c 1 10 0 2". The leaderboard object is left
        // out, so a test cannot tell from the line which one was passed.
        m_Requests.push_back("LoadLeaderboardScores " + category + " " + std::to_string(from) + " " +
                             std::to_string(count) + " " + std::to_string(playerScope) + " " +
                             std::to_string(timeScope));
    }
    void LoadLeaderboardScoresWithUsers(ScriptObject*, const std::string& category, int32_t timeScope,
                                        const std::vector<std::string>& playerIDs) override
    {
        std::string request = "LoadLeaderboardScoresWithUsers " + category + " " + std::to_string(timeScope);
        // The IDs follow the time scope, separated by spaces; an empty list ends the line at the
        // time scope.
        for (const std::string& id : playerIDs)
            request += " " + id;
        m_Requests.push_back(request);
    }
    bool IsLeaderboardLoading(ScriptObject*) override { return m_LeaderboardLoading; }
    void DisposeLeaderboard(ScriptObject*) override { m_Requests.push_back("DisposeLeaderboard"); }

    // Grows for the fake's whole life unless the test clears it.
    std::vector<std::string> m_Requests;
    bool m_Authenticated = false;
    bool m_Underage = false;
    bool m_LeaderboardLoading = false;
    std::string m_UserName;
    std::string m_UserID;

private:
    static std::string Joined(ScriptArray* texts)
    {
        std::string joined;
        for (int i = 0; i < ScriptArrayLength(texts); ++i)
        {
            // A local is needed because ScriptStringRefToUTF8 takes the address of a string
            // reference, not the reference itself.
            ScriptString* text = static_cast<ScriptString*>(ScriptArrayGetReference(texts, i));
            joined += " " + ScriptStringRefToUTF8(&text);
        }
        return joined;
    }
};
