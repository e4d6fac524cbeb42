#include "Runtime/Core/GameObject/BatchDelete.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records go to a stream that the test reads back instead of a thread.
struct DestroyObjectTest : SceneTest
{
    void SetUp() override
    {
        SceneTest::SetUp();
        stream.Create(CommandStreamBuffer::kModeGrowable, 4096);
        SetBatchDeleteStream(&stream);
    }
    void TearDown() override
    {
        SetBatchDeleteStream(nullptr);
        stream.Destroy();
        SetDisableImmediateDestruction(false);
        SceneTest::TearDown();
    }

    // Not tracked by the fixture: these are destroyed by the tests.
    static GameObject& NewObject(const char* name) { return *CreateGameObject(name, "Transform", nullptr); }
    std::vector<int> ReadRecords(int recordCount)
    {
        std::vector<int> counts;
        for (int index = 0; index < recordCount; ++index)
            counts.push_back(ReadAndDeleteBatch(stream));
        return counts;
    }

    CommandStreamBuffer stream;
};

Component* gSelfDestroying = nullptr;
void DestroyProbeOnce(ProbeComponent& probe)
{
    if (&probe != gSelfDestroying)
        return;
    gSelfDestroying = nullptr;
    ImmediateDestroyObject(&probe, 0);
}
} // namespace

TEST_F(DestroyObjectTest, AHierarchyOf300ObjectsGoesInRecordsOf256And44)
{
    GameObject& root = NewObject("root");
    std::vector<InstanceID> ids{root.GetInstanceID()};
    for (int index = 0; index < 149; ++index)
    {
        GameObject& child = NewObject("child");
        child.GetTransform()->SetParent(root.GetTransform(), 0);
        ids.push_back(child.GetInstanceID());
        ids.push_back(child.GetTransform()->GetInstanceID());
    }
    ImmediateDestroyObject(&root, 0);
    for (InstanceID id : ids)
        EXPECT_EQ(FindLiveObject(id), nullptr);
    EXPECT_EQ(ReadRecords(2), (std::vector<int>{256, 44}));
}

TEST_F(DestroyObjectTest, TheParentLosesTheDestroyedChild)
{
    GameObject& parent = MakeObject("parent");
    GameObject& child = NewObject("child");
    child.GetTransform()->SetParent(parent.GetTransform(), 0);
    ImmediateDestroyObject(&child, 0);
    EXPECT_EQ(parent.GetTransform()->GetChildCount(), 0);
    EXPECT_EQ(ReadRecords(1), (std::vector<int>{2}));
}

TEST_F(DestroyObjectTest, RefusalsReportTheirReasonAndLeaveTheObject)
{
    GameObject& go = MakeObject("go", false);
    Component* camera = AddComponentWithRequirements(go, StandInCamera::kClassID, nullptr, nullptr);
    AddComponentWithRequirements(go, StandInFlareLayer::kClassID, nullptr, nullptr);
    GameObject& rect = MakeObject("rect", true);
    struct Case
    {
        Object* object;
        int flags;
        bool physicsCallback;
        const char* expected;
    };
    const Case cases[] = {
        {camera, 0, true,
         "Destroying components immediately is not permitted during physics trigger/contact, "
         "animation event callbacks or OnValidate. You must use Destroy instead."},
        {&go, 0, true, "Destroying GameObjects immediately is not permitted during physics trigger/contact"},
        {camera, 0, false, "Can't remove Camera because FlareLayer depends on it"},
        {go.GetTransform(), 0, false, "Can't destroy Transform component of 'go'."},
        {rect.GetTransform(), kDestroySkipRemovalRule, false, "Can't destroy RectTransform component of 'rect'."},
    };
    for (const Case& c : cases)
    {
        CapturedConsole console;
        SetDisableImmediateDestruction(c.physicsCallback);
        const InstanceID id = c.object->GetInstanceID();
        ImmediateDestroyObject(c.object, c.flags);
        EXPECT_TRUE(console.Contains(c.expected)) << c.expected;
        EXPECT_EQ(FindLiveObject(id), c.object);
    }
    EXPECT_EQ(go.GetComponentCount(), 3);
}

TEST_F(DestroyObjectTest, DestroyingAGameObjectTwiceIsRefused)
{
    GameObject& go = NewObject("go");
    go.WillDestroyGameObject();
    CapturedConsole console;
    ImmediateDestroyObject(&go, 0);
    EXPECT_TRUE(console.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                                 "OnDisable or OnDestroy."));
    DestroyGameObjectHierarchy(go);
    EXPECT_EQ(ReadRecords(1), (std::vector<int>{2}));
}

TEST_F(DestroyObjectTest, AComponentThatDestroysItselfWhileDeactivatedIsDeletedOnce)
{
    GameObject& go = MakeObject("go");
    ProbeComponent& probe = Add<ProbeComponent>(go);
    gSelfDestroying = &probe;
    gProbeDeactivateHook = &DestroyProbeOnce;
    const InstanceID id = probe.GetInstanceID();
    ImmediateDestroyObject(&probe, 0);
    gProbeDeactivateHook = nullptr;
    EXPECT_EQ(FindLiveObject(id), nullptr);
    EXPECT_EQ(go.GetComponentCount(), 1);
}

TEST_F(DestroyObjectTest, DeletingByInstanceIDsLeavesNullSlotsForObjectsThatAreNotLive)
{
    GameObject& first = NewObject("first");
    const InstanceID ids[] = {first.GetTransform()->GetInstanceID(), -999999, first.GetInstanceID()};
    DeleteObjectsByInstanceIDs(ids, 3);
    EXPECT_EQ(FindLiveObject(ids[2]), nullptr);
    EXPECT_EQ(ReadRecords(1), (std::vector<int>{3}));
}

TEST_F(DestroyObjectTest, TheDeletionThreadFreesWhatTheMainThreadUnregistered)
{
    SetBatchDeleteStream(nullptr);
    StartBatchDeleteThread();
    for (int index = 0; index < 300; ++index)
        ImmediateDestroyObject(&NewObject("go"), 0);
    StopBatchDeleteThread();
}
