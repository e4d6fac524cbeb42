/*
 * Checks that StringToHash gives the evaluation core's value ID for the same name, read as a
 * signed number, and 0 for null or empty names.
 */
#include "Runtime/Animation/Animator.h"
#include "Runtime/Motrix/Values/BuiltinValueNames.h"

#include <gtest/gtest.h>

TEST(AnimatorStringToHash, EqualsTheEvaluationCoresIDOfTheSameName)
{
    EXPECT_EQ(static_cast<uint32_t>(Animator::StringToHash("PositionX")),
              motrix::GetBuiltinValueID(motrix::kBuiltinPositionX));
    // 0xF8D29E9F read as a signed number.
    EXPECT_EQ(Animator::StringToHash("PositionX"), -120414561);
    EXPECT_EQ(Animator::StringToHash(nullptr), 0);
    EXPECT_EQ(Animator::StringToHash(""), 0);
}
