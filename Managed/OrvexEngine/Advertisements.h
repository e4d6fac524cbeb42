#pragma once

// The engine's hooks for an advertisement service, inert on this platform:
// its natives answer that no ad can be shown, and its six events fire only
// when script code fires them.

#include "Platform/Moxtar/Delegate.h"
#include "Platform/Moxtar/String.h"

namespace OrvexEngine::Advertisements
{
// The service's callbacks: AdsCallback<> takes nothing, AdsCallback<T0, T1>
// two arguments.
template<class... T>
class AdsCallback : public Moxtar::TypedDelegate<AdsCallback<T...>, void(T...)>
{
public:
    static Moxtar::Class* BuildClass()
    {
        return Moxtar::FinishDelegateClass<AdsCallback>(
            Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine.Advertisements", "AdsCallback", sizeof...(T)));
    }
};

class OrvexAdsInternal : public System::Object
{
public:
    using Callback = AdsCallback<>;
    // Event 4: the finished ad's reward key, and whether it was skipped.
    using FinishedCallback = AdsCallback<System::String*, bool>;

    void _ctor() {}

    static void RegisterNative();
    static void Init(System::String* gameId, bool testModeEnabled, bool debugModeEnabled,
                     System::String* gameObjectName);
    static bool Show(System::String* zoneId, System::String* rewardItemKey, System::String* options);
    static bool CanShowAds(System::String* zoneId);
    static void SetLogLevel(int32_t logLevel);
    static void SetCampaignDataURL(System::String* url);

    static void add_onAdsReady(Callback* value) { Moxtar::AddHandler(onAdsReady, value); }
    static void remove_onAdsReady(Callback* value) { Moxtar::RemoveHandler(onAdsReady, value); }
    static void add_onAdsFailed(Callback* value) { Moxtar::AddHandler(onAdsFailed, value); }
    static void remove_onAdsFailed(Callback* value) { Moxtar::RemoveHandler(onAdsFailed, value); }
    static void add_onAdShown(Callback* value) { Moxtar::AddHandler(onAdShown, value); }
    static void remove_onAdShown(Callback* value) { Moxtar::RemoveHandler(onAdShown, value); }
    static void add_onAdHidden(Callback* value) { Moxtar::AddHandler(onAdHidden, value); }
    static void remove_onAdHidden(Callback* value) { Moxtar::RemoveHandler(onAdHidden, value); }
    static void add_onAdFinished(FinishedCallback* value) { Moxtar::AddHandler(onAdFinished, value); }
    static void remove_onAdFinished(FinishedCallback* value) { Moxtar::RemoveHandler(onAdFinished, value); }
    static void add_onAdStarted(Callback* value) { Moxtar::AddHandler(onAdStarted, value); }
    static void remove_onAdStarted(Callback* value) { Moxtar::RemoveHandler(onAdStarted, value); }
    // Empties all six events.
    static void RemoveAllEventHandlers();

    // Each invokes its event when it has handlers.
    static void CallOnAdsReady() { Fire(onAdsReady); }
    static void CallOnAdsFailed() { Fire(onAdsFailed); }
    static void CallOnAdShown() { Fire(onAdShown); }
    static void CallOnAdHidden() { Fire(onAdHidden); }
    static void CallOnAdFinished(System::String* rewardItemKey, bool skipped)
    {
        if (onAdFinished != nullptr)
            onAdFinished->Invoke(rewardItemKey, skipped);
    }
    static void CallOnAdStarted() { Fire(onAdStarted); }

    // The six events in their order; null while empty.
    static Callback* onAdsReady;
    static Callback* onAdsFailed;
    static Callback* onAdShown;
    static Callback* onAdHidden;
    static FinishedCallback* onAdFinished;
    static Callback* onAdStarted;

private:
    static void Fire(Callback* event)
    {
        if (event != nullptr)
            event->Invoke();
    }
};
} // namespace OrvexEngine::Advertisements
