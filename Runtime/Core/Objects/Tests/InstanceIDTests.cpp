/*
 * Tests how instance IDs are handed out and turned back into objects while no persistent manager
 * exists, so that the map of live objects is the only source. The ID sequence is checked in a
 * child process of its own, and the remaining tests share a fixture that insists on the missing
 * manager. Those tests delete what they create, as the map outlives them.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// No persistent manager exists in these tests: no instance ID has a file
// behind it. Resolution through the manager is tested with the manager.
struct InstanceIDTest : testing::Test
{
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs under the
    // wrong assumption.
    void SetUp() override { ASSERT_EQ(GetPersistentManager(), nullptr); }
};

Object* NewObject()
{
    return CreateObjectOfClass(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
}
} // namespace

// Run-time IDs depend on everything the process created before, so the
// sequence is checked in a fresh process that creates nothing else first.
TEST(InstanceIDSequence, FirstRuntimeIDsAndReservation)
{
    // In this style the child starts the program anew and runs just this test. A plain fork would
    // inherit the ID counter already moved by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Run-time IDs go down in steps of 2: -12, then -14. The reservation moves the next one to
    // -10002, and a second reservation changes nothing, so -10004 follows. The result travels
    // through the exit code, since the parent cannot see expectations that fail in the child.
    EXPECT_EXIT(
        {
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

TEST_F(InstanceIDTest, WithoutAFileBehindAnIDOnlyLiveObjectsResolve)
{
    Object* live = NewObject();
    const InstanceID liveID = live->GetInstanceID();
    // Read on a loading thread and not yet in the map.
    Object* pending =
        CreateObjectOfClass(EditorExtension::kClassID, 9002, kMemBaseObject, kCreateObjectFromLoadingThread);
    for (bool onLoadingThread : {false, true})
    {
        EXPECT_EQ(InstanceIDToObject(liveID, onLoadingThread), live);
        EXPECT_EQ(InstanceIDToObject(0, onLoadingThread), nullptr);
        EXPECT_EQ(InstanceIDToObject(9002, onLoadingThread), nullptr);
    }
    EXPECT_EQ(InstanceIDToObjectLoadIfNeeded(-5), nullptr);
    EXPECT_EQ(PPtrToObject(-123456), nullptr);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(liveID, kInstanceIDToObjectThreadSafe), live);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(9002, kInstanceIDToObjectThreadSafe), nullptr);
    EXPECT_TRUE(IsInstanceIDLoadable(liveID));
    EXPECT_FALSE(IsInstanceIDLoadable(400));

    InstanceID ids[] = {liveID, 400, 0, -77777};
    // Entries whose ID is in the map are set to 0, and unknown ones such as 400 and -77777 keep
    // their value.
    ClearInstanceIDsInMap(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 400);
    EXPECT_EQ(ids[3], -77777);
    DeleteObjectAfterDestroySteps(pending);
    DeleteObject(live);
}

TEST_F(InstanceIDTest, FindObjectsOfClassSortsByInstanceID)
{
    std::vector<Object*> created;
    for (int i = 0; i < 5; ++i)
        created.push_back(NewObject());
    std::vector<InstanceID> ids;
    FindInstanceIDsOfClass(EditorExtension::kClassID, ids, true);
    // A lower bound, because objects of this class from elsewhere in the process may be alive too.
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

TEST_F(InstanceIDTest, WithoutAFileBehindAnIDNoReferenceHasAFileForm)
{
    // Starts with values other than 0, so the zeros below prove that the call wrote both members.
    // The -1 further down serves the same purpose.
    PersistentReference reference{3, 9};
    InstanceIDToPersistentLocation(1234, reference);
    EXPECT_EQ(reference.m_FileID, 0);
    EXPECT_EQ(reference.m_PathID, 0);

    InstanceID id = -1;
    PersistentLocationToInstanceID(PersistentReference{1, 77}, id);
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
    // The reference goes through the instance ID, so after the deletion it finds nothing in the
    // map and gives null instead of a dangling pointer.
    EXPECT_EQ(static_cast<EditorExtension*>(reference), nullptr);
    EXPECT_TRUE(PPtr<EditorExtension>().IsNull());
}
