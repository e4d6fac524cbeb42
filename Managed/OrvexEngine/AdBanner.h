#pragma once

// The platform's own banner and interstitial ads as scripts see them: static
// events that the host's ad wrappers fire, a frame after the ad's callback.

#include "Platform/Moxtar/Delegate.h"

namespace OrvexEngine::iOS
{
// The callback of the banner and interstitial events.
class AdEventCallback : public Moxtar::TypedDelegate<AdEventCallback, void()>
{
public:
    static Moxtar::Class* BuildClass();
};

class ADBannerView : public System::Object
{
public:
    static void add_onBannerWasClicked(AdEventCallback* value) { Moxtar::AddHandler(onBannerWasClicked, value); }
    static void remove_onBannerWasClicked(AdEventCallback* value) { Moxtar::RemoveHandler(onBannerWasClicked, value); }
    static void add_onBannerWasLoaded(AdEventCallback* value) { Moxtar::AddHandler(onBannerWasLoaded, value); }
    static void remove_onBannerWasLoaded(AdEventCallback* value) { Moxtar::RemoveHandler(onBannerWasLoaded, value); }
    static void add_onBannerFailedToLoad(AdEventCallback* value) { Moxtar::AddHandler(onBannerFailedToLoad, value); }
    static void remove_onBannerFailedToLoad(AdEventCallback* value)
    {
        Moxtar::RemoveHandler(onBannerFailedToLoad, value);
    }

    // Called by the engine by name, each invoking its event when it has handlers.
    static void FireBannerWasClicked() { Fire(onBannerWasClicked); }
    static void FireBannerWasLoaded() { Fire(onBannerWasLoaded); }
    static void FireBannerFailedToLoad() { Fire(onBannerFailedToLoad); }

    static AdEventCallback* onBannerWasClicked;
    static AdEventCallback* onBannerWasLoaded;
    static AdEventCallback* onBannerFailedToLoad;

    static void Fire(AdEventCallback* event)
    {
        if (event != nullptr)
            event->Invoke();
    }
};

class ADInterstitialAd : public System::Object
{
public:
    static void add_onInterstitialWasLoaded(AdEventCallback* value)
    {
        Moxtar::AddHandler(onInterstitialWasLoaded, value);
    }
    static void remove_onInterstitialWasLoaded(AdEventCallback* value)
    {
        Moxtar::RemoveHandler(onInterstitialWasLoaded, value);
    }
    static void FireInterstitialWasLoaded() { ADBannerView::Fire(onInterstitialWasLoaded); }

    static AdEventCallback* onInterstitialWasLoaded;
};
} // namespace OrvexEngine::iOS
