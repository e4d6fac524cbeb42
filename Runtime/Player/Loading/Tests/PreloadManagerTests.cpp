#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What the operations did, in order, from both threads.
class EventLog
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return std::exchange(m_Events, {});
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

// Waits for a condition the loading thread brings about; gives up after ten
// seconds so that a fault fails the test instead of hanging it.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TestOperation final : public PreloadManagerOperation
{
public:
    TestOperation(EventLog& log, std::string name, int priority = 0) : m_Log(log), m_Name(std::move(name))
    {
        SetPriority(priority);
    }

    void Perform() override
    {
        m_Log.Add("perform " + m_Name);
        if (performGate)
            performGate();
        SetProgress(0.9f);
    }
    void IntegrateMainThread() override
    {
        m_Log.Add("integrate " + m_Name);
        SetProgress(1.0f);
    }
    bool GetAllowSceneActivation() const override { return allowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowActivation.store(allow); }
    bool MustCompleteNextFrame() const override { return mustComplete; }
    bool AllowLoaderToContinue() const override { return allowLoaderToContinue; }

    // Runs inside Perform on the loading thread.
    std::function<void()> performGate;
    std::atomic<bool> allowActivation{true};
    bool mustComplete = false;
    bool allowLoaderToContinue = true;
    bool* deleted = nullptr;

private:
    ~TestOperation() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    EventLog& m_Log;
    std::string m_Name;
};

class PreloadManagerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        m_Manager.Shutdown();
        for (TestOperation* operation : m_Operations)
            operation->Release();
    }

    // The test keeps the creator's reference until the end.
    TestOperation& Queue(const std::string& name, int priority = 0)
    {
        TestOperation* operation = new TestOperation(m_Log, name, priority);
        m_Operations.push_back(operation);
        m_Manager.AddToQueue(operation);
        return *operation;
    }

    // Queues an operation whose Perform holds the loading thread until released.
    TestOperation& QueueBlocker()
    {
        TestOperation& blocker = Queue("blocker");
        blocker.performGate = [this] {
            m_BlockerStarted.store(true);
            WaitUntil([this] { return m_ReleaseBlocker.load() || m_Manager.GetThread().IsQuitSignaled(); });
        };
        return blocker;
    }
    // The loading thread starts with the first integration step that finds work.
    void StartBlocker()
    {
        m_Manager.IntegrateStep(0, 0);
        ASSERT_TRUE(WaitUntil([this] { return m_BlockerStarted.load(); }));
    }

    EventLog m_Log;
    PreloadManager m_Manager;
    std::vector<TestOperation*> m_Operations;
    std::atomic<bool> m_BlockerStarted{false};
    std::atomic<bool> m_ReleaseBlocker{false};
};

TEST(PreloadManagerBudget, DependsOnTheLoadingThreadsPriority)
{
    const std::pair<int, int> cases[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {-1, 4}, {7, 4}};
    for (const auto& [priority, budget] : cases)
        EXPECT_EQ(PreloadManager::GetIntegrationBudgetMs(priority), budget) << priority;
    PreloadManager manager;
    EXPECT_EQ(manager.GetThread().GetPriority(), 1);
    EXPECT_STREQ(manager.GetThread().GetName(), "OrvexPreload");
}

TEST_F(PreloadManagerTest, HigherPriorityIsPerformedFirstAndEqualPrioritiesInArrivalOrder)
{
    QueueBlocker();
    StartBlocker();
    Queue("a", 0);
    Queue("b", 5);
    Queue("c", 0);
    Queue("d", 5);
    m_ReleaseBlocker.store(true);
    m_Manager.WaitForAllOperations();

    // The loading thread runs ahead of integration: each kind in its own order.
    std::vector<std::string> performed, integrated;
    for (const std::string& event : m_Log.Take())
        (event.starts_with("perform") ? performed : integrated).push_back(event.substr(event.find(' ') + 1));
    const std::vector<std::string> expected = {"blocker", "b", "d", "a", "c"};
    EXPECT_EQ(performed, expected);
    EXPECT_EQ(integrated, expected);
    for (TestOperation* operation : m_Operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        // Only the test's reference is left.
        EXPECT_EQ(operation->GetRefCount(), 1);
    }
}

