#include "Runtime/Core/Objects/Tests/ObjectTestSupport.h"

#include "Runtime/Core/Objects/GameManager.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for a concrete global manager class of the table.
struct TestTagManager : GlobalGameManager
{
    static constexpr int kClassID = 78;
    using GlobalGameManager::GlobalGameManager;
    int GetClassID() const override { return kClassID; }
};

struct GameManagerTest : testing::Test
{
    void SetUp() override { EnsureObjectModel(); }
};
} // namespace

TEST_F(GameManagerTest, AbstractManagersCannotBeCreated)
{
    for (int classID : {3, 6, 9})
        EXPECT_EQ(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault), nullptr) << classID;
}

TEST_F(GameManagerTest, ContextResolvesSlotClassesOfThisBuild)
{
    const ManagerContext& context = GetManagerContext();
    struct Case
    {
        int slot, classID;
    } cases[] = {{0, 129}, {1, 13}, {2, 78},  {5, 116},  {7, 5},   {14, 155}, {15, -1}, {16, 19}, {17, -1},
                 {18, 300}, {19, -1}, {20, -1}, {21, -1}, {22, 104}, {23, 157}, {24, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(context.m_ManagerClassIDs[c.slot], c.classID) << c.slot;
}

TEST_F(GameManagerTest, DestroyingAManagerEmptiesItsSlots)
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
