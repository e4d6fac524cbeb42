/*
 * Tests the way from a Game Center call through a scripted game service to the script side. Native
 * classes registered under the scripting API's names stand for the script code, and their methods
 * write down each call in one list guarded by a mutex. Some answers arrive directly when the
 * service completes, while others are queued and leave one per delivery. Tests therefore set up
 * the service's state, make a call, and read the list through Direct or Deliver, each of which
 * waits for the service first and empties the list.
 */
#include "Classes/Services/GameCenterAchievements.h"
#include "Classes/Services/GameCenterCallbacks.h"
#include "Classes/Services/GameCenterLocalPlayer.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostViews.h"
#include "Platform/Host/Tests/MainRunLoopPump.h"
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/String.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// What the script side heard, from whichever thread.
std::mutex gHeardMutex;
// Kept in order of arrival, so comparing it with an expected list checks the order of the calls as
// well as their content.
Strings gHeard;

void Hear(const std::string& call)
{
    std::lock_guard<std::mutex> lock(gHeardMutex);
    gHeard.push_back(call);
}

// Reads and empties the list under one lock, so a call arriving from another thread is neither
// lost in between nor seen twice.
Strings TakeHeard()
{
    std::lock_guard<std::mutex> lock(gHeardMutex);
    return std::exchange(gHeard, {});
}

// A null string is written as "null", which keeps a field nobody filled apart from one holding
// empty text.
std::string ScriptText(System::String* text)
{
    return text != nullptr ? Moxtar::ToUTF8(text) : "null";
}

// The script records, their fields in the order the wrappers fill them.
class GcUserProfileData : public System::Object
{
public:
    System::String* userName;
    System::String* userID;
    int32_t isFriend;
    System::Object* image;
};
class GcAchievementData : public System::Object
{
public:
    System::String* identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};
class GcAchievementDescriptionData : public System::Object
{
public:
    System::String* identifier;
    System::String* title;
    System::Object* image;
    System::String* achievedDescription;
    System::String* unachievedDescription;
    int32_t hidden;
    int32_t points;
};
class GcScoreData : public System::Object
{
public:
    System::String* category;
    // A 64-bit score arrives as two 32-bit halves. For example, 4294967301 is 1 * 2^32 + 5, so
    // valueHigh is 1 and valueLow is 5.
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    System::String* formattedValue;
    System::String* playerID;
    int32_t rank;
};

// Stands for the scripting API's leaderboard: its native record comes first.
class GcLeaderboard : public System::Object
{
public:
    void SetScores(System::Array* scores) { Hear("SetScores " + std::to_string(scores->get_Length())); }
    // Writes down the low half only, which is the whole score for small values such as the 40 used
    // below.
    void SetLocalScore(GcScoreData* score) { Hear("SetLocalScore " + std::to_string(score->valueLow)); }
    void SetMaxRange(uint32_t maxRange) { Hear("SetMaxRange " + std::to_string(maxRange)); }
    void SetTitle(System::String* title) { Hear("SetTitle " + ScriptText(title)); }

    // A load fills this in, and GcLeaderboardDispose sets it back to null.
    void* m_InternalLeaderboard = nullptr;
};

