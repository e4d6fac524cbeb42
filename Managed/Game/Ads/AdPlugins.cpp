#include "Managed/Game/Ads/AdPlugins.h"

#include "Libraries/Plugins/IOS/GamePlugins.h"
#include "Managed/OrvexEngine/InternalCall.h"

#include <string>

// A bridge's entry point, bound by its own name at the first call as the
// runtime binds a native import.
#define GAME_PLUGIN_ENTRY(entry) (*OrvexEngine::InternalCall<#entry, decltype(entry)>())

namespace Game
{
namespace
{
std::string Utf8(System::String* text)
{
    return Moxtar::ToUTF8(text);
}
} // namespace

void VideoAdPlugin::InitLib(System::String* appId, System::String* secret, System::String* channel,
                            System::String* userId)
{
    GAME_PLUGIN_ENTRY(VideoAdBridgeInitLib)
    (Utf8(appId).c_str(), Utf8(secret).c_str(), Utf8(channel).c_str(), Utf8(userId).c_str());
}

void VideoAdPlugin::CheckAD()
{
    GAME_PLUGIN_ENTRY(VideoAdBridgeCheckAD)();
}

void VideoAdPlugin::ShowAD()
{
    GAME_PLUGIN_ENTRY(VideoAdBridgeShowAD)();
}

void BannerAdPlugin::BannerInitLib(System::String* appKey, System::String* placementId, int32_t isPad,
                                   int32_t screenWidth, int32_t screenHeight)
{
    GAME_PLUGIN_ENTRY(BannerAdBridgeInitLib)(Utf8(appKey).c_str(), Utf8(placementId).c_str(), isPad, screenWidth,
                                             screenHeight);
}

void BannerAdPlugin::ShowBanner()
{
    GAME_PLUGIN_ENTRY(BannerAdBridgeShowBanner)();
}

void BannerAdPlugin::ShowBannerTry()
{
    GAME_PLUGIN_ENTRY(BannerAdBridgeShowBannerTry)();
}

void BannerAdPlugin::InterstitialInitLib(System::String* appKey, System::String* placementId)
{
    GAME_PLUGIN_ENTRY(InterstitialAdBridgeInitLib)(Utf8(appKey).c_str(), Utf8(placementId).c_str());
}

void BannerAdPlugin::CheckAD()
{
    GAME_PLUGIN_ENTRY(InterstitialAdBridgeCheckAD)();
}

void BannerAdPlugin::ShowAD()
{
    GAME_PLUGIN_ENTRY(InterstitialAdBridgeShowAD)();
}

void SharePlugin::InitLib(System::String* appKey, System::String* unused, System::String* chatAppId,
                          System::String* chatAppSecret)
{
    GAME_PLUGIN_ENTRY(ShareBridgeInitLib)
    (Utf8(appKey).c_str(), Utf8(unused).c_str(), Utf8(chatAppId).c_str(), Utf8(chatAppSecret).c_str());
}

void SharePlugin::Share(System::String* unused, System::String* text, System::String* url, System::String* unusedToo)
{
    GAME_PLUGIN_ENTRY(ShareBridgeShare)
    (Utf8(unused).c_str(), Utf8(text).c_str(), Utf8(url).c_str(), Utf8(unusedToo).c_str());
}

void AnalyticsPlugin::Start(System::String* appKey, System::String* channel)
{
    GAME_PLUGIN_ENTRY(AnalyticsBridgeStart)(Utf8(appKey).c_str(), Utf8(channel).c_str());
}
} // namespace Game
