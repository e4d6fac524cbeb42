/*
 * Carries script requests to the game service and turns its answers into script records, arrays
 * and callbacks. Each request passes a completion that attaches the thread to the script runtime
 * where it builds script objects, then either invokes the script at once or queues a callback,
 * with 1 for success and 0 for failure. Achievement progress passes through a mutex-guarded cache
 * that decides whether a report is sent. Leaderboard loads keep their state in a native record
 * inside the script object and hold that object by a GC handle until delivery. Screens belong to
 * wrappers that destroy themselves when the user finishes.
 */
#include "Classes/Services/GameCenterAchievements.h"

#include "Classes/Services/GameCenterCallbacks.h"
#include "Classes/Services/GameCenterLocalPlayer.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace
{
// The time scope of the first-score query and of the default leaderboard
// screen: all time.
constexpr int kAllTimeScope = 2;

// Achievements by identifier, from the first successful load on. The main
// thread and the service's thread both use it.
std::mutex gAchievementCacheMutex;
// No value means that nothing has been cached yet, which differs from an empty map: ReportProgress
// takes an empty map as a cache and reports through it at once.
std::optional<std::map<std::string, GameServiceAchievement>> gAchievementCache;
// Guarded by the cache mutex as well, because ReportProgressWithCache reads it while holding that
// lock.
bool gShowDefaultAchievementBanner = false;
// The description images of a load in flight, counted.
std::atomic<int> gDescriptionImagesLoaded{0};

// The text goes in as an argument and not as the format, so a percent sign in an identifier or an
// error message prints as it is.
void PrintLine(const std::string& text)
{
    PrintConsole("%s", text.c_str());
}

// The values carry no field names, so their order and types are what match them to the script
// class. The flags travel as ints.
ScriptObject* AchievementRecord(const GameServiceAchievement& achievement)
{
    return ScriptRecordWriter(GetGcAchievementDataClass())
        .String(achievement.identifier)
        .Double(achievement.percentComplete)
        .Int(achievement.completed ? 1 : 0)
        .Int(achievement.hidden ? 1 : 0)
        .Int(int32_t(achievement.lastReportedDate))
        .Get();
}

ScriptObject* ScoreRecord(const GameServiceScore& score)
{
    // The 64-bit score travels as two ints, the low half first. A score of 4294967301 gives 5 and
    // 1; a score of -1 gives -1 in both halves. Going through unsigned makes the shift bring in
    // zeros and not copies of the sign.
    const uint64_t value = uint64_t(score.value);
    return ScriptRecordWriter(GetGcScoreDataClass())
        .String(score.category)
        .Int(int32_t(uint32_t(value)))
        .Int(int32_t(uint32_t(value >> 32)))
        .Int(int32_t(score.date))
        .String(score.formattedValue)
        .String(score.playerID)
        .Int(score.rank)
        .Get();
}

// The error converts to true when the report failed, so scripts get 0 for a failure and 1 for a
// success.
void ReportAchievement(const GameServiceAchievement& achievement)
{
    GetGameService().ReportAchievement(
        achievement, [](GameServiceError error) { GameCenterQueueCallback("ProgressCallbackWrapper", error ? 0 : 1); });
}

// The native pointer sits directly behind the object header. It is returned by reference so that
// callers can store a new record or clear it in place.
GameCenterLeaderboard*& LeaderboardOf(ScriptObject* leaderboard)
{
    return *reinterpret_cast<GameCenterLeaderboard**>(reinterpret_cast<char*>(leaderboard) + Moxtar::kObjectHeaderSize);
}

// One of the script leaderboard's own methods, with the argument that
// `addArgument` adds.
template<class AddArgument>
void InvokeLeaderboard(ScriptObject* leaderboard, const char* name, AddArgument addArgument)
{
    ScriptingInvocation invocation(ScriptObjectClass(leaderboard), name);
    // A class without this method is passed over silently, and an exception thrown by the method
    // is discarded, so one failing setter does not stop the ones after it.
    if (!invocation.m_Method)
        return;
    invocation.m_Object = leaderboard;
    addArgument(invocation.m_Arguments);
    invocation.InvokeDiscardingException();
}

void InvokeLeaderboardWithObject(ScriptObject* leaderboard, const char* name, ScriptObject* argument)
{
    InvokeLeaderboard(leaderboard, name, [argument](ScriptCallArguments& arguments) { arguments.AddObject(argument); });
}

// The completion of a score load. A leaderboard gets its scores and a queued
// signal (unless it was disposed meanwhile); the first-score query answers
// directly with the array.
void DeliverScores(const GameServiceLeaderboardPage& page, const GameServiceError& error, ScriptGCHandle leaderboard)
{
    ScriptThreadAttachScope attach;
    // A failed load counts as zero scores, so the first-score query still gets an array, only an
    // empty one.
    const int count = error ? 0 : int(page.scores.size());
    ScriptArray* scores = NewScriptRecordArray(GetGcScoreDataClass(), count);
    // A handle of 0 marks the first-score query, which has no leaderboard object. Otherwise the
    // target has to be read here, before the handle is freed below.
    ScriptObject* target = leaderboard != 0 ? ScriptGCHandleTarget(leaderboard) : nullptr;
    if (leaderboard != 0)
    {
        // Freed ahead of the early return, so that a leaderboard disposed during its load does not
        // stay held.
        ScriptGCHandleFree(leaderboard);
        if (target == nullptr || LeaderboardOf(target) == nullptr)
            return;
        // The load is over whether it failed or not.
        LeaderboardOf(target)->loading = false;
    }
    if (error)
    {
        PrintLine("Failed to load scores " + *error + "\n");
        if (target != nullptr)
            GameCenterQueueCallback("LeaderboardCallbackWrapper", 0);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const GameServiceScore& score = page.scores[size_t(i)];
            PrintLine("Nr " + std::to_string(i) + ": " + score.playerID + " - " + score.formattedValue + " - " +
                      std::to_string(score.date) + "\n");
            ScriptArraySetReference(scores, i, ScoreRecord(score));
        }
        if (target != nullptr)
        {
            // The setters run before the success signal is queued, so the leaderboard is already
            // filled when the script hears of it.
            InvokeLeaderboardWithObject(target, "SetScores", scores);
            if (page.localPlayerScore)
                InvokeLeaderboardWithObject(target, "SetLocalScore", ScoreRecord(*page.localPlayerScore));
            // The method takes the unsigned number itself; its bits travel as an int.
            const int32_t maxRange = int32_t(uint32_t(page.maxRange));
            InvokeLeaderboard(target, "SetMaxRange",
                              [maxRange](ScriptCallArguments& arguments) { arguments.AddInt(maxRange); });
            InvokeLeaderboardWithObject(target, "SetTitle", ScriptStringNew(page.title.c_str()));
            GameCenterQueueCallback("LeaderboardCallbackWrapper", 1);
        }
    }
    // Only the first-score query gets here without a target, as a leaderboard whose target is gone
    // has returned above.
    if (target == nullptr)
        GameCenterInvokeObject("ScoreLoaderCallbackWrapper", scores);
}

