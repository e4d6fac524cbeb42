/*
 * Exercises banners and interstitials against the scripted ad service. Each test queues answers,
 * creates ads, runs a pass of the main run loop to deliver the outcomes, and compares the names
 * collected by the delegate log. The fixture resets the shared service around each test, so
 * request counts and queued answers start afresh.
 */
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Services/AdService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// Every delegate call, by name.
class AdLog : public AdBannerViewDelegate, public AdInterstitialDelegate
{
public:
    void BannerViewDidLoadAd(AdBannerView&) override { calls.push_back("loaded"); }
    void BannerViewDidFailToReceiveAd(AdBannerView&, const HostError& error) override
    {
        calls.push_back("failed " + error.localizedDescription);
    }
    bool BannerViewActionShouldBegin(AdBannerView&, bool leaves) override
    {
        calls.push_back(leaves ? "should begin, leaving" : "should begin");
        return allowAction;
    }
    void BannerViewActionDidFinish(AdBannerView&) override { calls.push_back("finished"); }

    void InterstitialAdDidLoad(AdInterstitial&) override { calls.push_back("loaded"); }
    void InterstitialAdDidFailWithError(AdInterstitial&, const HostError& error) override
    {
        calls.push_back("failed " + error.localizedDescription);
    }
    void InterstitialAdDidUnload(AdInterstitial&) override { calls.push_back("unloaded"); }
    void InterstitialAdActionDidFinish(AdInterstitial&) override { calls.push_back("finished"); }

    // Swapping empties the log as it is read, so each check sees only the calls made since the one
    // before.
    Strings Take()
    {
        Strings taken;
        taken.swap(calls);
        return taken;
    }
    Strings calls;
    bool allowAction = true;
};

// Records its appearance callbacks.
class Presenter : public HostViewController
{
public:
    void ViewWillAppear() override { calls.push_back("will appear"); }
    void ViewDidAppear() override { calls.push_back("did appear"); }
    void ViewWillDisappear() override { calls.push_back("will disappear"); }
    void ViewDidDisappear() override { calls.push_back("did disappear"); }
    Strings calls;
};

class AdServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { GetAdService().Reset(); }
    void TearDown() override
    {
        // Deliveries a test left queued run before the reset, so they can't reach into the next
        // test.
        Pass();
        GetAdService().Reset();
    }
    void Pass() { GetMainRunLoop().RunPass(GetMainRunLoop().Now()); }
    // The ads are locals of the test bodies and are destroyed before this member, so the delegate
    // outlives them.
    AdLog m_Log;
};

TEST_F(AdServiceTest, BannersTakeTheQueuedAnswersInOrderOnTheNextPass)
{
    // Queued before the banner exists, because creating it and setting its delegate is enough for
    // a first request. With the RequestAd further down the count comes to 2.
    GetAdService().QueueBannerAnswer({false, "No ad to show"});
    AdBannerView banner(kAdTypeBanner);
    banner.SetDelegate(&m_Log);
    EXPECT_TRUE(m_Log.Take().empty());
    Pass();
    EXPECT_EQ(m_Log.Take(), (Strings{"failed No ad to show"}));
    EXPECT_FALSE(banner.IsBannerLoaded());
    EXPECT_FALSE(banner.Tap()) << "nothing to tap";

    // The queue is empty by now, so this request gets the default answer, a load.
    banner.RequestAd();
    Pass();
    EXPECT_EQ(m_Log.Take(), (Strings{"loaded"}));
    EXPECT_EQ(GetAdService().GetBannerRequests(), 2);

    // A refused action makes Tap return false, though the delegate was still asked and told that
    // the action would leave the application.
    m_Log.allowAction = false;
    GetAdService().SetActionsLeaveApplication(true);
    EXPECT_FALSE(banner.Tap());
    m_Log.allowAction = true;
    GetAdService().SetActionsLeaveApplication(false);
    EXPECT_TRUE(banner.Tap());
    EXPECT_TRUE(banner.IsActionInProgress());
    banner.FinishAction();
    // The second finish has no action to end, so the log holds two questions and a single
    // "finished".
    banner.FinishAction();
    EXPECT_EQ(m_Log.Take(), (Strings{"should begin, leaving", "should begin", "finished"}));

    // A banner that goes before its answer hears nothing.
    {
        AdBannerView gone(kAdTypeBanner);
        gone.SetDelegate(&m_Log);
    }
    Pass();
    EXPECT_TRUE(m_Log.Take().empty());
}

TEST_F(AdServiceTest, BannerSizesFollowTheTypeAndTheShape)
{
    // The shape of the offered space decides the banner's height: 50 when it is taller than wide,
    // 32 when it is wider than tall.
    EXPECT_EQ(AdBannerView(kAdTypeBanner).SizeThatFits({320, 480}), (HostSize{320, 50}));
    EXPECT_EQ(AdBannerView(kAdTypeBanner).SizeThatFits({480, 320}), (HostSize{480, 32}));
    EXPECT_EQ(AdBannerView(kAdTypeMediumRectangle).SizeThatFits({320, 480}), (HostSize{300, 250}));
}

TEST_F(AdServiceTest, AShownInterstitialCoversItsPresenterAndIsUsedUp)
{
    Presenter presenter;
    AdInterstitial ad;
    ad.SetDelegate(&m_Log);
    EXPECT_FALSE(ad.PresentFromViewController(&presenter)) << "not loaded yet";
    Pass();
    EXPECT_EQ(m_Log.Take(), (Strings{"loaded"}));
    ASSERT_TRUE(ad.PresentFromViewController(&presenter));
    // An ad already on show refuses a second presentation, and the presenter's calls below stay at
    // one disappearance.
    EXPECT_FALSE(ad.PresentFromViewController(&presenter));
    EXPECT_EQ(presenter.calls, (Strings{"will disappear", "did disappear"}));
    EXPECT_TRUE(ad.Tap());
    ad.Close();
    EXPECT_EQ(presenter.calls, (Strings{"will disappear", "did disappear", "will appear", "did appear"}));
    EXPECT_EQ(m_Log.Take(), (Strings{"finished"}));
    // Closing uses the ad up, which is why the Unload that follows reports nothing.
    EXPECT_FALSE(ad.IsLoaded());
    ad.Unload();
    EXPECT_TRUE(m_Log.Take().empty()) << "nothing loaded to unload";

    // One failure is queued for two ads. The one created first takes it and the other loads by
    // default, so the order of these declarations matters.
    GetAdService().QueueInterstitialAnswer({false, "Service unavailable"});
    AdInterstitial failing;
    failing.SetDelegate(&m_Log);
    AdInterstitial withdrawn;
    withdrawn.SetDelegate(&m_Log);
    Pass();
    // Unlike the closed ad above, this one is still loaded, so unloading it reaches the delegate.
    withdrawn.Unload();
    EXPECT_EQ(m_Log.Take(), (Strings{"failed Service unavailable", "loaded", "unloaded"}));
    // The ad shown earlier counts too: one request for it and one for each of the two later ads.
    EXPECT_EQ(GetAdService().GetInterstitialRequests(), 3);
}
} // namespace
