/*
 * Tests immediate destruction of game objects, components and assets. A destroyed hierarchy is
 * first taken out of the instance-ID map and written to a command stream in records; reading a
 * record then deletes its objects. The fixture does the reading itself, so tests can check how
 * many objects a record holds, while one test runs the real deletion thread. Refusals are checked
 * by the logged reason and by the object still being alive. Hooks on probe components start a
 * destroy from inside a deactivation.
 */
#include "Runtime/Core/GameObject/BatchDelete.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// Records go to a stream that the test reads back instead of a thread.
struct DestroyObjectTest : SceneTest
{
    // The base fixture is set up first; from then on batch deletes are written to this stream. It
    // can grow, so a large hierarchy is not limited by the starting size of 4096.
    void SetUp() override
    {
        SceneTest::SetUp();
        stream.Create(CommandStreamBuffer::kModeGrowable, 4096);
        SetBatchDeleteStream(&stream);
    }
    // The stream is taken out of use before it is destroyed, so the base teardown cannot write to
    // it. The ban on immediate destruction is global and is lifted here in case a test ends with
    // it set.
    void TearDown() override
    {
        SetBatchDeleteStream(nullptr);
        stream.Destroy();
        SetDisableImmediateDestruction(false);
        SceneTest::TearDown();
    }

    // Not tracked by the fixture: these are destroyed by the tests.
    static GameObject& NewObject(const char* name) { return *CreateGameObject(name, "Transform", nullptr); }
    // Reading a record is also what deletes its objects, so the objects behind an unread record
    // stay in memory.
    std::vector<int> ReadRecords(int recordCount)
    {
        std::vector<int> counts;
        for (int index = 0; index < recordCount; ++index)
            counts.push_back(ReadAndDeleteBatch(stream));
        return counts;
    }

    CommandStreamBuffer stream;
};

// The threads the destructors of ThreadRecordingProbe ran on; read once the deletion thread has stopped.
std::vector<std::thread::id> gDestructorThreads;

// The destructor is the step of interest, as it has to run on the deletion thread. The vector has
// no lock, so probes of this class must not be destroyed on two threads at once.
class ThreadRecordingProbe : public ProbeComponent
{
public:
    using ProbeComponent::ProbeComponent;
    ~ThreadRecordingProbe() override { gDestructorThreads.push_back(std::this_thread::get_id()); }
};

// Does by hand what creating a component takes: storage, constructor, instance ID, then the entry
// in the game object's list. The storage comes from kMemBaseObject, the label whose block count
// the thread test compares.
ThreadRecordingProbe& AddThreadRecordingProbe(GameObject& gameObject)
{
    auto* probe =
        new (AllocateObjectStorage(sizeof(ThreadRecordingProbe), kMemBaseObject)) ThreadRecordingProbe(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(probe);
    gameObject.AddComponentInternal(probe);
    return *probe;
}

// The probe that should destroy itself; null once the hook has started doing so.
Component* gSelfDestroying = nullptr;
void DestroyProbeOnce(ProbeComponent& probe)
{
    if (&probe != gSelfDestroying)
        return;
    // Cleared before the nested destroy, so a second call of the hook for the same probe returns
    // at once instead of recursing.
    gSelfDestroying = nullptr;
    ImmediateDestroyObject(&probe, 0);
}

// The objects that the next deactivation of a probe destroys, once.
std::vector<Object*> gDestroyedOnDeactivate;
void DestroyListedObjects(ProbeComponent&)
{
    std::vector<Object*> objects;
    // Swapping empties the global list before the first destroy. A hook that runs again during the
    // loop finds nothing to do, and the list being walked cannot change.
    objects.swap(gDestroyedOnDeactivate);
    for (Object* object : objects)
        ImmediateDestroyObject(object, 0);
}

// Records, for each destroy event, whether its sender still resolves by its ID.
void RecordSenderFound(void* userData, Object* sender, int eventKind)
{
    if (eventKind == kObjectEventWillDestroy)
        static_cast<std::vector<bool>*>(userData)->push_back(FindLiveObject(sender->GetInstanceID()) == sender);
}
} // namespace

