/*
 * Drives the ad and analytics bridges through their extern "C" entry points, then checks what the
 * services were given and what the script object was sent. Ad answers come late: a test may queue
 * an outcome, calls an entry point, runs Pass and only then takes the answers, so the order of
 * these steps matters. When no failure is queued, a banner or interstitial load succeeds. The
 * bridges are singletons that keep their ads from one test to the next, so the test that needs
 * them uninitialised asks for a fresh process.
 */
#include "Classes/HostInterface.h"
#include "Libraries/Plugins/IOS/BannerAdBridge.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Libraries/Plugins/IOS/InterstitialAdBridge.h"
#include "Libraries/Plugins/IOS/Tests/BridgeTestFixture.h"
#include "Libraries/Plugins/IOS/VideoAdBridge.h"
#include "Platform/Services/AnalyticsService.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"

#include <algorithm>

namespace
{
using Strings = std::vector<std::string>;

class AdBridges : public BridgeTest
{
};

// BannerFrame depends on its arguments alone, so this is a plain TEST without the fixture.
TEST(AdBridgeFrames, TheBannerSitsAtTheBottomCentreInUnitsOfAScreen640Wide)
{
    struct Case
    {
        HostRect root;
        bool isPad;
        HostRect frame;
    };
    // The tablet row works out as 640 / 1024 = 0.625, 0.625 * 468 = 292.5 wide, x = 512 - 146.25 =
    // 365.75 and y = 768 - 60 = 708. The numbers in these rows are exact in binary floating point,
    // so they can be compared without a tolerance; a root width such as 750 would not give that.
    const Case cases[] = {
        // Twice 320 is clamped to the view's width.
        {{0, 0, 320, 480}, false, {0, 430, 320, 50}},
        {{0, 0, 1024, 768}, true, {365.75, 708, 292.5, 60}},
        {{0, 0, 640, 1136}, false, {160, 1086, 320, 50}},
        // Without a root view the banner has no width.
        {{}, false, {0, -50, 0, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BannerAdBridge::BannerFrame(c.root, c.isPad), c.frame) << c.root.width << " wide";
}

TEST_F(AdBridges, TheBannerTakesItsFrameFromTheRootViewAndAnswersItsLoadsAtALaterPass)
{
    // Has to come before the initialisation, which reads the root view's frame once and keeps the
    // result.
    RootView()->SetFrame({0, 0, 320, 480});
    BannerAdBridgeInitLib("banner-key", "banner-place", 0, 640, 960);
    AdNetworkBannerView* banner = BannerAdBridge::Instance()->GetBannerView();
    ASSERT_NE(banner, nullptr);
    // Had 640 x 960 been taken as the view's size, the frame would be {160, 910, 320, 50}, so the
    // two sources cannot be confused.
    EXPECT_EQ(banner->GetFrame(), (HostRect{0, 430, 320, 50})) << "the screen size given is not used";
    EXPECT_EQ(banner->GetAppKey(), "banner-key");
    EXPECT_EQ(banner->GetPlacementId(), "banner-place");
    EXPECT_EQ(banner->GetSuperview(), nullptr) << "shown only by ShowBanner";

    // Queued before the show, because the show starts the load. One load uses the answer up: the
    // retry further down queues nothing and succeeds.
    GetAdNetworkService().QueueBannerAnswer({false, "No fill"});
    BannerAdBridgeShowBanner();
    EXPECT_EQ(banner->GetSuperview(), RootView());
    EXPECT_EQ(banner->GetDelegate(), BannerAdBridge::Instance());
    EXPECT_EQ(banner->GetPresentingController(), HostGetRootViewController());
    EXPECT_EQ(banner->GetRefreshInterval(), 30);
    EXPECT_FALSE(banner->GetUsesLocation());
    EXPECT_TRUE(banner->IsCloseButtonHidden());
    EXPECT_TRUE(banner->GetAnimatesTransitions());
    EXPECT_TRUE(TakeAnswers().empty()) << "the network answers later";
    Pass();
    EXPECT_EQ(TakeAnswers(), (Strings{"OnBanner fail"}));

    // The retry neither attaches the view nor sets its delegate; it can answer here because
    // ShowBanner has done both.
    BannerAdBridgeShowBannerTry();
    Pass();
    EXPECT_EQ(TakeAnswers(), (Strings{"OnBanner ok"}));
    EXPECT_TRUE(banner->IsShowingAd());

    // Shown again, the same view comes to the front once.
    HostView cover;
    // Without a view on top, the banner would already be the last subview and the check for the
    // front would pass even if ShowBanner moved nothing.
    RootView()->AddSubview(&cover);
    BannerAdBridgeShowBanner();
    EXPECT_EQ(RootView()->GetSubviews().back(), banner);
    EXPECT_EQ(std::count(RootView()->GetSubviews().begin(), RootView()->GetSubviews().end(), banner), 1);
    Pass();
    EXPECT_EQ(TakeAnswers(), (Strings{"OnBanner ok"}));
    // The first show, the retry and the second show make three; the load that failed counts too.
    EXPECT_EQ(GetAdNetworkService().GetBannerRequests(), 3);

    // A new banner takes the place of the old one, which leaves the view.
    BannerAdBridgeInitLib("banner-key", "banner-place", 1, 0, 0);
    // The old view is destroyed by now, so the pointer may only be compared as an address, never
    // followed.
    EXPECT_EQ(std::count(RootView()->GetSubviews().begin(), RootView()->GetSubviews().end(), banner), 0);
    // The tablet flag gives a height of 60 where the old banner had 50, which shows that this is
    // the new view.
    EXPECT_EQ(BannerAdBridge::Instance()->GetBannerView()->GetFrame().height, 60);
}

TEST_F(AdBridges, ShowsAndChecksBeforeTheirInitialisationDoNothing)
{
    // An earlier test in the same process may have called InitLib, and the singletons would still
    // hold its ads. When the helper returns true, this process skips the body.
    if (RunTestInFreshProcess())
        return;
    BannerAdBridgeShowBanner();
    BannerAdBridgeShowBannerTry();
    InterstitialAdBridgeCheckAD();
    InterstitialAdBridgeShowAD();
    // Answers arrive only at a pass, so without this one the empty list would prove nothing.
    Pass();
    EXPECT_TRUE(TakeAnswers().empty());
    EXPECT_EQ(GetAdNetworkService().GetBannerRequests(), 0);
    EXPECT_EQ(GetAdNetworkService().GetInterstitialRequests(), 0);
    EXPECT_EQ(BannerAdBridge::Instance()->GetBannerView(), nullptr);
}

TEST_F(AdBridges, AnInterstitialIsShownOverTheRootControllerAsSoonAsItHasLoaded)
{
    LogCapture console;
    InterstitialAdBridgeInitLib("ad-key", "interstitial-place");
    AdNetworkInterstitial* ad = InterstitialAdBridge::Instance()->GetInterstitial();
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->GetAppKey(), "ad-key");
    EXPECT_EQ(ad->GetPlacementId(), "interstitial-place");
    EXPECT_FALSE(ad->GetUsesLocation());
    EXPECT_TRUE(InterstitialAdBridge::Instance()->GetWantsFullScreenLayout());

    // A show without a check loads and presents all the same.
    InterstitialAdBridgeShowAD();
    // So far the load has only been requested. Presenting the ad, and with it the answer, happens
    // in the callbacks during the pass.
    EXPECT_TRUE(TakeAnswers().empty());
    Pass();
    EXPECT_EQ(ad->GetPresenter(), HostGetRootViewController());
    EXPECT_EQ(TakeAnswers(), (Strings{"OnADFinish ok"})) << "answered when shown, not when closed";
    // The whole list is compared, in order, so an extra console line from the bridge would fail
    // this check too.
    EXPECT_EQ(console.Lines(), (Strings{"插屏状态:Success Presented.\n", "插屏状态:Exposured\n"}));

    console.Clear();
    // Makes the click take the user out of the application, which is where the second line
    // expected below comes from.
    GetAdNetworkService().SetActionsLeaveApplication(true);
    ad->Click();
    ad->Close();
    EXPECT_EQ(console.Lines(), (Strings{"插屏状态:Clicked\n", "插屏状态:Application enter background.\n"}));
    EXPECT_TRUE(TakeAnswers().empty()) << "closing answers nothing";

    console.Clear();
    GetAdNetworkService().QueueInterstitialAnswer({false, "No fill"});
    // The check loads again into the same interstitial instead of making a new one, so the pointer
    // taken at the start is still good.
    InterstitialAdBridgeCheckAD();
    Pass();
    EXPECT_EQ(TakeAnswers(), (Strings{"OnADFinish fail"}));
    EXPECT_EQ(console.Lines(), (Strings{"插屏状态:Fail Loaded.\n"}));
    // A failed load never reaches PresentFromViewController, so no presenter is set again after
    // the close.
    EXPECT_EQ(ad->GetPresenter(), nullptr);
}

TEST_F(AdBridges, AVideoPopUpAnswersEachOfItsCallbacksAtItsOwnPass)
{
    struct Case
    {
        VideoAdOutcome outcome;
        // One element per pass, each holding the answers expected in that pass; an empty outer
        // list means that no answer ever comes.
        std::vector<Strings> answersByPass;
        // Only whether this is null matters to the check below: null means the quit line must be
        // absent.
        const char* logged;
    };
    const Case cases[] = {
        {VideoAdOutcome::kWatched, {{"OnPlayVideo ok"}, {"OnADFinish ok"}}, nullptr},
        {VideoAdOutcome::kNoVideo, {{"OnCheckVideo novideo"}}, nullptr},
        {VideoAdOutcome::kShowFailed, {{"OnPlayVideo ok"}, {"OnADFinish fail"}}, nullptr},
        {VideoAdOutcome::kQuitWhileLoading, {{"OnADFinish fail"}}, "videoLoadQuite"},
        {VideoAdOutcome::kNoAnswer, {}, nullptr},
    };
    VideoAdBridgeInitLib("video-app", "video-secret", "video-channel", "video-user");
    EXPECT_EQ(GetVideoAdService().GetAccount(),
              (VideoAdAccount{"video-app", "video-secret", "video-channel", "video-user"}));
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a line logged by one outcome from counting for the
        // next.
        LogCapture console;
        GetVideoAdService().QueueOutcome(c.outcome);
        VideoAdBridgeCheckAD();
        EXPECT_TRUE(TakeAnswers().empty());
        for (const Strings& answers : c.answersByPass)
        {
            Pass();
            EXPECT_EQ(TakeAnswers(), answers) << static_cast<int>(c.outcome);
        }
        // One pass more than the answers need, to show that the sequence has ended. For kNoAnswer
        // it is the only pass; for kWatched it is the third.
        Pass();
        EXPECT_TRUE(TakeAnswers().empty()) << static_cast<int>(c.outcome);
        EXPECT_EQ(console.Contains("videoLoadQuite"), c.logged != nullptr);
    }
    const VideoAdPopup& popup = GetVideoAdService().GetPopups().back();
    EXPECT_EQ(popup.presenter, HostGetRootViewController());
    EXPECT_EQ(popup.orientation, 2);
    EXPECT_TRUE(popup.serviceCloses);

    VideoAdBridgeShowAD();
    Pass();
    EXPECT_TRUE(TakeAnswers().empty()) << "a show never answers";
    // Each of the five checks opened one pop-up, so an unchanged count shows that the show opened
    // none.
    EXPECT_EQ(GetVideoAdService().GetPopups().size(), std::size(cases));
}

TEST_F(AdBridges, EveryEntryPointIsBoundUnderItsOwnName)
{
    struct Entry
    {
        const char* name;
        const void* function;
    };
    // The names are written out instead of being made by the registering macro, so a function
    // renamed without its string makes the lookup fail. A new entry point needs a row here as
    // well, or its binding goes untested.
    const Entry entries[] = {
        {"BannerAdBridgeInitLib", reinterpret_cast<const void*>(&BannerAdBridgeInitLib)},
        {"BannerAdBridgeShowBanner", reinterpret_cast<const void*>(&BannerAdBridgeShowBanner)},
        {"BannerAdBridgeShowBannerTry", reinterpret_cast<const void*>(&BannerAdBridgeShowBannerTry)},
        {"InterstitialAdBridgeInitLib", reinterpret_cast<const void*>(&InterstitialAdBridgeInitLib)},
        {"InterstitialAdBridgeCheckAD", reinterpret_cast<const void*>(&InterstitialAdBridgeCheckAD)},
        {"InterstitialAdBridgeShowAD", reinterpret_cast<const void*>(&InterstitialAdBridgeShowAD)},
        {"VideoAdBridgeInitLib", reinterpret_cast<const void*>(&VideoAdBridgeInitLib)},
        {"VideoAdBridgeCheckAD", reinterpret_cast<const void*>(&VideoAdBridgeCheckAD)},
        {"VideoAdBridgeShowAD", reinterpret_cast<const void*>(&VideoAdBridgeShowAD)},
        {"ShareBridgeInitLib", reinterpret_cast<const void*>(&ShareBridgeInitLib)},
        {"ShareBridgeShare", reinterpret_cast<const void*>(&ShareBridgeShare)},
        {"AnalyticsBridgeStart", reinterpret_cast<const void*>(&AnalyticsBridgeStart)},
    };
    RegisterGamePlugins();
    for (const Entry& entry : entries)
        EXPECT_EQ(ResolveInternalCall(entry.name), entry.function) << entry.name;

    // The null channel has to pass through BridgeText first, since building a std::string from a
    // null pointer is undefined.
    AnalyticsBridgeStart("stats-key", nullptr);
    EXPECT_TRUE(GetAnalyticsService().IsStarted());
    EXPECT_EQ(GetAnalyticsService().GetAppKey(), "stats-key");
    EXPECT_EQ(GetAnalyticsService().GetChannel(), "") << "null counts as empty";
}
} // namespace
