// The street and location screens on the player application, on the built
// game data, as the hub builds them: with the tutorial taken as finished,
// the street draws its player and the walkers that come along the pavement
// under its status, and each prefab holds the children its class binds.
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Screens/SceneLocation.h"
#include "Managed/Game/Tests/Player/GamePlayerTestSupport.h"
#include "TestSupport/FreshProcess.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using namespace Game;

using namespace GamePlayerTests;

// The colour of Data/Sprites/Street/HandOut.sprite.
const std::vector<uint8_t> kHandOutButton = {0xE8, 0x89, 0x3A, 0xFF};

// Refreshes of the run: the game scene stands from about 3.2 s on; the
// street then runs for five seconds, long enough for walkers to come in.
constexpr long kEnterRefresh = 250;
constexpr long kShownRefresh = kEnterRefresh + 300;

// The screen point of a world point under the game scene's camera
// (orthographic, 5 units from the middle to the top, at the origin).
std::pair<int, int> ScreenPoint(const PresentedFrame& frame, float x, float y)
{
    const float pixelsPerUnit = float(frame.height) / 10.0f;
    return {int(std::lround(frame.width / 2.0f + x * pixelsPerUnit)),
            int(std::lround(frame.height / 2.0f - y * pixelsPerUnit))};
}

void ExpectStreetBound(SceneHandbill* street)
{
    for (OrvexEngine::Object* child : std::initializer_list<OrvexEngine::Object*>{
             street->chatButton,       street->chatBadge,        street->handOutButton,  street->guardButton,
             street->flyerVideoButton, street->bonusVideoButton, street->refillClock,    street->flyerText,
             street->levelText,        street->maxLevelImage,    street->expBar,         street->expText,
             street->comboTemplate,    street->tipPanel,         street->tipCloseButton, street->locationButton,
             street->spareButton,      street->introImage,       street->tutorialShown,  street->tutorialHidden1,
             street->tutorialHidden2,  street->tutorialHidden3,  street->tutorialHidden4})
        EXPECT_NE(child, nullptr);
    EXPECT_NE(street->chatButton->GetComponent<OrvexEngine::Animator>(), nullptr);
}

void ExpectLocationBound(SceneLocation* location)
{
    EXPECT_EQ(location->locationButtons->get_Count(), 4);
    for (OrvexEngine::Object* child : std::initializer_list<OrvexEngine::Object*>{
             location->backButton, location->closeButton, location->captionLabel, location->locationPicture})
        EXPECT_NE(child, nullptr);
}

TEST(StreetOnThePlayer, DrawsThePlayerAndTheComingWalkersUnderItsStatusAndEachPrefabHoldsItsChildren)
{
    if (RunTestInFreshProcess())
        return;
    SceneHandbill* street = nullptr;
    PresentedFrame shown;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, HostSession(), [&](const PlayerRefresh& refresh) {
        const long at = std::lround(refresh.time * 60.0);
        if (at == kEnterRefresh)
        {
            SceneMain* hub = Moxtar::NotNull(SceneMain::get_Instance());
            street = hub->streetScreen;
            // The tutorial is over: the hub shows and the street runs.
            RuntimeData::get_PlayerData()->guide->stage = 3;
            hub->ShowRoot();
            hub->OpenLocation();
            ExpectLocationBound(hub->locationScreen);
            hub->OpenStreet();
            ExpectStreetBound(street);
        }
        if (at == kShownRefresh)
            shown = *refresh.lastFrame;
        return at >= kShownRefresh;
    });

    ASSERT_FALSE(shown.IsEmpty());

    EXPECT_GT(street->walkers->get_Count(), 0);
    // The player's figure, half a unit above its feet.
    const auto [playerX, playerY] = ScreenPoint(shown, street->playerStart.x, street->playerStart.y + 0.5f);
    EXPECT_FALSE(Near(shown.Pixel(playerX, playerY), kGameCamera)) << "the player";
    // A walker on its row, right of the player.
    const auto [walkerX, walkerRow] = ScreenPoint(shown, street->playerStart.x + 0.5f, street->walkerSpawn.y + 0.5f);
    int walkerPixels = 0;
    for (int x = walkerX; x < shown.width; ++x)
        walkerPixels += Near(shown.Pixel(x, walkerRow), kGameCamera) ? 0 : 1;
    EXPECT_GT(walkerPixels, 0) << "a walker on the pavement";
    // The hand-out button left of its label, in the middle above the hub's tab bar, 225 units
    // of the 640 x 1136 reference up.
    const float unit = std::sqrt(float(shown.width) / 640.0f * float(shown.height) / 1136.0f);
    EXPECT_TRUE(Near(shown.Pixel(shown.width / 2 - int(100 * unit), shown.height - int(225 * unit)), kHandOutButton));
}
} // namespace