// Starts a load for a script leaderboard. The native record is created on the first load and
// reused by later ones, which replace its query.
void LoadLeaderboard(ScriptObject* leaderboard, GameServiceLeaderboardQuery query)
{
    GameCenterLeaderboard*& record = LeaderboardOf(leaderboard);
    if (record == nullptr)
        record = new GameCenterLeaderboard;
    record->query = std::move(query);
    // Set before the request goes out, because the completion clears it; set afterwards, it could
    // overwrite the result of a load that had already finished.
    record->loading = true;
    // The load holds the script leaderboard until it has delivered.
    const ScriptGCHandle handle = ScriptGCHandleNew(leaderboard);
    GetGameService().LoadScores(record->query, [handle](GameServiceLeaderboardPage page, GameServiceError error) {
        DeliverScores(page, error, handle);
    });
}
} // namespace

namespace AchievementWrapper
{
void LoadAchievementDescriptions()
{
    GetGameService().LoadAchievementDescriptions(
        [](std::vector<GameServiceAchievementDescription> descriptions, GameServiceError error) {
            ScriptThreadAttachScope attach;
            if (error)
            {
                PrintLine("Failed to load achievement descriptions " + *error + "\n");
                // On failure the script's list is emptied and the trigger still follows, so a
                // script waiting for descriptions gets its answer.
                GameCenterQueueCallback("ClearAchievementDescriptions", 0);
                GameCenterQueueCallbackNoArg("TriggerAchievementDescriptionCallback");
                return;
            }
            const int count = int(descriptions.size());
            // The script is told the count before any record arrives, since the records and images
            // that follow are addressed by index.
            GameCenterInvokeInt("ClearAchievementDescriptions", count);
            // With no descriptions the loop below starts no image load, so no image completion
            // could send the trigger; it has to be queued here.
            if (count == 0)
                GameCenterQueueCallbackNoArg("TriggerAchievementDescriptionCallback");
            for (int i = 0; i < count; ++i)
            {
                const GameServiceAchievementDescription& description = descriptions[size_t(i)];
                // The third field starts as null: the image is loaded separately and handed over
                // by index once it arrives.
                ScriptObject* record = ScriptRecordWriter(GetGcAchievementDescriptionDataClass())
                                           .String(description.identifier)
                                           .String(description.title)
                                           .Object(nullptr)
                                           .String(description.achievedDescription)
                                           .String(description.unachievedDescription)
                                           .Int(description.hidden ? 1 : 0)
                                           .Int(description.maximumPoints)
                                           .Get();
                GameCenterInvokeObjectInt("SetAchievementDescription", record, i);
                GetGameService().LoadDescriptionImage(
                    description.identifier, [i, count](std::optional<GameServiceImage> image, GameServiceError error) {
                        ScriptThreadAttachScope attachImage;
                        if (!error)
                            GameCenterInvokeObjectInt("SetAchievementDescriptionImage",
                                                      GameCenterImageToTexture(image, error), i);
                        // Failed images count too, otherwise one failure would hold back the
                        // trigger for good. With three descriptions the third completion, in
                        // whatever order they arrive, resets the counter and queues it. The
                        // increment is atomic, so just one completion sees the final number.
                        if (++gDescriptionImagesLoaded == count)
                        {
                            gDescriptionImagesLoaded = 0;
                            GameCenterQueueCallbackNoArg("TriggerAchievementDescriptionCallback");
                        }
                    });
            }
        });
}

// Replaces the cache with what the service returned and hands the scripts an array of the same
// achievements. A failed load leaves the cache as it was and delivers an empty array.
void LoadAchievements()
{
    GetGameService().LoadAchievements([](std::vector<GameServiceAchievement> achievements, GameServiceError error) {
        ScriptThreadAttachScope attach;
        if (error)
        {
            PrintLine("Failed to load achievements " + *error + "\n");
            achievements.clear();
        }
        else
        {
            std::lock_guard<std::mutex> lock(gAchievementCacheMutex);
            // Makes a new empty map even if one exists, so achievements missing from this load do
            // not linger from an earlier one.
            gAchievementCache.emplace();
            for (size_t i = 0; i < achievements.size(); ++i)
            {
                const GameServiceAchievement& achievement = achievements[i];
                PrintLine("Nr " + std::to_string(i) + ": " + achievement.identifier + " - " +
                          std::to_string(achievement.completed ? 1 : 0) + " - " +
                          std::to_string(achievement.lastReportedDate) + "\n");
                (*gAchievementCache)[achievement.identifier] = achievement;
            }
        }
        // Built outside the lock from the completion's own list, so script allocation and the
        // callback do not hold up other users of the cache.
        ScriptArray* array = NewScriptRecordArray(GetGcAchievementDataClass(), int(achievements.size()));
        for (size_t i = 0; i < achievements.size(); ++i)
            ScriptArraySetReference(array, int(i), AchievementRecord(achievements[i]));
        GameCenterInvokeObject("AchievementCallbackWrapper", array);
    });
}

void ReportProgress(const std::string& identifier, double percent)
{
    bool cached = false;
    {
        // The lock covers the test alone. ReportProgressWithCache takes the same mutex, which is
        // not recursive, so calling it with the lock held would deadlock.
        std::lock_guard<std::mutex> lock(gAchievementCacheMutex);
        cached = gAchievementCache.has_value();
    }
    if (cached)
        ReportProgressWithCache(identifier, percent);
    // Loaded anew in every case; a failed load ends the report silently.
    GetGameService().LoadAchievements(
        [identifier, percent](std::vector<GameServiceAchievement> achievements, GameServiceError error) {
            if (error)
                return;
            {
                std::lock_guard<std::mutex> lock(gAchievementCacheMutex);
                // Only a missing cache is filled. One that already exists may hold progress raised
                // by a report that the loaded list does not show yet, and overwriting it would
                // lose that.
                if (!gAchievementCache)
                {
                    gAchievementCache.emplace();
                    for (const GameServiceAchievement& achievement : achievements)
                        (*gAchievementCache)[achievement.identifier] = achievement;
                }
            }
            ReportProgressWithCache(identifier, percent);
        });
}

// Decides under the lock, then reports a copy after releasing it. With 40 cached, a report of 60
// raises the entry and is sent, while 30 or 40 is answered with 0. An identifier not in the cache
// is added and sent whatever its percentage.
void ReportProgressWithCache(const std::string& identifier, double percent)
{
    std::optional<GameServiceAchievement> report;
    {
        std::lock_guard<std::mutex> lock(gAchievementCacheMutex);
        // Reached without a cache when ClearCache ran in between; the report then starts from an
        // empty one.
        if (!gAchievementCache)
            gAchievementCache.emplace();
        const auto found = gAchievementCache->find(identifier);
        if (found != gAchievementCache->end())
        {
            GameServiceAchievement& achievement = found->second;
            if (achievement.percentComplete < 100.0 && achievement.percentComplete < percent)
            {
                achievement.percentComplete = percent;
                // Copies the whole cached achievement, so its other fields go to the service along
                // with the new percentage.
                report = achievement;
            }
        }
        else
        {
            PrintConsole("Looking for %s, cache count is %zu\n", identifier.c_str(), gAchievementCache->size());
            GameServiceAchievement achievement;
            achievement.identifier = identifier;
            achievement.percentComplete = percent;
            // On older systems the banner field keeps its default. The setting is taken when the
            // entry is created, so changing it later does not touch achievements already cached.
            if (SystemVersionAtLeast("5.0"))
                achievement.showsCompletionBanner = gShowDefaultAchievementBanner;
            (*gAchievementCache)[identifier] = achievement;
            report = achievement;
        }
    }
    if (report)
        ReportAchievement(*report);
    else
        GameCenterQueueCallback("ProgressCallbackWrapper", 0);
}

// Drops the map itself and does not just empty it, so the next ReportProgress waits for a load
// before it reports.
void ClearCache()
{
    std::lock_guard<std::mutex> lock(gAchievementCacheMutex);
    gAchievementCache.reset();
}
} // namespace AchievementWrapper

