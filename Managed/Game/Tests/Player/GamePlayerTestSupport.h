#pragma once

// What the game's tests on the player read in its frames, and the data
// folders they build for scenes of their own.

#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace GamePlayerTests
{
// The colours of the game scene's camera and of Data/Sprites/UI/Button.sprite,
// the popups' and the windows' buttons.
inline const std::vector<uint8_t> kGameCamera = {0x2E, 0x4A, 0x2E, 0xFF};
inline const std::vector<uint8_t> kButton = {0x4A, 0x90, 0xD0, 0xFF};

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

inline testing::AssertionResult Darker(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& than)
{
    for (size_t i = 0; i < 3; ++i)
    {
        if (actual[i] >= than[i])
            return testing::AssertionFailure()
                   << "channel " << i << " is " << int(actual[i]) << ", not below " << int(than[i]);
    }
    return testing::AssertionSuccess();
}

// How many screen pixels one unit of the popups' and windows' 640 x 1136
// reference takes, matched halfway between width and height.
inline float PopupScale(const PresentedFrame& frame)
{
    return std::sqrt(float(frame.width) / 640.0f * float(frame.height) / 1136.0f);
}

// A data folder built in the temporary folder (named after `name` and the
// process) from the game's content, its scenes and sessions left out, with
// `sceneText` as its only scene.
inline std::string BuildDataWithScene(const std::string& name, const char* sceneText)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orvex-" + name + "-" + std::to_string(getpid()));
    const fs::path source = root / "Source";
    fs::remove_all(root);
    fs::create_directories(source);
    for (const char* folder : {"Prefabs", "Resources", "Sprites", "Animations", "Tables", "Textures", "Fonts"})
        fs::copy(fs::path(ORVEX_GAME_DATA_FOLDER) / folder, source / folder, fs::copy_options::recursive);
    fs::create_directories(source / "ProjectSettings");
    fs::create_directories(source / "Scenes");
    fs::copy(fs::path(ORVEX_GAME_DATA_FOLDER) / "ProjectSettings" / "Tags.txt", source / "ProjectSettings");
    std::ofstream(source / "ProjectSettings" / "Scenes.txt") << "scene Scenes/Test.scene\n";
    std::ofstream(source / "Scenes" / "Test.scene") << sceneText;
    std::string printed;
    EXPECT_TRUE(BuildDataFolder(source.string(), (root / "Data").string(), printed)) << printed;
    return (root / "Data").string();
}
} // namespace GamePlayerTests
