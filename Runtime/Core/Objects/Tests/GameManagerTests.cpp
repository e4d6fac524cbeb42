/*
 * Checks that the abstract manager classes 3, 6 and 9 cannot be instantiated and that the manager
 * context holds the expected class ID for a selection of its slots.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"

#include <gtest/gtest.h>

TEST(GameManagerTest, AbstractManagersCannotBeCreated)
{
    for (int classID : {3, 6, 9})
        EXPECT_EQ(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault), nullptr) << classID;
}

TEST(GameManagerTest, ContextResolvesSlotClassesOfThisBuild)
{
    const ManagerContext& context = GetManagerContext();
    struct Case
    {
        // A slot whose class this build does not have holds -1, as slot 15 does.
        int slot, classID;
    } cases[] = {{0, 129}, {1, 13},   {2, 78},  {5, 116}, {7, 5},   {14, 155}, {15, -1},  {16, 19},
                 {17, -1}, {18, 300}, {19, -1}, {20, -1}, {21, -1}, {22, 104}, {23, 157}, {24, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(context.m_ManagerClassIDs[c.slot], c.classID) << c.slot;
}
