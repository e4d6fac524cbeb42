/*
 * Connects the scripts' social interface to Game Center through the engine. A request stores its
 * callback in a static field and makes an engine call; the answer comes back through the
 * registered wrappers, which convert the engine's records and invoke that callback. Each kind of
 * request has one callback field, so a newer request replaces the callback of an unanswered one,
 * and a callback stays stored after it has run. Friends, users and achievement descriptions arrive
 * piecemeal: a resize, entries by index, pictures, then a trigger. Scores of a Leaderboard object
 * travel through its GcLeaderboard instead.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Platform/Moxtar/Exception.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
namespace
{
// Element i of an array of records, which the engine makes as an untyped
// array; raises IndexOutOfRangeException outside it.
template<class T>
T* RecordAt(System::Array* records, int32_t index)
{
    // The index is checked first because the next line reads the array's storage directly. The
    // cast is not checked, so the array must really hold T records.
    records->CheckIndex(index);
    return static_cast<T*>(reinterpret_cast<System::Object**>(records->GetData())[index]);
}

// Converts the engine's score records one by one, keeping their order; an empty array gives an
// empty result. Neither the array nor a record in it may be null.
Moxtar::Array<LeaderboardScore*>* ToScores(System::Array* scoreDatas)
{
    auto* scores = Moxtar::Array<LeaderboardScore*>::New(Moxtar::NotNull(scoreDatas)->get_Length());
    for (int32_t i = 0; i < scoreDatas->get_Length(); ++i)
        (*scores)[i] = Moxtar::NotNull(RecordAt<GcScoreData>(scoreDatas, i))->ToScore();
    return scores;
}
} // namespace

// The base finalization runs whether or not Dispose raised; an exception of
// Dispose is raised again after it.
void GcLeaderboard::Finalize()
{
    System::FinalizeAfter(this, [this] { Dispose(); });
}

void GcLeaderboard::SetScores(System::Array* scoreDatas)
{
    // Without a leaderboard to fill, the scores are dropped before any conversion.
    if (leaderboard != nullptr)
        leaderboard->SetScores(ToScores(scoreDatas));
}

void GcLeaderboard::SetLocalScore(GcScoreData* scoreData)
{
    // The record is looked at only when there is a leaderboard, so a null record matters only
    // then.
    if (leaderboard != nullptr)
        leaderboard->SetLocalUserScore(Moxtar::NotNull(scoreData)->ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (leaderboard != nullptr)
        leaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(System::String* title)
{
    if (leaderboard != nullptr)
        leaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(System::String* category, int32_t from, int32_t count, int32_t userScope,
                                        int32_t timeScope)
{
    // The compiler joins the adjacent literals into one signature, so the break inside
    // "System.Int32" is harmless, but a space added at a break would change the name.
    InternalCall<"OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores(System.String,System."
                 "Int32,System.Int32,System.Int32,System.Int32)",
                 void(GcLeaderboard*, System::String*, int32_t, int32_t, int32_t, int32_t)>()(
        this, category, from, count, userScope, timeScope);
}

// The variant for a leaderboard with a user filter: it takes the IDs in place of a range and a
// user scope.
void GcLeaderboard::Internal_LoadScoresWithUsers(System::String* category, int32_t timeScope,
                                                 Moxtar::Array<System::String*>* userIDs)
{
    InternalCall<"OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers(System.String,"
                 "System.Int32,System.String[])",
                 void(GcLeaderboard*, System::String*, int32_t, Moxtar::Array<System::String*>*)>()(this, category,
                                                                                                    timeScope, userIDs);
}

// GameCenterPlatform::IsLoading gets its answer from here once it has found the load of a
// leaderboard.
bool GcLeaderboard::Loading()
{
    return InternalCall<"OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading()", bool(GcLeaderboard*)>()(
        this);
}

void GcLeaderboard::Dispose()
{
    InternalCall<"OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose()", void(GcLeaderboard*)>()(this);
}

// Makes the empty arrays and the list on first use. Methods that touch this state call it first,
// directly or through CheckAuthenticated, since either a script's request or an answer of the
// engine may come first.
void GameCenterPlatform::EnsureClassInitialized()
{
    if (leaderboards != nullptr)
        return;
    achievementDescriptionCache = Moxtar::Array<AchievementInfo*>::New(0);
    friends = Moxtar::Array<PlayerProfile*>::New(0);
    users = Moxtar::Array<PlayerProfile*>::New(0);
    // The list doubles as the "initialized" mark and is therefore set last: if an earlier
    // allocation raises, the next call starts over.
    leaderboards = System::Collections::Generic::List<GcLeaderboard*>::New();
}

// The profile argument is ignored, as there is a single local player. The answer arrives in
// AuthenticateCallbackWrapper.
void GameCenterPlatform::Authenticate(LocalPlayerProfile*, BoolCallback* callback)
{
    EnsureClassInitialized();
    // Stored before the engine call, so that an answer given during that call already finds it.
    // The other requests keep the same order.
    authenticateCallback = callback;
    Internal_Authenticate();
}

// Makes no authentication check, unlike the loads of scores, users and achievements.
// TriggerFriendsCallbackWrapper ends the request.
void GameCenterPlatform::LoadFriends(LocalPlayerProfile*, BoolCallback* callback)
{
    EnsureClassInitialized();
    friendsCallback = callback;
    Internal_LoadFriends();
}

// Returns the one local profile, made on first use. It does not fill it from the engine;
// get_localPlayer does that.
LocalPlayerProfile* GameCenterPlatform::LocalUser()
{
    EnsureClassInitialized();
    if (localUser == nullptr)
        localUser = Moxtar::New<LocalPlayerProfile>();
    return localUser;
}

LocalPlayerProfile* GameCenterPlatform::get_localPlayer()
{
    LocalPlayerProfile* user = LocalUser();
    // An ID still at its default means the profile was never filled although the engine has a
    // player. Once the real ID is in place, later calls skip the five engine queries of the
    // refresh.
    if (Internal_Authenticated() && System::String::Equals(user->get_id(), PlayerProfile::DefaultUserID()))
        RefreshLocalUser();
    return user;
}

// Asks the profile rather than the engine, because get_localPlayer refreshes a profile that is
// still at its defaults. It also initializes the class through LocalUser, so callers need no
// EnsureClassInitialized of their own.
bool GameCenterPlatform::CheckAuthenticated()
{
    if (get_localPlayer()->get_authenticated())
        return true;
    Debug::Log(u"The Game Center player is not authenticated yet: authenticate first."_s);
    return false;
}

// Changes the existing profile object in place, so whoever already holds it sees the new values.
// The object must have been made before.
void GameCenterPlatform::RefreshLocalUser()
{
    LocalPlayerProfile* user = Moxtar::NotNull(localUser);
    user->SetAuthenticated(Internal_Authenticated());
    user->SetUserName(Internal_UserName());
    user->SetUserID(Internal_UserID());
    user->SetUnderage(Internal_Underage());
    user->SetImage(Internal_UserImage());
}

void GameCenterPlatform::LoadAchievementDescriptions(ArrayCallback<AchievementInfo>* callback)
{
    if (!CheckAuthenticated())
    {
        // Without a player the callback runs at once, before this method returns, with an empty
        // array. The stored callback of an earlier request stays as it is.
        Moxtar::NotNull(callback)->Invoke(Moxtar::Array<AchievementInfo*>::New(0));
        return;
    }
    achievementDescriptionsCallback = callback;
    Internal_LoadAchievementDescriptions();
}

// A refused report answers false immediately; otherwise ProgressCallbackWrapper passes on the
// engine's result.
void GameCenterPlatform::ReportProgress(System::String* id, double progress, BoolCallback* callback)
{
    if (!CheckAuthenticated())
    {
        Moxtar::NotNull(callback)->Invoke(false);
        return;
    }
    progressCallback = callback;
    Internal_ReportProgress(id, progress);
}

// The answer comes as one array in AchievementCallbackWrapper, not entry by entry as the
// descriptions do.
void GameCenterPlatform::LoadAchievements(ArrayCallback<Achievement>* callback)
{
    if (!CheckAuthenticated())
    {
        Moxtar::NotNull(callback)->Invoke(Moxtar::Array<Achievement*>::New(0));
        return;
    }
    achievementsCallback = callback;
    Internal_LoadAchievements();
}

void GameCenterPlatform::ReportScore(int64_t score, System::String* board, BoolCallback* callback)
{
    if (!CheckAuthenticated())
    {
        Moxtar::NotNull(callback)->Invoke(false);
        return;
    }
    scoreCallback = callback;
    Internal_ReportScore(score, board);
}

// Loads by category name and hands the scores themselves to the callback, through
// ScoreLoaderCallbackWrapper. No GcLeaderboard is involved.
void GameCenterPlatform::LoadScores(System::String* category, ArrayCallback<LeaderboardScore>* callback)
{
    if (!CheckAuthenticated())
    {
        Moxtar::NotNull(callback)->Invoke(Moxtar::Array<LeaderboardScore*>::New(0));
        return;
    }
    scoresCallback = callback;
    Internal_LoadScores(category);
}

// Fills the given leaderboard rather than returning scores: the engine delivers them to the
// setters of its GcLeaderboard, and the callback learns only whether the load succeeded.
void GameCenterPlatform::LoadScores(System::Object* board, BoolCallback* callback)
{
    if (!CheckAuthenticated())
    {
        Moxtar::NotNull(callback)->Invoke(false);
        return;
    }
    leaderboardCallback = callback;
    Leaderboard* leaderboard = Moxtar::NotNull(CastTo<Leaderboard>(board));
    // A leaderboard loaded again keeps its one load, whose record the host
    // replaces: IsLoading then asks about the latest load, and the list does
    // not grow with every reload.
    GcLeaderboard* load = FindLoad(leaderboard);
    if (load == nullptr)
    {
        // The load is tied to the leaderboard it will fill, and its place in the list is what lets
        // IsLoading and a later reload find it.
        load = Moxtar::New<GcLeaderboard>(leaderboard);
        leaderboards->Add(load);
    }
    // A filter with at least one user ID selects the load by users, which leaves out the range and
    // the user scope. An empty filter selects the load by range and scopes.
    Moxtar::Array<System::String*>* filter = leaderboard->GetUserFilter();
    if (Moxtar::NotNull(filter)->get_Length() > 0)
        load->Internal_LoadScoresWithUsers(leaderboard->get_id(), int32_t(leaderboard->get_timeScope()), filter);
    else
        load->Internal_LoadScores(leaderboard->get_id(), leaderboard->get_range().from, leaderboard->get_range().count,
                                  int32_t(leaderboard->get_userScope()), int32_t(leaderboard->get_timeScope()));
}

// False has three causes: no authenticated player, a leaderboard that was never loaded here, or a
// load that has finished.
bool GameCenterPlatform::IsLoading(System::Object* board)
{
    if (!CheckAuthenticated())
        return false;
    GcLeaderboard* load = FindLoad(CastTo<Leaderboard>(board));
    return load != nullptr && load->Loading();
}

// Searches the list from the start and returns the first match, or null. The list must exist
// already; both callers make sure of that by calling CheckAuthenticated first.
GcLeaderboard* GameCenterPlatform::FindLoad(Leaderboard* leaderboard)
{
    for (int32_t i = 0; i < leaderboards->get_Count(); ++i)
    {
        GcLeaderboard* load = leaderboards->get_Item(i);
        if (load->Wraps(leaderboard))
            return load;
    }
    return nullptr;
}

// Touches no static state, so it needs neither the initialization nor a player check on this side.
void GameCenterPlatform::ShowAchievementsUI()
{
    Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    Internal_ShowLeaderboardUI();
}

// The answer is built up in the users array by ClearUsers, SetUser and SetUserImage and handed
// over by TriggerUsersCallbackWrapper.
void GameCenterPlatform::LoadUsers(Moxtar::Array<System::String*>* userIDs, ArrayCallback<PlayerProfile>* callback)
{
    if (!CheckAuthenticated())
    {
        Moxtar::NotNull(callback)->Invoke(Moxtar::Array<PlayerProfile*>::New(0));
        return;
    }
    usersCallback = callback;
    Internal_LoadUsers(userIDs);
}

Leaderboard* GameCenterPlatform::NewLeaderboard()
{
    return Moxtar::New<Leaderboard>();
}

Achievement* GameCenterPlatform::NewAchievement()
{
    return Moxtar::New<Achievement>();
}

// Goes to the engine without a player check; the result comes back through
// TriggerResetAchievementCallback.
void GameCenterPlatform::ResetAllAchievements(BoolCallback* callback)
{
    EnsureClassInitialized();
    resetCallback = callback;
    Internal_ResetAllAchievements();
}

void GameCenterPlatform::ShowDefaultAchievementBanner(bool value)
{
    Internal_ShowDefaultAchievementBanner(value);
}

void GameCenterPlatform::ShowLeaderboardUIFor(System::String* leaderboardID, LeaderboardTimeScope timeScope)
{
    // The time scope crosses to the engine as a plain 32-bit integer, like the scopes of a
    // leaderboard load.
    Internal_ShowSpecificLeaderboardUI(leaderboardID, int32_t(timeScope));
}

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result)
{
    EnsureClassInitialized();
    // With no callback stored the profile is not refreshed here either; get_localPlayer catches up
    // on its next call.
    if (authenticateCallback == nullptr)
        return;
    // Refreshed before the callback runs, so that the script sees the new player's name and ID in
    // it. Only a result of 1 counts as success.
    RefreshLocalUser();
    authenticateCallback->Invoke(result == 1);
}

// Takes the pointer by reference because it may replace the caller's array. With an unchanged size
// the array stays, and its old entries remain until they are overwritten; another size gives a new
// array without entries.
void GameCenterPlatform::ResizeProfileArray(Moxtar::Array<PlayerProfile*>*& array, int32_t size)
{
    if (array == nullptr || array->get_Length() != size)
        array = Moxtar::Array<PlayerProfile*>::New(size);
}

// Shared by friends and users. For an array of 3, the indices 0 to 2 are accepted, while -1 and 3
// are logged and the picture is dropped.
void GameCenterPlatform::SetProfileImage(Moxtar::Array<PlayerProfile*>* array, Texture2D* texture, int32_t index)
{
    if (index < 0 || index >= Moxtar::NotNull(array)->get_Length())
    {
        Debug::Log(u"A player's picture arrived for a place the list of players does not have."_s);
        Debug::Log(u"The picture is dropped."_s);
        return;
    }
    // The profile at this place must have been set before its picture arrives.
    Moxtar::NotNull((*array)[index])->SetImage(texture);
}

// Begins a delivery of friends: it fixes the array's length, which SetFriends and SetFriendImage
// then index.
void GameCenterPlatform::ClearFriends(int32_t size)
{
    EnsureClassInitialized();
    ResizeProfileArray(friends, size);
}

void GameCenterPlatform::SetFriends(GcUserProfileData* data, int32_t index)
{
    EnsureClassInitialized();
    Moxtar::NotNull(data)->AddToArray(friends, index);
}

void GameCenterPlatform::SetFriendImage(Texture2D* texture, int32_t index)
{
    EnsureClassInitialized();
    SetProfileImage(friends, texture, index);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result)
{
    EnsureClassInitialized();
    // The local player gets the list whatever the result is, and before the callback, so a script
    // can read its friends from the profile inside the callback.
    if (friends != nullptr)
        LocalUser()->SetFriends(friends);
    if (friendsCallback != nullptr)
        friendsCallback->Invoke(result == 1);
}

// The same first step for users, on an array of its own, so that loading users leaves the friends
// alone.
void GameCenterPlatform::ClearUsers(int32_t size)
{
    EnsureClassInitialized();
    ResizeProfileArray(users, size);
}

void GameCenterPlatform::SetUser(GcUserProfileData* data, int32_t index)
{
    EnsureClassInitialized();
    Moxtar::NotNull(data)->AddToArray(users, index);
}

void GameCenterPlatform::SetUserImage(Texture2D* texture, int32_t index)
{
    EnsureClassInitialized();
    SetProfileImage(users, texture, index);
}

// Hands over the users array itself, not a copy; there is no success flag.
void GameCenterPlatform::TriggerUsersCallbackWrapper()
{
    EnsureClassInitialized();
    if (usersCallback != nullptr)
        usersCallback->Invoke(users);
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    EnsureClassInitialized();
    // Follows the rule of ResizeProfileArray: an equal size keeps the array and its entries,
    // another size starts with an empty one.
    if (achievementDescriptionCache == nullptr || achievementDescriptionCache->get_Length() != size)
        achievementDescriptionCache = Moxtar::Array<AchievementInfo*>::New(size);
}

// Converts the engine's record at once, so the cache holds finished AchievementInfo objects to
// which a later picture can be added.
void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData* data, int32_t index)
{
    EnsureClassInitialized();
    (*Moxtar::NotNull(achievementDescriptionCache))[index] = Moxtar::NotNull(data)->ToAchievementInfo();
}

void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* texture, int32_t index)
{
    EnsureClassInitialized();
    // An index outside the cache loses only the picture; the descriptions stay as they are.
    if (index < 0 || index >= Moxtar::NotNull(achievementDescriptionCache)->get_Length())
    {
        Debug::Log(u"An achievement's picture arrived for a place the list of achievements does not have."_s);
        return;
    }
    Moxtar::NotNull((*achievementDescriptionCache)[index])->SetImage(texture);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback()
{
    EnsureClassInitialized();
    if (achievementDescriptionsCallback == nullptr || achievementDescriptionCache == nullptr)
        return;
    // An empty list is logged but still delivered, so the caller always gets its answer.
    if (achievementDescriptionCache->get_Length() == 0)
        Debug::Log(u"Game Center knows no achievements of this game."_s);
    achievementDescriptionsCallback->Invoke(achievementDescriptionCache);
}

void GameCenterPlatform::AchievementCallbackWrapper(System::Array* result)
{
    EnsureClassInitialized();
    // Checked before the conversion, so nothing is built when nobody is waiting for the
    // achievements.
    if (achievementsCallback == nullptr)
        return;
    if (Moxtar::NotNull(result)->get_Length() == 0)
        Debug::Log(u"The player has no achievements yet."_s);
    // The engine's records are turned into a new array of the same length and order, so the script
    // never holds the records themselves.
    auto* achievements = Moxtar::Array<Achievement*>::New(result->get_Length());
    for (int32_t i = 0; i < result->get_Length(); ++i)
        (*achievements)[i] = Moxtar::NotNull(RecordAt<GcAchievementData>(result, i))->ToAchievement();
    achievementsCallback->Invoke(achievements);
}

// Answers ReportProgress. The flag arrives as a bool here, while the authentication and friends
// answers are integers compared with 1.
void GameCenterPlatform::ProgressCallbackWrapper(bool success)
{
    EnsureClassInitialized();
    if (progressCallback != nullptr)
        progressCallback->Invoke(success);
}

void GameCenterPlatform::ScoreCallbackWrapper(bool success)
{
    EnsureClassInitialized();
    if (scoreCallback != nullptr)
        scoreCallback->Invoke(success);
}

void GameCenterPlatform::ScoreLoaderCallbackWrapper(System::Array* result)
{
    EnsureClassInitialized();
    // The conversion is part of the call's argument, so it runs only if a callback is stored.
    if (scoresCallback != nullptr)
        scoresCallback->Invoke(ToScores(result));
}

// Answers the load of a Leaderboard object. It carries no scores, as those go through the setters
// of GcLeaderboard.
void GameCenterPlatform::LeaderboardCallbackWrapper(bool success)
{
    EnsureClassInitialized();
    if (leaderboardCallback != nullptr)
        leaderboardCallback->Invoke(success);
}

void GameCenterPlatform::TriggerResetAchievementCallback(bool result)
{
    EnsureClassInitialized();
    if (resetCallback != nullptr)
        resetCallback->Invoke(result);
}

// A macro rather than a constant, because only literals can be joined with the method's signature
// to form the template argument. It is undefined again after the last call that uses it.
#define GAME_CENTER_PLATFORM "OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"

void GameCenterPlatform::Internal_Authenticate()
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_Authenticate()", void()>()();
}

// Used both to decide on a refresh in get_localPlayer and to fill the flag in RefreshLocalUser.
bool GameCenterPlatform::Internal_Authenticated()
{
    return InternalCall<GAME_CENTER_PLATFORM "Internal_Authenticated()", bool()>()();
}

System::String* GameCenterPlatform::Internal_UserName()
{
    return InternalCall<GAME_CENTER_PLATFORM "Internal_UserName()", System::String*()>()();
}

System::String* GameCenterPlatform::Internal_UserID()
{
    return InternalCall<GAME_CENTER_PLATFORM "Internal_UserID()", System::String*()>()();
}

bool GameCenterPlatform::Internal_Underage()
{
    return InternalCall<GAME_CENTER_PLATFORM "Internal_Underage()", bool()>()();
}

Texture2D* GameCenterPlatform::Internal_UserImage()
{
    return InternalCall<GAME_CENTER_PLATFORM "Internal_UserImage()", Texture2D*()>()();
}

void GameCenterPlatform::Internal_LoadFriends()
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_LoadFriends()", void()>()();
}

void GameCenterPlatform::Internal_LoadAchievementDescriptions()
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_LoadAchievementDescriptions()", void()>()();
}

void GameCenterPlatform::Internal_LoadAchievements()
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_LoadAchievements()", void()>()();
}

// The types in the text and in the function type have to agree, here System.String with a string
// pointer and System.Double with double; the compiler does not compare the two.
void GameCenterPlatform::Internal_ReportProgress(System::String* id, double progress)
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_ReportProgress(System.String,System.Double)",
                 void(System::String*, double)>()(id, progress);
}

// The score stays 64 bits wide all the way to the engine.
void GameCenterPlatform::Internal_ReportScore(int64_t score, System::String* category)
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_ReportScore(System.Int64,System.String)",
                 void(int64_t, System::String*)>()(score, category);
}

// Shares its name with a method of GcLeaderboard; the class prefix and the parameter list in the
// text tell the two apart.
void GameCenterPlatform::Internal_LoadScores(System::String* category)
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_LoadScores(System.String)", void(System::String*)>()(category);
}

void GameCenterPlatform::Internal_ShowAchievementsUI()
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_ShowAchievementsUI()", void()>()();
}

void GameCenterPlatform::Internal_ShowLeaderboardUI()
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_ShowLeaderboardUI()", void()>()();
}

void GameCenterPlatform::Internal_LoadUsers(Moxtar::Array<System::String*>* userIDs)
{
    // The ID array is passed on as it came; nothing on this side checks it for null or for being
    // empty.
    InternalCall<GAME_CENTER_PLATFORM "Internal_LoadUsers(System.String[])", void(Moxtar::Array<System::String*>*)>()(
        userIDs);
}

void GameCenterPlatform::Internal_ResetAllAchievements()
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_ResetAllAchievements()", void()>()();
}

void GameCenterPlatform::Internal_ShowDefaultAchievementBanner(bool value)
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_ShowDefaultAchievementBanner(System.Boolean)", void(bool)>()(value);
}

void GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(System::String* leaderboardID, int32_t timeScope)
{
    InternalCall<GAME_CENTER_PLATFORM "Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)",
                 void(System::String*, int32_t)>()(leaderboardID, timeScope);
}

#undef GAME_CENTER_PLATFORM

namespace
{
using Platform = GameCenterPlatform;

// Of the methods, only the four setters are registered: they are the ones through which the engine
// delivers a load's results. The load, Loading and Dispose calls go the other way.
const auto s_GcLeaderboard =
    Moxtar::ClassBuilder<GcLeaderboard>(kGameCenterImage, kGameCenterNamespace, "GcLeaderboard")
        .Field("nativeLeaderboard", &GcLeaderboard::nativeLeaderboard, Moxtar::kFieldPrivate)
        .Field("leaderboard", &GcLeaderboard::leaderboard, Moxtar::kFieldPrivate)
        .Method<&GcLeaderboard::SetScores>("SetScores")
        .Method<&GcLeaderboard::SetLocalScore>("SetLocalScore")
        .Method<&GcLeaderboard::SetMaxRange>("SetMaxRange")
        .Method<&GcLeaderboard::SetTitle>("SetTitle");
// Registers the static state and the answering side: the wrappers and the steps that fill the
// arrays. Requests such as Authenticate and the private helpers are left out. The names are plain
// strings, so renaming a C++ method does not rename its entry here.
const auto s_GameCenterPlatform =
    Moxtar::ClassBuilder<Platform>(kGameCenterImage, kGameCenterNamespace, "GameCenterPlatform")
        .StaticField("authenticateCallback", &Platform::authenticateCallback, Moxtar::kFieldPrivate)
        .StaticField("friendsCallback", &Platform::friendsCallback, Moxtar::kFieldPrivate)
        .StaticField("achievementDescriptionsCallback", &Platform::achievementDescriptionsCallback,
                     Moxtar::kFieldPrivate)
        .StaticField("achievementsCallback", &Platform::achievementsCallback, Moxtar::kFieldPrivate)
        .StaticField("progressCallback", &Platform::progressCallback, Moxtar::kFieldPrivate)
        .StaticField("scoreCallback", &Platform::scoreCallback, Moxtar::kFieldPrivate)
        .StaticField("scoresCallback", &Platform::scoresCallback, Moxtar::kFieldPrivate)
        .StaticField("leaderboardCallback", &Platform::leaderboardCallback, Moxtar::kFieldPrivate)
        .StaticField("usersCallback", &Platform::usersCallback, Moxtar::kFieldPrivate)
        .StaticField("achievementDescriptionCache", &Platform::achievementDescriptionCache, Moxtar::kFieldPrivate)
        .StaticField("friends", &Platform::friends, Moxtar::kFieldPrivate)
        .StaticField("users", &Platform::users, Moxtar::kFieldPrivate)
        .StaticField("resetCallback", &Platform::resetCallback, Moxtar::kFieldPrivate)
        .StaticField("localUser", &Platform::localUser, Moxtar::kFieldPrivate)
        .StaticField("leaderboards", &Platform::leaderboards, Moxtar::kFieldPrivate)
        .Method<&Platform::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper")
        .Method<&Platform::ClearFriends>("ClearFriends")
        .Method<&Platform::SetFriends>("SetFriends")
        .Method<&Platform::SetFriendImage>("SetFriendImage")
        .Method<&Platform::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper")
        .Method<&Platform::ClearUsers>("ClearUsers")
        .Method<&Platform::SetUser>("SetUser")
        .Method<&Platform::SetUserImage>("SetUserImage")
        .Method<&Platform::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper")
        .Method<&Platform::ClearAchievementDescriptions>("ClearAchievementDescriptions")
        .Method<&Platform::SetAchievementDescription>("SetAchievementDescription")
        .Method<&Platform::SetAchievementDescriptionImage>("SetAchievementDescriptionImage")
        .Method<&Platform::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback")
        .Method<&Platform::AchievementCallbackWrapper>("AchievementCallbackWrapper")
        .Method<&Platform::ProgressCallbackWrapper>("ProgressCallbackWrapper")
        .Method<&Platform::ScoreCallbackWrapper>("ScoreCallbackWrapper")
        .Method<&Platform::ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper")
        .Method<&Platform::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper")
        .Method<&Platform::TriggerResetAchievementCallback>("TriggerResetAchievementCallback");
} // namespace
} // namespace OrvexEngine::SocialPlatforms::GameCenter
