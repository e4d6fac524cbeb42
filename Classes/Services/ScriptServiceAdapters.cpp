/*
 * Connects the script API's service interfaces to the host's own functions. Each of the four
 * adapter classes overrides one interface and passes every call straight on to a free function, a
 * static wrapper or the Game Center player, keeping no state of its own. One instance of each has
 * static storage, and InstallScriptServiceAdapters hands their addresses to the interface setters.
 * A rule about keys, indices or failures therefore belongs in the host code behind the call, not
 * here.
 */
#include "Classes/Services/ScriptServiceAdapters.h"

#include "Classes/Services/GameCenterAchievements.h"
#include "Classes/Services/GameCenterLocalPlayer.h"
#include "Classes/Services/HostDeviceInfo.h"
#include "Classes/Services/InternetReachability.h"
#include "Classes/Services/Notifications.h"
#include "Classes/Services/PlayerPrefs.h"
#include "Runtime/Scripting/Values/DeviceFacts.h"
#include "Runtime/Scripting/Values/GameCenterHost.h"
#include "Runtime/Scripting/Values/PlayerPrefsStore.h"
#include "Runtime/Scripting/Values/ReceivedNotifications.h"

namespace
{
// The setters pass on the success flag that PlayerPrefs returns. The getters hand over the default
// value too, so PlayerPrefs alone decides when that default applies.
class HostPlayerPrefsStore final : public PlayerPrefsStore
{
public:
    bool SetInt(const std::string& key, int32_t value) override { return PlayerPrefs::SetInt(key, value); }
    bool SetFloat(const std::string& key, float value) override { return PlayerPrefs::SetFloat(key, value); }
    bool SetString(const std::string& key, const std::string& value) override
    {
        return PlayerPrefs::SetString(key, value);
    }
    int32_t GetInt(const std::string& key, int32_t defaultValue) override
    {
        return PlayerPrefs::GetInt(key, defaultValue);
    }
    float GetFloat(const std::string& key, float defaultValue) override
    {
        return PlayerPrefs::GetFloat(key, defaultValue);
    }
    std::string GetString(const std::string& key, const std::string& defaultValue) override
    {
        return PlayerPrefs::GetString(key, defaultValue);
    }
    bool HasKey(const std::string& key) override { return PlayerPrefs::HasKey(key); }
    void DeleteKey(const std::string& key) override { PlayerPrefs::DeleteKey(key); }
};

class HostDeviceFacts final : public DeviceFacts
{
public:
    int32_t GetDeviceGeneration() override { return HostGetDeviceGeneration(); }
    // The leading :: is needed. Inside the class the plain name finds this method first, and the
    // call would recurse without end. The same holds for the reachability call below.
    std::string GetDeviceUniqueIdentifier() override { return ::GetDeviceUniqueIdentifier(); }
    int32_t GetInternetReachability() override { return ::GetInternetReachability(); }
};

// A handle from CopyLocalNotification belongs to the caller, who gives it back through
// DestroyLocalNotification. The two reading methods take a reference, so they need a handle that
// exists.
class HostReceivedNotifications final : public ReceivedNotifications
{
public:
    int GetLocalNotificationCount() override { return ::GetLocalNotificationCount(); }
    // The index goes through unchecked, so its range is for the host function to judge.
    LocalNotificationHandle* CopyLocalNotification(int index) override { return ::CopyLocalNotification(index); }
    const char* GetAlertBody(const LocalNotificationHandle& notification) override
    {
        return GetLocalNotificationAlertBody(&notification);
    }
    ScriptObject* GetUserInfo(const LocalNotificationHandle& notification) override
    {
        return GetLocalNotificationUserInfo(&notification);
    }
    // The order matters: the host function works on the handle while it still exists, then delete
    // frees the handle itself. The pointer must not be used or passed in again afterwards.
    void DestroyLocalNotification(LocalNotificationHandle* notification) override
    {
        DestroyLocalNotificationHandle(notification);
        delete notification;
    }
};

// The load and report calls return nothing. Their results reach scripts through callbacks, some
// made directly and some queued for a later frame.
class HostGameCenter final : public GameCenterHost
{
public:
    // The player is fetched anew for each call, so the adapter holds no reference to it that could
    // go stale.
    void Authenticate() override { GetGameCenterPlayer().Authenticate(); }
    bool IsAuthenticated() override { return GetGameCenterPlayer().IsAuthenticated(); }
    std::string GetUserName() override { return GetGameCenterPlayer().GetUserName(); }
    std::string GetUserID() override { return GetGameCenterPlayer().GetUserID(); }
    bool IsUnderage() override { return GetGameCenterPlayer().IsUnderage(); }
    ScriptObject* GetUserImage() override { return GetGameCenterPlayer().GetUserImage(); }
    void LoadFriends() override { GetGameCenterPlayer().LoadFriends(); }
    void LoadUsers(ScriptArray* playerIDs) override { GameCenterLoadUsers(playerIDs); }
    void LoadAchievementDescriptions() override { AchievementWrapper::LoadAchievementDescriptions(); }
    void LoadAchievements() override { AchievementWrapper::LoadAchievements(); }
    void ReportProgress(const std::string& identifier, double percent) override
    {
        AchievementWrapper::ReportProgress(identifier, percent);
    }
    void ResetAllAchievements() override { GameCenterResetAllAchievements(); }
    void ShowDefaultAchievementBanner(bool show) override { GameCenterShowDefaultAchievementBanner(show); }
    void ReportScore(int64_t score, const std::string& category) override { GameCenterReportScore(score, category); }
    void LoadScores(const std::string& category) override { GameCenterLoadScores(category); }
    void ShowAchievementsUI() override { GameCenterShowAchievementsUI(); }
    void ShowLeaderboardUI() override { GameCenterShowLeaderboardUI(); }
    void ShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope) override
    {
        GameCenterShowSpecificLeaderboardUI(category, timeScope);
    }
    // Four int32_t arguments stand in a row here, so swapping two of them would still compile.
    // Keep the order the same in the interface and in the host call: from, count, player scope,
    // time scope.
    void LoadLeaderboardScores(ScriptObject* leaderboard, const std::string& category, int32_t from, int32_t count,
                               int32_t playerScope, int32_t timeScope) override
    {
        GcLeaderboardLoadScores(leaderboard, category, from, count, playerScope, timeScope);
    }
    // This form names its players, so it takes neither a range nor a player scope.
    void LoadLeaderboardScoresWithUsers(ScriptObject* leaderboard, const std::string& category, int32_t timeScope,
                                        const std::vector<std::string>& playerIDs) override
    {
        GcLeaderboardLoadScoresWithUsers(leaderboard, category, timeScope, playerIDs);
    }
    bool IsLeaderboardLoading(ScriptObject* leaderboard) override { return GcLeaderboardLoading(leaderboard); }
    void DisposeLeaderboard(ScriptObject* leaderboard) override { GcLeaderboardDispose(leaderboard); }
};

// The setters receive plain pointers to these objects. Static storage keeps the pointers valid
// while the program runs, and nobody has to free them.
HostPlayerPrefsStore s_HostPlayerPrefsStore;
HostDeviceFacts s_HostDeviceFacts;
HostReceivedNotifications s_HostReceivedNotifications;
HostGameCenter s_HostGameCenter;
} // namespace

// Must run before scripts use any of these four services. Running it again only passes the same
// four addresses.
void InstallScriptServiceAdapters()
{
    SetPlayerPrefsStore(&s_HostPlayerPrefsStore);
    SetDeviceFacts(&s_HostDeviceFacts);
    SetReceivedNotifications(&s_HostReceivedNotifications);
    SetGameCenterHost(&s_HostGameCenter);
}
