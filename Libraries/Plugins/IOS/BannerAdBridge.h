#pragma once

// The bridge between the game's scripts and the ad network's banners: one
// banner view, placed at the bottom centre of the root view controller's
// view, whose answers reach "ADManager" as "OnBanner". A controller that owns
// the banner and is its delegate; it is never shown itself.

#include "Platform/Services/AdNetwork.h"

#include <memory>
#include <string>

class BannerAdBridge : public HostViewController, public AdNetworkBannerDelegate
{
public:
    // The network refreshes a shown banner this often.
    static constexpr int kRefreshSeconds = 30;

    // Made on first use; lives until the process ends.
    static BannerAdBridge* Instance();
    // Where a banner goes in a root view of the frame: 320 x 50 points on a
    // phone and 468 x 60 on a tablet, in the units of a screen 640 wide,
    // never wider than the view, at the bottom, centred.
    static HostRect BannerFrame(const HostRect& rootFrame, bool isPad);

    // Makes a new banner view at the bottom of the root view, in place of any
    // earlier one; it shows nothing until ShowBanner.
    void InitLib(const std::string& appKey, const std::string& placementId, bool isPad);
    // Puts the banner over the root view and loads an ad into it; again
    // later, it only brings the banner to the front and loads again.
    void ShowBanner();
    // Loads an ad into the banner again.
    void ShowBannerTry();
    AdNetworkBannerView* GetBannerView() const { return m_BannerView.get(); }

    void BannerDidReceiveAd(AdNetworkBannerView& banner) override;
    void BannerDidFailToReceiveAd(AdNetworkBannerView& banner, const HostError& error) override;

private:
    std::unique_ptr<AdNetworkBannerView> m_BannerView;
};
