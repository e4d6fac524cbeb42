// The player application on the built game data, headless in virtual time:
// a text box opened over the game scene grows in, shows its panel and OK
// button, and a tap on the button from the session file closes it, leaving
// the scene as it was; every box and popup finds the children its class
// binds in its prefab.
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Tests/Player/GamePlayerTestSupport.h"
#include "Managed/Game/Windows/MessageBox.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndHandbillEvent.h"
#include "Managed/Game/Windows/WndMessage.h"
#include "TestSupport/FreshProcess.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using namespace GamePlayerTests;

// The colour of Data/Sprites/UI/PopupPanel.sprite.
const std::vector<uint8_t> kPanel = {0xF4, 0xEE, 0xDC, 0xFF};

// Refreshes of the run: the game scene stands from about 3.2 s on, with the
// tutorial under way; the test stills it just before.
constexpr long kStillRefresh = 230;
constexpr long kSceneRefresh = 240;
constexpr long kOpenRefresh = 250;
// A tenth of a second into the opening animation, and well after it.
constexpr long kOpeningRefresh = kOpenRefresh + 6;
constexpr long kOpenedRefresh = 290;
// The session's tap ends at 304.
constexpr long kClosedRefresh = 330;

int gCloses = 0;

void CountClose()
{
    ++gCloses;
}

// The game scene without what moves in it: the hub held, the street's actors
// and the tutorial's lines hidden.
void StillTheGame()
{
    Game::SceneMain* hub = Moxtar::NotNull(Game::SceneMain::get_Instance());
    hub->paused = true;
    Game::SceneHandbill* street = hub->streetScreen;
    street->player->get_gameObject()->SetActive(false);
    for (Game::Walker* walker : *street->walkers)
        walker->get_gameObject()->SetActive(false);
    Game::GameGuideTxt::get_Instance()->guideRoot->SetActive(false);
}

TEST(TextBoxOnThePlayer, OpensOverTheGameSceneAfterItsAnimationAndATapOnOkClosesIt)
{
    if (RunTestInFreshProcess())
        return;
    HostSession session;
    std::string error;
    ASSERT_TRUE(LoadHostSession(ORVEX_TEXT_BOX_SESSION, session, error)) << error;
    PresentedFrame scene;
    PresentedFrame opening;
    PresentedFrame opened;
    PresentedFrame closed;
    Game::TextMessageBox* box = nullptr;
    bool boxGone = false;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, session, [&](const PlayerRefresh& refresh) {
        const long at = std::lround(refresh.time * 60.0);
        if (at == kStillRefresh)
            StillTheGame();
        else if (at == kSceneRefresh)
            scene = *refresh.lastFrame;
        else if (at == kOpenRefresh)
            box = Game::TextMessageBox::Show(u"Level up"_s, u"The training opens."_s, false,
                                             Game::VoidCallback::Create<&CountClose>());
        else if (at == kOpeningRefresh)
            opening = *refresh.lastFrame;
        else if (at == kOpenedRefresh)
            opened = *refresh.lastFrame;
        else if (at == kClosedRefresh)
        {
            closed = *refresh.lastFrame;
            boxGone = OrvexEngine::Object::op_Equality(box, nullptr);
        }
        return at >= kClosedRefresh;
    });

    ASSERT_FALSE(scene.IsEmpty());
    ASSERT_FALSE(opened.IsEmpty());
    const int cx = opened.width / 2;
    const int cy = opened.height / 2;
    const float scale = PopupScale(opened);
    EXPECT_TRUE(Near(scene.Pixel(cx, cy), kGameCamera));
    // Inside the 520-unit panel, left of its texts and button.
    const int panelLeft = cx - int(245 * scale);
    EXPECT_TRUE(Darker(opening.Pixel(panelLeft, cy), kGameCamera)) << "still growing: only the shade is there";
    EXPECT_TRUE(Near(opened.Pixel(panelLeft, cy), kPanel));
    // The OK button, left of its label.
    EXPECT_TRUE(Near(opened.Pixel(cx - int(80 * scale), cy + int(120 * scale)), kButton));
    EXPECT_TRUE(Darker(opened.Pixel(2, 2), kGameCamera)) << "the shade over the scene";

    EXPECT_EQ(gCloses, 1);
    EXPECT_TRUE(boxGone);
    ASSERT_EQ(closed.rgba.size(), scene.rgba.size());
    EXPECT_TRUE(closed.rgba == scene.rgba) << "the scene without the box";
}

// Shows each box and popup once and checks what its class bound.
void CheckPopupBindings()
{
    Game::TipMessageBox* tip = Game::TipMessageBox::Show(u"Tip"_s, u"A"_s, u"B"_s, 2, nullptr, true);
    EXPECT_NE(tip->okButton, nullptr);
    EXPECT_NE(tip->firstLabel, nullptr);
    EXPECT_NE(tip->secondLabel, nullptr);
    for (int32_t kind = 0; kind < Game::TipMessageBox::kKindCount; ++kind)
    {
        ASSERT_NE((*tip->kindPictures)[kind], nullptr) << kind;
        EXPECT_EQ((*tip->kindPictures)[kind]->get_enabled(), kind == 2) << kind;
    }
    tip->Close();

    Game::MessageBox* narrative = Game::MessageBox::Create();
    ASSERT_NE(narrative, nullptr);
    EXPECT_EQ(narrative->lines->get_Count(), 3);
    EXPECT_NE(narrative->background, nullptr);
    EXPECT_NE(narrative->contentObject, nullptr);
    OrvexEngine::Object::Destroy(narrative->get_gameObject());

    Game::WndHandbillEvent* notice = Game::WndHandbillEvent::Show();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice->closeButton, nullptr);
    notice->Close();

    Game::WndMessage* waiting = Game::WndMessage::Show();
    EXPECT_NE(waiting->get_gameObject()->GetComponentInChildren<OrvexEngine::Canvas>(), nullptr)
        << "the prefab's copy, not the empty stand-in";
    Game::WndMessage::Hide();
}

TEST(PopupsOnThePlayer, EachPrefabHoldsTheChildrenItsClassBinds)
{
    if (RunTestInFreshProcess())
        return;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, HostSession(), [&](const PlayerRefresh& refresh) {
        if (refresh.time < 1.0)
            return false;
        CheckPopupBindings();
        return true;
    });
}
} // namespace
