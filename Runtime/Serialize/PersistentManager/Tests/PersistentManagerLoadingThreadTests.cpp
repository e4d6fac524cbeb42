#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerLoadingTestSupport.h"

#include "Runtime/Core/Containers/LoadedInstanceIDQueue.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"

#include <cstdint>
#include <set>
#include <utility>

namespace
{
constexpr int kSceneGameObjects = 100;
// Game object, transform and probe component per game object.
constexpr int kObjectsPerGameObject = 3;

std::vector<std::string> ProbeAwakes()
{
    return SceneLogWith(":awake ");
}

// Every loaded game object is live under its ID, keeps its name, and is
// linked to its own transform and probe; every tenth is a root and the
// others hang below it.
void ExpectSceneIntact(const dynamic_array<InstanceID>& instanceIDs, int first, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const size_t base = size_t(i) * kObjectsPerGameObject;
        GameObject* gameObject = static_cast<GameObject*>(FindLiveObject(instanceIDs[base]));
        Transform* transform = static_cast<Transform*>(FindLiveObject(instanceIDs[base + 1]));
        Component* probe = static_cast<Component*>(FindLiveObject(instanceIDs[base + 2]));
        ASSERT_NE(gameObject, nullptr);
        ASSERT_NE(transform, nullptr);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(gameObject->GetName(), "GO" + std::to_string(first + i));
        EXPECT_EQ(gameObject->GetTransform(), transform);
        EXPECT_EQ(probe->GetGameObjectPtr(), gameObject);
        EXPECT_FALSE(gameObject->IsPersistent());
        const Transform* expectedParent =
            i % 10 == 0 ? nullptr : static_cast<Transform*>(FindLiveObject(instanceIDs[base + 1 - (i % 10) * 3]));
        EXPECT_EQ(transform->GetParent(), expectedParent) << i;
    }
}
} // namespace

