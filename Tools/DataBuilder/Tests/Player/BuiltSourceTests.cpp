// Small data folders of the tests (Tests/Sources) built by orvex-databuild
// and run by the player application: what a description says is what the
// player loads, draws and runs.
#include "Managed/OrvexEngine/Values/Input.h"
#include "TestSupport/FreshProcess.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The folder built from Tests/Sources/<name>, in a fresh temporary folder.
std::string BuildSource(const char* name)
{
    const std::filesystem::path output = std::filesystem::temp_directory_path() /
                                         ("orvex-built-" + std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(output);
    std::string printed;
    EXPECT_TRUE(BuildDataFolder(std::string(ORVEX_TEST_SOURCES_FOLDER) + "/" + name, output.string(), printed))
        << printed;
    return output.string();
}

TEST(BuiltSource, AScriptComponentOfTheDescriptionDrawsWhereItsFieldsPlaceIt)
{
    if (RunTestInFreshProcess())
        return;
    const std::string data = BuildSource("ImageScene");
    PresentedFrame frame;
    RunHeadlessPlayer(data, HostSession(), [&](const PlayerRefresh& refresh) {
        frame = *refresh.lastFrame;
        return refresh.engineFrames >= 3;
    });
    std::filesystem::remove_all(data);
    ASSERT_FALSE(frame.IsEmpty());
    const std::vector<uint8_t> red = {255, 0, 0, 255};
    const std::vector<uint8_t> blue = {0, 0, 128, 255};
    EXPECT_EQ(frame.Pixel(frame.width / 4, frame.height / 2), red);
    EXPECT_EQ(frame.Pixel(frame.width * 3 / 4, frame.height / 2), blue);
}
} // namespace
