/*
 * Checks the default key layout of Gradient and how RepairKeys mends a gradient with too few alpha
 * keys, reading the public arrays directly.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <gtest/gtest.h>

TEST(GradientTest, DefaultIsOpaqueWhiteOverTheWholeRange)
{
    const Gradient gradient;
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.m_Keys[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(gradient.m_Keys[1], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(gradient.m_ColorTimes[1], Gradient::kTimeEnd);
    EXPECT_EQ(gradient.m_AlphaTimes[1], Gradient::kTimeEnd);
    for (int i = 2; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(gradient.m_Keys[i], ColorRGBA32());
        EXPECT_EQ(gradient.m_ColorTimes[i], 0);
        EXPECT_EQ(gradient.m_AlphaTimes[i], 0);
    }
}

TEST(GradientTest, RepairMakesASingleAlphaKeyConstantAndLeavesColoursAlone)
{
    Gradient gradient;
    // No alpha key is counted, yet slot 0 still supplies the alpha: its 40 replaces the 90 in slot
    // 1, and its time goes from 300 to 0. Colour and alpha share m_Keys, so the bytes 5, 6, 7 must
    // survive.
    gradient.m_NumAlphaKeys = 0;
    gradient.m_Keys[0] = ColorRGBA32(1, 2, 3, 40);
    gradient.m_Keys[1] = ColorRGBA32(5, 6, 7, 90);
    gradient.m_AlphaTimes[0] = 300;
    gradient.RepairKeys();
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.m_Keys[1], ColorRGBA32(5, 6, 7, 40));
    EXPECT_EQ(gradient.m_AlphaTimes[0], 0);
    EXPECT_EQ(gradient.m_AlphaTimes[1], Gradient::kTimeEnd);
}
