#pragma once

// The social platform over Game Center. Scripts start an operation: the
// platform checks authentication where the operation needs it, keeps the
// callback in the one slot of that kind (a later operation of the same kind
// replaces it) and asks the host. The host answers later by calling the
// static methods below by name, and the leaderboard setters of GcLeaderboard;
// they convert its records and call the kept callback. Callbacks are never
// cleared: every later answer of the kind reaches the last one kept.

#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterRecords.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Delegate.h"

#include <cstdint>

namespace OrvexEngine::SocialPlatforms::GameCenter
{
// One load of a script leaderboard's scores: the host keeps its record of the
// load in nativeLeaderboard and gives the scores to the leaderboard served.
class GcLeaderboard : public System::Object
{
public:
    void _ctor(Leaderboard* board) { leaderboard = board; }
    // Gives the host's record back.
    void Finalize() override;

    bool Wraps(System::Object* board) { return leaderboard == board; }

    // Called by the host by name with the loaded scores and facts. Script
    // code made the array or the engine did: it is read untyped.
    void SetScores(System::Array* scoreDatas);
    void SetLocalScore(GcScoreData* scoreData);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(System::String* title);

    void Internal_LoadScores(System::String* category, int32_t from, int32_t count, int32_t userScope,
                             int32_t timeScope);
    // The first ten ranks among the players named.
    void Internal_LoadScoresWithUsers(System::String* category, int32_t timeScope,
                                      Moxtar::Array<System::String*>* userIDs);
    bool Loading();
    void Dispose();

    void* nativeLeaderboard;
    Leaderboard* leaderboard;
};

class GameCenterPlatform : public System::Object
{
public:
    using BoolCallback = System::Action<bool>;
    template<class T>
    using ArrayCallback = System::Action<Moxtar::Array<T*>*>;

    // What scripts call.
    void Authenticate(LocalPlayerProfile* user, BoolCallback* callback);
    void LoadFriends(LocalPlayerProfile* user, BoolCallback* callback);
    // Made on first access; filled from the host once it is authenticated.
    LocalPlayerProfile* get_localPlayer();
    void LoadAchievementDescriptions(ArrayCallback<AchievementInfo>* callback);
    void ReportProgress(System::String* id, double progress, BoolCallback* callback);
    void LoadAchievements(ArrayCallback<Achievement>* callback);
    void ReportScore(int64_t score, System::String* board, BoolCallback* callback);
    void LoadScores(System::String* category, ArrayCallback<LeaderboardScore>* callback);
    // A Leaderboard's scores; another kind of object raises InvalidCastException.
    void LoadScores(System::Object* board, BoolCallback* callback);
    bool IsLoading(System::Object* board);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void LoadUsers(Moxtar::Array<System::String*>* userIDs, ArrayCallback<PlayerProfile>* callback);
    Leaderboard* NewLeaderboard();
    Achievement* NewAchievement();
    static void ResetAllAchievements(BoolCallback* callback);
    // Whether later achievement reports show the system's completion banner.
    static void ShowDefaultAchievementBanner(bool value);
    static void ShowLeaderboardUIFor(System::String* leaderboardID, LeaderboardTimeScope timeScope);

    // What the host calls by name.
    static void AuthenticateCallbackWrapper(int32_t result);
    static void ClearFriends(int32_t size);
    static void SetFriends(GcUserProfileData* data, int32_t index);
    static void SetFriendImage(Texture2D* texture, int32_t index);
    static void TriggerFriendsCallbackWrapper(int32_t result);
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData* data, int32_t index);
    static void SetUserImage(Texture2D* texture, int32_t index);
    static void TriggerUsersCallbackWrapper();
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData* data, int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* texture, int32_t index);
    static void TriggerAchievementDescriptionCallback();
    // The engine makes these arrays: they are read untyped.
    static void AchievementCallbackWrapper(System::Array* result);
    static void ProgressCallbackWrapper(bool success);
    static void ScoreCallbackWrapper(bool success);
    static void ScoreLoaderCallbackWrapper(System::Array* result);
    static void LeaderboardCallbackWrapper(bool success);
    static void TriggerResetAchievementCallback(bool result);

    // The host's side.
    static void Internal_Authenticate();
    static bool Internal_Authenticated();
    static System::String* Internal_UserName();
    static System::String* Internal_UserID();
    static bool Internal_Underage();
    static Texture2D* Internal_UserImage();
    static void Internal_LoadFriends();
    static void Internal_LoadAchievementDescriptions();
    static void Internal_LoadAchievements();
    static void Internal_ReportProgress(System::String* id, double progress);
    static void Internal_ReportScore(int64_t score, System::String* category);
    static void Internal_LoadScores(System::String* category);
    static void Internal_ShowAchievementsUI();
    static void Internal_ShowLeaderboardUI();
    static void Internal_LoadUsers(Moxtar::Array<System::String*>* userIDs);
    static void Internal_ResetAllAchievements();
    static void Internal_ShowDefaultAchievementBanner(bool value);
    static void Internal_ShowSpecificLeaderboardUI(System::String* leaderboardID, int32_t timeScope);

    // The class's state; the arrays and the list are made before first use.
    static inline BoolCallback* authenticateCallback = nullptr;
    static inline BoolCallback* friendsCallback = nullptr;
    static inline ArrayCallback<AchievementInfo>* achievementDescriptionsCallback = nullptr;
    static inline ArrayCallback<Achievement>* achievementsCallback = nullptr;
    static inline BoolCallback* progressCallback = nullptr;
    static inline BoolCallback* scoreCallback = nullptr;
    static inline ArrayCallback<LeaderboardScore>* scoresCallback = nullptr;
    static inline BoolCallback* leaderboardCallback = nullptr;
    static inline ArrayCallback<PlayerProfile>* usersCallback = nullptr;
    static inline Moxtar::Array<AchievementInfo*>* achievementDescriptionCache = nullptr;
    static inline Moxtar::Array<PlayerProfile*>* friends = nullptr;
    static inline Moxtar::Array<PlayerProfile*>* users = nullptr;
    static inline BoolCallback* resetCallback = nullptr;
    static inline LocalPlayerProfile* localUser = nullptr;
    static inline System::Collections::Generic::List<GcLeaderboard*>* leaderboards = nullptr;

private:
    // What the class's static constructor does: the empty arrays and list.
    static void EnsureClassInitialized();
    // False, logged, while the local player is not authenticated.
    bool CheckAuthenticated();
    static LocalPlayerProfile* LocalUser();
    // The load of that leaderboard in `leaderboards`, null when it was never
    // loaded.
    static GcLeaderboard* FindLoad(Leaderboard* leaderboard);
    static void RefreshLocalUser();
    static void ResizeProfileArray(Moxtar::Array<PlayerProfile*>*& array, int32_t size);
    static void SetProfileImage(Moxtar::Array<PlayerProfile*>* array, Texture2D* texture, int32_t index);
};
} // namespace OrvexEngine::SocialPlatforms::GameCenter
