#pragma once

// What the social platform says about players, achievements, scores and
// leaderboards: plain records that a platform fills and scripts read.

#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/DateTime.h"

#include <cstdint>

namespace OrvexEngine::SocialPlatforms
{
// How far a profile has been filled; profiles made here are Loaded.
enum class ProfileState : int32_t
{
    Unknown = 0,
    Loading = 1,
    Failed = 2,
    Loaded = 3,
};

// Whose scores a leaderboard asks for.
enum class LeaderboardUserScope : int32_t
{
    Everyone = 0,
    FriendsOnly = 1,
};

// Of which period a leaderboard asks for the scores.
enum class LeaderboardTimeScope : int32_t
{
    Today = 0,
    Week = 1,
    AllTime = 2,
};

// The ranks a leaderboard asks for: `count` of them from rank `from` on.
struct ScoreRange
{
    int32_t from;
    int32_t count;
};

// A player as the platform knows it.
class PlayerProfile : public System::Object
{
public:
    // An unknown player with a blank 32 x 32 picture.
    void _ctor();
    void _ctor(System::String* name, System::String* id, bool isFriend, ProfileState state, Texture2D* image);
    System::String* ToString() override;

    System::String* get_userName() { return m_UserName; }
    System::String* get_id() { return m_UserID; }
    bool get_isFriend() { return m_IsFriend; }
    ProfileState get_state() { return m_ProfileState; }
    Texture2D* get_image() { return m_Image; }
    void SetUserName(System::String* name) { m_UserName = name; }
    void SetUserID(System::String* id) { m_UserID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }

    // The identifier of a profile nobody has filled yet.
    static System::String* DefaultUserID();

    System::String* m_UserName;
    System::String* m_UserID;
    bool m_IsFriend;
    ProfileState m_ProfileState;
    Texture2D* m_Image;
};

// The player on this device.
class LocalPlayerProfile : public PlayerProfile
{
public:
    void _ctor();

    bool get_authenticated() { return m_Authenticated; }
    void SetFriends(Moxtar::Array<PlayerProfile*>* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }

    Moxtar::Array<PlayerProfile*>* m_Friends;
    bool m_Authenticated;
    bool m_Underage;
};

// A player's progress on one achievement.
class Achievement : public System::Object
{
public:
    void _ctor(System::String* id, double percentCompleted, bool completed, bool hidden,
               System::DateTime lastReportedDate);
    // Not completed, not hidden, never reported.
    void _ctor(System::String* id, double percentCompleted);
    void _ctor();
    System::String* ToString() override;

    System::String* get_id() { return m_Id; }
    void set_id(System::String* value) { m_Id = value; }
    double get_percentCompleted() { return m_PercentCompleted; }
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    System::DateTime get_lastReportedDate() { return m_LastReportedDate; }

    bool m_Completed;
    bool m_Hidden;
    System::DateTime m_LastReportedDate;
    System::String* m_Id;
    double m_PercentCompleted;
};

// What an achievement is: its texts, picture and points.
class AchievementInfo : public System::Object
{
public:
    void _ctor(System::String* id, System::String* title, Texture2D* image, System::String* achievedDescription,
               System::String* unachievedDescription, bool hidden, int32_t points);
    System::String* ToString() override;

    System::String* get_id() { return m_Id; }
    void set_id(System::String* value) { m_Id = value; }
    System::String* get_title() { return m_Title; }
    System::String* get_achievedDescription() { return m_AchievedDescription; }
    System::String* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    int32_t get_points() { return m_Points; }
    void SetImage(Texture2D* image) { m_Image = image; }

    System::String* m_Title;
    Texture2D* m_Image;
    System::String* m_AchievedDescription;
    System::String* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    System::String* m_Id;
};

// One player's score on a leaderboard.
class LeaderboardScore : public System::Object
{
public:
    void _ctor(System::String* leaderboardID, int64_t value, System::String* userID, System::DateTime date,
               System::String* formattedValue, int32_t rank);
    // An unknown player's score, dated now, without rank or text.
    void _ctor(System::String* leaderboardID, int64_t value);
    System::String* ToString() override;

    System::String* get_leaderboardID() { return m_Id; }
    void set_leaderboardID(System::String* value) { m_Id = value; }
    int64_t get_value() { return m_Value; }
    void set_value(int64_t value) { m_Value = value; }

    System::DateTime m_Date;
    System::String* m_FormattedValue;
    System::String* m_UserID;
    int32_t m_Rank;
    System::String* m_Id;
    int64_t m_Value;
};

// A leaderboard: what to load (identifier, scopes, ranks, players) and what
// was loaded.
class Leaderboard : public System::Object
{
public:
    // Everyone's best ten of all time.
    void _ctor();
    System::String* ToString() override;

    System::String* get_id() { return m_Id; }
    LeaderboardUserScope get_userScope() { return m_UserScope; }
    ScoreRange get_range() { return m_Range; }
    LeaderboardTimeScope get_timeScope() { return m_TimeScope; }
    void set_id(System::String* value) { m_Id = value; }
    void set_userScope(LeaderboardUserScope value) { m_UserScope = value; }
    void set_range(ScoreRange value) { m_Range = value; }
    void set_timeScope(LeaderboardTimeScope value) { m_TimeScope = value; }
    void SetLocalUserScore(LeaderboardScore* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetScores(Moxtar::Array<LeaderboardScore*>* scores) { m_Scores = scores; }
    void SetTitle(System::String* title) { m_Title = title; }
    // The players whose scores to load; empty for everyone in the scope.
    Moxtar::Array<System::String*>* GetUserFilter() { return m_UserIDs; }

    bool m_Loading;
    LeaderboardScore* m_LocalUserScore;
    uint32_t m_MaxRange;
    Moxtar::Array<LeaderboardScore*>* m_Scores;
    System::String* m_Title;
    Moxtar::Array<System::String*>* m_UserIDs;
    System::String* m_Id;
    LeaderboardUserScope m_UserScope;
    ScoreRange m_Range;
    LeaderboardTimeScope m_TimeScope;
};
} // namespace OrvexEngine::SocialPlatforms
