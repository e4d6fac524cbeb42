#include "TestSupport/ObjectTestSupport.h"

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Objects/PersistentManagerHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct InstanceIDTest : testing::Test
{
    void SetUp() override { EnsureObjectModel(); }
    void TearDown() override { gPersistentManagerHooks = PersistentManagerHooks(); }
};

Object* NewObject()
{
    return CreateObjectOfClass(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
}

int gLoadCalls = 0;
Object* gLoadAnswer = nullptr;
Object* CountingLoad(InstanceID)
{
    ++gLoadCalls;
    return gLoadAnswer;
}
} // namespace

// Run-time IDs depend on everything the process created before, so the
// sequence is checked in a fresh process that creates nothing else first.
TEST(InstanceIDSequence, FirstRuntimeIDsAndReservation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EnsureObjectModel();
            Object* first = NewObject();
            Object* second = NewObject();
            bool ok = first->GetInstanceID() == -12 && second->GetInstanceID() == -14;
            ReserveLowRuntimeInstanceIDs();
            Object* third = NewObject();
            ok = ok && third->GetInstanceID() == -10002;
            ReserveLowRuntimeInstanceIDs();
            ok = ok && NewObject()->GetInstanceID() == -10004;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(InstanceIDTest, ResolvingNeverLoadsZeroOrRuntimeIDs)
{
    gPersistentManagerHooks.LoadObject = &CountingLoad;
    gLoadCalls = 0;
    EXPECT_EQ(PPtrToObject(0), nullptr);
    EXPECT_EQ(InstanceIDToObjectLoadIfNeeded(-5), nullptr);
    EXPECT_EQ(PPtrToObject(-123456), nullptr);
    EXPECT_EQ(gLoadCalls, 0);

    Object* loaded = NewObject();
    gLoadAnswer = loaded;
    EXPECT_EQ(PPtrToObject(777), loaded);
    EXPECT_EQ(gLoadCalls, 1);
    gLoadAnswer = nullptr;
    DeleteObject(loaded);
}

TEST_F(InstanceIDTest, ThreadSafeLookupFallsBackToPendingObjects)
{
    Object* pending =
        CreateObjectOfClass(EditorExtension::kClassID, 9002, kMemBaseObject, kCreateObjectFromLoadingThread);
    static Object* s_Pending;
    s_Pending = pending;
    gPersistentManagerHooks.FindReadPendingObject = [](InstanceID id) { return id == 9002 ? s_Pending : nullptr; };
    EXPECT_EQ(InstanceIDToObjectThreadSafe(9002, kInstanceIDToObjectThreadSafe), pending);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(9002, 0), nullptr);
    DeleteObjectAfterDestroySteps(pending);
}

TEST_F(InstanceIDTest, LoadabilityAndClearingKnownIDs)
{
    Object* live = NewObject();
    gPersistentManagerHooks.IsObjectAvailable = [](InstanceID id) { return id == 400; };
    EXPECT_TRUE(IsInstanceIDLoadable(live->GetInstanceID()));
    EXPECT_TRUE(IsInstanceIDLoadable(400));
    EXPECT_FALSE(IsInstanceIDLoadable(402));

    InstanceID ids[] = {live->GetInstanceID(), 400, 0, -77777};
    ClearInstanceIDsInMap(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 400);
    EXPECT_EQ(ids[3], -77777);
    DeleteObject(live);
}

TEST_F(InstanceIDTest, FindObjectsOfClassSortsByInstanceID)
{
    std::vector<Object*> created;
    for (int i = 0; i < 5; ++i)
        created.push_back(NewObject());
    std::vector<InstanceID> ids;
    FindInstanceIDsOfClass(EditorExtension::kClassID, ids, true);
    ASSERT_GE(ids.size(), 5u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    std::vector<Object*> objects;
    FindObjectsOfClass(EditorExtension::kClassID, objects, true);
    for (Object* object : created)
        EXPECT_NE(std::find(objects.begin(), objects.end(), object), objects.end());
    std::vector<Object*> managers;
    FindObjectsOfClass(9, managers, false);
    for (Object* object : created)
        EXPECT_EQ(std::find(managers.begin(), managers.end(), object), managers.end());
    for (Object* object : created)
        DeleteObject(object);
}

TEST_F(InstanceIDTest, PersistentLocationsGoThroughThePersistentManager)
{
    PersistentReference reference{3, 9};
    InstanceIDToPersistentLocation(1234, reference);
    EXPECT_EQ(reference.m_FileID, 0);
    EXPECT_EQ(reference.m_PathID, 0);

    gPersistentManagerHooks.InstanceIDToFileReference = [](InstanceID id, PersistentReference& out) {
        out = PersistentReference{1, 77};
        return id == 1234;
    };
    gPersistentManagerHooks.FileReferenceToInstanceID = [](const PersistentReference& in) {
        return in.m_FileID == 1 ? InstanceID(1234) : InstanceID(0);
    };
    InstanceIDToPersistentLocation(1234, reference);
    EXPECT_EQ(reference.m_FileID, 1);
    EXPECT_EQ(reference.m_PathID, 77);
    InstanceIDToPersistentLocation(1236, reference);
    EXPECT_EQ(reference.m_PathID, 0);
    InstanceIDToPersistentLocation(0, reference);
    EXPECT_EQ(reference.m_FileID, 0);

    InstanceID id = -1;
    PersistentLocationToInstanceID(PersistentReference{1, 77}, id);
    EXPECT_EQ(id, 1234);
    PersistentLocationToInstanceID(PersistentReference{1, 0}, id);
    EXPECT_EQ(id, 0);
    PersistentLocationToInstanceID(PersistentReference{5, 77}, id);
    EXPECT_EQ(id, 0);
}

TEST_F(InstanceIDTest, PPtrResolvesThroughTheMap)
{
    Object* object = NewObject();
    PPtr<EditorExtension> reference(static_cast<EditorExtension*>(object));
    EXPECT_EQ(reference.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(static_cast<EditorExtension*>(reference), object);
    EXPECT_FALSE(reference.IsNull());
    DeleteObject(object);
    EXPECT_EQ(static_cast<EditorExtension*>(reference), nullptr);
    EXPECT_TRUE(PPtr<EditorExtension>().IsNull());
}
