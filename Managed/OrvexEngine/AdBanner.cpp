/*
 * Stores the handlers of the banner and interstitial events and registers both classes with the
 * script runtime. Each event is a static delegate, shared program-wide, which the header's add and
 * remove methods change and its fire methods invoke.
 */
#include "Managed/OrvexEngine/AdBanner.h"

namespace OrvexEngine::iOS
{
// Null means no handler is attached; Fire tests for it before invoking.
AdEventCallback* ADBannerView::onBannerWasClicked = nullptr;
AdEventCallback* ADBannerView::onBannerWasLoaded = nullptr;
AdEventCallback* ADBannerView::onBannerFailedToLoad = nullptr;
AdEventCallback* ADInterstitialAd::onInterstitialWasLoaded = nullptr;

Moxtar::Class* AdEventCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<AdEventCallback>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine.iOS", "AdEventCallback", 0));
}

namespace
{
// The engine finds the fire methods by these strings, so renaming one here would cut its event off
// from the engine.
const auto s_ADBannerView =
    Moxtar::ClassBuilder<ADBannerView>("OrvexEngine.dll", "OrvexEngine.iOS", "ADBannerView")
        .StaticField("onBannerWasClicked", &ADBannerView::onBannerWasClicked, Moxtar::kFieldPrivate)
        .StaticField("onBannerWasLoaded", &ADBannerView::onBannerWasLoaded, Moxtar::kFieldPrivate)
        .StaticField("onBannerFailedToLoad", &ADBannerView::onBannerFailedToLoad, Moxtar::kFieldPrivate)
        .Method<&ADBannerView::FireBannerWasClicked>("FireBannerWasClicked")
        .Method<&ADBannerView::FireBannerWasLoaded>("FireBannerWasLoaded")
        .Method<&ADBannerView::FireBannerFailedToLoad>("FireBannerFailedToLoad");
const auto s_ADInterstitialAd =
    Moxtar::ClassBuilder<ADInterstitialAd>("OrvexEngine.dll", "OrvexEngine.iOS", "ADInterstitialAd")
        .StaticField("onInterstitialWasLoaded", &ADInterstitialAd::onInterstitialWasLoaded, Moxtar::kFieldPrivate)
        .Method<&ADInterstitialAd::FireInterstitialWasLoaded>("FireInterstitialWasLoaded");
} // namespace
} // namespace OrvexEngine::iOS
