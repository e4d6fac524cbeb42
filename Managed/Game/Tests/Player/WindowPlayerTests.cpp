// The game's windows on the player application, on the built game data,
// headless in virtual time: a money offer watched through the ad manager and
// the in-memory video service pays and shows the reward box, and pays
// nothing without a network; the gallery's detail view shows its model
// through the detail camera's render texture; the chat window opens without
// its close button while the tutorial keeps the player in it; each window's
// prefab holds the children its class binds.
#include "Managed/Game/Ads/ADVideoWindow.h"
#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Data/RuleSupport.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Tests/Player/GamePlayerTestSupport.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/Game/Windows/WndGallery.h"
#include "Managed/Game/Windows/WndSetup.h"
#include "Managed/Game/Windows/WndShare.h"
#include "Managed/Game/Windows/WndStockTrick.h"
#include "Managed/Game/Windows/WndTrick.h"
#include "TestSupport/FreshProcess.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// The names stay apart from the other player tests' in a batched build.
namespace WindowPlayerTests
{
using namespace Game;
using namespace GamePlayerTests;

// The colour the gallery's detail camera clears to.
const std::vector<uint8_t> kDetailCamera = {0x20, 0x30, 0x40, 0xFF};

// Refreshes of the runs: the game scene stands from about 3.2 s on; the
// sessions tap at 300 and 304.
constexpr long kOpenRefresh = 250;
constexpr long kOfferShownRefresh = 290;
constexpr long kLastRefresh = 360;

// Within a few steps per channel: the filtered render texture rounds more.
bool NearWithin(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int steps)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(int(actual[i]) - int(expected[i])) > steps)
            return false;
    return true;
}

long RefreshOf(const PlayerRefresh& refresh)
{
    return std::lround(refresh.time * 60.0);
}

HostSession LoadSession(const char* name)
{
    HostSession session;
    std::string error;
    EXPECT_TRUE(LoadHostSession(std::string(ORVEX_WINDOW_SESSIONS_FOLDER) + "/" + name, session, error)) << error;
    return session;
}

// "<first text>|<second text>" of the first live text box, "" when none is.
std::string LiveBoxText()
{
    const System::Array* found = OrvexEngine::Object::FindObjectsOfType(OrvexEngine::TypeOf<TextMessageBox>());
    if (found == nullptr || found->get_Length() == 0)
        return "";
    auto* box = static_cast<TextMessageBox*>(reinterpret_cast<System::Object* const*>(found->GetData())[0]);
    return Moxtar::ToUTF8(box->firstText) + "|" + Moxtar::ToUTF8(box->secondText);
}

// What the money offer's run saw: the money when the window opened, the
// refresh that paid and the frames around it.
struct OfferRun
{
    int64_t money = 0;
    int64_t moneyAtEnd = 0;
    long paidAt = 0;
    std::string boxText;
    // The window open before the tap, the next engine frame after paying (two
    // display refreshes at the game's 30 frames a second) and the box grown in.
    PresentedFrame offerShown;
    PresentedFrame frameAfterPaying;
    PresentedFrame boxShown;
};

OfferRun RunMoneyOffer(const HostSession& session)
{
    OfferRun run;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, session, [&](const PlayerRefresh& refresh) {
        const long at = RefreshOf(refresh);
        if (at < kOpenRefresh)
            return false;
        const int64_t money = Status()->money;
        if (at == kOpenRefresh)
        {
            run.money = money;
            // As a control does when the player lacks money.
            ADVideoWindow::get_Instance()->Show(AdManager::kMoneyReward, ADVideoWindow::kMoneyOffer);
        }
        else if (run.paidAt == 0 && money != run.money)
        {
            run.paidAt = at;
            run.boxText = LiveBoxText();
        }
        else if (at == kOfferShownRefresh)
            run.offerShown = *refresh.lastFrame;
        else if (run.paidAt != 0 && at == run.paidAt + 2)
            run.frameAfterPaying = *refresh.lastFrame;
        else if (run.paidAt != 0 && at == run.paidAt + 40)
            run.boxShown = *refresh.lastFrame;
        if (at == kLastRefresh && run.paidAt == 0)
            run.boxText = LiveBoxText();
        run.moneyAtEnd = money;
        return at >= kLastRefresh && (run.paidAt == 0 || at >= run.paidAt + 40);
    });
    return run;
}