// Stands for the scripting API's GameCenterPlatform: each static method the
// wrappers call writes down its name and arguments.
class GameCenterPlatform : public System::Object
{
public:
    static void AuthenticateCallbackWrapper(int32_t result) { Hear("AuthenticateCallbackWrapper " + N(result)); }
    // The count is the number of SetUser calls that follow, not the number of users asked for.
    static void ClearUsers(int32_t count) { Hear("ClearUsers " + N(count)); }
    // The picture mark appears only when the record itself carries an image. That separates
    // systems before 5.0, which put the image in the record, from later ones, which send it
    // afterwards through SetUserImage.
    static void SetUser(GcUserProfileData* user, int32_t index)
    {
        Hear("SetUser " + N(index) + " " + ScriptText(user->userName) + " " + ScriptText(user->userID) + " " +
             N(user->isFriend) + (user->image != nullptr ? " with picture" : ""));
    }
    // The image is ignored, so the list shows that one came for this index but not whether it was
    // a photo or the placeholder.
    static void SetUserImage(System::Object*, int32_t index) { Hear("SetUserImage " + N(index)); }
    static void TriggerUsersCallbackWrapper() { Hear("TriggerUsersCallbackWrapper"); }
    static void TriggerFriendsCallbackWrapper(int32_t result) { Hear("TriggerFriendsCallbackWrapper " + N(result)); }
    static void ClearAchievementDescriptions(int32_t count) { Hear("ClearAchievementDescriptions " + N(count)); }
    // The achieved text, the hidden flag and the image field are not written down, so a wrong
    // value in one of them would not show in the expected lists.
    static void SetAchievementDescription(GcAchievementDescriptionData* description, int32_t index)
    {
        Hear("SetAchievementDescription " + N(index) + " " + ScriptText(description->identifier) + " " +
             ScriptText(description->title) + " " + ScriptText(description->unachievedDescription) + " " +
             N(description->points));
    }
    static void SetAchievementDescriptionImage(System::Object*, int32_t index)
    {
        Hear("SetAchievementDescriptionImage " + N(index));
    }
    static void TriggerAchievementDescriptionCallback() { Hear("TriggerAchievementDescriptionCallback"); }
    static void ProgressCallbackWrapper(int32_t result) { Hear("ProgressCallbackWrapper " + N(result)); }
    static void ScoreCallbackWrapper(int32_t result) { Hear("ScoreCallbackWrapper " + N(result)); }
    static void LeaderboardCallbackWrapper(int32_t result) { Hear("LeaderboardCallbackWrapper " + N(result)); }
    // The wrappers make their arrays as the engine makes every array: untyped.
    static void AchievementCallbackWrapper(System::Array* achievements)
    {
        std::string heard = "AchievementCallbackWrapper";
        for (int i = 0; i < achievements->get_Length(); ++i)
        {
            // The array is untyped, so nothing checks this cast. It holds because the wrappers
            // fill the array with records of this class.
            const auto* achievement = static_cast<GcAchievementData*>(ScriptArrayGetReference(achievements, i));
            // The percentage is cut to a whole number, so 100.0 reads as "100" without a tail of
            // decimals.
            heard +=
                " " + ScriptText(achievement->identifier) + "=" + std::to_string(int(achievement->percentCompleted));
        }
        Hear(heard);
    }
    // Writes both halves of each score, since this is the method through which the split of large
    // values is checked. An empty array leaves just the method's name.
    static void ScoreLoaderCallbackWrapper(System::Array* scores)
    {
        std::string heard = "ScoreLoaderCallbackWrapper";
        for (int i = 0; i < scores->get_Length(); ++i)
        {
            const auto* score = static_cast<GcScoreData*>(ScriptArrayGetReference(scores, i));
            heard += " " + ScriptText(score->category) + " low " + N(score->valueLow) + " high " + N(score->valueHigh) +
                     " " + ScriptText(score->playerID) + " rank " + N(score->rank);
        }
        Hear(heard);
    }

private:
    static std::string N(int32_t value) { return std::to_string(value); }
};

// Shared by the six class builders below. Together with the assembly and class name it makes up
// the name a class is found by, so a wrong letter here would hide them all.
constexpr char kNamespace[] = "OrvexEngine.SocialPlatforms.GameCenter";
// These constants are built with the program's other static objects, so the classes are described
// before a test runs. Field names are given as text: renaming a field means changing both the
// member and its string.
const auto s_UserProfile = Moxtar::ClassBuilder<GcUserProfileData>("OrvexEngine.dll", kNamespace, "GcUserProfileData")
                               .Field("userName", &GcUserProfileData::userName)
                               .Field("userID", &GcUserProfileData::userID)
                               .Field("isFriend", &GcUserProfileData::isFriend)
                               .Field("image", &GcUserProfileData::image);
const auto s_Achievement = Moxtar::ClassBuilder<GcAchievementData>("OrvexEngine.dll", kNamespace, "GcAchievementData")
                               .Field("identifier", &GcAchievementData::identifier)
                               .Field("percentCompleted", &GcAchievementData::percentCompleted)
                               .Field("completed", &GcAchievementData::completed)
                               .Field("hidden", &GcAchievementData::hidden)
                               .Field("lastReportedDate", &GcAchievementData::lastReportedDate);
const auto s_Description =
    Moxtar::ClassBuilder<GcAchievementDescriptionData>("OrvexEngine.dll", kNamespace, "GcAchievementDescriptionData")
        .Field("identifier", &GcAchievementDescriptionData::identifier)
        .Field("title", &GcAchievementDescriptionData::title)
        .Field("image", &GcAchievementDescriptionData::image)
        .Field("achievedDescription", &GcAchievementDescriptionData::achievedDescription)
        .Field("unachievedDescription", &GcAchievementDescriptionData::unachievedDescription)
        .Field("hidden", &GcAchievementDescriptionData::hidden)
        .Field("points", &GcAchievementDescriptionData::points);
