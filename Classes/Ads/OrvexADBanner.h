#pragma once

// Places a banner of the platform's own advertising over a parent view at a
// layout position and keeps it placed across rotations; reports the
// banner's events to scripts through the engine's entry points.

#include "Platform/Host/HostGeometry.h"
#include "Platform/Services/AdService.h"

#include <cstdint>
#include <memory>

// The banner's layout: -1 places it at the user centre; else bits 0-1 give
// the vertical place (0 top, 1 bottom, 2 centre, 3 the user centre) and
// bits 2-3 the horizontal one (0 left, 1 right, 2 centre, 3 the user centre).
constexpr int32_t kBannerLayoutUser = -1;

class OrvexADBanner : public AdBannerViewDelegate
{
public:
    OrvexADBanner(HostView* parent, int32_t layout, int adType = kAdTypeBanner);
    // The view leaves its parent on a later pass of the main run loop.
    ~OrvexADBanner() override;
    OrvexADBanner(const OrvexADBanner&) = delete;
    OrvexADBanner& operator=(const OrvexADBanner&) = delete;

    AdBannerView* GetView() const { return m_View.get(); }
    // The banner is to be on screen.
    bool IsAdVisible() const { return m_ShowingBanner; }

    void LayoutBanner(int32_t layout);
    void PositionForUserLayout(HostPoint center);
    // A banner that is not shown sits below the parent's bottom edge.
    void ShowBanner(bool show);

    void InterfaceWillChangeOrientation();
    void InterfaceDidChangeOrientation();

    bool BannerViewActionShouldBegin(AdBannerView& banner, bool willLeaveApplication) override;
    void BannerViewActionDidFinish(AdBannerView& banner) override;
    void BannerViewDidLoadAd(AdBannerView& banner) override;
    void BannerViewDidFailToReceiveAd(AdBannerView& banner, const HostError& error) override;

private:
    void Layout();

    std::shared_ptr<AdBannerView> m_View;
    HostPoint m_UserLayoutCenter;
    int32_t m_BannerLayout;
    bool m_ShowingBanner = false;
};
