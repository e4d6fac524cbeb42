#pragma once

// The platform's own advertising (its banner view and interstitial ads) over
// an in-memory ad service: each ad request takes the next scripted answer
// (an ad is served when none is queued); nothing goes to the network. Ads
// load on the next pass of the main run loop after they are requested; what
// the user does with an ad (a tap, closing it) is the backend's side here.

#include "Platform/Host/HostError.h"
#include "Platform/Host/HostViews.h"
#include "Platform/Services/ScriptedAnswers.h"

#include <memory>
#include <string>

// The banner view's ad types.
constexpr int kAdTypeBanner = 0;
constexpr int kAdTypeMediumRectangle = 1;

// The error code of a request the service does not fill.
constexpr int kAdErrorInventoryUnavailable = 3;

// The service's answer to one request.
struct AdAnswer
{
    bool served = true;
    // The failure's description when nothing is served.
    std::string errorDescription;

    // The failure as the service reports it.
    HostError ToError() const { return {kAdErrorInventoryUnavailable, errorDescription, {}}; }
};

// An ad network: banner and interstitial requests, each answered as scripted.
class AdService
{
public:
    void QueueBannerAnswer(AdAnswer answer) { m_BannerAnswers.Queue(std::move(answer)); }
    void QueueInterstitialAnswer(AdAnswer answer) { m_InterstitialAnswers.Queue(std::move(answer)); }
    // Whether the action of a tapped ad opens another application.
    bool ActionsLeaveApplication() const { return m_ActionsLeaveApplication; }
    void SetActionsLeaveApplication(bool leave) { m_ActionsLeaveApplication = leave; }
    int GetBannerRequests() const { return m_BannerAnswers.GetRequests(); }
    int GetInterstitialRequests() const { return m_InterstitialAnswers.GetRequests(); }

    // The next answer of the kind, counting the request.
    AdAnswer TakeBannerAnswer() { return m_BannerAnswers.Take(); }
    AdAnswer TakeInterstitialAnswer() { return m_InterstitialAnswers.Take(); }
    // Back to serving every request, nothing counted.
    void Reset() { *this = AdService(); }

private:
    ScriptedAnswers<AdAnswer> m_BannerAnswers;
    ScriptedAnswers<AdAnswer> m_InterstitialAnswers;
    bool m_ActionsLeaveApplication = false;
};

// The platform's own advertising.
AdService& GetAdService();
// The third-party ad network of the game's banner and interstitial bridges
// (AdNetwork.h): a service of its own, scripted apart from the platform's.
AdService& GetAdNetworkService();

class AdBannerView;

class AdBannerViewDelegate
{
public:
    virtual ~AdBannerViewDelegate() = default;
    virtual void BannerViewDidLoadAd(AdBannerView&) {}
    virtual void BannerViewDidFailToReceiveAd(AdBannerView&, const HostError&) {}
    // Whether the action of the tapped ad may begin.
    virtual bool BannerViewActionShouldBegin(AdBannerView&, bool /*willLeaveApplication*/) { return true; }
    virtual void BannerViewActionDidFinish(AdBannerView&) {}
};

// A view that shows banner ads; it requests its first ad when it is made.
class AdBannerView : public HostView
{
public:
    explicit AdBannerView(int adType);

    int GetAdType() const { return m_AdType; }
    AdBannerViewDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(AdBannerViewDelegate* delegate) { m_Delegate = delegate; }
    bool IsBannerLoaded() const { return m_Loaded; }
    // The standard banner takes the whole width, 50 points high (32 in a
    // landscape shape); the medium rectangle is 300 by 250 points.
    HostSize SizeThatFits(HostSize size) const;
    // A banner keeps the size of its ad: laid out in a parent (after the
    // parent resized it, say), it takes the size that fits the parent.
    void LayoutSubviews() override;

    // Asks the service for an ad, answered on the next pass of the main run loop.
    void RequestAd();
    // The user taps the loaded ad: its action begins when the delegate lets
    // it. False when nothing is loaded or the delegate refused.
    bool Tap();
    bool IsActionInProgress() const { return m_ActionInProgress; }
    // The ad's action ends (its view closes, or the user comes back).
    void FinishAction();

private:
    int m_AdType;
    AdBannerViewDelegate* m_Delegate = nullptr;
    bool m_Loaded = false;
    bool m_ActionInProgress = false;
    // Answers still queued on the run loop hold this weakly: the view may go first.
    std::shared_ptr<AdBannerView*> m_Self = std::make_shared<AdBannerView*>(this);
};

class AdInterstitial;

class AdInterstitialDelegate
{
public:
    virtual ~AdInterstitialDelegate() = default;
    virtual void InterstitialAdDidLoad(AdInterstitial&) {}
    virtual void InterstitialAdDidFailWithError(AdInterstitial&, const HostError&) {}
    virtual void InterstitialAdDidUnload(AdInterstitial&) {}
    virtual bool InterstitialAdActionShouldBegin(AdInterstitial&, bool /*willLeaveApplication*/) { return true; }
    virtual void InterstitialAdActionDidFinish(AdInterstitial&) {}
};

// One full-screen ad; it requests its ad when it is made. A shown ad is used
// up: it is not loaded any more once closed.
class AdInterstitial
{
public:
    AdInterstitial();

    AdInterstitialDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(AdInterstitialDelegate* delegate) { m_Delegate = delegate; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsPresented() const { return m_Presenter != nullptr; }

    // Shows the loaded ad over the controller's view, which disappears.
    // False when nothing is loaded or the ad is shown already.
    bool PresentFromViewController(HostViewController* controller);
    // The user taps the shown ad: true when the delegate lets its action begin.
    bool Tap();
    // The user closes the shown ad: the controller's view appears again,
    // then the delegate hears that the ad's action finished.
    void Close();
    // The service withdraws the loaded ad.
    void Unload();

private:
    AdInterstitialDelegate* m_Delegate = nullptr;
    bool m_Loaded = false;
    HostViewController* m_Presenter = nullptr;
    std::shared_ptr<AdInterstitial*> m_Self = std::make_shared<AdInterstitial*>(this);
};