// Resets on the service only; the local cache is not changed here.
void GameCenterResetAllAchievements()
{
    GetGameService().ResetAchievements(
        [](GameServiceError error) { GameCenterQueueCallback("TriggerResetAchievementCallback", error ? 0 : 1); });
}

void GameCenterShowDefaultAchievementBanner(bool show)
{
    std::lock_guard<std::mutex> lock(gAchievementCacheMutex);
    gShowDefaultAchievementBanner = show;
}

namespace
{
// The owner of a shown screen, and its delegate: one per kind of screen,
// from its showing until the user finishes with it. Showing again while one
// exists reuses it with a new screen.
class ScreenWrapper final : public GameServiceScreenDelegate
{
public:
    void Show(std::unique_ptr<GameServiceScreen> screen)
    {
        // A screen still held from an earlier showing is destroyed by this assignment. The
        // delegate is set before presenting, so the finish call has somewhere to arrive.
        m_Screen = std::move(screen);
        m_Screen->SetDelegate(this);
        // Without a root view controller nothing is presented, but the wrapper still keeps the
        // screen.
        if (HostViewController* root = GameCenterRootViewController())
            GameServicePresentScreen(*root, *m_Screen, true);
    }
    GameServiceScreen* GetScreen() const { return m_Screen.get(); }

private:
    void GameServiceScreenDidFinish(GameServiceScreen&) override;

