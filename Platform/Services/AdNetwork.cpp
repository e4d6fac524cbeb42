/*
 * Answers ad requests from the ad network's scripted service and reports the outcome to a
 * delegate. A load only queues a task on the main run loop; the task takes the next answer, stores
 * whether an ad was served and then calls the delegate if there is one. The interstitial also
 * keeps the controller it is shown over, which is what tells a shown ad from one that is merely
 * loaded.
 */
#include "Platform/Services/AdNetwork.h"

#include "Platform/Host/HostRunLoop.h"

AdNetworkBannerView::AdNetworkBannerView(const HostRect& frame, std::string appKey, std::string placementId)
    : HostView(frame), m_AppKey(std::move(appKey)), m_PlacementId(std::move(placementId))
{
}

void AdNetworkBannerView::LoadAdAndShow()
{
    GetMainRunLoop().Dispatch([self = std::weak_ptr<AdNetworkBannerView*>(m_Self)] {
        // The view is gone, so no answer is taken and the next scripted one stays for a later
        // request.
        if (self.expired())
            return;
        AdNetworkBannerView& view = **self.lock();
        const AdAnswer answer = GetAdNetworkService().TakeBannerAnswer();
        view.m_ShowingAd = answer.served;
        if (view.m_Delegate == nullptr)
            return;
        if (answer.served)
            view.m_Delegate->BannerDidReceiveAd(view);
        else
            view.m_Delegate->BannerDidFailToReceiveAd(view, answer.ToError());
    });
}

AdNetworkInterstitial::AdNetworkInterstitial(std::string appKey, std::string placementId)
    : m_AppKey(std::move(appKey)), m_PlacementId(std::move(placementId))
{
}

void AdNetworkInterstitial::LoadAd()
{
    GetMainRunLoop().Dispatch([self = std::weak_ptr<AdNetworkInterstitial*>(m_Self)] {
        if (self.expired())
            return;
        AdNetworkInterstitial& ad = **self.lock();
        const AdAnswer answer = GetAdNetworkService().TakeInterstitialAnswer();
        ad.m_Loaded = answer.served;
        if (ad.m_Delegate == nullptr)
            return;
        if (answer.served)
            ad.m_Delegate->InterstitialDidLoad(ad);
        else
            ad.m_Delegate->InterstitialDidFailToLoad(ad, answer.ToError());
    });
}

bool AdNetworkInterstitial::PresentFromViewController(HostViewController* controller)
{
    // m_Loaded stays true while the ad is shown, so the presenter is what refuses a second
    // presentation.
    if (!m_Loaded || m_Presenter != nullptr || controller == nullptr)
        return false;
    m_Presenter = controller;
    controller->ViewWillDisappear();
    controller->ViewDidDisappear();
    if (m_Delegate != nullptr)
    {
        m_Delegate->InterstitialDidPresent(*this);
        m_Delegate->InterstitialDidExpose(*this);
    }
    return true;
}

void AdNetworkInterstitial::Click()
{
    if (m_Presenter == nullptr || m_Delegate == nullptr)
        return;
    m_Delegate->InterstitialDidClick(*this);
    if (GetAdNetworkService().ActionsLeaveApplication())
        m_Delegate->InterstitialApplicationWillEnterBackground(*this);
}

void AdNetworkInterstitial::Close()
{
    HostViewController* presenter = m_Presenter;
    if (presenter == nullptr)
        return;
    // Cleared before the controller is told, so code it runs sees the ad closed and a nested Close
    // returns at once.
    m_Presenter = nullptr;
    m_Loaded = false;
    presenter->ViewWillAppear();
    presenter->ViewDidAppear();
}
