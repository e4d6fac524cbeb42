#pragma once

// What the game's tests on the player read in its frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace GamePlayerTests
{
// The colour of the game scene's camera.
inline const std::vector<uint8_t> kGameCamera = {0x2E, 0x4A, 0x2E, 0xFF};

// Within one step per channel: the rasterizer rounds blended colours.
inline testing::AssertionResult Near(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    for (size_t i = 0; i < 3; ++i)
    {
        if (std::abs(int(actual[i]) - int(expected[i])) > 1)
            return testing::AssertionFailure()
                   << "pixel " << int(actual[0]) << " " << int(actual[1]) << " " << int(actual[2]) << ", expected "
                   << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
    }
    return testing::AssertionSuccess();
}
} // namespace GamePlayerTests