    std::unique_ptr<GameServiceScreen> m_Screen;
};

std::unique_ptr<ScreenWrapper> gAchievementWrapper;
// Shared by the default leaderboard screen and the one for a category, so showing either replaces
// the other.
std::unique_ptr<ScreenWrapper> gLeaderboardWrapper;

// The wrapper goes, then the root view controller takes its screen away;
// the screen itself goes last.
void ScreenWrapper::GameServiceScreenDidFinish(GameServiceScreen&)
{
    // Taken into a local because resetting the global below deletes this wrapper. From then on no
    // member may be used, and the local keeps the screen alive until the dismissal has been
    // requested.
    std::unique_ptr<GameServiceScreen> screen = std::move(m_Screen);
    if (gAchievementWrapper.get() == this)
        gAchievementWrapper.reset();
    else if (gLeaderboardWrapper.get() == this)
        gLeaderboardWrapper.reset();
    if (HostViewController* root = GameCenterRootViewController())
        GameServiceDismissScreen(*root, true);
}

// The wrapper comes by reference so that a new one lands in the global itself, which the finish
// handler compares with its own address to know which to reset.
void ShowScreen(std::unique_ptr<ScreenWrapper>& wrapper, std::unique_ptr<GameServiceScreen> screen)
{
    if (wrapper == nullptr)
        wrapper = std::make_unique<ScreenWrapper>();
    wrapper->Show(std::move(screen));
}
} // namespace

