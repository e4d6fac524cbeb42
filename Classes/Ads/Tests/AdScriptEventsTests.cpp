#include "Classes/Ads/OrvexADBanner.h"
#include "Classes/Ads/OrvexInterstitialAd.h"
#include "Classes/Services/Notifications.h"
#include "Platform/Host/HostRunLoop.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// The scripting API's ad classes as far as the host's events call them: the
// scripting manager finds their methods by these names when it starts.
class ADBannerView : public System::Object
{
public:
    static void FireBannerWasLoaded() { BehaviourScripts::Log("FireBannerWasLoaded"); }
    static void FireBannerFailedToLoad() { BehaviourScripts::Log("FireBannerFailedToLoad"); }
};
class ADInterstitialAd : public System::Object
{
public:
    static void FireInterstitialWasLoaded() { BehaviourScripts::Log("FireInterstitialWasLoaded"); }
};

const auto s_ADBannerView =
    Moxtar::ClassBuilder<ADBannerView>("BehaviourTestGame.dll", "OrvexEngine.iOS", "ADBannerView")
        .Method<&ADBannerView::FireBannerWasLoaded>("FireBannerWasLoaded")
        .Method<&ADBannerView::FireBannerFailedToLoad>("FireBannerFailedToLoad");
const auto s_ADInterstitialAd =
    Moxtar::ClassBuilder<ADInterstitialAd>("BehaviourTestGame.dll", "OrvexEngine.iOS", "ADInterstitialAd")
        .Method<&ADInterstitialAd::FireInterstitialWasLoaded>("FireInterstitialWasLoaded");

// The script runtime with the ad classes, and an ad service that answers as
// each test queues.
class AdScriptEventsTest : public BehaviourScripts::BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        GetAdService().Reset();
    }
    void TearDown() override
    {
        Pass();
        ProcessDeferredHostEvents();
        GetAdService().Reset();
        BehaviourTest::TearDown();
    }
    // A pass of the main run loop: the ad service answers.
    static void Pass() { GetMainRunLoop().RunPass(GetMainRunLoop().Now()); }

    HostView m_Parent{HostRect{0, 0, 320, 480}};
};

TEST_F(AdScriptEventsTest, ALoadedBannerReachesTheScriptInTheNextFrame)
{
    OrvexADBanner banner(&m_Parent, 1);
    Pass();
    EXPECT_TRUE(TakeLog().empty()) << "no script runs inside the platform's callback";
    // The next frame's deferred host events.
    ProcessDeferredHostEvents();
    EXPECT_EQ(TakeLog(), (Strings{"FireBannerWasLoaded"}));
    ProcessDeferredHostEvents();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(AdScriptEventsTest, AFailedBannerAndALoadedInterstitialReachTheirScriptsOnceEach)
{
    GetAdService().QueueBannerAnswer({false, "No ad"});
    testing::internal::CaptureStdout();
    OrvexADBanner banner(&m_Parent, 1);
    OrvexInterstitialAd first(nullptr, false);
    OrvexInterstitialAd second(nullptr, false);
    Pass();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ADBannerView error: No ad\n");
    ProcessDeferredHostEvents();
    EXPECT_EQ(TakeLog(), (Strings{"FireBannerFailedToLoad", "FireInterstitialWasLoaded"}));
}
} // namespace
