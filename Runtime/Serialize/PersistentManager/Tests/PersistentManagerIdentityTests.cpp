/*
 * Follows what happens to an object's instance ID, and to its place in its file, when it is
 * detached or destroyed. The manager can drop just the ID, after which the object gets a new one
 * on request, or also record the object as destroyed so that the file stops offering it. The tests
 * reach this directly through DetachObjectFromFile and indirectly through the engine's destroy
 * functions. A live object is detached only if it is marked persistent.
 */
#include "Runtime/Serialize/PersistentManager/Tests/PersistentManagerTestSupport.h"

#include "Runtime/Core/GameObject/BatchDelete.h"

namespace
{
constexpr const char* kFile = "mem:/data/sharedassets0.assets";

class PersistentManagerIdentityTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        WriteFile(kFile, {{1, kStored}, {2, kStored}, {3, kStored}});
    }

    std::vector<int64_t> AvailableLocalIDs()
    {
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        m_Manager->ListAvailableLocalIDs(kFile, localIDs);
        return std::vector<int64_t>(localIDs.begin(), localIDs.end());
    }

    // A live object as a load leaves it: in the map under its file's ID.
    static Object* MakeLiveObject(InstanceID instanceID, bool persistent)
    {
        // The ID must come from the manager for the object to stand for the stored one; passing 0
        // would give it a run-time ID. The caller has to see to its deletion.
        Object* object = CreateObjectOfClass(kStored, instanceID, kMemBaseObject, kCreateObjectDefault);
        object->SetIsPersistent(persistent);
        return object;
    }
};

TEST_F(PersistentManagerIdentityTest, DetachingForgetsTheIDAndForGoodAlsoTheObject)
{
    struct Case
    {
        int mode;
        std::vector<int64_t> listedAfter;
        bool availableAfter;
    };
    // Mode 0 forgets the ID only, and mode 1 also takes the object out of the file's list. The
    // order matters: both cases use object 2, which the first leaves in place for the second.
    const Case cases[] = {
        {0, {1, 2, 3}, true},
        {1, {1, 3}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const InstanceID before = m_Manager->InstanceIDFromPathAndLocalID(kFile, 2);
        m_Manager->DetachObjectFromFile(before, c.mode);

        ObjectLocation location;
        EXPECT_FALSE(m_Manager->LookupFileLocation(before, location));
        const InstanceID after = m_Manager->InstanceIDFromPathAndLocalID(kFile, 2);
        // The forgotten ID is not handed out again; the same location gets a higher one.
        EXPECT_GT(after, before);
        EXPECT_EQ(c.listedAfter, ListedLocalIDs(kFile));
        EXPECT_EQ(c.listedAfter, AvailableLocalIDs());
        EXPECT_EQ(c.availableAfter, m_Manager->IsObjectAvailable(after));
    }

    // Closing without forgetting keeps the destroyed object away; forgetting
    // brings it back from the file.
    m_Manager->CloseFile(kFile, false);
    EXPECT_EQ((std::vector<int64_t>{1, 3}), ListedLocalIDs(kFile));
    m_Manager->CloseFile(kFile, true);
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), ListedLocalIDs(kFile));
}

TEST_F(PersistentManagerIdentityTest, OnlyLiveObjectsMarkedPersistentAreDetached)
{
    // The arguments are crossed on purpose: the plain object is detached with the stronger mode 1
    // and still keeps its location, while mode 0 is enough for the persistent one.
    const InstanceID plainID = m_Manager->InstanceIDFromPathAndLocalID(kFile, 1);
    const InstanceID persistentID = m_Manager->InstanceIDFromPathAndLocalID(kFile, 3);
    Object* plain = MakeLiveObject(plainID, false);
    Object* persistent = MakeLiveObject(persistentID, true);

    m_Manager->DetachObjectFromFile(plainID, 1);
    m_Manager->DetachObjectFromFile(persistentID, 0);

    ObjectLocation location;
    EXPECT_TRUE(m_Manager->LookupFileLocation(plainID, location));
    EXPECT_FALSE(m_Manager->LookupFileLocation(persistentID, location));
    EXPECT_FALSE(persistent->IsPersistent());
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), ListedLocalIDs(kFile));
    // Detaching does not delete, so both objects still have to be removed here.
    DeleteObjectLocked(plain);
    DeleteObjectLocked(persistent);
}

