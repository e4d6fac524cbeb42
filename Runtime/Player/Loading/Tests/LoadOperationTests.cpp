#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Loading/LoadOperation.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The test keeps the creator's reference and releases it at the end.
struct OperationReference
{
    explicit OperationReference(LoadOperation* operation) : operation(operation) {}
    ~OperationReference() { operation->Release(); }
    LoadOperation* operator->() const { return operation; }
    LoadOperation* operation;
};

OperationReference MakeOperation(const dynamic_array<InstanceID>& instanceIDs = dynamic_array<InstanceID>())
{
    return OperationReference(new LoadOperation(instanceIDs));
}

TEST(LoadOperationQueue, BlocksDoubleTheCapacityStartingWith4096Bytes)
{
    OperationReference operation = MakeOperation();
    const std::pair<int, size_t> steps[] = {{1023, 4096}, {1024, 8192}, {2047, 8192}, {2048, 16384}};
    int queued = 0;
    for (const auto& [count, capacity] : steps)
    {
        for (; queued < count; ++queued)
            operation->QueueInstanceID(2 * (queued + 1));
        EXPECT_EQ(operation->GetQueue().GetCapacity(), capacity) << count;
    }
}

using LoadOperationTest = LoadingTest;

TEST_F(LoadOperationTest, ABudgetOfZeroIntegratesNothingAndIDsWithoutObjectsAreConsumed)
{
    OperationReference operation = MakeOperation();
    EXPECT_TRUE(operation->CanIntegrate(0));
    // Nothing was read under these IDs: taken without effect.
    operation->QueueInstanceID(1002);
    operation->QueueInstanceID(1004);
    EXPECT_FALSE(operation->CanIntegrate(0));
    EXPECT_TRUE(operation->CanIntegrate(1000));
    EXPECT_TRUE(operation->CanIntegrate(0));
}

// Without a procedural-texture system an operation integrates at once; with
// one it waits until the system has nothing left to do, and each perform
// raises the system's loading counter.
TEST_F(LoadOperationTest, WaitsWhileProceduralTexturesAreProcessed)
{
    ASSERT_EQ(GetSubstanceSystem(), nullptr);
    OperationReference operation = MakeOperation();
    operation->Perform();
    EXPECT_TRUE(operation->CanIntegrate(0));

    CreateSubstanceSystem();
    SubstanceSystem& system = *GetSubstanceSystem();
    system.WaitForPendingWork();
    OperationReference loading = MakeOperation();
    loading->Perform();
    EXPECT_EQ(system.GetLoadingCounter(), 1);
    LogCapture log;
    system.PostError("pending", 0, 0);
    // The queue is drained all the same: the objects are made live while the
    // operation waits for the generation.
    loading->QueueInstanceID(1002);
    EXPECT_FALSE(loading->CanIntegrate(1000));
    EXPECT_EQ(loading->GetQueue().GetQueuedBytes(), 0u);
    system.Update(0);
    EXPECT_TRUE(loading->CanIntegrate(0));
    EXPECT_TRUE(log.Contains("pending Material(INVALID) Error Code (0)"));
    DestroySubstanceSystem();
}

// The operation's own integration uploads what the loading thread queued,
// whatever the preload manager's step did before it.
TEST_F(LoadOperationTest, IntegrationUploadsTheTexturesTheLoadingThreadRead)
{
    ScopedObject<Texture2D> texture;
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
    std::thread([&] { texture->AwakeOnLoadingThread(); }).join();
    ASSERT_EQ(Texture2D::GetUploadQueueLength(), 1u);
    OperationReference operation = MakeOperation();
    operation->Perform();
    operation->IntegrateMainThread();
    EXPECT_EQ(Texture2D::GetUploadQueueLength(), 0u);
}

TEST_F(LoadOperationTest, NeverWaitsForTheIntegrationLockTheLoadingThreadHolds)
{
    OperationReference operation = MakeOperation();
    operation->QueueInstanceID(1002);
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread loader([&] {
        GetPersistentManager()->GetPendingMutex().Lock();
        locked.store(true);
        while (!release.load())
            std::this_thread::yield();
        GetPersistentManager()->GetPendingMutex().Unlock();
    });
    while (!locked.load())
        std::this_thread::yield();
    const bool integrated = operation->CanIntegrate(1000);
    release.store(true);
    loader.join();
    EXPECT_FALSE(integrated);
    EXPECT_TRUE(operation->CanIntegrate(1000));
}

// A texture reaches the queue while the load still reads what follows it;
// every object is live and awoken once the preload manager integrated it.
TEST_F(LoadOperationTest, LoadsOnTheLoadingThreadAndHandsTexturesOverFirst)
{
    TestAsset& texture = MakeAsset(7, nullptr, true);
    WriteFile("assets", {&texture, &MakeAsset(8, &texture), &MakeAsset(9)});
    PersistentManager& manager = *GetPersistentManager();
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    for (int64_t localID : {1, 2})
        instanceIDs.push_back(manager.InstanceIDFromPathAndLocalID("assets", localID));

    static std::atomic<LoadOperation*> s_Operation;
    static std::atomic<size_t> s_QueuedWhenAssetRead;
    OperationReference operation = MakeOperation(instanceIDs);
    s_Operation = operation.operation;
    s_QueuedWhenAssetRead = 0;
    TestAsset::s_ReadHook = [](TestAsset& asset) {
        if (asset.m_Value == 8)
            s_QueuedWhenAssetRead = s_Operation.load()->GetQueue().GetQueuedBytes();
    };
    PreloadManager preloadManager;
    preloadManager.AddToQueue(operation.operation);
    preloadManager.WaitForAllOperations();

    EXPECT_EQ(s_QueuedWhenAssetRead.load(), sizeof(InstanceID));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    TestAsset* asset = FindAsset(8);
    ASSERT_NE(asset, nullptr);
    ASSERT_NE(FindAsset(7), nullptr);
    EXPECT_EQ(asset->m_Link, FindAsset(7));
    EXPECT_EQ(FindAsset(9), nullptr);
    EXPECT_EQ(SceneLogWith(":awake"), (std::vector<std::string>{"texture 7:awake 3", "asset 8:awake 3"}));
}
} // namespace