TEST_F(PreloadManagerTest, DisallowedActivationHoldsItAndEveryLaterOperationUntilAllowed)
{
    TestOperation& held = Queue("held");
    held.SetAllowSceneActivation(false);
    TestOperation& next = Queue("next");
    EXPECT_EQ(held.GetRefCount(), 2);
    m_Manager.Update();
    ASSERT_TRUE(WaitUntil([&] { return next.GetState() == PreloadManagerOperation::kPerformed; }));

    for (int frame = 0; frame < 3; ++frame)
        m_Manager.Update();
    EXPECT_EQ(held.GetState(), PreloadManagerOperation::kPerformed);
    EXPECT_FLOAT_EQ(held.GetProgress(), 0.9f);
    EXPECT_FALSE(held.IsDone());
    EXPECT_FALSE(next.IsDone());
    EXPECT_TRUE(m_Manager.IsLoadingOrQueued());

    held.SetAllowSceneActivation(true);
    m_Manager.Update();
    EXPECT_TRUE(held.IsDone());
    // The next one follows in this frame or, once the frame's integration
    // budget is spent (a slow machine), in a later one.
    EXPECT_TRUE(WaitUntil([&] {
        m_Manager.Update();
        return next.IsDone();
    }));
    EXPECT_EQ(m_Log.Take(),
              (std::vector<std::string>{"perform held", "perform next", "integrate held", "integrate next"}));
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteMakesTheFrameWaitForAllDespiteActivation)
{
    TestOperation& held = Queue("held");
    held.SetAllowSceneActivation(false);
    TestOperation& urgent = Queue("urgent");
    urgent.mustComplete = true;
    m_Manager.Update();
    EXPECT_TRUE(held.IsDone());
    EXPECT_TRUE(urgent.IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
    // The wait raised the loading thread's priority and restored it.
    EXPECT_EQ(m_Manager.GetThread().GetPriority(), 1);
}

TEST_F(PreloadManagerTest, LoaderWaitsForIntegrationWhenTheOperationSaysSo)
{
    TestOperation& first = Queue("first");
    first.allowLoaderToContinue = false;
    // Held so that starting the loading thread cannot integrate it at once.
    first.SetAllowSceneActivation(false);
    TestOperation& second = Queue("second");
    m_Manager.IntegrateStep(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return first.GetState() == PreloadManagerOperation::kPerformed; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(second.GetState(), PreloadManagerOperation::kQueued);
    EXPECT_EQ(m_Log.Take(), std::vector<std::string>{"perform first"});

    first.SetAllowSceneActivation(true);
    m_Manager.WaitForAllOperations();
    EXPECT_EQ(m_Log.Take(), (std::vector<std::string>{"integrate first", "perform second", "integrate second"}));
}

// Where the loading thread's wakes are noted.
EventLog* gWakeLog = nullptr;
void NoteLoaderWake()
{
    gWakeLog->Add("wake");
}

TEST_F(PreloadManagerTest, TheLoadingThreadRaisesItsWakeListEachTimeItWakesBeforeItsWork)
{
    gWakeLog = &m_Log;
    GetGlobalCallbacks().loaderThreadWake.Register(&NoteLoaderWake);
    Queue("only");
    m_Manager.WaitForAllOperations();
    EXPECT_EQ(m_Log.Take(), (std::vector<std::string>{"wake", "perform only", "integrate only"}));
    // The quit wakes it once more, before it exits.
    m_Manager.Shutdown();
    GetGlobalCallbacks().loaderThreadWake.Unregister(&NoteLoaderWake);
    EXPECT_EQ(m_Log.Take(), std::vector<std::string>{"wake"});
}

TEST_F(PreloadManagerTest, ReleasingTheCreatorsReferenceDoesNotStopTheLoad)
{
    bool deleted = false;
    TestOperation* operation = new TestOperation(m_Log, "dropped");
    operation->deleted = &deleted;
    m_Manager.AddToQueue(operation);
    operation->Release();
    EXPECT_FALSE(deleted);
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m_Log.Take(), (std::vector<std::string>{"perform dropped", "integrate dropped"}));
}

struct WaitRecord
{
    int resumed = 0;
    int cleanedUp = 0;
};

void Resume(Object*, void* userData)
{
    ++static_cast<WaitRecord*>(userData)->resumed;
}

void Cleanup(void* userData)
{
    ++static_cast<WaitRecord*>(userData)->cleanedUp;
}

TEST_F(PreloadManagerTest, AWaiterWhoseObjectIsGoneIsCleanedUpWithoutBeingResumed)
{
    TestOperation& operation = Queue("waited");
    WaitRecord record;
    operation.SetCoroutineCallback(&Resume, nullptr, &record, &Cleanup);
    m_Manager.WaitForAllOperations();
    EXPECT_EQ(record.resumed, 0);
    EXPECT_EQ(record.cleanedUp, 1);
    EXPECT_FALSE(operation.HasCoroutineCallback());
}

// Nothing is left waiting: the operation being performed finishes and is
// integrated, the queued ones are released unperformed and stay not done.
TEST_F(PreloadManagerTest, ShutdownFinishesTheCurrentOperationAndLetsTheQueuedOnesGo)
{
    TestOperation& blocker = QueueBlocker();
    StartBlocker();
    std::vector<WaitRecord> records(3);
    bool deleted[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        TestOperation* operation = new TestOperation(m_Log, "queued" + std::to_string(i));
        operation->deleted = &deleted[i];
        operation->SetCoroutineCallback(&Resume, nullptr, &records[size_t(i)], &Cleanup);
        m_Manager.AddToQueue(operation);
        // The script's reference, kept past shutdown.
        if (i != 2)
            operation->Release();
        else
            m_Operations.push_back(operation);
    }

    m_Manager.Shutdown();

    EXPECT_EQ(m_Log.Take(), (std::vector<std::string>{"perform blocker", "integrate blocker"}));
    EXPECT_TRUE(blocker.IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
    EXPECT_FALSE(m_Manager.GetThread().IsRunning());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[size_t(i)].resumed, 0);
        EXPECT_EQ(records[size_t(i)].cleanedUp, 1);
    }
    EXPECT_TRUE(deleted[0]);
    EXPECT_TRUE(deleted[1]);
    EXPECT_FALSE(deleted[2]);
    EXPECT_FALSE(m_Operations.back()->IsDone());
    EXPECT_EQ(m_Operations.back()->GetState(), PreloadManagerOperation::kQueued);
    EXPECT_EQ(m_Operations.back()->GetRefCount(), 1);

    // A queue filled again starts the loading thread again.
    TestOperation& later = Queue("later");
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(later.IsDone());
}
} // namespace

