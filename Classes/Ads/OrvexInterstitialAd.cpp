/*
 * Owns at most one interstitial ad, presents it on request and replaces it after use. A failure
 * loads a new ad whatever m_AutoReload says, while an unloaded or finished one goes through
 * HandleReloadAD, which loads another only if m_AutoReload is set. During a presentation a
 * lifecycle observer pauses the engine when a view disappears and resumes it when one is about to
 * appear.
 */
#include "Classes/Ads/OrvexInterstitialAd.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInterface.h"
#include "Platform/Host/HostRunLoop.h"

#include <cstdio>

OrvexInterstitialAd::OrvexInterstitialAd(HostViewController* presentController, bool autoReload)
    : m_PresentController(presentController), m_AutoReload(autoReload)
{
    LoadAD();
}

OrvexInterstitialAd::~OrvexInterstitialAd()
{
    HostRemoveLifecycleObserver(this);
    UnloadAD();
}

void OrvexInterstitialAd::LoadAD()
{
    m_Interstitial = std::make_unique<AdInterstitial>();
    m_Interstitial->SetDelegate(this);
}

void OrvexInterstitialAd::UnloadAD()
{
    // The delegate is cleared first so that the ad cannot call back while it is being destroyed.
    if (m_Interstitial)
        m_Interstitial->SetDelegate(nullptr);
    m_Interstitial.reset();
}

void OrvexInterstitialAd::HandleReloadAD()
{
    // Without auto reload this leaves no ad, and Show then has nothing to present until ReloadAD
    // is called.
    UnloadAD();
    if (m_AutoReload)
        LoadAD();
}

void OrvexInterstitialAd::ReloadAD()
{
    UnloadAD();
    LoadAD();
}

void OrvexInterstitialAd::Show()
{
    HostLifecycleObserver handlers;
    handlers.viewDidDisappear = [](void* ad, const HostViewController*) {
        static_cast<OrvexInterstitialAd*>(ad)->ViewDidDisappear();
    };
    handlers.viewWillAppear = [](void* ad, const HostViewController*) {
        static_cast<OrvexInterstitialAd*>(ad)->ViewWillAppear();
    };
    HostAddLifecycleObserver(this, handlers);
    m_DidShowAd = true;
    if (m_Interstitial)
        m_Interstitial->PresentFromViewController(m_PresentController);
}

bool OrvexInterstitialAd::InterstitialAdActionShouldBegin(AdInterstitial&, bool)
{
    return true;
}

void OrvexInterstitialAd::InterstitialAdDidFailWithError(AdInterstitial&, const HostError& error)
{
    std::printf("ADInterstitialAd error: %s\n", error.localizedDescription.c_str());
    std::fflush(stdout);
    ReloadAD();
}

void OrvexInterstitialAd::InterstitialAdDidLoad(AdInterstitial&)
{
    EngineNotifyInterstitialLoaded();
}

void OrvexInterstitialAd::InterstitialAdDidUnload(AdInterstitial&)
{
    HandleReloadAD();
}

void OrvexInterstitialAd::InterstitialAdActionDidFinish(AdInterstitial&)
{
    // The flag set by Show lets one finished action through per presentation, so a repeated event
    // queues no second reload.
    if (!m_DidShowAd)
        return;
    m_DidShowAd = false;
    // The reload destroys the ad that is making this call, so it waits for the run loop. The weak
    // pointer expires with m_Self, and the block then does nothing.
    GetMainRunLoop().Dispatch([self = std::weak_ptr<OrvexInterstitialAd*>(m_Self)] {
        if (!self.expired())
            (*self.lock())->HandleReloadAD();
    });
}

void OrvexInterstitialAd::ViewDidDisappear()
{
    EngineSetPaused(true);
}

void OrvexInterstitialAd::ViewWillAppear()
{
    EngineSetPaused(false);
    // The observer covers a single presentation; the next Show adds it again.
    HostRemoveLifecycleObserver(this);
}