// The object model's destroy paths tell the manager what became of an object
// of the file: destroyed for good, only forgotten, or nothing to tell.
TEST_F(PersistentManagerIdentityTest, DestroyPathsOfTheObjectModelDetachOnlyPersistentObjects)
{
    struct Case
    {
        const char* path;
        int64_t localID;
        void (*destroy)(Object* object);
        bool persistent;
        bool locationKept;
        bool loadableAgain;
    };
    // Local ID 2 can serve twice because the plain object's destruction left it untouched. Objects
    // 1 and 3 are destroyed for good, which leaves {2} as the final listing.
    const Case cases[] = {
        {"forget persistent", 1, &DeleteObjectAndForgetPersistent, true, false, false},
        {"forget plain", 2, &DeleteObjectAndForgetPersistent, false, true, true},
        {"batch", 3,
         [](Object* object) {
             BatchDelete batch;
             BeginBatchDelete(batch, 1);
             AddToBatchDelete(object, batch);
             CommitBatchDelete(batch);
         },
         true, false, false},
        {"by ID", 2, [](Object* object) { DestroyObjectByInstanceID(object->GetInstanceID()); }, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const InstanceID id = m_Manager->InstanceIDFromPathAndLocalID(kFile, c.localID);
        ASSERT_TRUE(IsInstanceIDLoadable(id));
        // The destroy function takes the object over, so checks from here on use only its ID and
        // local ID.
        c.destroy(MakeLiveObject(id, c.persistent));

        ObjectLocation location;
        EXPECT_EQ(c.locationKept, m_Manager->LookupFileLocation(id, location));
        // Asks for the ID again, since a forgotten location gets a new one. Loadable then means
        // that the file still offers the object.
        EXPECT_EQ(c.loadableAgain, IsInstanceIDLoadable(m_Manager->InstanceIDFromPathAndLocalID(kFile, c.localID)));
    }
    EXPECT_EQ((std::vector<int64_t>{2}), ListedLocalIDs(kFile));

    // By ID, nothing needs to be live: the ID alone is forgotten.
    const InstanceID unloaded = m_Manager->InstanceIDFromPathAndLocalID(kFile, 9);
    DestroyObjectByInstanceID(unloaded);
    DestroyObjectByInstanceID(-99998);
    ObjectLocation location;
    EXPECT_FALSE(m_Manager->LookupFileLocation(unloaded, location));
}

TEST_F(PersistentManagerIdentityTest, ReservingLowIDsMovesPersistentAndRunTimeIDsApart)
{
    EXPECT_EQ(2, m_Manager->InstanceIDFromPathAndLocalID(kFile, 1));
    m_Manager->ReserveLowInstanceIDs();
    // Reserving moves only later assignments: object 1 got its ID before and keeps 2, while object
    // 2 starts above 10000.
    EXPECT_EQ(10002, m_Manager->InstanceIDFromPathAndLocalID(kFile, 2));
    EXPECT_EQ(2, m_Manager->InstanceIDFromPathAndLocalID(kFile, 1));

    Object* runtime = CreateObjectOfClass(kStored, 0, kMemBaseObject, kCreateObjectDefault);
    // Run-time IDs are negative and persistent ones positive. After reserving, both kinds keep
    // clear of the span from -10000 to 10000.
    EXPECT_LT(runtime->GetInstanceID(), -10000);
    DeleteObjectLocked(runtime);
}
} // namespace
