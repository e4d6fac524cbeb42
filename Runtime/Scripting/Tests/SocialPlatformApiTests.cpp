// The social platform over Game Center as script code uses it: the records
// the host hands over, the platform's operations and the result methods the
// host calls by name, over a host layer that writes down its requests.
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Values/Tests/FakeGameCenterHost.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
using namespace OrvexEngine::SocialPlatforms;
using namespace OrvexEngine::SocialPlatforms::GameCenter;
using OrvexEngine::Texture2D;
using Strings = std::vector<std::string>;

// What the callbacks heard, and the last array one of them received (static
// data, which the collector scans).
Strings gHeard;
// One untyped slot serves the arrays of all record types, and each array callback overwrites it.
// Read it back through LastArray with the element type of the callback that ran last.
System::Array* gLastArray = nullptr;

// A null script string becomes the text "null", so comparisons and log entries can show a missing
// string without dereferencing it.
std::string Text(System::String* text)
{
    return text != nullptr ? Moxtar::ToUTF8(text) : "null";
}

// A callback that says its name (its target) and the flag.
GameCenterPlatform::BoolCallback* HearFlag(const char* name)
{
    // The first argument becomes the callback's target and comes back as `self`. The cast below
    // holds only because that target is a script string. The lambda captures nothing, so the name
    // has to travel this way.
    return GameCenterPlatform::BoolCallback::New(Moxtar::NewString(name), [](System::Object* self, bool flag) {
        gHeard.push_back(Text(static_cast<System::String*>(self)) + (flag ? " true" : " false"));
    });
}

// A callback that says its name and the array's length, and keeps the array.
template<class T>
GameCenterPlatform::ArrayCallback<T>* HearArray(const char* name)
{
    return GameCenterPlatform::ArrayCallback<T>::New(
        Moxtar::NewString(name), [](System::Object* self, Moxtar::Array<T*>* array) {
            // The array is stored before the text is built, so a null array also replaces what an
            // earlier callback left. In the log a null array reads "null" and an empty one reads
            // "0", which keeps the two apart.
            gLastArray = array;
            gHeard.push_back(Text(static_cast<System::String*>(self)) + " " +
                             (array != nullptr ? std::to_string(array->get_Length()) : "null"));
        });
}

template<class T>
Moxtar::Array<T*>* LastArray()
{
    // The cast is unchecked: T must be the record type of the array that was stored. The result is
    // null when no array callback has run since set-up.
    return static_cast<Moxtar::Array<T*>*>(gLastArray);
}

// An array of records as the host makes it: untyped, of the record's class.
template<class T>
System::Array* HostArray(std::initializer_list<T*> records)
{
    // The elements are references to script objects, hence the pointer size whatever the size of
    // T's own fields. An empty list gives an array of length 0, not null, which the tests use as
    // the host's empty answer.
    ScriptArray* array = ScriptArrayNew(Moxtar::TypeOf<T>(), sizeof(void*), int(records.size()));
    int index = 0;
    for (T* record : records)
        ScriptArraySetReference(array, index++, record);
    return array;
}

// The 64-bit score travels as two signed 32-bit halves, and `date` counts seconds from the start
// of 1970. Category, text and player are fixed, so tests can expect "points", "many" and "G:7"
// from any score made here.
GcScoreData* ScoreRecord(int32_t low, int32_t high, int32_t date = 0, int32_t rank = 1)
{
    auto* record = Moxtar::New<GcScoreData>();
    record->category = u"points"_s;
    record->valueLow = low;
    record->valueHigh = high;
    record->date = date;
    record->formattedValue = u"many"_s;
    record->playerID = u"G:7"_s;
    record->rank = rank;
    return record;
}

// `completed` is an integer flag as the host sends it, not a bool, so tests can pass values other
// than 0 and 1. The default date of 0 converts to the first moment of 1970.
GcAchievementData* AchievementRecord(const char* id, double percent, int32_t completed = 0, int32_t date = 0)
{
    auto* record = Moxtar::New<GcAchievementData>();
    record->identifier = Moxtar::NewString(id);
    record->percentCompleted = percent;
    record->completed = completed;
    record->lastReportedDate = date;
    return record;
}

// The identifier is derived from the name: "Bea" gets "G:Bea". No picture is set here; tests hand
// pictures over separately, by index.
GcUserProfileData* ProfileRecord(const char* name, int32_t isFriend = 1)
{
    auto* record = Moxtar::New<GcUserProfileData>();
    record->userName = Moxtar::NewString(name);
    record->userID = Moxtar::NewString((std::string("G:") + name).c_str());
    record->isFriend = isFriend;
    return record;
}

