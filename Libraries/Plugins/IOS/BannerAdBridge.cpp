/*
 * Script calls enter through the extern "C" functions at the end, which pass them to the one
 * shared instance. InitLib has to come first: it computes the frame and builds the view, and the
 * show calls return silently while there is no view. ShowBanner then sets the delegate and starts
 * a load, and the delegate methods turn each result into an "OnBanner" answer.
 */
#include "Libraries/Plugins/IOS/BannerAdBridge.h"

#include "Classes/HostInterface.h"
#include "Libraries/Plugins/IOS/BridgeAnswers.h"
#include "Libraries/Plugins/IOS/GamePlugins.h"

namespace
{
// Banner sizes in the units of a screen 640 points wide.
constexpr float kPhoneBannerWidth = 320.0f;
constexpr float kPadBannerWidth = 468.0f;
constexpr double kPhoneBannerHeight = 50.0;
constexpr double kPadBannerHeight = 60.0;
constexpr double kReferenceScreenWidth = 640.0;

// The root view's frame; a zero frame without a root view.
HostRect RootViewFrame()
{
    HostViewController* root = HostGetRootViewController();
    return root != nullptr && root->GetView() != nullptr ? root->GetView()->GetFrame() : HostRect{};
}
} // namespace

BannerAdBridge* BannerAdBridge::Instance()
{
    static BannerAdBridge* s_Instance = new BannerAdBridge();
    return s_Instance;
}

HostRect BannerAdBridge::BannerFrame(const HostRect& rootFrame, bool isPad)
{
    const double height = isPad ? kPadBannerHeight : kPhoneBannerHeight;
    // Returning here keeps the division below from dividing by zero. The y still follows from the
    // height, so an empty frame on a phone gives y = 0 - 50 = -50.
    if (rootFrame.width <= 0.0)
        return {0.0, rootFrame.height - height, 0.0, height};
    const float scale = static_cast<float>(kReferenceScreenWidth / rootFrame.width);
    double width = scale * (isPad ? kPadBannerWidth : kPhoneBannerWidth);
    if (width > rootFrame.width)
        width = rootFrame.width;
    return {rootFrame.width / 2.0 - width / 2.0, rootFrame.height - height, width, height};
}

void BannerAdBridge::InitLib(const std::string& appKey, const std::string& placementId, bool isPad)
{
    // The frame is worked out once, from the root view as it is now. The new view is built before
    // the assignment destroys the earlier one, so a pointer from an earlier GetBannerView dangles
    // afterwards.
    m_BannerView = std::make_unique<AdNetworkBannerView>(BannerFrame(RootViewFrame(), isPad), appKey, placementId);
}

void BannerAdBridge::ShowBanner()
{
    if (m_BannerView == nullptr)
        return;
    HostViewController* root = HostGetRootViewController();
    // InitLib leaves the delegate unset, so after each InitLib a ShowBanner is needed before
    // ShowBannerTry can lead to an answer.
    m_BannerView->SetDelegate(this);
    m_BannerView->SetPresentingController(root);
    m_BannerView->SetRefreshInterval(kRefreshSeconds);
    m_BannerView->SetUsesLocation(false);
    m_BannerView->SetCloseButtonHidden(true);
    m_BannerView->SetAnimatesTransitions(true);
    // The root view gets a plain pointer, and m_BannerView stays the owner. Without a root view
    // the banner is not attached, yet the load below still starts.
    if (root != nullptr && root->GetView() != nullptr)
        root->GetView()->AddSubview(m_BannerView.get());
    m_BannerView->LoadAdAndShow();
}

void BannerAdBridge::ShowBannerTry()
{
    if (m_BannerView != nullptr)
        m_BannerView->LoadAdAndShow();
}

void BannerAdBridge::BannerDidReceiveAd(AdNetworkBannerView&)
{
    SendBridgeAnswer("OnBanner", kAnswerOk);
}

void BannerAdBridge::BannerDidFailToReceiveAd(AdNetworkBannerView&, const HostError&)
{
    SendBridgeAnswer("OnBanner", kAnswerFail);
}

extern "C" void BannerAdBridgeInitLib(const char* appKey, const char* placementId, int isPad, int, int)
{
    BannerAdBridge::Instance()->InitLib(BridgeText(appKey), BridgeText(placementId), isPad != 0);
}

extern "C" void BannerAdBridgeShowBanner()
{
    BannerAdBridge::Instance()->ShowBanner();
}

extern "C" void BannerAdBridgeShowBannerTry()
{
    BannerAdBridge::Instance()->ShowBannerTry();
}