TEST(OfferOnThePlayer, AWatchedMoneyOfferShowsTheRewardBoxAFrameLaterAndRaisesTheMoney)
{
    if (RunTestInFreshProcess())
        return;
    const OfferRun run = RunMoneyOffer(LoadSession("OfferWatched.session"));
    ASSERT_NE(run.paidAt, 0) << "the money never rose";
    EXPECT_GT(run.paidAt, 304) << "paid after the tap";
    EXPECT_EQ(run.moneyAtEnd - run.money, 100) << "the first level row's money reward";
    EXPECT_EQ(run.boxText, "Reward|You got 100 money.");

    ASSERT_FALSE(run.offerShown.IsEmpty());
    ASSERT_FALSE(run.frameAfterPaying.IsEmpty());
    ASSERT_FALSE(run.boxShown.IsEmpty());
    const PresentedFrame& frame = run.boxShown;
    const int cx = frame.width / 2;
    const int cy = frame.height / 2;
    const float scale = PopupScale(frame);
    // The offer window's watch button until the answer; a frame later the
    // window is gone and the reward box grows in over the scene.
    const int watchX = cx - int(80 * scale);
    const int watchY = cy + int(200 * scale);
    EXPECT_TRUE(Near(run.offerShown.Pixel(watchX, watchY), kButton));
    EXPECT_TRUE(Darker(run.frameAfterPaying.Pixel(watchX, watchY), kGameCamera)) << "only the box's shade";
    // The box's OK button, 120 units below the middle.
    EXPECT_TRUE(Near(frame.Pixel(cx - int(80 * scale), cy + int(120 * scale)), kButton));
}

TEST(OfferOnThePlayer, WithoutANetworkTheOfferPaysNothingAndSaysWhy)
{
    if (RunTestInFreshProcess())
        return;
    const OfferRun run = RunMoneyOffer(LoadSession("OfferOffline.session"));
    EXPECT_EQ(run.paidAt, 0);
    EXPECT_EQ(run.moneyAtEnd, run.money);
    EXPECT_EQ(run.boxText, "No connection|Connect to the internet to watch a video.") << "no reward box";
}

TEST(GalleryOnThePlayer, TheDetailViewShowsItsModelThroughTheRenderTexture)
{
    if (RunTestInFreshProcess())
        return;
    PresentedFrame detail;
    bool detailOpen = false;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, LoadSession("GalleryCell.session"), [&](const PlayerRefresh& refresh) {
        const long at = RefreshOf(refresh);
        if (at == kOpenRefresh)
        {
            FindById(CurrentPlayer()->characters, 1)->unlocked = true;
            WndGallery::GetOrCreate()->Open();
        }
        if (at < kLastRefresh)
            return false;
        detailOpen = WndGallery::get_Instance()->detailOpen;
        detail = *refresh.lastFrame;
        return true;
    });
    ASSERT_TRUE(detailOpen) << "the tap on the first cell opens photo 1";
    ASSERT_FALSE(detail.IsEmpty());
    // The raw image: 320 units square, 90 above the middle.
    const float scale = PopupScale(detail);
    const int cx = detail.width / 2;
    const int cy = detail.height / 2 - int(90 * scale);
    const int half = int(150 * scale);
    int model = 0;
    for (int y = cy - half; y <= cy + half; y += 4)
        for (int x = cx - half; x <= cx + half; x += 4)
            if (!NearWithin(detail.Pixel(x, y), kDetailCamera, 2))
                ++model;
    EXPECT_GT(model, 100) << "pixels of the model inside the raw image";
    // Passer-by 1's placeholder figure is red.
    const std::vector<uint8_t> middle = detail.Pixel(cx, cy);
    EXPECT_TRUE(middle[0] > middle[1] + 40 && middle[0] > middle[2] + 40) << "the figure in the middle of the view";
    EXPECT_TRUE(NearWithin(detail.Pixel(cx - half + 2, cy - half + 2), kDetailCamera, 2)) << "the camera's background";
}

// Whether any pixel of the square of `half` pixels about (x, y) is the colour.
bool AnyPixelOf(const PresentedFrame& frame, int x, int y, int half, const std::vector<uint8_t>& colour)
{
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
            if (Near(frame.Pixel(x + dx, y + dy), colour))
                return true;
    return false;
}

TEST(ChatOnThePlayer, DuringTheTutorialBelowLevelSevenTheWindowOpensWithoutItsCloseButton)
{
    if (RunTestInFreshProcess())
        return;
    constexpr long kReopenRefresh = 300;
    PresentedFrame tutorial;
    PresentedFrame later;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, HostSession(), [&](const PlayerRefresh& refresh) {
        const long at = RefreshOf(refresh);
        if (at == kOpenRefresh)
        {
            Moxtar::New<OrvexEngine::GameObject>(u"Guide"_s)->AddComponent<GameGuideTxt>()->tipActive = true;
            WndChat::GetOrCreate()->Open();
        }
        else if (at == kOpenRefresh + 40)
            tutorial = *refresh.lastFrame;
        else if (at == kReopenRefresh)
        {
            // Out of the tutorial: closed and opened again.
            WndChat::get_Instance()->Back();
            WndChat::get_Instance()->Open();
        }
        else if (at == kReopenRefresh + 40)
            later = *refresh.lastFrame;
        return at >= kReopenRefresh + 40;
    });
    ASSERT_FALSE(tutorial.IsEmpty());
    ASSERT_FALSE(later.IsEmpty());
    // The close button: 72 units square, 275 right of the middle and 475 above it.
    const float scale = PopupScale(tutorial);
    const int x = tutorial.width / 2 + int(275 * scale);
    const int y = tutorial.height / 2 - int(475 * scale);
    const int half = int(36 * scale);
    EXPECT_FALSE(AnyPixelOf(tutorial, x, y, half, kButton)) << "the button is covered";
    EXPECT_TRUE(AnyPixelOf(later, x, y, half, kButton)) << "the button shows again";
}

