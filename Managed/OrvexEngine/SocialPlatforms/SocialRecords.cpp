/*
 * Constructs the records that scripts see for players, achievements and leaderboards, gives them a
 * text form and registers their classes. The shorter constructors supply placeholders, and those
 * of achievements and scores pass them on to the fullest constructor, which stores what it gets
 * without checks. A new leaderboard also builds a placeholder score for the local player. The
 * builders at the end bind the private fields by name.
 */
#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"

#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::SocialPlatforms
{
namespace
{
// The texts of what nobody has named yet.
System::String* DefaultUserName()
{
    return u"Unknown player"_s;
}

System::String* DefaultAchievementID()
{
    return u"unknown achievement"_s;
}

// Used for a new leaderboard's id and title and for the id in its placeholder score, so the three
// agree.
System::String* DefaultLeaderboardText()
{
    return u"unnamed leaderboard"_s;
}

// The side of the picture of an unknown player.
constexpr int32_t kBlankImageSize = 32;
} // namespace

// A class member, unlike the other default texts, because LeaderboardScore also uses it for a
// score without a known player.
System::String* PlayerProfile::DefaultUserID()
{
    return u"0"_s;
}

void PlayerProfile::_ctor()
{
    m_UserName = DefaultUserName();
    m_UserID = DefaultUserID();
    m_IsFriend = false;
    // Placeholder profiles carry the same state as those converted from host records, so the state
    // does not tell the two apart.
    m_ProfileState = ProfileState::Loaded;
    // Each default profile gets a new texture of its own, 32 by 32, so changing one picture leaves
    // other profiles alone.
    m_Image = Moxtar::New<Texture2D>(kBlankImageSize, kBlankImageSize);
}

// Takes the values as they are: a null name or image stays null and is not replaced by the
// defaults above.
void PlayerProfile::_ctor(System::String* name, System::String* id, bool isFriend, ProfileState state, Texture2D* image)
{
    m_UserName = name;
    m_UserID = id;
    m_IsFriend = isFriend;
    m_ProfileState = state;
    m_Image = image;
}

System::String* PlayerProfile::ToString()
{
    // The id is printed before the name, the reverse of the constructor's order. The picture is
    // left out.
    return Moxtar::Format(u"{0} - {1} - {2} - {3}"_s, m_UserID, m_UserName, m_IsFriend, m_ProfileState);
}

void LocalPlayerProfile::_ctor()
{
    // The base part is set up first, so a new local player has the placeholder name, id and
    // picture. It then starts unauthenticated, with an empty friends array rather than null.
    PlayerProfile::_ctor();
    m_Friends = Moxtar::Array<PlayerProfile*>::New(0);
    m_Authenticated = false;
    m_Underage = false;
}

// The percentage and the completed flag are stored independently: passing 100.0 with false leaves
// the achievement not completed. The percentage is not clamped.
void Achievement::_ctor(System::String* id, double percentCompleted, bool completed, bool hidden,
                        System::DateTime lastReportedDate)
{
    m_Id = id;
    m_PercentCompleted = percentCompleted;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

void Achievement::_ctor(System::String* id, double percentCompleted)
{
    // Only the id and percentage are known here, so both flags are false and the date is zero
    // ticks, the start of year 1.
    _ctor(id, percentCompleted, false, false, System::DateTime{0});
}

void Achievement::_ctor()
{
    // Goes through the two-argument constructor, so the flags and date get the same defaults as
    // there.
    _ctor(DefaultAchievementID(), 0.0);
}

System::String* Achievement::ToString()
{
    return Moxtar::Format(u"{0} - {1} - {2} - {3} - {4}"_s, m_Id, m_PercentCompleted, m_Completed, m_Hidden,
                          m_LastReportedDate.ToString());
}

void AchievementInfo::_ctor(System::String* id, System::String* title, Texture2D* image,
                            System::String* achievedDescription, System::String* unachievedDescription, bool hidden,
                            int32_t points)
{
    m_Id = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achievedDescription;
    m_UnachievedDescription = unachievedDescription;
    m_Hidden = hidden;
    m_Points = points;
}

System::String* AchievementInfo::ToString()
{
    // The points come before the hidden flag here, while the constructor takes them after it. The
    // picture is not printed.
    return Moxtar::Format(u"{0} - {1} - {2} - {3} - {4} - {5}"_s, m_Id, m_Title, m_AchievedDescription,
                          m_UnachievedDescription, m_Points, m_Hidden);
}

// The player's id comes before the date and the formatted text, an order that differs from the
// fields of GcScoreData; ToScore arranges its arguments to match.
void LeaderboardScore::_ctor(System::String* leaderboardID, int64_t value, System::String* userID,
                             System::DateTime date, System::String* formattedValue, int32_t rank)
{
    m_Id = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

void LeaderboardScore::_ctor(System::String* leaderboardID, int64_t value)
{
    // For a score made without host data: the player is the default id, the date is the local
    // clock at construction, and the rank is -1, which lies below the first rank of 1 in a new
    // leaderboard's range.
    _ctor(leaderboardID, value, PlayerProfile::DefaultUserID(), System::DateTime::get_Now(), u""_s, -1);
}

System::String* LeaderboardScore::ToString()
{
    // Prints the raw 64-bit value; the formatted text is not included.
    return Moxtar::Format(u"Rank {0}, value {1}, leaderboard {2}, player {3}, date {4}"_s, m_Rank, m_Value, m_Id,
                          m_UserID, m_Date.ToString());
}

void Leaderboard::_ctor()
{
    m_Id = DefaultLeaderboardText();
    // The second number is a count, not a last rank: {1, 10} means ranks 1 to 10, and {11, 10}
    // would mean 11 to 20.
    m_Range = ScoreRange{1, 10};
    m_UserScope = LeaderboardUserScope::Everyone;
    m_TimeScope = LeaderboardTimeScope::AllTime;
    m_Loading = false;
    // The local player's score is an object from the start, with value 0 and, through the short
    // constructor, rank -1 and the current time.
    m_LocalUserScore = Moxtar::New<LeaderboardScore>(DefaultLeaderboardText(), int64_t(0));
    m_MaxRange = 0;
    // An empty array instead of null lets ToString read the length before any scores are loaded.
    // The same holds for the player ids below.
    m_Scores = Moxtar::Array<LeaderboardScore*>::New(0);
    m_Title = DefaultLeaderboardText();
    m_UserIDs = Moxtar::Array<System::String*>::New(0);
}

System::String* Leaderboard::ToString()
{
    // Scores and players appear as array lengths, not contents. The number after the two dots is
    // the range's count. The local player's score is not printed.
    return Moxtar::Format(u"Leaderboard {0}, title {1}, loading {2}, range {3}..{4}, max range {5}, scores {6}, "
                          u"user scope {7}, time scope {8}, players {9}"_s,
                          m_Id, m_Title, m_Loading, m_Range.from, m_Range.count, m_MaxRange,
                          Moxtar::NotNull(m_Scores)->get_Length(), m_UserScope, m_TimeScope,
                          Moxtar::NotNull(m_UserIDs)->get_Length());
}

namespace
{
// The image and namespace shared by the registrations below; together with the class name they
// identify each type.
constexpr char kSocialImage[] = "OrvexEngine.dll";
constexpr char kSocialNamespace[] = "OrvexEngine.SocialPlatforms";

// Objects at this level are initialized from top to bottom, so the enums and the range are
// registered before the classes whose fields use them.
const auto s_ProfileState = Moxtar::ClassBuilder<ProfileState>(kSocialImage, kSocialNamespace, "ProfileState");
const auto s_LeaderboardUserScope =
    Moxtar::ClassBuilder<LeaderboardUserScope>(kSocialImage, kSocialNamespace, "LeaderboardUserScope");
const auto s_LeaderboardTimeScope =
    Moxtar::ClassBuilder<LeaderboardTimeScope>(kSocialImage, kSocialNamespace, "LeaderboardTimeScope");
const auto s_ScoreRange = Moxtar::ClassBuilder<ScoreRange>(kSocialImage, kSocialNamespace, "ScoreRange")
                              .Field("from", &ScoreRange::from)
                              .Field("count", &ScoreRange::count);
// Each line pairs a field name with a member pointer. The name is plain text that the compiler
// cannot check, so renaming a member means changing both.
const auto s_PlayerProfile = Moxtar::ClassBuilder<PlayerProfile>(kSocialImage, kSocialNamespace, "PlayerProfile")
                                 .Field("m_UserName", &PlayerProfile::m_UserName, Moxtar::kFieldPrivate)
                                 .Field("m_UserID", &PlayerProfile::m_UserID, Moxtar::kFieldPrivate)
                                 .Field("m_IsFriend", &PlayerProfile::m_IsFriend, Moxtar::kFieldPrivate)
                                 .Field("m_ProfileState", &PlayerProfile::m_ProfileState, Moxtar::kFieldPrivate)
                                 .Field("m_Image", &PlayerProfile::m_Image, Moxtar::kFieldPrivate);
// Lists just the fields this class adds; the name, id and picture come from the parent, which is
// registered above.
const auto s_LocalPlayerProfile =
    Moxtar::ClassBuilder<LocalPlayerProfile>(kSocialImage, kSocialNamespace, "LocalPlayerProfile")
        .Parent<PlayerProfile>()
        .Field("m_Friends", &LocalPlayerProfile::m_Friends, Moxtar::kFieldPrivate)
        .Field("m_Authenticated", &LocalPlayerProfile::m_Authenticated, Moxtar::kFieldPrivate)
        .Field("m_Underage", &LocalPlayerProfile::m_Underage, Moxtar::kFieldPrivate);
// The flags and date are listed before the id and percentage, so this order cannot be read as the
// constructor's argument order.
const auto s_Achievement = Moxtar::ClassBuilder<Achievement>(kSocialImage, kSocialNamespace, "Achievement")
                               .Field("m_Completed", &Achievement::m_Completed, Moxtar::kFieldPrivate)
                               .Field("m_Hidden", &Achievement::m_Hidden, Moxtar::kFieldPrivate)
                               .Field("m_LastReportedDate", &Achievement::m_LastReportedDate, Moxtar::kFieldPrivate)
                               .Field("m_Id", &Achievement::m_Id, Moxtar::kFieldPrivate)
                               .Field("m_PercentCompleted", &Achievement::m_PercentCompleted, Moxtar::kFieldPrivate);
const auto s_AchievementInfo =
    Moxtar::ClassBuilder<AchievementInfo>(kSocialImage, kSocialNamespace, "AchievementInfo")
        .Field("m_Title", &AchievementInfo::m_Title, Moxtar::kFieldPrivate)
        .Field("m_Image", &AchievementInfo::m_Image, Moxtar::kFieldPrivate)
        .Field("m_AchievedDescription", &AchievementInfo::m_AchievedDescription, Moxtar::kFieldPrivate)
        .Field("m_UnachievedDescription", &AchievementInfo::m_UnachievedDescription, Moxtar::kFieldPrivate)
        .Field("m_Hidden", &AchievementInfo::m_Hidden, Moxtar::kFieldPrivate)
        .Field("m_Points", &AchievementInfo::m_Points, Moxtar::kFieldPrivate)
        .Field("m_Id", &AchievementInfo::m_Id, Moxtar::kFieldPrivate);
// Here too the id and value stand last, although the constructor takes the id first and the value
// second.
const auto s_LeaderboardScore =
    Moxtar::ClassBuilder<LeaderboardScore>(kSocialImage, kSocialNamespace, "LeaderboardScore")
        .Field("m_Date", &LeaderboardScore::m_Date, Moxtar::kFieldPrivate)
        .Field("m_FormattedValue", &LeaderboardScore::m_FormattedValue, Moxtar::kFieldPrivate)
        .Field("m_UserID", &LeaderboardScore::m_UserID, Moxtar::kFieldPrivate)
        .Field("m_Rank", &LeaderboardScore::m_Rank, Moxtar::kFieldPrivate)
        .Field("m_Id", &LeaderboardScore::m_Id, Moxtar::kFieldPrivate)
        .Field("m_Value", &LeaderboardScore::m_Value, Moxtar::kFieldPrivate);
// Covers the ten fields that the constructor sets. A field added to the class needs an entry here
// to be registered under its name.
const auto s_Leaderboard = Moxtar::ClassBuilder<Leaderboard>(kSocialImage, kSocialNamespace, "Leaderboard")
                               .Field("m_Loading", &Leaderboard::m_Loading, Moxtar::kFieldPrivate)
                               .Field("m_LocalUserScore", &Leaderboard::m_LocalUserScore, Moxtar::kFieldPrivate)
                               .Field("m_MaxRange", &Leaderboard::m_MaxRange, Moxtar::kFieldPrivate)
                               .Field("m_Scores", &Leaderboard::m_Scores, Moxtar::kFieldPrivate)
                               .Field("m_Title", &Leaderboard::m_Title, Moxtar::kFieldPrivate)
                               .Field("m_UserIDs", &Leaderboard::m_UserIDs, Moxtar::kFieldPrivate)
                               .Field("m_Id", &Leaderboard::m_Id, Moxtar::kFieldPrivate)
                               .Field("m_UserScope", &Leaderboard::m_UserScope, Moxtar::kFieldPrivate)
                               .Field("m_Range", &Leaderboard::m_Range, Moxtar::kFieldPrivate)
                               .Field("m_TimeScope", &Leaderboard::m_TimeScope, Moxtar::kFieldPrivate);
} // namespace
} // namespace OrvexEngine::SocialPlatforms
