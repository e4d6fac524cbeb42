#pragma once

// What the game's tests on the player read in its frames, and the data
// folders they build for scenes of their own.

#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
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

// A data folder built in the temporary folder (named after `name` and the
// process) from the game's prefabs, UI resources, pictures, sprites,
// animations, tables and textures, with `sceneText` as its only scene.
inline std::string BuildDataWithScene(const std::string& name, const char* sceneText)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orvex-" + name + "-" + std::to_string(getpid()));
    const fs::path source = root / "Source";
    fs::remove_all(root);
    fs::create_directories(source / "Resources");
    for (const char* folder :
         {"Prefabs", "Resources/UI", "Resources/Backgrounds", "Sprites", "Animations", "Tables", "Textures"})
        fs::copy(fs::path(ORVEX_GAME_DATA_FOLDER) / folder, source / folder, fs::copy_options::recursive);
    fs::create_directories(source / "ProjectSettings");
    fs::create_directories(source / "Scenes");
    std::ofstream(source / "ProjectSettings" / "Scenes.txt") << "scene Scenes/Test.scene\n";
    std::ofstream(source / "Scenes" / "Test.scene") << sceneText;
    std::string printed;
    EXPECT_TRUE(BuildDataFolder(source.string(), (root / "Data").string(), printed)) << printed;
    return (root / "Data").string();
}
} // namespace GamePlayerTests