// Makes each window once and checks what its class bound.
void CheckWindowBindings()
{
    ADVideoWindow* offer = ADVideoWindow::get_Instance();
    for (System::Object* child :
         {static_cast<System::Object*>(offer->descriptionText), static_cast<System::Object*>(offer->titleText),
          static_cast<System::Object*>(offer->watchButton), static_cast<System::Object*>(offer->closeButton),
          static_cast<System::Object*>(offer->offerImageDefault), static_cast<System::Object*>(offer->offerImageMoney),
          static_cast<System::Object*>(offer->offerImageStamina)})
        EXPECT_NE(child, nullptr);
    offer->Close();

    WndShare* share = WndShare::GetOrCreate();
    EXPECT_EQ(share->levelMarkers->get_Count(), Tables()->shareRows->get_Count());
    EXPECT_NE(share->currentLevel, nullptr) << "the authored levels start at 0";
    EXPECT_NE(share->rootAnimator, nullptr);
    for (System::Object* child :
         {static_cast<System::Object*>(share->daysText), static_cast<System::Object*>(share->rewardText),
          static_cast<System::Object*>(share->shareButton)})
        EXPECT_NE(child, nullptr);

    WndStockTrick* tip = WndStockTrick::GetOrCreate();
    EXPECT_NE(tip->countText, nullptr);
    EXPECT_NE(tip->tipButton, nullptr);

    WndTrick* trick = WndTrick::Create();
    for (int32_t k = 0; k < WndTrick::kRequirementCount; ++k)
    {
        EXPECT_NE((*trick->requirementTexts)[k], nullptr) << k;
        EXPECT_NE((*trick->requirementIcons)[k], nullptr) << k;
    }
    EXPECT_NE(trick->titleText, nullptr);
    EXPECT_NE(trick->iconImage, nullptr);

    WndSetup* setup = WndSetup::GetOrCreate();
    EXPECT_NE(setup->musicToggle->get_image(), nullptr) << "the off mark";
    EXPECT_NE(setup->infoButton, nullptr);

    WndChat* chat = WndChat::GetOrCreate();
    EXPECT_EQ(chat->historyLines->get_Count(), WndChat::kHistoryLines);
    EXPECT_NE((*chat->historyLines)[0]->nameLabel, nullptr);
    EXPECT_FALSE(chat->rows->get_Count() == 0) << "the contacts without a photo";
    EXPECT_NE((*chat->rows)[0]->badge, nullptr);
    for (System::Object* child :
         {static_cast<System::Object*>(chat->listScroll), static_cast<System::Object*>(chat->conversationView),
          static_cast<System::Object*>(chat->historyView), static_cast<System::Object*>(chat->guideHint),
          static_cast<System::Object*>(chat->guideCover), static_cast<System::Object*>(chat->closeButton)})
        EXPECT_NE(child, nullptr);
    chat->OnContactClicked((*chat->rows)[0]);
    chat->Back();

    WndGallery* gallery = WndGallery::GetOrCreate();
    EXPECT_EQ(gallery->cells->get_Count(), WndGallery::kCellsPerPage);
    for (int32_t i = 0; i < WndGallery::kPageCount; ++i)
        EXPECT_NE((*gallery->pageButtons)[i], nullptr) << i;
    EXPECT_NE(gallery->detailCamera->GetComponent<OrvexEngine::Camera>()->get_targetTexture(), nullptr);
    for (System::Object* child :
         {static_cast<System::Object*>(gallery->modelImage), static_cast<System::Object*>(gallery->modelPlaceholder),
          static_cast<System::Object*>(gallery->captionText), static_cast<System::Object*>(gallery->nameText),
          static_cast<System::Object*>(gallery->descriptionText),
          static_cast<System::Object*>(gallery->detailCloseButton)})
        EXPECT_NE(child, nullptr);
}

TEST(WindowsOnThePlayer, EachPrefabHoldsTheChildrenItsClassBinds)
{
    if (RunTestInFreshProcess())
        return;
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, HostSession(), [&](const PlayerRefresh& refresh) {
        if (RefreshOf(refresh) < kOpenRefresh)
            return false;
        CheckWindowBindings();
        return true;
    });
}
} // namespace WindowPlayerTests