// A texture that a script's load reads on the main thread is queued for
// upload like the loading thread's; a frame whose loads wait for the loader
// uploads it although no load finishes in it.
TEST_F(PreloadManagerTest, WaitingForTheLoaderStillUploadsTexturesInAFrameWithoutLoads)
{
    SetLoadsWaitForLoader(true);
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    texture->AwakeOnLoadingThread();
    m_Manager.Update();
    SetLoadsWaitForLoader(false);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture2D::GetUploadQueueLength(), 0u);
}

// Loads that wait for the loader land in the frame after they were queued,
// however slowly the loading thread performs them; one that holds the
// thread until it is integrated lets the next one wait for the frame after.
TEST_F(PreloadManagerTest, WaitingForTheLoaderLandsEachLoadInAFrameFixedByTheQueue)
{
    SetLoadsWaitForLoader(true);
    TestOperation& slow = Queue("slow");
    slow.performGate = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    slow.allowLoaderToContinue = false;
    TestOperation& next = Queue("next");
    TestOperation& held = Queue("held");
    held.SetAllowSceneActivation(false);

    m_Manager.Update();
    EXPECT_TRUE(slow.IsDone());
    EXPECT_FALSE(next.IsDone());
    m_Manager.Update();
    EXPECT_TRUE(next.IsDone());
    EXPECT_EQ(held.GetState(), PreloadManagerOperation::kPerformed);
    m_Manager.Update();
    EXPECT_FALSE(held.IsDone());
    held.SetAllowSceneActivation(true);
    m_Manager.Update();
    EXPECT_TRUE(held.IsDone());
    SetLoadsWaitForLoader(false);
    EXPECT_EQ(m_Log.Take(), (std::vector<std::string>{"perform slow", "integrate slow", "perform next", "perform held",
                                                      "integrate next", "integrate held"}));
}
