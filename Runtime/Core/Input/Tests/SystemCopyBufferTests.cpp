/*
 * Checks that the clipboard text is stored and that null empties it.
 */
#include "Runtime/Core/Input/SystemCopyBuffer.h"

#include <gtest/gtest.h>

TEST(SystemCopyBuffer, HoldsTheLastText)
{
    SetSystemCopyBuffer("copied");
    EXPECT_EQ("copied", GetSystemCopyBuffer());
    SetSystemCopyBuffer(nullptr);
    EXPECT_EQ("", GetSystemCopyBuffer());
}