const auto s_Score = Moxtar::ClassBuilder<GcScoreData>("OrvexEngine.dll", kNamespace, "GcScoreData")
                         .Field("category", &GcScoreData::category)
                         .Field("valueLow", &GcScoreData::valueLow)
                         .Field("valueHigh", &GcScoreData::valueHigh)
                         .Field("date", &GcScoreData::date)
                         .Field("formattedValue", &GcScoreData::formattedValue)
                         .Field("playerID", &GcScoreData::playerID)
                         .Field("rank", &GcScoreData::rank);
// Callbacks are named by text, as the calls to GameCenterQueueCallback below show. A method left
// out of this list would still compile, but could not be found by its name.
const auto s_Platform =
    Moxtar::ClassBuilder<GameCenterPlatform>("OrvexEngine.dll", kNamespace, "GameCenterPlatform")
        .Method<&GameCenterPlatform::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper")
        .Method<&GameCenterPlatform::ClearUsers>("ClearUsers")
        .Method<&GameCenterPlatform::SetUser>("SetUser")
        .Method<&GameCenterPlatform::SetUserImage>("SetUserImage")
        .Method<&GameCenterPlatform::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper")
        .Method<&GameCenterPlatform::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper")
        .Method<&GameCenterPlatform::ClearAchievementDescriptions>("ClearAchievementDescriptions")
        .Method<&GameCenterPlatform::SetAchievementDescription>("SetAchievementDescription")
        .Method<&GameCenterPlatform::SetAchievementDescriptionImage>("SetAchievementDescriptionImage")
        .Method<&GameCenterPlatform::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback")
        .Method<&GameCenterPlatform::ProgressCallbackWrapper>("ProgressCallbackWrapper")
        .Method<&GameCenterPlatform::ScoreCallbackWrapper>("ScoreCallbackWrapper")
        .Method<&GameCenterPlatform::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper")
        .Method<&GameCenterPlatform::AchievementCallbackWrapper>("AchievementCallbackWrapper")
        .Method<&GameCenterPlatform::ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper");

const auto s_Leaderboard = Moxtar::ClassBuilder<GcLeaderboard>("OrvexEngine.dll", kNamespace, "GcLeaderboard")
                               .Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard)
                               .Method<&GcLeaderboard::SetScores>("SetScores")
                               .Method<&GcLeaderboard::SetLocalScore>("SetLocalScore")
                               .Method<&GcLeaderboard::SetMaxRange>("SetMaxRange")
                               .Method<&GcLeaderboard::SetTitle>("SetTitle");

// The script runtime with the Game Center classes found by the scripting
// manager, an empty game service and an empty callback queue.
class GameCenterTest : public BridgeScripts::BridgeTest
{
protected:
    // The base creates m_Manager, so it goes first. The manager gets its classes before it is put
    // in the context, where other code can reach it. The service, the achievement cache and the
    // list of calls outlive a single test, so all three are emptied here.
    void SetUp() override
    {
        BridgeTest::SetUp();
        FindCommonScriptingClasses(m_Manager->GetCommonScriptingClasses());
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, m_Manager);
        GetGameService().Reset();
        AchievementWrapper::ClearCache();
        TakeHeard();
    }
    // Waits first, because a completion still on its way could queue another callback. One more
    // delivery must then bring nothing, so a test that leaves a callback queued, or a call it
    // never looked at, fails here. The manager leaves the context before the base takes the
    // runtime down.
    void TearDown() override
    {
        GetGameService().WaitForCompletions();
        EXPECT_EQ(Deliver(1), Strings()) << "every queued callback was delivered";
        GetGameService().Reset();
        AchievementWrapper::ClearCache();
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
        BridgeTest::TearDown();
    }

    // What the script side heard directly once the service has completed.
    static Strings Direct()
    {
        // Without the wait the list could be read too early. Queued callbacks are not run here, so
        // they stay for Deliver.
        GetGameService().WaitForCompletions();
        return TakeHeard();
    }
    // Delivers `frames` queued callbacks, one a frame.
    static Strings Deliver(int frames)
    {
        GetGameService().WaitForCompletions();
        // A delivery from an empty queue adds nothing. The result also holds direct calls that
        // nobody has taken yet, so tests that expect both kinds call Direct first.
        for (int frame = 0; frame < frames; ++frame)
            GameCenterDeliverQueuedCallback();
        return TakeHeard();
    }
};

