/*
 * Checks that a default-constructed ScriptFieldLayout starts in its unknown state: both indices at
 * -1, null slots, zeroed tables, a zero count, and both modes at 2.
 */
#include "Runtime/Core/Utilities/ScriptFieldLayout.h"

#include <gtest/gtest.h>

TEST(ScriptFieldLayout, FreshRecordKnowsNoField)
{
    ScriptFieldLayout layout;
    EXPECT_EQ(layout.m_FirstIndex, -1);
    EXPECT_EQ(layout.m_SecondIndex, -1);
    for (int i = 0; i < ScriptFieldLayout::kSlotCount; ++i)
    {
        EXPECT_EQ(layout.m_Slots[i], nullptr) << i;
        EXPECT_EQ(layout.m_FirstTable[i], 0) << i;
        EXPECT_EQ(layout.m_SecondTable[i], 0) << i;
    }
    EXPECT_EQ(layout.m_Count, 0);
    EXPECT_EQ(layout.m_FirstMode, 2);
    EXPECT_EQ(layout.m_SecondMode, 2);
}
