/*
 * Keeps an advertising banner centred at a point worked out from a layout code and the parent's
 * size. A new layout, a new user centre, showing or hiding, the end of a rotation and a failed
 * load each end in Layout, which recomputes the place from the members and the parent's current
 * bounds. Not showing the banner means moving it out of the parent; the view's hidden flag serves
 * rotations. Ad events pause or resume the engine or are passed on to it as notifications.
 */
#include "Classes/Ads/OrvexADBanner.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInterface.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostScreen.h"

#include <cstdio>

namespace
{
// Where on one axis: 0 at the start edge, 1 at the end edge, 2 in the middle,
// 3 at the user centre.
double Place(int where, double parentSize, double size, double user)
{
    // The result is the banner's centre, not its edge: for a size of 50 in a parent of 320, the
    // places 0, 1 and 2 give 25, 295 and 160.
    switch (where)
    {
    case 0: return size / 2.0;
    case 1: return parentSize - size / 2.0;
    case 2: return parentSize / 2.0;
    default: return user;
    }
}
} // namespace

OrvexADBanner::OrvexADBanner(HostView* parent, int32_t layout, int adType) : m_BannerLayout(layout)
{
    HostLifecycleObserver handlers;
    handlers.interfaceWillChangeOrientation = [](void* banner, const HostViewController*) {
        static_cast<OrvexADBanner*>(banner)->InterfaceWillChangeOrientation();
    };
    handlers.interfaceDidChangeOrientation = [](void* banner, const HostViewController*) {
        static_cast<OrvexADBanner*>(banner)->InterfaceDidChangeOrientation();
    };
    // The observer is keyed by this object, which comes back as the callbacks' void pointer, so
    // the destructor has to remove it.
    HostAddLifecycleObserver(this, handlers);
    m_View = std::make_shared<AdBannerView>(adType);
    m_View->SetContentScaleFactor(HostGetMainScreen().GetScale());
    m_View->SetBounds(parent->GetBounds());
    m_View->SetAutoresizingMask(kHostAutoresizeFlexibleWidth | kHostAutoresizeFlexibleHeight);
    m_View->SetDelegate(this);
    m_ShowingBanner = false;
    // The view needs its parent before Layout runs, because Layout does nothing without a
    // superview.
    parent->AddSubview(m_View.get());
    Layout();
    EngineSetViewTouchMode(m_View.get(), 1);
}

OrvexADBanner::~OrvexADBanner()
{
    // Observer and delegate go first so that no later event reaches a destroyed object. The queued
    // block holds its own reference to the view, which keeps it alive until it has left its
    // parent.
    HostRemoveLifecycleObserver(this);
    EngineClearViewTouchMode(m_View.get());
    m_View->SetDelegate(nullptr);
    GetMainRunLoop().Dispatch([view = m_View] { view->RemoveFromSuperview(); });
}

void OrvexADBanner::LayoutBanner(int32_t layout)
{
    m_BannerLayout = layout;
    Layout();
}

void OrvexADBanner::PositionForUserLayout(HostPoint center)
{
    m_UserLayoutCenter = center;
    Layout();
}

void OrvexADBanner::ShowBanner(bool show)
{
    // Also undoes the hiding that a rotation leaves on a banner that was not to be shown.
    m_View->SetHidden(false);
    m_ShowingBanner = show;
    Layout();
}

void OrvexADBanner::InterfaceWillChangeOrientation()
{
    m_View->SetHidden(true);
}

void OrvexADBanner::InterfaceDidChangeOrientation()
{
    if (m_ShowingBanner)
        m_View->SetHidden(false);
    Layout();
}

void OrvexADBanner::Layout()
{
    HostView* parent = m_View->GetSuperview();
    if (parent == nullptr)
        return;
    const HostSize parentSize = parent->GetBounds().Size();
    const HostSize size = m_View->GetBounds().Size();
    const bool rectangle = m_View->GetAdType() == kAdTypeMediumRectangle;
    const bool user = m_BannerLayout == kBannerLayoutUser;

    // Only a medium rectangle can leave the horizontal middle. Layout 6 (binary 0110) puts a
    // rectangle at the right edge, vertically centred.
    double x = parentSize.width / 2.0;
    if (user && rectangle)
        x = m_UserLayoutCenter.x;
    else if (!user && rectangle)
        x = Place((m_BannerLayout >> 2) & 3, parentSize.width, size.width, m_UserLayoutCenter.x);

    // Not being shown outranks the layout: in a parent 480 high, a banner 50 high gets its centre
    // at 530 and its top at 505, past the bottom edge. Other banner types use just bit 0, so
    // layout 2 puts them at the top.
    double y = 0.0;
    if (!m_ShowingBanner)
        y = parentSize.height + size.height;
    else if (user)
        y = m_UserLayoutCenter.y;
    else
        y = Place(m_BannerLayout & (rectangle ? 3 : 1), parentSize.height, size.height, m_UserLayoutCenter.y);

    const HostSize fitting = m_View->SizeThatFits(parentSize);
    m_View->SetBounds(HostRect{0.0, 0.0, fitting.width, fitting.height});
    m_View->SetCenter(HostPoint{double(float(x)), double(float(y))});
    parent->LayoutSubviews();
}

bool OrvexADBanner::BannerViewActionShouldBegin(AdBannerView&, bool willLeaveApplication)
{
    // The engine pauses here only when the ad's action stays inside the application.
    if (!willLeaveApplication)
        EngineSetPaused(true);
    return true;
}

void OrvexADBanner::BannerViewActionDidFinish(AdBannerView&)
{
    EngineSetPaused(false);
    EngineNotifyBannerActionFinished();
}

void OrvexADBanner::BannerViewDidLoadAd(AdBannerView&)
{
    EngineNotifyBannerLoaded();
}

void OrvexADBanner::BannerViewDidFailToReceiveAd(AdBannerView&, const HostError& error)
{
    std::printf("ADBannerView error: %s\n", error.localizedDescription.c_str());
    std::fflush(stdout);
    // Cleared before the notification, so code that asks IsAdVisible in response already gets
    // false.
    m_ShowingBanner = false;
    EngineNotifyBannerFailed();
    Layout();
}