TEST_F(GameCenterTest, ASystemOlderThan41HasNoGameCenterEvenWithTheServicePresent)
{
    // A true result ends this copy of the test, and the rest runs in the fresh process. The
    // changed system version stays there and need not be put back.
    if (RunTestInFreshProcess())
        return;
    GetDeviceProfile().systemVersion = "4.0";
    GameCenterLocalPlayer& player = GetGameCenterPlayer();
    // The service itself loads, so what follows is refused because of the version alone.
    EXPECT_TRUE(LoadGameKit());
    EXPECT_FALSE(player.IsAvailable());
    EXPECT_FALSE(player.IsAuthenticated());
    EXPECT_EQ(player.GetUserName(), "");
    player.Authenticate();
    player.LoadFriends();
    // Both requests are still answered, with 0 and without the queue, so a script waiting for its
    // callback is not left waiting.
    EXPECT_EQ(Direct(), (Strings{"AuthenticateCallbackWrapper 0", "TriggerFriendsCallbackWrapper 0"}));
}

TEST_F(GameCenterTest, AuthenticationIsQueuedOnceAndAnsweredAtOnceAfterwards)
{
    // The service knows the player, who is not yet signed in.
    GetGameService().Script([](GameService::State& state) {
        state.localPlayer = {"G:1", "Ada", false, std::nullopt};
        state.localPlayerAuthenticated = false;
    });
    GameCenterLocalPlayer& player = GetGameCenterPlayer();
    ASSERT_TRUE(player.IsAvailable());
    player.Authenticate();
    // The first answer is queued, so nothing is heard until a delivery.
    EXPECT_EQ(Direct(), Strings());
    EXPECT_EQ(Deliver(1), Strings{"AuthenticateCallbackWrapper 1"});
    EXPECT_EQ(player.GetUserName(), "Ada");
    EXPECT_EQ(player.GetUserID(), "G:1");
    player.Authenticate();
    // The player is signed in by now, so the answer comes directly. The empty queue that TearDown
    // expects shows that it is not queued as well.
    EXPECT_EQ(Direct(), Strings{"AuthenticateCallbackWrapper 1"});
}

TEST_F(GameCenterTest, UsersFromAnEmptyArrayTriggerTheCallbackWithoutClearingUsers)
{
    // An empty array and a null one are treated alike: each load queues its own trigger, which is
    // why two deliveries follow. Without ClearUsers, the users a script already holds are left
    // alone.
    GameCenterLoadUsers(ScriptArrayNew(FindCommonScriptingClasses()->systemString, sizeof(void*), 0));
    GameCenterLoadUsers(nullptr);
    EXPECT_EQ(Direct(), Strings());
    EXPECT_EQ(Deliver(2), (Strings{"TriggerUsersCallbackWrapper", "TriggerUsersCallbackWrapper"}));
}

TEST_F(GameCenterTest, UsersArriveAsRecordsWithTheirPhotosBeforeTheTrigger)
{
    GetGameService().Script([](GameService::State& state) {
        state.players = {{"G:2", "Bea", true, GameServiceImage{}}, {"G:3", "Cy", false, std::nullopt}};
    });
    ScriptArray* ids = ScriptArrayNew(FindCommonScriptingClasses()->systemString, sizeof(void*), 3);
    // The service does not know "G:9", and the other two are asked for in the reverse of its own
    // order.
    const char* names[] = {"G:3", "G:9", "G:2"};
    for (int i = 0; i < 3; ++i)
        ScriptArraySetReference(ids, i, ScriptStringNew(names[i]));
    GameCenterLoadUsers(ids);
    // Records follow the order of the requested ids, so Cy takes index 0 although the service
    // lists Bea first. The unknown id leaves no gap: two users, indices 0 and 1. Cy has no photo,
    // yet an image is sent for him too.
    EXPECT_EQ(Direct(), (Strings{"ClearUsers 2", "SetUser 0 Cy G:3 0", "SetUser 1 Bea G:2 1", "SetUserImage 0",
                                 "SetUserImage 1"}));
    EXPECT_EQ(Deliver(1), Strings{"TriggerUsersCallbackWrapper"});

    GetGameService().Script([](GameService::State& state) { state.failing.insert("LoadPlayers"); });
    GameCenterLoadUsers(ids);
    // Deliver would also return direct calls, so this single entry shows that a failed load does
    // not clear the users from the load before.
    EXPECT_EQ(Deliver(1), Strings{"TriggerUsersCallbackWrapper"}) << "a failed load ends in the trigger alone";
}

