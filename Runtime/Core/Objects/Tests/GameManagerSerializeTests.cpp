/*
 * Checks how game managers are stored and named, and what destroying one does to the manager
 * context. Managers without fields go through type tree building, writing and three kinds of
 * reader, while TagManager is the counterpart with fields. The last test changes the context
 * shared by the whole process and puts the earlier tag manager back.
 */
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// This build has no level manager without fields of its own; this one shows
// what such a manager is stored as.
struct FieldlessLevelManager : LevelGameManager
{
    // Borrows a registered ID. GetName goes by class ID, so this type answers "RenderSettings"
    // below.
    static constexpr int kClassID = 104;
    using LevelGameManager::LevelGameManager;
    int GetClassID() const override { return kClassID; }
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

    // Starts after the writing, so the check at the end covers the messages of the three reads.
    LogCapture messages;
    ScopedObject<Manager> binary;
    ReadObjectFromBytes<BinaryObjectReader>(bytes, *binary);
    ScopedObject<Manager> swapped;
    ReadObjectFromBytes<SwappedBinaryObjectReader>(bytes, *swapped);
    ScopedObject<Manager> matching;
    // This reader also gets the tree built above, so stored layout and expected layout are the
    // same single root.
    ReadObjectMatching(tree, bytes, *matching);
    EXPECT_TRUE(messages.Lines().empty()) << rootType;
}
} // namespace

TEST(GameManagerSerializeTest, ManagersWithoutFieldsAreStoredAsTheirBaseRoot)
{
    // The root carries the name of the manager base class, not that of the concrete class.
    ExpectBareRoot<DelayedCallManager>("GlobalGameManager");
    ExpectBareRoot<FieldlessLevelManager>("LevelGameManager");
}

TEST(GameManagerSerializeTest, ManagerWithFieldsKeepsItsOwnRoot)
{
    ScopedObject<TagManager> manager;
    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(TagManager), tree);
    EXPECT_STREQ(tree.Root().Type(), "TagManager");
    EXPECT_GT(tree.NodeCount(), 1u);
}

TEST(GameManagerSerializeTest, ManagersAnswerTheirClassName)
{
    ScopedObject<DelayedCallManager> global;
    ScopedObject<FieldlessLevelManager> level;
    EXPECT_STREQ(global->GetName(), "DelayedCallManager");
    EXPECT_STREQ(level->GetName(), "RenderSettings");
}

TEST(GameManagerSerializeTest, DestroyingAManagerEmptiesItsSlots)
{
    // Kept so that the slot can be restored at the end; other code in this process may rely on it.
    Object* before = GetManagerPtrFromContext(ManagerContext::kTagManager);
    TagManager* manager =
        static_cast<TagManager*>(CreateObjectOfClass(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->GetName(), "TagManager");
    SetManagerPtrInContext(ManagerContext::kTagManager, manager);
    // The same manager sits in a second slot, one not meant for its class, to show that
    // destruction clears every slot pointing to it and not just its own.
    SetManagerPtrInContext(ManagerContext::kNavMeshAreas, manager);
    EXPECT_EQ(GetGameManagerIfExists(ManagerContext::kTagManager), manager);

    DeleteObject(manager);
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kTagManager));
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kNavMeshAreas), nullptr);
    SetManagerPtrInContext(ManagerContext::kTagManager, before);
}