// The loader reads and drains the scene while the main thread loads an asset
// of another file; the scene is integrated only by its own queue.
TEST_F(PersistentManagerLoadingTest, SceneReadOnTheLoaderThreadIsAwokenByCategoryThroughItsQueue)
{
    TestFileBuilder scene;
    const std::vector<GameObject*> gameObjects = MakeScene(scene, 0, kSceneGameObjects);
    scene.Add(MakeAsset(1, &TransformOf(*gameObjects[5])));
    scene.Add(MakeAsset(2));
    scene.Add(MakeAsset(3));
    ASSERT_TRUE(scene.Write(PathOf("level0")));
    TestFileBuilder other;
    other.Add(MakeAsset(77));
    ASSERT_TRUE(other.Write(PathOf("sharedassets0.assets")));

    const InstanceID otherAsset = m_Manager->InstanceIDFromPathAndLocalID(PathOf("sharedassets0.assets").c_str(), 1);
    ASSERT_EQ(otherAsset, 2);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    float progressValue = 0.0f;
    LoadProgress progress;
    progress.m_Progress = &progressValue;
    progress.m_Weight = 0.9f;
    int result = -1;
    std::thread::id loaderThread;
    std::thread loader([&] {
        loaderThread = std::this_thread::get_id();
        m_Manager->Lock();
        result = m_Manager->LoadWholeFile(PathOf("level0").c_str(), localIDs, instanceIDs, -1, 1, progress);
        m_Manager->DrainPendingObjectsByID(instanceIDs.data(), int(instanceIDs.size()), queue);
        m_Manager->Unlock();
    });
    Object* loadedOther = m_Manager->LoadObject(otherAsset);
    loader.join();
    Remember(otherAsset);
    Remember(instanceIDs);

    ASSERT_EQ(result, 0);
    ASSERT_NE(loadedOther, nullptr);
    EXPECT_EQ(static_cast<LoadAsset*>(loadedOther)->m_Value, 77);
    EXPECT_FLOAT_EQ(progressValue, 0.9f);
    ASSERT_EQ(instanceIDs.size(), size_t(kSceneGameObjects * kObjectsPerGameObject + 3));
    // The range starts right above the other file's ID.
    for (size_t i = 0; i < instanceIDs.size(); ++i)
        EXPECT_EQ(instanceIDs[i], 4 + 2 * localIDs[i]) << i;
    for (InstanceID instanceID : instanceIDs)
        EXPECT_EQ(FindLiveObject(instanceID), nullptr);
    ObjectLocation location;
    EXPECT_FALSE(m_Manager->LookupFileLocation(instanceIDs[0], location));

    SceneLog().clear();
    queue.RegisterObjectsLocked();
    queue.AwakeSortedByInstanceID();

    ExpectSceneIntact(instanceIDs, 0, kSceneGameObjects);
    std::vector<std::string> expected = {"asset 1:awake 3", "asset 2:awake 3", "asset 3:awake 3"};
    for (int i = 0; i < kSceneGameObjects; ++i)
        expected.push_back("GO" + std::to_string(i) + ":awake 3");
    EXPECT_EQ(ProbeAwakes(), expected);
    LoadAsset* first = static_cast<LoadAsset*>(FindLiveObject(instanceIDs[kSceneGameObjects * kObjectsPerGameObject]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_LoadingThreadAwakes, 1);
    EXPECT_EQ(first->m_LoadingThread, loaderThread);
    EXPECT_EQ(first->m_Link, FindLiveObject(instanceIDs[5 * kObjectsPerGameObject + 1]));
}

// The main thread takes each read object as soon as its ID is in the load's
// queue and the pending lock is free, while the loader goes on with the next file.
TEST_F(PersistentManagerLoadingTest, MainThreadTakesReadObjectsOneByOneWhileTheLoaderReads)
{
    const char* names[] = {"level1", "level2"};
    for (int part = 0; part < 2; ++part)
    {
        TestFileBuilder builder;
        MakeScene(builder, part * kSceneGameObjects / 2, kSceneGameObjects / 2);
        ASSERT_TRUE(builder.Write(PathOf(names[part])));
    }
    SceneLog().clear();

    // Small first block so that the main thread reads across blocks the loader is still adding.
    LoadedInstanceIDQueue loaded(kMemSerialization, 16, SIZE_MAX);
    std::vector<dynamic_array<InstanceID>> filesIDs(2, dynamic_array<InstanceID>(kMemTempAlloc));
    std::atomic<bool> finished{false};
    std::thread loader([&] {
        for (int part = 0; part < 2; ++part)
        {
            dynamic_array<int64_t> localIDs(kMemTempAlloc);
            LoadProgress progress;
            m_Manager->Lock();
            m_Manager->LoadWholeFile(PathOf(names[part]).c_str(), localIDs, filesIDs[size_t(part)], -1, 1, progress);
            m_Manager->Unlock();
            for (InstanceID instanceID : filesIDs[size_t(part)])
                loaded.Push(instanceID);
        }
        finished.store(true, std::memory_order_release);
    });

    std::vector<InstanceID> taken;
    InstanceID next = 0;
    for (;;)
    {
        if (next == 0)
        {
            const bool loaderDone = finished.load(std::memory_order_acquire);
            if (!loaded.TryTake(next))
            {
                if (loaderDone)
                    break;
                std::this_thread::yield();
                continue;
            }
        }
        if (!m_Manager->GetPendingMutex().TryLock())
        {
            std::this_thread::yield();
            continue;
        }
        Object* object = m_Manager->TakeReadPendingObject(next);
        // No ASSERT here: returning would leave the loader thread unjoined.
        EXPECT_NE(object, nullptr) << next;
        taken.push_back(std::exchange(next, 0));
    }
    loader.join();
    for (const dynamic_array<InstanceID>& instanceIDs : filesIDs)
        Remember(instanceIDs);

    ASSERT_EQ(filesIDs.size(), 2u);
    const int perFile = kSceneGameObjects / 2 * kObjectsPerGameObject;
    // The second file's range starts above the whole range of the first.
    for (int i = 0; i < perFile; ++i)
    {
        EXPECT_EQ(filesIDs[0][size_t(i)], 2 + 2 * (i + 1));
        EXPECT_EQ(filesIDs[1][size_t(i)], 2 + 2 * perFile + 2 + 2 * (i + 1));
    }
    EXPECT_EQ(std::set<InstanceID>(taken.begin(), taken.end()).size(),
              size_t(kSceneGameObjects * kObjectsPerGameObject));
    for (InstanceID instanceID : taken)
        EXPECT_EQ(m_Manager->FindPendingObject(instanceID), nullptr);
    ExpectSceneIntact(filesIDs[0], 0, kSceneGameObjects / 2);
    ExpectSceneIntact(filesIDs[1], kSceneGameObjects / 2, kSceneGameObjects / 2);
    // One awake per probe, in the order taken.
    std::vector<std::string> expected;
    for (int i = 0; i < kSceneGameObjects; ++i)
        expected.push_back("GO" + std::to_string(i) + ":awake 3");
    EXPECT_EQ(ProbeAwakes(), expected);
}