// Before 5.0 no photo is asked for: each record carries the placeholder and
// the trigger follows the last record.
TEST_F(GameCenterTest, BeforeFiveProfilesCarryThePlaceholderAndNoPhotoFollows)
{
    GetGameService().Script([](GameService::State& state) {
        state.players = {{"G:2", "Bea", true, GameServiceImage{}}, {"G:3", "Cy", false, std::nullopt}};
    });
    ScriptArray* ids = ScriptArrayNew(FindCommonScriptingClasses()->systemString, sizeof(void*), 2);
    ScriptArraySetReference(ids, 0, ScriptStringNew("G:2"));
    ScriptArraySetReference(ids, 1, ScriptStringNew("G:3"));
    HostDeviceProfile& profile = GetDeviceProfile();
    const std::string version = profile.systemVersion;
    // Old enough to be below 5.0, yet past the 4.1 that Game Center needs.
    profile.systemVersion = "4.3";
    GameCenterLoadUsers(ids);
    // The image travels inside each record here, so Bea's own photo is not used and no
    // SetUserImage call follows.
    EXPECT_EQ(Direct(),
              (Strings{"ClearUsers 2", "SetUser 0 Bea G:2 1 with picture", "SetUser 1 Cy G:3 0 with picture"}));
    EXPECT_EQ(Deliver(1), Strings{"TriggerUsersCallbackWrapper"});

    // Versions compare as numbers: 10.0 is past 5.0, so photos follow.
    profile.systemVersion = "10.0";
    // Compared as text, "10.0" would sort before "5.0". This check catches such a comparison
    // before the load below depends on it.
    EXPECT_TRUE(SystemVersionAtLeast("5.0"));
    GameCenterLoadUsers(ids);
    EXPECT_EQ(Direct(), (Strings{"ClearUsers 2", "SetUser 0 Bea G:2 1", "SetUser 1 Cy G:3 0", "SetUserImage 0",
                                 "SetUserImage 1"}));
    EXPECT_EQ(Deliver(1), Strings{"TriggerUsersCallbackWrapper"});
    // The profile is shared with the other tests. The checks above do not end the test when they
    // fail, so this line is still reached.
    profile.systemVersion = version;
}

// A photo becomes a texture of its size; one the texture cannot take still
// gives a texture, without contents; an error without a photo the placeholder.
TEST_F(GameCenterTest, PhotosBecomeTexturesAndAMissingOneThePlaceholder)
{
    // Gives -1 when there is no texture or no native object behind it, which keeps that case apart
    // from a texture of width 0.
    const auto widthOf = [](ScriptObject* texture) {
        Object* native = texture != nullptr ? ScriptObjectCachedPtr(texture) : nullptr;
        return native != nullptr ? static_cast<Texture2D*>(native)->GetDataWidth() : -1;
    };
    EXPECT_EQ(widthOf(GameCenterImageToTexture(std::nullopt, std::string("no photo"))), kGameCenterPlaceholderSize);
    GameServiceImage oversized;
    // 1 << 20 is 1048576 pixels, and the expected width of 0 below shows that the texture refuses
    // it.
    oversized.width = 1 << 20;
    oversized.height = 1;
    ScriptObject* texture = GameCenterImageToTexture(oversized, std::nullopt);
    ASSERT_NE(texture, nullptr) << "a photo the texture cannot take is still a texture";
    EXPECT_EQ(widthOf(texture), 0);
}

TEST_F(GameCenterTest, AReportThatWouldNotRaiseTheProgressIsAnsweredWithZero)
{
    // The first report for an identifier queues a single answer.
    AchievementWrapper::ReportProgress("first-win", 50.0);
    EXPECT_EQ(Deliver(1), Strings{"ProgressCallbackWrapper 1"});
    AchievementWrapper::ReportProgress("first-win", 40.0);
    // 40 does not raise the stored 50. This second report queues two answers, both 0, so two
    // deliveries are needed.
    EXPECT_EQ(Deliver(2), (Strings{"ProgressCallbackWrapper 0", "ProgressCallbackWrapper 0"}));
    AchievementWrapper::ReportProgress("first-win", 100.0);
    // Raising 50 to 100 also queues two answers, 1 and then 0. Leaving the second one in the queue
    // would make TearDown fail.
    EXPECT_EQ(Deliver(2), (Strings{"ProgressCallbackWrapper 1", "ProgressCallbackWrapper 0"}));

    AchievementWrapper::LoadAchievements();
    // The loaded achievements come directly and show the highest reported value.
    EXPECT_EQ(Direct(), Strings{"AchievementCallbackWrapper first-win=100"});
}

