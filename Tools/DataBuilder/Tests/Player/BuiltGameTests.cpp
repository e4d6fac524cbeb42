// The player application on the built game data, headless in virtual time:
// the first scene shows the splash over its canvas, the state manager enters
// the hub after three seconds, and the hub loads the game scene, the manager
// and its two state objects surviving the load; unloading the unused assets
// while the game's title shows leaves its glyphs drawn.
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Flow/StateManager.h"
#include "Managed/OrvexEngine/Application.h"
#include "Runtime/Serialize/UnusedAssets/UnloadUnusedAssets.h"
#include "TestSupport/FreshProcess.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The colours of Data/Sprites/UI/SplashLogo.sprite, SplashPanel.sprite, the
// first scene's background image and the game scene's camera.
const std::vector<uint8_t> kLogo = {0xF4, 0xF0, 0xE8, 0xFF};
const std::vector<uint8_t> kPanel = {0xE0, 0xA0, 0x30, 0xFF};
const std::vector<uint8_t> kBackground = {0x1E, 0x3A, 0x5F, 0xFF};
const std::vector<uint8_t> kGameCamera = {0x2E, 0x4A, 0x2E, 0xFF};

// Within one step per channel: the rasterizer rounds blended colours.
testing::AssertionResult Near(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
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

// How many screen pixels one unit of the splash's 640 x 1136 reference takes,
// matched halfway between width and height.
float SplashScale(const PresentedFrame& frame)
{
    return std::sqrt(float(frame.width) / 640.0f * float(frame.height) / 1136.0f);
}

bool StateNamed(Game::BaseState* state, const char16_t* name)
{
    return OrvexEngine::Object::op_Inequality(state, nullptr) &&
           System::String::Equals(state->get_gameObject()->get_name(), Moxtar::NewString(name));
}

TEST(BuiltGame, ShowsTheSplashEntersTheHubAfterThreeSecondsAndLoadsTheGameScene)
{
    if (RunTestInFreshProcess())
        return;
    PresentedFrame splash;
    bool splashAtTwoNine = false;
    bool hubAtThreeTwo = false;
    PresentedFrame game;
    std::string loadedScene;
    bool statesSurvived = false;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, HostSession(), [&](const PlayerRefresh& refresh) {
        // Not asked for before the first scene made it: asking would make one.
        if (refresh.time < 1.0)
            return false;
        Game::StateManager* manager = Game::StateManager::get_Instance();
        if (splash.IsEmpty())
            splash = *refresh.lastFrame;
        if (refresh.time >= 2.9 && refresh.time < 2.95)
            splashAtTwoNine = manager->get_CurrentState() == manager->splashState;
        if (refresh.time >= 3.2 && refresh.time < 3.25)
            hubAtThreeTwo = manager->get_CurrentState() == manager->hubState;
        if (refresh.time < 5.0)
            return false;
        game = *refresh.lastFrame;
        loadedScene = Moxtar::ToUTF8(OrvexEngine::Application::get_loadedLevelName());
        statesSurvived = StateNamed(manager->splashState, u"StateSplash") &&
                         StateNamed(manager->hubState, u"SceneMain") &&
                         manager->splashState->get_transform()->get_parent() == manager->get_transform() &&
                         manager->hubState->get_transform()->get_parent() == manager->get_transform() &&
                         Game::SceneMain::get_Instance() == manager->hubState;
        return true;
    });

    ASSERT_FALSE(splash.IsEmpty());
    const int cx = splash.width / 2;
    const int cy = splash.height / 2;
    const float scale = SplashScale(splash);
    EXPECT_TRUE(Near(splash.Pixel(cx, cy), kLogo));
    // Inside the 480-unit panel, outside the 120-unit-high logo.
    EXPECT_TRUE(Near(splash.Pixel(cx, cy + int(150 * scale)), kPanel));
    EXPECT_TRUE(Near(splash.Pixel(2, 2), kBackground));
    EXPECT_TRUE(splashAtTwoNine);
    EXPECT_TRUE(hubAtThreeTwo);
    EXPECT_EQ(loadedScene, "Game");
    EXPECT_TRUE(statesSurvived);
    // The first scene and the splash are gone: the game scene's camera clears the frame.
    ASSERT_FALSE(game.IsEmpty());
    EXPECT_TRUE(Near(game.Pixel(game.width / 2, game.height / 2), kGameCamera));
}

// The box of the game's title in the header, at the top left of the
// default phone's 750 x 1334 frame, rows from the top.
bool SameTitle(const PresentedFrame& a, const PresentedFrame& b)
{
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < a.width / 2; ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}

// Only the script objects of the header's text keep its font alive: the
// collector follows them to the font's glyph texture, which stays with the
// glyphs it holds.
TEST(BuiltGame, UnloadingUnusedAssetsWhileTheTitleShowsKeepsItsGlyphs)
{
    if (RunTestInFreshProcess())
        return;
    PresentedFrame before;
    PresentedFrame after;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, HostSession(), [&](const PlayerRefresh& refresh) {
        const long at = std::lround(refresh.time * 60.0);
        if (at == 400)
        {
            before = *refresh.lastFrame;
            UnloadUnusedAssets(true);
        }
        if (at < 420)
            return false;
        after = *refresh.lastFrame;
        return true;
    });
    ASSERT_FALSE(before.IsEmpty());
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    EXPECT_FALSE(Near(before.Pixel(40, 30), kGameCamera) && Near(before.Pixel(60, 30), kGameCamera) &&
                 Near(before.Pixel(80, 30), kGameCamera))
        << "the title shows";
    EXPECT_TRUE(SameTitle(before, after));
}
} // namespace