TEST_F(DestroyObjectTest, AHierarchyOf300ObjectsGoesInRecordsOf256And44)
{
    GameObject& root = NewObject("root");
    std::vector<InstanceID> ids{root.GetInstanceID()};
    // 149 children and the root make 150 game objects. With a Transform for each that is 300
    // objects: one full record of 256 and a second with the remaining 44.
    for (int index = 0; index < 149; ++index)
    {
        GameObject& child = NewObject("child");
        child.GetTransform()->SetParent(root.GetTransform(), 0);
        ids.push_back(child.GetInstanceID());
        ids.push_back(child.GetTransform()->GetInstanceID());
    }
    ImmediateDestroyObject(&root, 0);
    // The IDs have stopped resolving already, although the records are read, and the objects
    // deleted, further down.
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
    // The two are the child and its Transform; the parent is not part of the record.
    EXPECT_EQ(ReadRecords(1), (std::vector<int>{2}));
}

// A destroy callback runs before its object leaves the instance-ID map,
// whether the object is deleted alone or in a batch with its hierarchy.
TEST_F(DestroyObjectTest, DestroyCallbacksStillFindTheirSenderByInstanceID)
{
    std::vector<bool> found;
    GameObject& go = NewObject("go");
    ProbeComponent& probe = Add<ProbeComponent>(go);
    probe.AddEventCallback(&RecordSenderFound, &found);
    // The probe goes alone and gives the first entry. The game object and its Transform give the
    // other two from within a batch.
    ImmediateDestroyObject(&probe, 0);
    go.AddEventCallback(&RecordSenderFound, &found);
    go.GetTransform()->AddEventCallback(&RecordSenderFound, &found);
    ImmediateDestroyObject(&go, 0);
    EXPECT_EQ(found, (std::vector<bool>{true, true, true}));
    // The probe destroyed by itself wrote no record, so the first one read is that of the game
    // object and its Transform.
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
    // The ban during physics callbacks has one text for components and another for game objects.
    // The last case skips the removal rule and is still refused, because the destroy guards
    // transforms separately.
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
        LogCapture console;
        // Set on each pass, so the cases with false also lift the ban left by the ones before.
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
    // Puts the object in the state of one whose destruction has begun, which is what a second
    // destroy would meet.
    go.WillDestroyGameObject();
    LogCapture console;
    ImmediateDestroyObject(&go, 0);
    EXPECT_TRUE(console.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                                 "OnDisable or OnDestroy."));
    // The refused call has left the object alive and the fixture does not track it, so the
    // hierarchy is destroyed directly.
    DestroyGameObjectHierarchy(go);
    EXPECT_EQ(ReadRecords(1), (std::vector<int>{2}));
}

TEST_F(DestroyObjectTest, AComponentThatDestroysItselfWhileDeactivatedIsDeletedOnce)
{
    GameObject& go = MakeObject("go");
    ProbeComponent& probe = Add<ProbeComponent>(go);
    gSelfDestroying = &probe;
    gProbeDeactivateHook = &DestroyProbeOnce;
    // Taken now because the probe may not be read after it has been destroyed.
    const InstanceID id = probe.GetInstanceID();
    ImmediateDestroyObject(&probe, 0);
    gProbeDeactivateHook = nullptr;
    EXPECT_EQ(FindLiveObject(id), nullptr);
    EXPECT_EQ(go.GetComponentCount(), 1);
}

TEST_F(DestroyObjectTest, DeletingByInstanceIDsLeavesNullSlotsForObjectsThatAreNotLive)
{
    GameObject& first = NewObject("first");
    // The middle ID belongs to no live object. It keeps its place in the record as a null slot, so
    // the record counts 3 although two objects are deleted.
    const InstanceID ids[] = {first.GetTransform()->GetInstanceID(), -999999, first.GetInstanceID()};
    DeleteObjectsByInstanceIDs(ids, 3);
    EXPECT_EQ(FindLiveObject(ids[2]), nullptr);
    EXPECT_EQ(ReadRecords(1), (std::vector<int>{3}));
}