GcAchievementDescriptionData* DescriptionRecord(const char* id)
{
    auto* record = Moxtar::New<GcAchievementDescriptionData>();
    record->identifier = Moxtar::NewString(id);
    record->title = u"Title"_s;
    // A non-zero value other than 1, so that a conversion testing for exactly 1 would show up as a
    // description that isn't hidden.
    record->hidden = 5;
    record->points = 20;
    return record;
}

std::string DateText(System::DateTime date)
{
    // The expected form, such as "1970-01-02 00:01:01", takes 19 characters and a terminator, and
    // snprintf cuts off anything beyond the buffer.
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", date.get_Year(), date.get_Month(),
                  date.get_Day(), date.get_Hour(), date.get_Minute(), date.get_Second());
    return text;
}

// A script texture without an engine texture: the pictures the host hands over.
Texture2D* Picture()
{
    return Moxtar::New<Texture2D>();
}

// Runs each test against a fresh fake host and cleared platform statics. Tests call an operation,
// look at the requests the host wrote down, then play the host by calling the static result
// methods themselves, and check what the callbacks heard. Nothing answers by itself, so the order
// of these calls is the order of events under test.
class SocialPlatformApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it starts the script runtime. The resets after it keep
        // callbacks, records and heard lines of an earlier test in the same process out of this
        // one.
        ScriptingTest::SetUp();
        ResetPlatform();
        gHeard.clear();
        gLastArray = nullptr;
    }
    void TearDown() override
    {
        // The static references are dropped before the base tear-down, which collects garbage and
        // runs finalizers. References still held here would keep their objects alive through that
        // collection.
        ResetPlatform();
        gLastArray = nullptr;
        ScriptingTest::TearDown();
    }

    // The platform's state as a fresh process has it.
    static void ResetPlatform()
    {
        using Platform = GameCenterPlatform;
        // These slots outlive a test because they are static. A callback left in one would be
        // called by the next test's result methods and add lines to gHeard.
        Platform::authenticateCallback = Platform::friendsCallback = Platform::progressCallback =
            Platform::scoreCallback = Platform::leaderboardCallback = Platform::resetCallback = nullptr;
        Platform::achievementDescriptionsCallback = nullptr;
        Platform::achievementsCallback = nullptr;
        Platform::scoresCallback = nullptr;
        Platform::usersCallback = nullptr;
        Platform::achievementDescriptionCache = nullptr;
        Platform::friends = Platform::users = nullptr;
        // Clearing the player also makes LocalPlayer see the next one as newly made, so that its
        // picture gets tracked.
        Platform::localUser = nullptr;
        Platform::leaderboards = nullptr;
    }

    // The local player, made by the platform while the host has not
    // authenticated it; its blank picture is an engine texture, destroyed
    // after the test.
    LocalPlayerProfile* LocalPlayer(GameCenterPlatform* platform)
    {
        // Must be read before get_localPlayer, which makes the player when there is none. Only the
        // call that made it tracks the picture, so repeated calls in a test register it once.
        const bool made = GameCenterPlatform::localUser == nullptr;
        LocalPlayerProfile* user = platform->get_localPlayer();
        if (made)
            Track(user->get_image());
        return user;
    }
    // The host has authenticated the player and the platform knows it.
    GameCenterPlatform* AuthenticatedPlatform()
    {
        // The player is made while the host still says it is not authenticated, so that it has the
        // blank picture LocalPlayer tracks. Only then does the host's answer change, and the
        // player is fetched again to see that it picked up the new state.
        auto* platform = Moxtar::New<GameCenterPlatform>();
        LocalPlayer(platform);
        m_Host.m_Authenticated = true;
        m_Host.m_UserName = "Ada";
        m_Host.m_UserID = "G:1";
        EXPECT_TRUE(platform->get_localPlayer()->get_authenticated());
        return platform;
    }
    // Counts everything captured since the last m_Console.Clear(), so a test clears the console
    // right before the step whose log lines it counts.
    int LogLines() const { return int(m_Console.Lines().size()); }

    // As a member it is built before SetUp and destroyed after TearDown, so it is there for
    // platform calls in both. Its request list is never cleared by these tests, so each check on
    // it covers all requests since the test began.
    FakeGameCenterHost m_Host;
};