TEST_F(GameCenterTest, DescriptionsArriveWithTheImagesThatLoadedThenTheTrigger)
{
    AchievementWrapper::LoadAchievementDescriptions();
    // The service starts empty, so the clear arrives directly with a count of 0 and only the
    // trigger is queued.
    EXPECT_EQ(Direct(), Strings{"ClearAchievementDescriptions 0"});
    EXPECT_EQ(Deliver(1), Strings{"TriggerAchievementDescriptionCallback"}) << "none loaded: the trigger alone";

    GetGameService().Script([](GameService::State& state) {
        state.descriptions = {{"win", "Winner", "Won", "Win once", false, 10, GameServiceImage{}},
                              {"secret", "Hidden", "Found", "Find it", true, 50, std::nullopt}};
    });
    AchievementWrapper::LoadAchievementDescriptions();
    // The hidden achievement is delivered like the other. It has no image, so only index 0 gets an
    // image call: unlike users, descriptions get no placeholder sent.
    EXPECT_EQ(Direct(),
              (Strings{"ClearAchievementDescriptions 2", "SetAchievementDescription 0 win Winner Win once 10",
                       "SetAchievementDescription 1 secret Hidden Find it 50", "SetAchievementDescriptionImage 0"}));
    EXPECT_EQ(Deliver(1), Strings{"TriggerAchievementDescriptionCallback"});

    GetGameService().Script([](GameService::State& state) { state.failing.insert("LoadAchievementDescriptions"); });
    AchievementWrapper::LoadAchievementDescriptions();
    // After a failure the clear is queued as well, not made directly as above, so two deliveries
    // are needed.
    EXPECT_EQ(Direct(), Strings());
    EXPECT_EQ(Deliver(2), (Strings{"ClearAchievementDescriptions 0", "TriggerAchievementDescriptionCallback"}));
}

TEST_F(GameCenterTest, AScoreAboveThirtyTwoBitsArrivesInTwoHalves)
{
    GetGameService().Script([](GameService::State& state) {
        // The first value is 4294967301, just past what 32 bits can hold, and splits into high 1
        // and low 5.
        state.scores = {{"points", (int64_t(1) << 32) + 5, 0, "4294967301", "G:1", 1}, {"points", 7, 0, "7", "G:2", 2}};
    });
    GameCenterLoadScores("points");
    // The service holds two scores, but the load brings only the first.
    EXPECT_EQ(Direct(), Strings{"ScoreLoaderCallbackWrapper points low 5 high 1 G:1 rank 1"});

    // A negative score keeps its sign on the way to the service, where it is added as the last
    // entry.
    GameCenterReportScore(-3, "points");
    EXPECT_EQ(Deliver(1), Strings{"ScoreCallbackWrapper 1"});
    EXPECT_EQ(GetGameService().GetState().scores.back().value, -3);
}

