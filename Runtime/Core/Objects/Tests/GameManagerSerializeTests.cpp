#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/ObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Concrete managers that transfer no fields of their own, as the delayed-call
// manager and the render settings of this build.
struct TestDelayedCallManager : GlobalGameManager
{
    static constexpr int kClassID = 98;
    using GlobalGameManager::GlobalGameManager;
    int GetClassID() const override { return kClassID; }
};

struct TestRenderSettings : LevelGameManager
{
    static constexpr int kClassID = 104;
    using LevelGameManager::LevelGameManager;
    int GetClassID() const override { return kClassID; }
};

// Stands in for a concrete global manager class of the table.
struct TestTagManager : GlobalGameManager
{
    static constexpr int kClassID = 78;
    using GlobalGameManager::GlobalGameManager;
    int GetClassID() const override { return kClassID; }
};

struct GameManagerSerializeTest : testing::Test
{
    void SetUp() override
    {
        EnsureMatchingReaderTables();
        // The class names come from the registry.
        EnsureObjectModel();
    }
};

// Every entry point of a manager without fields: a root alone, no bytes, and
// both readers accept what was written.
template<class Manager>
void ExpectBareRoot(const char* rootType)
{
    ScopedObject<Manager> manager;
    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(Manager), tree);
    EXPECT_EQ(tree.NodeCount(), 1u) << rootType;
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), rootType);

    const std::vector<uint8_t> bytes = WriteObjectToBytes(*manager);
    EXPECT_TRUE(bytes.empty()) << rootType;

    CapturedMessages messages;
    ScopedObject<Manager> binary;
    ReadObjectFromBytes<BinaryObjectReader>(bytes, *binary);
    ScopedObject<Manager> swapped;
    ReadObjectFromBytes<SwappedBinaryObjectReader>(bytes, *swapped);
    ScopedObject<Manager> matching;
    ReadObjectMatching(tree, bytes, *matching);
    EXPECT_TRUE(CapturedMessages::Lines().empty()) << rootType;
}
} // namespace

TEST_F(GameManagerSerializeTest, ManagersWithoutFieldsAreStoredAsTheirBaseRoot)
{
    ExpectBareRoot<TestDelayedCallManager>("GlobalGameManager");
    ExpectBareRoot<TestRenderSettings>("LevelGameManager");
}

TEST_F(GameManagerSerializeTest, ManagerWithFieldsKeepsItsOwnRoot)
{
    ScopedObject<TagManager> manager;
    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(TagManager), tree);
    EXPECT_STREQ(tree.Root().Type(), "TagManager");
    EXPECT_GT(tree.NodeCount(), 1u);
}

TEST_F(GameManagerSerializeTest, ManagersAnswerTheirClassName)
{
    ScopedObject<TestDelayedCallManager> global;
    ScopedObject<TestRenderSettings> level;
    EXPECT_STREQ(global->GetName(), "DelayedCallManager");
    EXPECT_STREQ(level->GetName(), "RenderSettings");
}

TEST_F(GameManagerSerializeTest, DestroyingAManagerEmptiesItsSlots)
{
    TestTagManager* manager =
        new (AllocateObjectStorage(sizeof(TestTagManager), kMemBaseObject)) TestTagManager(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(manager);
    EXPECT_STREQ(manager->GetName(), "TagManager");
    SetManagerPtrInContext(ManagerContext::kTagManager, manager);
    SetManagerPtrInContext(ManagerContext::kNavMeshAreas, manager);
    EXPECT_TRUE(ManagerContextSlotIsSet(ManagerContext::kTagManager));
    EXPECT_EQ(GetGameManagerIfExists(ManagerContext::kTagManager), manager);

    DeleteObject(manager);
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kTagManager));
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kNavMeshAreas), nullptr);
}
