#pragma once

// The bridge between the game's scripts and the ad network's interstitials:
// one interstitial, loaded on every check or show and presented over the root
// view controller as soon as it has loaded; "OnADFinish" answers once it is
// shown ("ok") or failed to load ("fail"). A controller that owns the ad and
// is its delegate; it is never shown itself.

#include "Platform/Services/AdNetwork.h"

#include <memory>
#include <string>

class InterstitialAdBridge : public HostViewController, public AdNetworkInterstitialDelegate
{
public:
    // Made on first use; lives until the process ends.
    static InterstitialAdBridge* Instance();

    // A new interstitial for the key and placement, in place of any earlier one.
    void InitLib(const std::string& appKey, const std::string& placementId);
    // Both load an ad, which is shown once it has loaded; nothing before InitLib.
    void CheckAD();
    void ShowAD();
    AdNetworkInterstitial* GetInterstitial() const { return m_Interstitial.get(); }

    void InterstitialDidLoad(AdNetworkInterstitial& ad) override;
    void InterstitialDidFailToLoad(AdNetworkInterstitial& ad, const HostError& error) override;
    void InterstitialDidPresent(AdNetworkInterstitial& ad) override;
    void InterstitialDidExpose(AdNetworkInterstitial& ad) override;
    void InterstitialDidClick(AdNetworkInterstitial& ad) override;
    void InterstitialApplicationWillEnterBackground(AdNetworkInterstitial& ad) override;

private:
    InterstitialAdBridge();
    void LoadAd();

    std::unique_ptr<AdNetworkInterstitial> m_Interstitial;
};
