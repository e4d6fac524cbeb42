#include "Runtime/Core/Graphics/ColorSpace.h"

#include <gtest/gtest.h>

namespace
{
int LinearPlayerSettings()
{
    return 1;
}

bool Allows()
{
    return true;
}

bool Refuses()
{
    return false;
}

struct ColorSpaceTest : testing::Test
{
    void TearDown() override { SetColorSpaceHooks({}); }
};
} // namespace

TEST_F(ColorSpaceTest, AnswersFromPlayerSettingsAndCapabilities)
{
    struct Case
    {
        int (*playerSettings)();
        bool (*caps)();
        int expected;
    } cases[] = {
        {nullptr, nullptr, -1},
        {nullptr, &Allows, -1},
        {&LinearPlayerSettings, nullptr, 0},
        {&LinearPlayerSettings, &Refuses, 0},
        {&LinearPlayerSettings, &Allows, 1},
    };
    for (const Case& c : cases)
    {
        SetColorSpaceHooks({c.playerSettings, c.caps});
        EXPECT_EQ(GetActiveColorSpace(), c.expected) << (c.playerSettings != nullptr) << (c.caps != nullptr);
    }
}
