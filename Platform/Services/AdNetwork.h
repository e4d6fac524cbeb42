#pragma once

// The third-party ad network the game's banner and interstitial bridges
// drive, in memory over its own scripted service (GetAdNetworkService): each
// load takes the next answer (an ad when none is queued) and is answered on
// the next pass of the main run loop; nothing goes to the network. What the
// user does with a shown ad (a click, closing it) is the backend's side here.

#include "Platform/Services/AdService.h"

#include <memory>
#include <string>

class AdNetworkBannerView;

class AdNetworkBannerDelegate
{
public:
    virtual ~AdNetworkBannerDelegate() = default;
    virtual void BannerDidReceiveAd(AdNetworkBannerView&) {}
    virtual void BannerDidFailToReceiveAd(AdNetworkBannerView&, const HostError&) {}
};

// A banner of the network for one application key and placement, placed at
// the frame it is made with.
class AdNetworkBannerView : public HostView
{
public:
    AdNetworkBannerView(const HostRect& frame, std::string appKey, std::string placementId);

    const std::string& GetAppKey() const { return m_AppKey; }
    const std::string& GetPlacementId() const { return m_PlacementId; }
    AdNetworkBannerDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(AdNetworkBannerDelegate* delegate) { m_Delegate = delegate; }
    // The controller whose view the banner's ad pages are shown over.
    HostViewController* GetPresentingController() const { return m_PresentingController; }
    void SetPresentingController(HostViewController* controller) { m_PresentingController = controller; }
    // Seconds between the network's own refreshes of a shown banner.
    int GetRefreshInterval() const { return m_RefreshInterval; }
    void SetRefreshInterval(int seconds) { m_RefreshInterval = seconds; }
    bool GetUsesLocation() const { return m_UsesLocation; }
    void SetUsesLocation(bool uses) { m_UsesLocation = uses; }
    bool IsCloseButtonHidden() const { return m_CloseButtonHidden; }
    void SetCloseButtonHidden(bool hidden) { m_CloseButtonHidden = hidden; }
    bool GetAnimatesTransitions() const { return m_AnimatesTransitions; }
    void SetAnimatesTransitions(bool animates) { m_AnimatesTransitions = animates; }
    // A received ad shows until a later load fails.
    bool IsShowingAd() const { return m_ShowingAd; }

    // Asks the network for an ad to show, answered on the next pass.
    void LoadAdAndShow();

private:
    std::string m_AppKey;
    std::string m_PlacementId;
    AdNetworkBannerDelegate* m_Delegate = nullptr;
    HostViewController* m_PresentingController = nullptr;
    int m_RefreshInterval = 0;
    bool m_UsesLocation = true;
    bool m_CloseButtonHidden = false;
    bool m_AnimatesTransitions = false;
    bool m_ShowingAd = false;
    // Answers still queued on the run loop hold this weakly: the view may go first.
    std::shared_ptr<AdNetworkBannerView*> m_Self = std::make_shared<AdNetworkBannerView*>(this);
};

class AdNetworkInterstitial;

class AdNetworkInterstitialDelegate
{
public:
    virtual ~AdNetworkInterstitialDelegate() = default;
    virtual void InterstitialDidLoad(AdNetworkInterstitial&) {}
    virtual void InterstitialDidFailToLoad(AdNetworkInterstitial&, const HostError&) {}
    virtual void InterstitialDidPresent(AdNetworkInterstitial&) {}
    // The shown ad was seen: the network counts an exposure.
    virtual void InterstitialDidExpose(AdNetworkInterstitial&) {}
    virtual void InterstitialDidClick(AdNetworkInterstitial&) {}
    // A click on the ad opens another application.
    virtual void InterstitialApplicationWillEnterBackground(AdNetworkInterstitial&) {}
};

// A full-screen ad of the network for one application key and placement.
// A shown ad is used up: it is not loaded any more once closed.
class AdNetworkInterstitial
{
public:
    AdNetworkInterstitial(std::string appKey, std::string placementId);

    const std::string& GetAppKey() const { return m_AppKey; }
    const std::string& GetPlacementId() const { return m_PlacementId; }
    AdNetworkInterstitialDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(AdNetworkInterstitialDelegate* delegate) { m_Delegate = delegate; }
    bool GetUsesLocation() const { return m_UsesLocation; }
    void SetUsesLocation(bool uses) { m_UsesLocation = uses; }
    bool IsLoaded() const { return m_Loaded; }
    HostViewController* GetPresenter() const { return m_Presenter; }

    // Asks the network for an ad, answered on the next pass.
    void LoadAd();
    // Shows the loaded ad over the controller's view, which disappears; the
    // delegate hears that it was presented and exposed. False when nothing is
    // loaded, the ad is shown already or there is no controller.
    bool PresentFromViewController(HostViewController* controller);
    // The user clicks the shown ad.
    void Click();
    // The user closes the shown ad: the controller's view appears again.
    void Close();

private:
    std::string m_AppKey;
    std::string m_PlacementId;
    AdNetworkInterstitialDelegate* m_Delegate = nullptr;
    bool m_UsesLocation = true;
    bool m_Loaded = false;
    HostViewController* m_Presenter = nullptr;
    std::shared_ptr<AdNetworkInterstitial*> m_Self = std::make_shared<AdNetworkInterstitial*>(this);
};
