/*
 * Connects the script-side ad class to the engine in both directions. Outgoing calls such as Show
 * pass their arguments unchanged to a native function identified by its full signature. Incoming
 * calls arrive at the CallOn methods, registered here by name, which invoke static delegates
 * holding the script's handlers. Those delegates are shared program-wide, so clearing them affects
 * every subscriber.
 */
#include "Managed/OrvexEngine/Advertisements.h"

#include "Managed/OrvexEngine/InternalCall.h"

namespace OrvexEngine::Advertisements
{
OrvexAdsInternal::Callback* OrvexAdsInternal::onAdsReady = nullptr;
OrvexAdsInternal::Callback* OrvexAdsInternal::onAdsFailed = nullptr;
OrvexAdsInternal::Callback* OrvexAdsInternal::onAdShown = nullptr;
OrvexAdsInternal::Callback* OrvexAdsInternal::onAdHidden = nullptr;
// Has its own delegate type because its handlers receive the reward key and the skipped flag.
OrvexAdsInternal::FinishedCallback* OrvexAdsInternal::onAdFinished = nullptr;
OrvexAdsInternal::Callback* OrvexAdsInternal::onAdStarted = nullptr;

void OrvexAdsInternal::RegisterNative()
{
    InternalCall<"OrvexEngine.Advertisements.OrvexAdsInternal::RegisterNative()", void()>()();
}

void OrvexAdsInternal::Init(System::String* gameId, bool testModeEnabled, bool debugModeEnabled,
                            System::String* gameObjectName)
{
    // The signature string and the C++ function type describe the same call twice, System.Boolean
    // beside bool and System.String beside System::String*. A parameter change has to be made in
    // both, in the same order.
    InternalCall<"OrvexEngine.Advertisements.OrvexAdsInternal::Init(System.String,System.Boolean,System.Boolean,"
                 "System.String)",
                 void(System::String*, bool, bool, System::String*)>()(gameId, testModeEnabled, debugModeEnabled,
                                                                       gameObjectName);
}

bool OrvexAdsInternal::Show(System::String* zoneId, System::String* rewardItemKey, System::String* options)
{
    // The method is static, so the arguments start with the zone and no object precedes them. The
    // native's answer is returned as it is.
    return InternalCall<"OrvexEngine.Advertisements.OrvexAdsInternal::Show(System.String,System.String,System.String)",
                        bool(System::String*, System::String*, System::String*)>()(zoneId, rewardItemKey, options);
}

bool OrvexAdsInternal::CanShowAds(System::String* zoneId)
{
    return InternalCall<"OrvexEngine.Advertisements.OrvexAdsInternal::CanShowAds(System.String)",
                        bool(System::String*)>()(zoneId);
}

void OrvexAdsInternal::SetLogLevel(int32_t logLevel)
{
    InternalCall<"OrvexEngine.Advertisements.OrvexAdsInternal::SetLogLevel(System.Int32)", void(int32_t)>()(logLevel);
}

void OrvexAdsInternal::SetCampaignDataURL(System::String* url)
{
    InternalCall<"OrvexEngine.Advertisements.OrvexAdsInternal::SetCampaignDataURL(System.String)",
                 void(System::String*)>()(url);
}

void OrvexAdsInternal::RemoveAllEventHandlers()
{
    // One chained assignment works for these five because they share the Callback type;
    // onAdFinished is a different pointer type and needs its own. Afterwards the CallOn methods do
    // nothing until a handler is added again.
    onAdsReady = onAdsFailed = onAdShown = onAdHidden = onAdStarted = nullptr;
    onAdFinished = nullptr;
}

namespace
{
using Ads = OrvexAdsInternal;
// A new event needs its static field and its CallOn method listed here as well as declared in the
// header.
const auto s_OrvexAdsInternal =
    Moxtar::ClassBuilder<Ads>("OrvexEngine.dll", "OrvexEngine.Advertisements", "OrvexAdsInternal")
        .StaticField("onAdsReady", &Ads::onAdsReady, Moxtar::kFieldPrivate)
        .StaticField("onAdsFailed", &Ads::onAdsFailed, Moxtar::kFieldPrivate)
        .StaticField("onAdShown", &Ads::onAdShown, Moxtar::kFieldPrivate)
        .StaticField("onAdHidden", &Ads::onAdHidden, Moxtar::kFieldPrivate)
        .StaticField("onAdFinished", &Ads::onAdFinished, Moxtar::kFieldPrivate)
        .StaticField("onAdStarted", &Ads::onAdStarted, Moxtar::kFieldPrivate)
        .Constructor<&Ads::_ctor>()
        .Method<&Ads::RemoveAllEventHandlers>("RemoveAllEventHandlers")
        .Method<&Ads::CallOnAdsReady>("CallOnAdsReady")
        .Method<&Ads::CallOnAdsFailed>("CallOnAdsFailed")
        .Method<&Ads::CallOnAdShown>("CallOnAdShown")
        .Method<&Ads::CallOnAdHidden>("CallOnAdHidden")
        .Method<&Ads::CallOnAdFinished>("CallOnAdFinished")
        .Method<&Ads::CallOnAdStarted>("CallOnAdStarted");
} // namespace
} // namespace OrvexEngine::Advertisements