void GameCenterShowAchievementsUI()
{
    ShowScreen(gAchievementWrapper, std::make_unique<GameServiceScreen>(GameServiceScreen::kAchievements));
}

void GameCenterShowLeaderboardUI()
{
    auto screen = std::make_unique<GameServiceScreen>(GameServiceScreen::kLeaderboard);
    // Set explicitly, so the default screen covers the same time scope as the first-score query.
    screen->SetTimeScope(kAllTimeScope);
    ShowScreen(gLeaderboardWrapper, std::move(screen));
}

void GameCenterShowSpecificLeaderboardUI(const std::string& category, int timeScope)
{
    auto screen = std::make_unique<GameServiceScreen>(GameServiceScreen::kLeaderboard);
    screen->SetCategory(category);
    screen->SetTimeScope(timeScope);
    ShowScreen(gLeaderboardWrapper, std::move(screen));
}

// Fills in the record here, with the current time, the local player's identifier and the plain
// decimal text of the score. The outcome reaches scripts as a queued 1 or 0.
void GameCenterReportScore(int64_t score, const std::string& category)
{
    GameServiceScore reported;
    reported.category = category;
    reported.value = score;
    reported.date = int64_t(std::time(nullptr));
    reported.playerID = GetGameService().GetLocalPlayer().playerID;
    reported.formattedValue = std::to_string(score);
    GetGameService().ReportScore(
        reported, [](GameServiceError error) { GameCenterQueueCallback("ScoreCallbackWrapper", error ? 0 : 1); });
}

void GameCenterLoadScores(const std::string& category)
{
    GameServiceLeaderboardQuery query;
    query.category = category;
    query.timeScope = kAllTimeScope;
    // Ranks count from 1, so a start of 1 and a length of 1 ask for the top score alone.
    query.rangeFrom = 1;
    query.rangeLength = 1;
    // The 0 in place of a handle makes DeliverScores call the script directly with the array.
    GetGameService().LoadScores(
        query, [](GameServiceLeaderboardPage page, GameServiceError error) { DeliverScores(page, error, 0); });
}

void GcLeaderboardLoadScores(ScriptObject* leaderboard, const std::string& category, int from, int count,
                             int playerScope, int timeScope)
{
    GameServiceLeaderboardQuery query;
    query.category = category;
    query.timeScope = timeScope;
    query.playerScope = playerScope;
    query.rangeFrom = from;
    query.rangeLength = count;
    LoadLeaderboard(leaderboard, std::move(query));
}

// The listed players narrow the query, and the fixed range still applies: it starts at 1 with a
// length of 10.
void GcLeaderboardLoadScoresWithUsers(ScriptObject* leaderboard, const std::string& category, int timeScope,
                                      const std::vector<std::string>& playerIDs)
{
    GameServiceLeaderboardQuery query;
    query.category = category;
    query.timeScope = timeScope;
    query.playerScope = 0;
    query.rangeFrom = 1;
    query.rangeLength = 10;
    query.playerIDs = playerIDs;
    LoadLeaderboard(leaderboard, std::move(query));
}

// False before the first load and after disposal, when there is no record. DeliverScores clears
// the flag for failed loads too.
bool GcLeaderboardLoading(ScriptObject* leaderboard)
{
    const GameCenterLeaderboard* record = LeaderboardOf(leaderboard);
    return record != nullptr && record->loading;
}

// The null stored here is what DeliverScores checks to drop a load that finishes later. It also
// makes a second disposal harmless, since deleting null does nothing, and lets a new load create a
// fresh record.
void GcLeaderboardDispose(ScriptObject* leaderboard)
{
    GameCenterLeaderboard*& record = LeaderboardOf(leaderboard);
    delete record;
    record = nullptr;
}