TEST_F(GameCenterTest, AScriptLeaderboardGetsItsPageThenTheQueuedSignal)
{
    GetGameService().Script([](GameService::State& state) {
        // The local player's id matches one of the scores, so the page also yields a local score:
        // 40.
        state.localPlayer.playerID = "G:me";
        state.scores = {{"points", 30, 0, "30", "G:3", 2}, {"points", 40, 0, "40", "G:me", 1}};
    });
    auto* leaderboard = Moxtar::New<GcLeaderboard>();
    // The request starts at 1 and asks for up to 10 scores. With only two stored, the page holds
    // two.
    GcLeaderboardLoadScores(leaderboard, "points", 1, 10, 0, 0);
    EXPECT_NE(leaderboard->m_InternalLeaderboard, nullptr);
    // The four setters run directly and in this order, before the signal that tells scripts the
    // load is over.
    EXPECT_EQ(Direct(), (Strings{"SetScores 2", "SetLocalScore 40", "SetMaxRange 2", "SetTitle points"}));
    // Loading has ended before the queued signal is delivered, so a script that reacts to the
    // signal finds a finished leaderboard.
    EXPECT_FALSE(GcLeaderboardLoading(leaderboard));
    EXPECT_EQ(Deliver(1), Strings{"LeaderboardCallbackWrapper 1"});

    // A failed load is over too: the leaderboard stops loading and hears 0.
    GetGameService().Script([](GameService::State& state) { state.failing.insert("LoadScores"); });
    GcLeaderboardLoadScores(leaderboard, "points", 1, 10, 0, 0);
    // No setter runs after a failure, so the leaderboard keeps what the earlier load gave it.
    EXPECT_EQ(Direct(), Strings());
    EXPECT_FALSE(GcLeaderboardLoading(leaderboard));
    EXPECT_EQ(Deliver(1), Strings{"LeaderboardCallbackWrapper 0"});
    // The failure stays set until it is cleared, and would otherwise end the next load too.
    GetGameService().Script([](GameService::State& state) { state.failing.clear(); });

    // Disposed while its load is in flight: the load delivers nothing.
    GetGameService().HoldCompletions(true);
    // Completions are held back, so this load stays open and the leaderboard can be disposed in
    // the middle of it.
    GcLeaderboardLoadScoresWithUsers(leaderboard, "points", 0, {"G:3"});
    EXPECT_TRUE(GcLeaderboardLoading(leaderboard));
    GcLeaderboardDispose(leaderboard);
    EXPECT_EQ(leaderboard->m_InternalLeaderboard, nullptr);
    // Lets the held completion run, now that the leaderboard has no native record. Direct waits
    // for it and hears nothing, and TearDown checks that no signal was queued either.
    GetGameService().HoldCompletions(false);
    EXPECT_EQ(Direct(), Strings());
}

// The player loop delivers at most one queued callback per frame, at its end.
TEST_F(GameCenterTest, ThreeCallbacksQueuedInOneFrameArriveInTheNextThreeFrames)
{
    // The loop is run for real here, so the managers it works with are set up by hand. The context
    // holds plain pointers to the two scoped ones.
    CreateBehaviourManagers();
    ScopedObject<TimeManager> time;
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
    ScopedObject<QualitySettings> quality;
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
    // The loop reaches the callback queue only through this hook, so nothing would be delivered
    // without it.
    GetPlayerLoopHooks().GameCenterCallbackHook = &GameCenterDeliverQueuedCallback;

    // Three callbacks of both forms, with and without an argument, are queued before the first
    // frame, so their order must survive the wait.
    GameCenterQueueCallback("ScoreCallbackWrapper", 1);
    GameCenterQueueCallbackNoArg("TriggerUsersCallbackWrapper");
    GameCenterQueueCallback("ProgressCallbackWrapper", 0);
    Strings frames;
    // The fourth frame shows that the queue is empty after three and that no callback is delivered
    // twice.
    for (int frame = 0; frame < 4; ++frame)
    {
        PlayerLoop();
        const Strings heard = TakeHeard();
        frames.push_back(heard.empty() ? "nothing" : heard.at(0));
        // Only the first call of a frame is recorded above, so this check is what catches a frame
        // that delivers two.
        EXPECT_LE(heard.size(), 1u);
    }
    EXPECT_EQ(frames, (Strings{"ScoreCallbackWrapper 1", "TriggerUsersCallbackWrapper", "ProgressCallbackWrapper 0",
                               "nothing"}));

    // The hooks and the context outlive this test. They are reset before the scoped managers go
    // out of scope, or later tests would hold pointers to destroyed objects.
    GetPlayerLoopHooks() = PlayerLoopHooks();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DestroyBehaviourManagers();
}
} // namespace

namespace
{
// The service's screens over the key window's root view controller.
class GameCenterScreenTest : public GameCenterTest
{
protected:
    // The screens are shown over the root controller of the key window, so the view, controller
    // and window are linked before any test asks for a screen.
    void SetUp() override
    {
        GameCenterTest::SetUp();
        m_Root.SetView(&m_RootView);
        m_Window.SetRootViewController(&m_Root);
        GetSharedApplication().SetKeyWindow(&m_Window);
    }
    void TearDown() override
    {
        // The window is a member of the fixture, so the application must let go of it before it is
        // destroyed.
        GetSharedApplication().SetKeyWindow(nullptr);
        GameCenterTest::TearDown();
    }

