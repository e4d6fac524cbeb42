/*
 * Implements the platform's banner and interstitial over scripted ad services. A request queues a
 * task on the main run loop, which takes the next answer, stores whether an ad was served and
 * calls the delegate if one is set. Both classes request in their constructor, and since the
 * answer comes on a later pass, a delegate set right after construction still hears it. A tap
 * needs a loaded banner or a presented interstitial, and a delegate may refuse its action.
 */
#include "Platform/Services/AdService.h"

#include "Platform/Host/HostRunLoop.h"

AdService& GetAdService()
{
    static AdService service;
    return service;
}

AdService& GetAdNetworkService()
{
    static AdService service;
    return service;
}

AdBannerView::AdBannerView(int adType) : m_AdType(adType)
{
    RequestAd();
}

HostSize AdBannerView::SizeThatFits(HostSize size) const
{
    if (m_AdType == kAdTypeMediumRectangle)
        return {300.0, 250.0};
    // A 480x320 parent gives 480x32 and a 320x480 one 320x50; a square counts as portrait.
    return {size.width, size.width > size.height ? 32.0 : 50.0};
}

void AdBannerView::LayoutSubviews()
{
    if (const HostView* parent = GetSuperview())
    {
        const HostSize size = SizeThatFits(parent->GetBounds().Size());
        SetBounds({0.0, 0.0, size.width, size.height});
    }
}

void AdBannerView::RequestAd()
{
    GetMainRunLoop().Dispatch([self = std::weak_ptr<AdBannerView*>(m_Self)] {
        if (self.expired())
            return;
        AdBannerView& view = **self.lock();
        const AdAnswer answer = GetAdService().TakeBannerAnswer();
        // Each answer overwrites the last, so a failed request also takes away an ad loaded
        // before.
        view.m_Loaded = answer.served;
        if (view.m_Delegate == nullptr)
            return;
        if (answer.served)
            view.m_Delegate->BannerViewDidLoadAd(view);
        else
            view.m_Delegate->BannerViewDidFailToReceiveAd(view, answer.ToError());
    });
}

bool AdBannerView::Tap()
{
    if (!m_Loaded || m_ActionInProgress)
        return false;
    const bool leaves = GetAdService().ActionsLeaveApplication();
    if (m_Delegate != nullptr && !m_Delegate->BannerViewActionShouldBegin(*this, leaves))
        return false;
    m_ActionInProgress = true;
    return true;
}

void AdBannerView::FinishAction()
{
    if (!m_ActionInProgress)
        return;
    // Cleared first, so the delegate may start a new action from the callback.
    m_ActionInProgress = false;
    if (m_Delegate != nullptr)
        m_Delegate->BannerViewActionDidFinish(*this);
}

// The only request this object makes: after Close or Unload, another ad needs a new
// AdInterstitial.
AdInterstitial::AdInterstitial()
{
    GetMainRunLoop().Dispatch([self = std::weak_ptr<AdInterstitial*>(m_Self)] {
        if (self.expired())
            return;
        AdInterstitial& ad = **self.lock();
        const AdAnswer answer = GetAdService().TakeInterstitialAnswer();
        ad.m_Loaded = answer.served;
        if (ad.m_Delegate == nullptr)
            return;
        if (answer.served)
            ad.m_Delegate->InterstitialAdDidLoad(ad);
        else
            ad.m_Delegate->InterstitialAdDidFailWithError(ad, answer.ToError());
    });
}

bool AdInterstitial::PresentFromViewController(HostViewController* controller)
{
    if (!m_Loaded || m_Presenter != nullptr || controller == nullptr)
        return false;
    m_Presenter = controller;
    controller->ViewWillDisappear();
    controller->ViewDidDisappear();
    return true;
}

bool AdInterstitial::Tap()
{
    if (m_Presenter == nullptr)
        return false;
    return m_Delegate == nullptr ||
           m_Delegate->InterstitialAdActionShouldBegin(*this, GetAdService().ActionsLeaveApplication());
}

void AdInterstitial::Close()
{
    HostViewController* presenter = m_Presenter;
    if (presenter == nullptr)
        return;
    m_Presenter = nullptr;
    m_Loaded = false;
    // Copied to the stack because m_Self goes with the ad; it is tested before the member
    // m_Delegate is read.
    const std::weak_ptr<AdInterstitial*> self = m_Self;
    presenter->ViewWillAppear();
    presenter->ViewDidAppear();
    // The controller's observers may have let the ad go.
    if (!self.expired() && m_Delegate != nullptr)
        m_Delegate->InterstitialAdActionDidFinish(*this);
}

void AdInterstitial::Unload()
{
    // A presented ad keeps its presenter here, so Close still has to bring the controller's view
    // back.
    if (!m_Loaded)
        return;
    m_Loaded = false;
    if (m_Delegate != nullptr)
        m_Delegate->InterstitialAdDidUnload(*this);
}
