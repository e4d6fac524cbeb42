/*
 * Checks the ad network, video ad, share and alert services that the bridges use. Requests are
 * made first, a pass of the main run loop then delivers their callbacks, and the tests compare
 * what was recorded before and after that pass. The services are shared by the whole process, so
 * the fixture resets them before and after each test.
 */
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Services/AdNetwork.h"
#include "Platform/Services/AlertView.h"
#include "Platform/Services/ShareService.h"
#include "Platform/Services/VideoAdService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// Every callback of the bridges' services, by name.
class ServiceLog : public AdNetworkBannerDelegate, public AdNetworkInterstitialDelegate, public VideoAdDelegate
{
public:
    void BannerDidReceiveAd(AdNetworkBannerView&) override { calls.push_back("banner"); }
    void InterstitialDidLoad(AdNetworkInterstitial&) override { calls.push_back("loaded"); }
    void InterstitialDidPresent(AdNetworkInterstitial&) override { calls.push_back("presented"); }
    void InterstitialDidExpose(AdNetworkInterstitial&) override { calls.push_back("exposed"); }
    void InterstitialDidClick(AdNetworkInterstitial&) override { calls.push_back("clicked"); }
    void VideoRequestSucceeded() override { calls.push_back("video"); }

    Strings Take() { return std::exchange(calls, {}); }
    Strings calls;
};

class NetworkAdPresenter : public HostViewController
{
public:
    void ViewDidAppear() override { calls.push_back("did appear"); }
    void ViewDidDisappear() override { calls.push_back("did disappear"); }
    Strings calls;
};

class BridgeServices : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        // Runs callbacks still queued while the test's log exists, since members are destroyed
        // only after TearDown.
        Pass();
        Reset();
    }
    static void Reset()
    {
        GetAdNetworkService().Reset();
        GetVideoAdService().Reset();
        GetShareService().Reset();
        DismissAllAlerts();
    }
    static void Pass() { GetMainRunLoop().RunPass(GetMainRunLoop().Now()); }
    ServiceLog m_Log;
};

TEST_F(BridgeServices, TheNetworksAnswersGoToLiveAdsOnlyAndAShownInterstitialIsUsedUp)
{
    {
        AdNetworkBannerView gone({}, "key", "place");
        gone.SetDelegate(&m_Log);
        // The banner asks for its ad and is destroyed at the end of this block, before the pass
        // that would answer it.
        gone.LoadAdAndShow();
    }
    NetworkAdPresenter presenter;
    AdNetworkInterstitial ad("key", "place");
    ad.SetDelegate(&m_Log);
    EXPECT_FALSE(ad.PresentFromViewController(&presenter)) << "not loaded";
    ad.LoadAd();
    Pass();
    EXPECT_EQ(m_Log.Take(), (Strings{"loaded"})) << "the banner that went hears nothing";
    // A banner destroyed before its answer is not counted as a request, although LoadAdAndShow was
    // called.
    EXPECT_EQ(GetAdNetworkService().GetBannerRequests(), 0);
    // A null presenter is refused without using the ad up: the next presentation still succeeds.
    EXPECT_FALSE(ad.PresentFromViewController(nullptr));
    ASSERT_TRUE(ad.PresentFromViewController(&presenter));
    EXPECT_FALSE(ad.PresentFromViewController(&presenter)) << "shown already";
    ad.Click();
    ad.Close();
    // This click comes after the close, so "clicked" appears only once in the log.
    ad.Click();
    EXPECT_EQ(m_Log.Take(), (Strings{"presented", "exposed", "clicked"})) << "a closed ad takes no clicks";
    EXPECT_EQ(presenter.calls, (Strings{"did disappear", "did appear"}));
    EXPECT_FALSE(ad.IsLoaded());
    EXPECT_EQ(GetAdService().GetInterstitialRequests(), 0) << "the platform's own ads are a service apart";
}

TEST_F(BridgeServices, AResetDropsTheCallbacksStillQueued)
{
    GetVideoAdService().ShowVideoPopup(nullptr, 2, &m_Log, true);
    bool shared = false;
    GetShareService().Share(kSharePlatformChatTimeline, {}, [&](int, const HostError*) { shared = true; });
    // The reset falls between the requests and the pass. For the share, the queued delivery finds
    // a newer generation than the one it captured and returns without calling the handler.
    Reset();
    Pass();
    EXPECT_TRUE(m_Log.Take().empty());
    EXPECT_FALSE(shared);
    EXPECT_TRUE(GetVideoAdService().GetPopups().empty());
}

TEST_F(BridgeServices, ASharesHandlerHearsItsStateAndTheErrorOfAFailure)
{
    // Without a registration there is no configuration step to run, so Configure has nothing to
    // return.
    EXPECT_EQ(GetShareService().Configure(kSharePlatformChat), nullptr) << "nothing registered";
    // One answer serves two shares: the first takes this failure, and the second finds the queue
    // empty and gets the default success.
    GetShareService().QueueAnswer({kShareStateFailed, "Offline"});
    std::vector<std::pair<int, std::string>> states;
    const auto handler = [&](int state, const HostError* error) {
        // The text is copied out because the error lives only as long as the handler's call.
        states.emplace_back(state, error != nullptr ? error->localizedDescription : "no error");
    };
    GetShareService().Share(kSharePlatformChatTimeline, {}, handler);
    GetShareService().Share(kSharePlatformChatTimeline, {}, handler);
    EXPECT_TRUE(states.empty());
    Pass();
    EXPECT_EQ(states, (std::vector<std::pair<int, std::string>>{{kShareStateFailed, "Offline"},
                                                                {kShareStateSucceeded, "no error"}}));
}

TEST_F(BridgeServices, AlertsStayUntilTheUserTapsThemAway)
{
    ShowAlert({"First", "", {"OK"}});
    ShowAlert({"Second", "Why", {"OK"}});
    // Takes away "First", so the alert left at index 0 is "Second".
    DismissOldestAlert();
    ASSERT_EQ(GetShownAlerts().size(), 1u);
    EXPECT_EQ(GetShownAlerts()[0].title, "Second");
    DismissOldestAlert();
    // One dismissal more than there are alerts: with none shown it must do nothing.
    DismissOldestAlert();
    EXPECT_TRUE(GetShownAlerts().empty());
}
} // namespace
