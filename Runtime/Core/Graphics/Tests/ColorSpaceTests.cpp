/*
 * Checks how the stored colour space and the device capability combine, first with nothing
 * installed and then through a fake whose answers change per case.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "TestSupport/FakeColorSpaceSettings.h"

#include <gtest/gtest.h>

TEST(ColorSpaceTest, AnswersFromPlayerSettingsAndCapabilities)
{
    // Nothing installed: no player settings.
    EXPECT_EQ(GetActiveColorSpace(), -1);

    struct Case
    {
        std::optional<int> playerSettings;
        bool capsAllow;
        int expected;
    } cases[] = {
        {std::nullopt, true, -1},
        {1, false, 0},
        {1, true, 1},
    };
    // Nothing here calls SetColorSpaceSettings, so the loop relies on the fake installing itself
    // when constructed.
    FakeColorSpaceSettings settings;
    for (const Case& c : cases)
    {
        settings.playerSettingsColorSpace = c.playerSettings;
        settings.graphicsCapsAllow = c.capsAllow;
        EXPECT_EQ(GetActiveColorSpace(), c.expected) << c.playerSettings.value_or(-1) << c.capsAllow;
    }
}