TEST_F(DestroyObjectTest, TheDeletionThreadFreesWhatTheMainThreadUnregistered)
{
    // Takes away the fixture's stream, which the test does not read here, before the deletion
    // thread is started.
    SetBatchDeleteStream(nullptr);
    BaseAllocator& objectMemory = *GetMemoryManager().GetAllocator(kMemBaseObject);
    // The block count must return to this value once the thread has freed the 300 game objects
    // with their Transforms and probes.
    const uint32_t liveBlocks = objectMemory.GetAllocationCount();
    gDestructorThreads.clear();
    StartBatchDeleteThread();
    for (int index = 0; index < 300; ++index)
    {
        GameObject& go = NewObject("go");
        const InstanceID ids[] = {go.GetInstanceID(), go.GetTransform()->GetInstanceID(),
                                  AddThreadRecordingProbe(go).GetInstanceID()};
        ImmediateDestroyObject(&go, 0);
        // Unregistering happens on this thread inside the destroy, so the IDs are gone however far
        // the deletion thread has got.
        for (InstanceID id : ids)
            EXPECT_EQ(FindLiveObject(id), nullptr);
    }
    // Stopping waits until the thread has deleted every record written before.
    StopBatchDeleteThread();
    EXPECT_EQ(gDestructorThreads.size(), 300u);
    EXPECT_EQ(std::count(gDestructorThreads.begin(), gDestructorThreads.end(), std::this_thread::get_id()), 0);
    EXPECT_EQ(objectMemory.GetAllocationCount(), liveBlocks);
}

TEST_F(DestroyObjectTest, NothingIsDestroyedWhileItsGameObjectIsBeingActivated)
{
    GameObject& go = MakeObject("go");
    Add<ProbeComponent>(go);
    Component* camera = AddComponentWithRequirements(go, StandInCamera::kClassID, nullptr, nullptr);
    // Both are tried while go itself is being deactivated, and each is refused with its own text.
    gDestroyedOnDeactivate = {camera, &go};
    gProbeDeactivateHook = &DestroyListedObjects;
    LogCapture console;
    go.Deactivate(0);
    gProbeDeactivateHook = nullptr;
    EXPECT_TRUE(console.Contains("Cannot destroy Component while GameObject is being activated or deactivated."));
    EXPECT_TRUE(console.Contains("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_EQ(go.GetComponentCount(), 3);
}

// A child in the middle of its own deactivation stays out of its father's
// destruction and is left alive as a root.
TEST_F(DestroyObjectTest, AChildBeingDeactivatedIsLeftOutOfItsFathersDestruction)
{
    GameObject& father = NewObject("father");
    // The child survives and is left to the fixture, while the father is untracked because the
    // test destroys it.
    GameObject& child = MakeObject("child");
    Add<ProbeComponent>(child);
    child.GetTransform()->SetParent(father.GetTransform(), 0);
    const InstanceID fatherID = father.GetInstanceID();
    gDestroyedOnDeactivate = {&father};
    gProbeDeactivateHook = &DestroyListedObjects;
    LogCapture console;
    // The child's probe runs the hook in the middle of this call, and the hook destroys the
    // father.
    child.SetActive(false);
    gProbeDeactivateHook = nullptr;

    EXPECT_EQ(FindLiveObject(fatherID), nullptr);
    EXPECT_EQ(child.GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(console.Count("Cannot destroy GameObject while it is being activated or deactivated."), 2);
    // The record holds the father and its Transform, and nothing of the child.
    EXPECT_EQ(ReadRecords(1), (std::vector<int>{2}));
}

TEST_F(DestroyObjectTest, AssetsGoAtOnceExceptAssetBundles)
{
    Object* bundle = CreateObjectOfClass(ClassID::AssetBundle, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(bundle, nullptr);
    LogCapture console;
    ImmediateDestroyObject(bundle, 0);
    EXPECT_TRUE(console.Contains("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to "
                                 "destroy an AssetBundle."));
    EXPECT_EQ(FindLiveObject(bundle->GetInstanceID()), bundle);
    // DeleteObject is not subject to the refusal above, so it can remove the bundle.
    DeleteObject(bundle);

    // Neither object belongs to a game object: one is a script, the other a Camera created without
    // being added to one.
    Object* script = CreateObjectOfClass(StandInScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* detached = CreateObjectOfClass(StandInCamera::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    for (Object* object : {script, detached})
    {
        const InstanceID id = object->GetInstanceID();
        ImmediateDestroyObject(object, 0);
        EXPECT_EQ(FindLiveObject(id), nullptr);
    }
}