TEST_F(SocialPlatformApi, ScoresRebuildTheirValueFromTwoHalvesWithTheLowOneUnsigned)
{
    const struct
    {
        // The value is high * 2^32 plus the low half read as unsigned. Low 3000000000 doesn't fit
        // a signed 32-bit integer and would turn negative if its sign were extended. Low
        // 0xFFFFFFFF with high -1 gives -4294967296 + 4294967295 = -1.
        uint32_t low;
        int32_t high;
        int64_t value;
    } cases[] = {
        {3000000000u, 0, 3000000000}, {0xFFFFFFFFu, 0, 4294967295},         {5, 1, (int64_t(1) << 32) + 5},
        {0xFFFFFFFFu, -1, -1},        {0, int32_t(0x80000000u), INT64_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScoreRecord(int32_t(c.low), c.high)->ToScore()->get_value(), c.value) << c.low << " " << c.high;

    // One day (86400 seconds) plus 61 seconds after the start of 1970 is 00:01:01 on the second of
    // January.
    LeaderboardScore* score = ScoreRecord(1, 0, 86400 + 61, 4)->ToScore();
    EXPECT_EQ(Text(score->get_leaderboardID()), "points");
    EXPECT_EQ(Text(score->m_UserID), "G:7");
    EXPECT_EQ(Text(score->m_FormattedValue), "many");
    EXPECT_EQ(score->m_Rank, 4);
    EXPECT_EQ(DateText(score->m_Date), "1970-01-02 00:01:01");
}

TEST_F(SocialPlatformApi, RecordsConvertWithTheirDatesFromNineteenSeventyAndFlagsAsTheHostMeansThem)
{
    Achievement* achievement = AchievementRecord("first-win", 50.0, 2, 0)->ToAchievement();
    EXPECT_EQ(DateText(achievement->get_lastReportedDate()), "1970-01-01 00:00:00");
    EXPECT_TRUE(achievement->get_completed()) << "any non-zero value is completed";
    EXPECT_FALSE(achievement->get_hidden());
    EXPECT_EQ(achievement->get_percentCompleted(), 50.0);
    EXPECT_EQ(Text(achievement->get_id()), "first-win");

    // Unlike the completed and hidden flags, where any non-zero value counts, only exactly 1 makes
    // a friend: 2 and -1 do not.
    for (const auto& [isFriend, expected] : {std::pair{0, false}, {1, true}, {2, false}, {-1, false}})
    {
        PlayerProfile* profile = ProfileRecord("Bea", isFriend)->ToPlayerProfile();
        EXPECT_EQ(profile->get_isFriend(), expected) << isFriend;
        EXPECT_EQ(profile->get_state(), ProfileState::Loaded);
        EXPECT_EQ(Text(profile->get_userName()), "Bea");
        EXPECT_EQ(Text(profile->get_id()), "G:Bea");
    }

    AchievementInfo* description = DescriptionRecord("secret")->ToAchievementInfo();
    EXPECT_TRUE(description->get_hidden());
    EXPECT_EQ(description->get_points(), 20);
    EXPECT_EQ(Text(description->get_title()), "Title");
}

TEST_F(SocialPlatformApi, AddToArrayStoresInsideTheArrayAndLogsOnceOutsideIt)
{
    auto* profiles = Moxtar::Array<PlayerProfile*>::New(2);
    // Kept to show later that a store outside the array leaves the caller's pointer on the same
    // array instead of replacing it with a larger one.
    auto* const kept = profiles;
    ProfileRecord("Bea")->AddToArray(profiles, 1);
    ASSERT_NE((*profiles)[1], nullptr);
    EXPECT_EQ(Text((*profiles)[1]->get_userName()), "Bea");

    // The two nearest misses for an array of length 2: the first index past the end, and a
    // negative one.
    for (int32_t index : {2, -1})
    {
        m_Console.Clear();
        PlayerProfile* before = (*profiles)[1];
        ProfileRecord("Cy")->AddToArray(profiles, index);
        EXPECT_EQ(LogLines(), 1) << index;
        EXPECT_EQ(profiles, kept);
        EXPECT_EQ((*profiles)[0], nullptr);
        EXPECT_EQ((*profiles)[1], before);
    }
    Moxtar::Array<PlayerProfile*>* none = nullptr;
    // rfind with position 0 returns 0 only when the text starts with the given prefix. The checks
    // of this form therefore fix the exception class and leave its message open.
    EXPECT_EQ(RaisedMessage([&] { ProfileRecord("Cy")->AddToArray(none, 0); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(SocialPlatformApi, ANewLeaderboardAsksForEveryonesBestTenOfAllTime)
{
    Leaderboard* leaderboard = Moxtar::New<GameCenterPlatform>()->NewLeaderboard();
    EXPECT_EQ(leaderboard->get_range().from, 1);
    EXPECT_EQ(leaderboard->get_range().count, 10);
    EXPECT_EQ(leaderboard->get_userScope(), LeaderboardUserScope::Everyone);
    EXPECT_EQ(leaderboard->get_timeScope(), LeaderboardTimeScope::AllTime);
    EXPECT_EQ(leaderboard->m_Scores->get_Length(), 0);
    EXPECT_EQ(leaderboard->GetUserFilter()->get_Length(), 0);
    // A rank of -1 marks a score that has no rank yet; a new leaderboard already has such a score
    // for the local player instead of null.
    EXPECT_EQ(leaderboard->m_LocalUserScore->m_Rank, -1);
    EXPECT_NE(Text(leaderboard->ToString()).find("range 1..10"), std::string::npos) << Text(leaderboard->ToString());

    Achievement* achievement = Moxtar::New<GameCenterPlatform>()->NewAchievement();
    EXPECT_EQ(achievement->get_percentCompleted(), 0.0);
    // Zero ticks is the start of year 1, so an achievement that was never reported differs from
    // one whose record carries date 0, which reads as 1970.
    EXPECT_EQ(achievement->get_lastReportedDate().get_Ticks(), 0);
}

// A clock that reads 2015-06-01 13:04:05 local time.
class FixedLocalClock final : public Moxtar::LocalClock
{
public:
    int64_t GetLocalTicks() override
    {
        // DateTime ticks count from the start of year 1, so the seconds since 1970 are scaled to
        // ticks and added to the epoch's own tick count.
        return System::DateTime::kUnixEpochTicks + int64_t(1433163845) * System::DateTime::kTicksPerSecond;
    }
};

TEST_F(SocialPlatformApi, AScoreOfOnlyABoardAndAValueIsAnUnknownPlayersUnrankedScoreOfNow)
{
    FixedLocalClock clock;
    // The clock is set by address and lives on this stack frame, so it is taken out again right
    // after the score is made. Leaving it set would let later code read a destroyed object.
    Moxtar::SetLocalClock(&clock);
    auto* score = Moxtar::New<LeaderboardScore>(u"laps"_s, int64_t(-7));
    Moxtar::SetLocalClock(nullptr);
    EXPECT_EQ(Text(score->get_leaderboardID()), "laps");
    EXPECT_EQ(score->get_value(), -7);
    EXPECT_EQ(score->m_Rank, -1);
    EXPECT_EQ(Text(score->m_FormattedValue), "");
    EXPECT_EQ(DateText(score->m_Date), "2015-06-01 13:04:05");
    // The unknown player's identifier is the one of a profile nobody filled.
    auto* profile = Moxtar::New<PlayerProfile>();
    // A profile made without a record has a 32 by 32 blank picture, which is an engine texture and
    // has to be destroyed after the test like the local player's.
    Track(profile->get_image());
    EXPECT_EQ(Text(score->m_UserID), Text(profile->get_id()));
    EXPECT_EQ(Text(profile->get_userName()), "Unknown player");
    EXPECT_EQ(profile->get_state(), ProfileState::Loaded);
    EXPECT_FALSE(profile->get_isFriend());
    ASSERT_NE(profile->get_image(), nullptr);
    EXPECT_EQ(profile->get_image()->get_width(), 32);
    EXPECT_EQ(profile->get_image()->get_height(), 32);
}

TEST_F(SocialPlatformApi, RecordsTellTheirPartsInTheirTextForms)
{
    // 90 seconds after the start of 1970 reads as 12:01:30 AM in the text form. The score below
    // uses halves 5 and 1, so its text must show 4294967296 + 5 = 4294967301.
    Achievement* achievement = AchievementRecord("first-win", 62.5, 1, 90)->ToAchievement();
    AchievementInfo* info = DescriptionRecord("secret")->ToAchievementInfo();
    info->m_AchievedDescription = u"won"_s;
    info->m_UnachievedDescription = u"not yet"_s;
    LeaderboardScore* score = ScoreRecord(5, 1, 3600, 4)->ToScore();
    Leaderboard* leaderboard = Moxtar::New<GameCenterPlatform>()->NewLeaderboard();
    leaderboard->set_id(u"points"_s);
    leaderboard->set_range(ScoreRange{5, 20});
    leaderboard->set_timeScope(LeaderboardTimeScope::Week);
    leaderboard->SetMaxRange(300);
    // Both arrays hold only null elements, which is enough here because the text form gives their
    // lengths, 2 and 3.
    leaderboard->SetScores(Moxtar::Array<LeaderboardScore*>::New(2));
    leaderboard->m_UserIDs = Moxtar::Array<System::String*>::New(3);
    const struct
    {
        System::Object* record;
        const char* text;
    } cases[] = {
        {ProfileRecord("Bea", 1)->ToPlayerProfile(), "G:Bea - Bea - True - 3"},
        {achievement, "first-win - 62.5 - True - False - 1/1/1970 12:01:30 AM"},
        {info, "secret - Title - won - not yet - 20 - True"},
        {score, "Rank 4, value 4294967301, leaderboard points, player G:7, date 1/1/1970 1:00:00 AM"},
        {leaderboard, "Leaderboard points, title unnamed leaderboard, loading False, range 5..20, max range 300, "
                      "scores 2, user scope 0, time scope 1, players 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.record->ToString()), c.text);
}

TEST_F(SocialPlatformApi, UnauthenticatedOperationsAnswerFailureAtOnceWithOneLogAndNoRequest)
{
    auto* platform = Moxtar::New<GameCenterPlatform>();
    LocalPlayer(platform);
    Leaderboard* leaderboard = platform->NewLeaderboard();
    const struct
    {
        const char* name;
        // A plain function pointer lets one table hold operations with different parameters. The
        // generic lambdas convert to it because they capture nothing, and each ignores the
        // argument it doesn't need.
        void (*operation)(GameCenterPlatform*, Leaderboard*);
        const char* heard;
    } cases[] = {
        {"ReportScore", [](auto* p, auto*) { p->ReportScore(7, u"points"_s, HearFlag("score")); }, "score false"},
        {"ReportProgress", [](auto* p, auto*) { p->ReportProgress(u"win"_s, 50.0, HearFlag("progress")); },
         "progress false"},
        {"LoadAchievements", [](auto* p, auto*) { p->LoadAchievements(HearArray<Achievement>("achievements")); },
         "achievements 0"},
        {"LoadAchievementDescriptions",
         [](auto* p, auto*) { p->LoadAchievementDescriptions(HearArray<AchievementInfo>("descriptions")); },
         "descriptions 0"},
        {"LoadScores", [](auto* p, auto*) { p->LoadScores(u"points"_s, HearArray<LeaderboardScore>("scores")); },
         "scores 0"},
        {"LoadUsers",
         [](auto* p, auto*) {
             // A single null identifier is enough, since the operation is expected to fail before
             // it asks the host for anything.
             p->LoadUsers(Moxtar::Array<System::String*>::New(1), HearArray<PlayerProfile>("users"));
         },
         "users 0"},
        {"LoadScores of a leaderboard", [](auto* p, auto* l) { p->LoadScores(l, HearFlag("leaderboard")); },
         "leaderboard false"},
    };
    for (const auto& c : cases)
    {
        // Both records are cleared for each case, so the checks see one answer and one log line
        // from this operation alone. They follow the call directly, which proves the callback ran
        // before the operation returned.
        gHeard.clear();
        m_Console.Clear();
        c.operation(platform, leaderboard);
        EXPECT_EQ(gHeard, Strings{c.heard}) << c.name;
        EXPECT_EQ(LogLines(), 1) << c.name;
    }
    // A load that was refused must not leave the leaderboard counted as loading.
    EXPECT_FALSE(platform->IsLoading(leaderboard));
    EXPECT_EQ(m_Host.m_Requests, Strings()) << "nothing reached the host";
    // The failure is answered through the callback itself, so passing null raises an exception
    // instead of being ignored.
    EXPECT_EQ(RaisedMessage([&] { platform->ReportScore(7, u"points"_s, nullptr); }).rfind("NullReference", 0), 0u);
}

TEST_F(SocialPlatformApi, AnAuthenticationAnswerFillsTheLocalPlayerBeforeItsCallback)
{
    auto* platform = Moxtar::New<GameCenterPlatform>();
    LocalPlayerProfile* user = LocalPlayer(platform);
    EXPECT_FALSE(user->get_authenticated());
    // The callback reads the player's name at the moment it is called. Hearing "Ada" therefore
    // proves that the player was filled in first. It needs no target because it ignores it.
    platform->Authenticate(user, GameCenterPlatform::BoolCallback::New(nullptr, [](System::Object*, bool success) {
                               gHeard.push_back(Text(GameCenterPlatform::localUser->get_userName()) +
                                                (success ? " true" : " false"));
                           }));
    EXPECT_EQ(m_Host.m_Requests, Strings{"Authenticate"});

    m_Host.m_Authenticated = true;
    m_Host.m_UserName = "Ada";
    m_Host.m_UserID = "G:1";
    m_Host.m_Underage = true;
    // Only 1 means success; 0 and 2 are both heard as false. Three answers also show that the
    // callback stays stored after it has been called.
    GameCenterPlatform::AuthenticateCallbackWrapper(1);
    GameCenterPlatform::AuthenticateCallbackWrapper(0);
    GameCenterPlatform::AuthenticateCallbackWrapper(2);
    EXPECT_EQ(gHeard, (Strings{"Ada true", "Ada false", "Ada false"}));
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_TRUE(user->m_Underage);
    EXPECT_EQ(Text(user->get_id()), "G:1");
    // The existing player is updated in place, so references that scripts already hold stay
    // current.
    EXPECT_EQ(platform->get_localPlayer(), user);
}

TEST_F(SocialPlatformApi, FriendsArriveIntoAListKeptAcrossLoadsOfTheSameSize)
{
    auto* platform = Moxtar::New<GameCenterPlatform>();
    LocalPlayerProfile* user = LocalPlayer(platform);
    platform->LoadFriends(user, HearFlag("friends"));
    EXPECT_EQ(m_Host.m_Requests, Strings{"LoadFriends"});
    // What the host answers a player who is not authenticated.
    GameCenterPlatform::TriggerFriendsCallbackWrapper(0);
    EXPECT_EQ(gHeard, Strings{"friends false"});

    GameCenterPlatform::ClearFriends(3);
    Moxtar::Array<PlayerProfile*>* list = GameCenterPlatform::friends;
    ASSERT_EQ(list->get_Length(), 3);
    GameCenterPlatform::SetFriends(ProfileRecord("Bea"), 0);
    // Clearing to the same length keeps both the array and its contents, so the profile set just
    // before is still there.
    GameCenterPlatform::ClearFriends(3);
    EXPECT_EQ(GameCenterPlatform::friends, list);
    EXPECT_EQ(Text((*list)[0]->get_userName()), "Bea");

    m_Console.Clear();
    Texture2D* picture = Picture();
    // Index 5 lies outside the three slots: the picture is dropped with two log lines and no
    // exception. Index 1 further down is inside the array but has no profile yet, and that raises.
    GameCenterPlatform::SetFriendImage(picture, 5);
    EXPECT_EQ(LogLines(), 2);
    EXPECT_EQ((*list)[0]->get_image(), nullptr);
    EXPECT_EQ((*list)[1], nullptr);
    GameCenterPlatform::SetFriendImage(picture, 0);
    EXPECT_EQ((*list)[0]->get_image(), picture);
    EXPECT_EQ(RaisedMessage([&] { GameCenterPlatform::SetFriendImage(picture, 1); }).rfind("NullReference", 0), 0u)
        << "no profile there yet";

    GameCenterPlatform::TriggerFriendsCallbackWrapper(1);
    EXPECT_EQ(gHeard, (Strings{"friends false", "friends true"}));
    // The local player receives the platform's array itself, not a copy.
    EXPECT_EQ(user->m_Friends, list);
    // A different length makes a new array, so the one the local player already holds is left
    // alone.
    GameCenterPlatform::ClearFriends(1);
    EXPECT_NE(GameCenterPlatform::friends, list);
}

TEST_F(SocialPlatformApi, TwoAchievementLoadsBeforeAnAnswerBothReachTheSecondCallback)
{
    GameCenterPlatform* platform = AuthenticatedPlatform();
    platform->LoadAchievements(HearArray<Achievement>("first"));
    // There is one callback slot for achievement loads, so this call replaces the first callback
    // while still sending its own request.
    platform->LoadAchievements(HearArray<Achievement>("second"));
    EXPECT_EQ(m_Host.m_Requests, (Strings{"LoadAchievements", "LoadAchievements"}));

    // Plays the host's answer. The second record relies on the defaults: not completed, date 0.
    GameCenterPlatform::AchievementCallbackWrapper(
        HostArray({AchievementRecord("win", 100.0, 1, 60), AchievementRecord("try", 25.0)}));
    ASSERT_EQ(gHeard, Strings{"second 2"});
    Moxtar::Array<Achievement*>* achievements = LastArray<Achievement>();
    EXPECT_EQ(Text((*achievements)[0]->get_id()), "win");
    EXPECT_EQ(DateText((*achievements)[0]->get_lastReportedDate()), "1970-01-01 00:01:00");
    EXPECT_EQ((*achievements)[1]->get_percentCompleted(), 25.0);

    m_Console.Clear();
    // An empty answer still reaches the callback, as an array of length 0, and adds one log line.
    GameCenterPlatform::AchievementCallbackWrapper(HostArray<GcAchievementData>({}));
    EXPECT_EQ(gHeard, (Strings{"second 2", "second 0"}));
    EXPECT_EQ(LogLines(), 1);
}

TEST_F(SocialPlatformApi, DescriptionsFillTheCacheThatTheCallbackReceivesItself)
{
    GameCenterPlatform* platform = AuthenticatedPlatform();
    platform->LoadAchievementDescriptions(HearArray<AchievementInfo>("descriptions"));
    // The host's order is to size the cache, fill its slots, add pictures and then trigger the
    // callback. The length must be set first, because storing a description beyond it raises an
    // exception.
    GameCenterPlatform::ClearAchievementDescriptions(2);
    Moxtar::Array<AchievementInfo*>* cache = GameCenterPlatform::achievementDescriptionCache;
    GameCenterPlatform::SetAchievementDescription(DescriptionRecord("win"), 0);
    GameCenterPlatform::SetAchievementDescription(DescriptionRecord("secret"), 1);
    EXPECT_EQ(RaisedMessage([] {
                  GameCenterPlatform::SetAchievementDescription(DescriptionRecord("x"), 2);
              }).rfind("IndexOutOfRangeException", 0),
              0u);
    Texture2D* picture = Picture();
    m_Console.Clear();
    // A picture outside the cache is only logged, while a description outside it raised an
    // exception just above.
    GameCenterPlatform::SetAchievementDescriptionImage(picture, 2);
    EXPECT_EQ(LogLines(), 1);
    GameCenterPlatform::SetAchievementDescriptionImage(picture, 1);
    EXPECT_EQ((*cache)[1]->m_Image, picture);
    GameCenterPlatform::TriggerAchievementDescriptionCallback();
    EXPECT_EQ(gHeard, Strings{"descriptions 2"});
    EXPECT_EQ(gLastArray, cache);

    GameCenterPlatform::ClearAchievementDescriptions(2);
    EXPECT_EQ(GameCenterPlatform::achievementDescriptionCache, cache) << "the same size keeps the cache";
    // A failed load: an empty cache, logged once when handed over.
    GameCenterPlatform::ClearAchievementDescriptions(0);
    m_Console.Clear();
    GameCenterPlatform::TriggerAchievementDescriptionCallback();
    EXPECT_EQ(gHeard, (Strings{"descriptions 2", "descriptions 0"}));
    EXPECT_EQ(LogLines(), 1);
}

TEST_F(SocialPlatformApi, ALeaderboardLoadsItsRangeOrItsPlayersAndTakesTheScoresTheHostSets)
{
    GameCenterPlatform* platform = AuthenticatedPlatform();
    Leaderboard* leaderboard = platform->NewLeaderboard();
    leaderboard->set_id(u"points"_s);
    leaderboard->set_range(ScoreRange{5, 20});
    leaderboard->set_userScope(LeaderboardUserScope::FriendsOnly);
    leaderboard->set_timeScope(LeaderboardTimeScope::Week);
    platform->LoadScores(leaderboard, HearFlag("board"));
    Leaderboard* filtered = platform->NewLeaderboard();
    filtered->set_id(u"laps"_s);
    // With player identifiers set, the load goes out as a different request that names the players
    // and carries no range or scopes.
    filtered->m_UserIDs = Moxtar::Array<System::String*>::New(2);
    (*filtered->m_UserIDs)[0] = u"G:2"_s;
    (*filtered->m_UserIDs)[1] = u"G:3"_s;
    platform->LoadScores(filtered, HearFlag("filtered"));
    EXPECT_EQ(m_Host.m_Requests,
              (Strings{"LoadLeaderboardScores points 5 20 1 1", "LoadLeaderboardScoresWithUsers laps 2 G:2 G:3"}));

    // The host's flag alone is not enough: a leaderboard that was never loaded reports false even
    // while the host says it is loading.
    m_Host.m_LeaderboardLoading = true;
    EXPECT_TRUE(platform->IsLoading(leaderboard));
    EXPECT_FALSE(platform->IsLoading(platform->NewLeaderboard())) << "never loaded";
    EXPECT_EQ(RaisedMessage([&] { platform->IsLoading(Moxtar::New<Achievement>()); }).rfind("InvalidCastException", 0),
              0u);

    // Loads are kept in the order they were started, so item 0 belongs to the first leaderboard
    // and not to the filtered one.
    GcLeaderboard* load = GameCenterPlatform::leaderboards->get_Item(0);
    EXPECT_TRUE(load->Wraps(leaderboard));
    load->SetScores(HostArray({ScoreRecord(10, 0), ScoreRecord(20, 0, 0, 2)}));
    load->SetLocalScore(ScoreRecord(30, 0));
    // Above the largest signed 32-bit value, so the maximum has to stay unsigned on its way to the
    // leaderboard.
    load->SetMaxRange(4000000000u);
    load->SetTitle(u"Points"_s);
    ASSERT_EQ(leaderboard->m_Scores->get_Length(), 2);
    EXPECT_EQ((*leaderboard->m_Scores)[1]->get_value(), 20);
    EXPECT_EQ(leaderboard->m_LocalUserScore->get_value(), 30);
    EXPECT_EQ(leaderboard->m_MaxRange, 4000000000u);
    EXPECT_EQ(Text(leaderboard->m_Title), "Points");
    GameCenterPlatform::LeaderboardCallbackWrapper(true);
    EXPECT_EQ(gHeard, Strings{"filtered true"}) << "the slot keeps the last callback";
    System::Object* notABoard = Moxtar::New<Achievement>();
    EXPECT_EQ(RaisedMessage([&] {
                  platform->LoadScores(notABoard, HearFlag("not a board"));
              }).rfind("InvalidCastException", 0),
              0u);
}

TEST_F(SocialPlatformApi, UsersResetAndScreensGoStraightToTheHostAndResultsWithoutACallbackAreDropped)
{
    // Nothing stored: every result method passes its answer by.
    GameCenterPlatform::AuthenticateCallbackWrapper(1);
    GameCenterPlatform::TriggerFriendsCallbackWrapper(1);
    GameCenterPlatform::TriggerUsersCallbackWrapper();
    GameCenterPlatform::TriggerAchievementDescriptionCallback();
    GameCenterPlatform::AchievementCallbackWrapper(HostArray<GcAchievementData>({}));
    GameCenterPlatform::ScoreLoaderCallbackWrapper(HostArray({ScoreRecord(1, 0)}));
    GameCenterPlatform::ProgressCallbackWrapper(true);
    GameCenterPlatform::ScoreCallbackWrapper(true);
    GameCenterPlatform::LeaderboardCallbackWrapper(true);
    GameCenterPlatform::TriggerResetAchievementCallback(true);
    EXPECT_EQ(gHeard, Strings());
    // The friends went to the local player, made on the way.
    Track(GameCenterPlatform::localUser->get_image());

    // The player already exists by now, so LocalPlayer inside this call won't track its picture.
    // That is why it was tracked by hand just before.
    GameCenterPlatform* platform = AuthenticatedPlatform();
    auto* ids = Moxtar::Array<System::String*>::New(2);
    (*ids)[0] = u"G:2"_s;
    (*ids)[1] = u"G:3"_s;
    platform->LoadUsers(ids, HearArray<PlayerProfile>("users"));
    GameCenterPlatform::ClearUsers(1);
    GameCenterPlatform::SetUser(ProfileRecord("Cy", 0), 0);
    // The list was sized for one user, so index 1 is outside it. The profile is dropped without an
    // exception, and the callback hears of one user.
    GameCenterPlatform::SetUser(ProfileRecord("Di", 0), 1);
    GameCenterPlatform::SetUserImage(Picture(), 0);
    GameCenterPlatform::TriggerUsersCallbackWrapper();
    EXPECT_EQ(gHeard, Strings{"users 1"});
    EXPECT_EQ(Text((*LastArray<PlayerProfile>())[0]->get_userName()), "Cy");
    EXPECT_NE((*LastArray<PlayerProfile>())[0]->get_image(), nullptr);

    platform->LoadScores(u"points"_s, HearArray<LeaderboardScore>("scores"));
    // A low half of -1 with a high half of 0 is 4294967295, so the unsigned reading also holds for
    // scores that arrive through this callback.
    GameCenterPlatform::ScoreLoaderCallbackWrapper(HostArray({ScoreRecord(-1, 0)}));
    EXPECT_EQ((*LastArray<LeaderboardScore>())[0]->get_value(), 4294967295);

    platform->ReportProgress(u"win"_s, 50.0, HearFlag("progress"));
    GameCenterPlatform::ProgressCallbackWrapper(true);
    GameCenterPlatform::ResetAllAchievements(HearFlag("reset"));
    GameCenterPlatform::TriggerResetAchievementCallback(false);
    GameCenterPlatform::ShowDefaultAchievementBanner(true);
    GameCenterPlatform::ShowLeaderboardUIFor(u"points"_s, LeaderboardTimeScope::Today);
    platform->ShowAchievementsUI();
    platform->ShowLeaderboardUI();
    EXPECT_EQ(gHeard, (Strings{"users 1", "scores 1", "progress true", "reset false"}));
    // The complete list since the test began, in call order. The result methods called at the
    // start without stored callbacks added no request to it.
    EXPECT_EQ(m_Host.m_Requests,
              (Strings{"LoadUsers G:2 G:3", "LoadScores points", "ReportProgress win 50.000000", "ResetAllAchievements",
                       "ShowDefaultAchievementBanner true", "ShowSpecificLeaderboardUI points 0", "ShowAchievementsUI",
                       "ShowLeaderboardUI"}));
}
} // namespace
} // namespace ScriptingTests