    // Gives null while no screen is shown, which is how the tests check that one has gone.
    GameServiceScreen* Shown() const { return GameServiceGetPresentedScreen(m_Root); }

    // Members are destroyed in reverse order: the window goes first, then the controller it points
    // to, then the view the controller points to.
    HostView m_RootView;
    HostViewController m_Root;
    HostWindow m_Window;
};

// Each screen is shown animated over the root view controller and goes when
// the user finishes with it; showing again makes a new screen.
TEST_F(GameCenterScreenTest, ScreensShowOverTheRootAndGoWhenTheUserFinishes)
{
    GameCenterShowAchievementsUI();
    GameServiceScreen* achievements = Shown();
    ASSERT_NE(achievements, nullptr);
    EXPECT_EQ(achievements->GetKind(), GameServiceScreen::kAchievements);
    EXPECT_TRUE(achievements->WasPresentedAnimated());
    // Plays the user closing the screen. The pointer is not used after this, since the screen may
    // no longer exist.
    achievements->Finish();
    EXPECT_EQ(Shown(), nullptr);

    // Category and time scope must reach the screen unchanged, which the checks below read back
    // from it.
    GameCenterShowSpecificLeaderboardUI("laps", 1);
    GameServiceScreen* leaderboard = Shown();
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_EQ(leaderboard->GetKind(), GameServiceScreen::kLeaderboard);
    EXPECT_EQ(leaderboard->GetCategory(), "laps");
    EXPECT_EQ(leaderboard->GetTimeScope(), 1);
    // Shown again while it shows: the new screen replaces it.
    GameCenterShowLeaderboardUI();
    // Fetched again, because the earlier pointer belongs to the screen that was replaced.
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->GetCategory(), "") << "the default leaderboard";
    Shown()->Finish();
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(Direct(), Strings()) << "the screens tell scripts nothing";
}

// Where the local player takes no handler, the completion form signs in
// without a screen and its one outcome is queued.
TEST_F(GameCenterScreenTest, WithoutAHandlerTheCompletionFormAnswersOnce)
{
    // Sign-in is required, but the player takes no handler, so there is nothing through which a
    // sign-in screen could be offered. This first attempt is set to fail.
    GetGameService().Script([](GameService::State& state) {
        state.localPlayer = {"G:1", "Ada", false, std::nullopt};
        state.signInRequired = true;
        state.acceptsAuthenticateHandler = false;
        state.authenticationSucceeds = false;
    });
    GetGameCenterPlayer().Authenticate();
    EXPECT_EQ(Deliver(1), Strings{"AuthenticateCallbackWrapper 0"});
    // A failed attempt does not block a later one: the same player now signs in with a second
    // call.
    GetGameService().Script([](GameService::State& state) { state.authenticationSucceeds = true; });
    GetGameCenterPlayer().Authenticate();
    // The player was not signed in when the call was made, so even a success goes through the
    // queue.
    EXPECT_EQ(Direct(), Strings());
    EXPECT_EQ(Shown(), nullptr) << "no sign-in screen";
    EXPECT_EQ(Deliver(1), Strings{"AuthenticateCallbackWrapper 1"});
    EXPECT_TRUE(GetGameCenterPlayer().IsAuthenticated());
}

// A player who must sign in first sees the service's sign-in screen over the
// root; once done, the authentication's result is queued.
TEST_F(GameCenterScreenTest, SignInIsShownBeforeAuthenticationIsAnswered)
{
    // The handler setting stays as the service has it by default, so this player takes the way
    // with a screen.
    GetGameService().Script([](GameService::State& state) {
        state.localPlayer = {"G:1", "Ada", false, std::nullopt};
        state.signInRequired = true;
    });
    GetGameCenterPlayer().Authenticate();
    EXPECT_EQ(Direct(), Strings());
    // The screen appears only once the main loop has run. Waiting for the service's completions,
    // as Direct does above, is not enough to bring it up.
    ASSERT_TRUE(RunMainLoopUntil([this] { return Shown() != nullptr; }));
    EXPECT_EQ(Shown()->GetKind(), GameServiceScreen::kSignIn);
    EXPECT_EQ(Deliver(1), Strings()) << "nothing is answered while the player signs in";

    // Finishing the sign-in screen completes the authentication, and only then is a result queued.
    Shown()->Finish();
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(Deliver(1), Strings{"AuthenticateCallbackWrapper 1"});
    EXPECT_TRUE(GetGameCenterPlayer().IsAuthenticated());
}
} // namespace
