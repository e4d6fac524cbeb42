/*
 * Passes static facade calls straight on to the C entry points of the native bridges, turning
 * managed strings into UTF-8 on the way. The macro takes both the import's name and its signature
 * from the entry itself, so a call follows the declaration in the imports header. No state is kept
 * here and nothing comes back from a call.
 */
#include "Managed/Game/Ads/AdPlugins.h"

#include "Managed/Game/Ads/GamePluginImports.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"

#include <string>

// Calls a bridge's entry point, bound by its own name at the first call as
// the runtime binds a native import.
#define CALL_GAME_PLUGIN(entry, ...) OrvexEngine::InternalCall<#entry, decltype(entry)>()(__VA_ARGS__)

namespace Game
{
namespace
{
// Returns the copy by value. At the call sites it is a temporary that lives until the whole call
// expression ends, so a bridge must copy any text it wants to keep.
std::string Utf8(System::String* text)
{
    return Moxtar::ToUTF8(text);
}
} // namespace

void VideoAdPlugin::InitLib(System::String* appId, System::String* secret, System::String* channel,
                            System::String* userId)
{
    CALL_GAME_PLUGIN(VideoAdBridgeInitLib, Utf8(appId).c_str(), Utf8(secret).c_str(), Utf8(channel).c_str(),
                     Utf8(userId).c_str());
}

void VideoAdPlugin::CheckAD()
{
    CALL_GAME_PLUGIN(VideoAdBridgeCheckAD);
}

void VideoAdPlugin::ShowAD()
{
    CALL_GAME_PLUGIN(VideoAdBridgeShowAD);
}

void BannerAdPlugin::BannerInitLib(System::String* appKey, System::String* placementId, int32_t isPad,
                                   int32_t screenWidth, int32_t screenHeight)
{
    CALL_GAME_PLUGIN(BannerAdBridgeInitLib, Utf8(appKey).c_str(), Utf8(placementId).c_str(), isPad, screenWidth,
                     screenHeight);
}

void BannerAdPlugin::ShowBanner()
{
    CALL_GAME_PLUGIN(BannerAdBridgeShowBanner);
}

void BannerAdPlugin::ShowBannerTry()
{
    CALL_GAME_PLUGIN(BannerAdBridgeShowBannerTry);
}

void BannerAdPlugin::InterstitialInitLib(System::String* appKey, System::String* placementId)
{
    // From here on this class reaches the interstitial entry points instead of the banner ones;
    // its check and show share names with the video facade's but go to another bridge.
    CALL_GAME_PLUGIN(InterstitialAdBridgeInitLib, Utf8(appKey).c_str(), Utf8(placementId).c_str());
}

void BannerAdPlugin::CheckAD()
{
    CALL_GAME_PLUGIN(InterstitialAdBridgeCheckAD);
}

void BannerAdPlugin::ShowAD()
{
    CALL_GAME_PLUGIN(InterstitialAdBridgeShowAD);
}

void SharePlugin::InitLib(System::String* appKey, System::String* unused, System::String* chatAppId,
                          System::String* chatAppSecret)
{
    // The unused text is still converted and passed, because the entry point takes its four
    // arguments by position.
    CALL_GAME_PLUGIN(ShareBridgeInitLib, Utf8(appKey).c_str(), Utf8(unused).c_str(), Utf8(chatAppId).c_str(),
                     Utf8(chatAppSecret).c_str());
}

void SharePlugin::Share(System::String* unused, System::String* text, System::String* url, System::String* unusedToo)
{
    CALL_GAME_PLUGIN(ShareBridgeShare, Utf8(unused).c_str(), Utf8(text).c_str(), Utf8(url).c_str(),
                     Utf8(unusedToo).c_str());
}

void AnalyticsPlugin::Start(System::String* appKey, System::String* channel)
{
    CALL_GAME_PLUGIN(AnalyticsBridgeStart, Utf8(appKey).c_str(), Utf8(channel).c_str());
}
} // namespace Game
