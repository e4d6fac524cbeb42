#pragma once

// Loads, shows and reloads a full-screen ad of the platform's own
// advertising; reports a loaded ad to scripts through the engine's entry
// points and pauses the player while the ad covers the game.

#include "Platform/Services/AdService.h"

#include <memory>

class HostViewController;

class OrvexInterstitialAd : public AdInterstitialDelegate
{
public:
    // Loads the first ad. With `autoReload` a new ad is loaded after one was
    // used or unloaded.
    OrvexInterstitialAd(HostViewController* presentController, bool autoReload);
    ~OrvexInterstitialAd() override;
    OrvexInterstitialAd(const OrvexInterstitialAd&) = delete;
    OrvexInterstitialAd& operator=(const OrvexInterstitialAd&) = delete;

    // Null between an unload and the next load.
    AdInterstitial* GetInterstitial() const { return m_Interstitial.get(); }
    void Show();
    void ReloadAD();

    bool InterstitialAdActionShouldBegin(AdInterstitial& ad, bool willLeaveApplication) override;
    void InterstitialAdDidFailWithError(AdInterstitial& ad, const HostError& error) override;
    void InterstitialAdDidLoad(AdInterstitial& ad) override;
    void InterstitialAdDidUnload(AdInterstitial& ad) override;
    void InterstitialAdActionDidFinish(AdInterstitial& ad) override;

    // The root view's notifications while an ad is shown.
    void ViewDidDisappear();
    void ViewWillAppear();

private:
    void LoadAD();
    void UnloadAD();
    void HandleReloadAD();

    std::unique_ptr<AdInterstitial> m_Interstitial;
    HostViewController* m_PresentController;
    bool m_AutoReload;
    bool m_DidShowAd = false;
    // The reload after an ad was used runs on a later pass: the wrapper may go first.
    std::shared_ptr<OrvexInterstitialAd*> m_Self = std::make_shared<OrvexInterstitialAd*>(this);
};
