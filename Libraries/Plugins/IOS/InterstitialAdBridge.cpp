/*
 * The script calls only start a load; everything after that is driven by the callbacks the ad
 * makes on its delegate. CheckAD and ShowAD end in the same LoadAd, so a check also puts an ad on
 * the screen. Exposure, clicks and the move to the background are logged but never reach the
 * script.
 */
#include "Libraries/Plugins/IOS/InterstitialAdBridge.h"

#include "Classes/HostInterface.h"
#include "Libraries/Plugins/IOS/BridgeAnswers.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// Every line of the interstitial's states begins with this.
constexpr const char* kStateLogPrefix = "插屏状态";

void LogState(const char* state)
{
    PrintConsole("%s:%s\n", kStateLogPrefix, state);
}
} // namespace

InterstitialAdBridge* InterstitialAdBridge::Instance()
{
    static InterstitialAdBridge* s_Instance = new InterstitialAdBridge();
    return s_Instance;
}

InterstitialAdBridge::InterstitialAdBridge()
{
    // Were it shown, the controller would lay out under the status bar.
    SetWantsFullScreenLayout(true);
}

void InterstitialAdBridge::InitLib(const std::string& appKey, const std::string& placementId)
{
    m_Interstitial = std::make_unique<AdNetworkInterstitial>(appKey, placementId);
    // LoadAd does not set the delegate, so it has to be in place before the first load. The
    // instance is never deleted, so the pointer stays valid for as long as the ad exists.
    m_Interstitial->SetDelegate(this);
    m_Interstitial->SetUsesLocation(false);
}

void InterstitialAdBridge::CheckAD()
{
    LoadAd();
}

void InterstitialAdBridge::ShowAD()
{
    LoadAd();
}

void InterstitialAdBridge::LoadAd()
{
    // Nothing is answered when there is no interstitial, so a script that calls before InitLib and
    // waits for "OnADFinish" gets none from this call.
    if (m_Interstitial != nullptr)
        m_Interstitial->LoadAd();
}

void InterstitialAdBridge::InterstitialDidLoad(AdNetworkInterstitial& ad)
{
    // The root controller is looked up when the load ends, not when it was asked for. No answer
    // goes out here; that waits for InterstitialDidPresent.
    ad.PresentFromViewController(HostGetRootViewController());
}

void InterstitialAdBridge::InterstitialDidFailToLoad(AdNetworkInterstitial&, const HostError&)
{
    LogState("Fail Loaded.");
    SendBridgeAnswer("OnADFinish", kAnswerFail);
}

void InterstitialAdBridge::InterstitialDidPresent(AdNetworkInterstitial&)
{
    LogState("Success Presented.");
    SendBridgeAnswer("OnADFinish", kAnswerOk);
}

void InterstitialAdBridge::InterstitialDidExpose(AdNetworkInterstitial&)
{
    LogState("Exposured");
}

void InterstitialAdBridge::InterstitialDidClick(AdNetworkInterstitial&)
{
    LogState("Clicked");
}

void InterstitialAdBridge::InterstitialApplicationWillEnterBackground(AdNetworkInterstitial&)
{
    LogState("Application enter background.");
}

extern "C" void InterstitialAdBridgeInitLib(const char* appKey, const char* placementId)
{
    InterstitialAdBridge::Instance()->InitLib(BridgeText(appKey), BridgeText(placementId));
}

extern "C" void InterstitialAdBridgeCheckAD()
{
    InterstitialAdBridge::Instance()->CheckAD();
}

extern "C" void InterstitialAdBridgeShowAD()
{
    InterstitialAdBridge::Instance()->ShowAD();
}
