#pragma once

// The script side of the game's native bridges: static facades with one
// operation per entry point. Texts go to the bridge as UTF-8 copies made for
// the call and freed after it; numbers pass unchanged.

#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace Game
{
// Rewarded videos of the video-ads service.
class VideoAdPlugin : public System::Object
{
public:
    static void InitLib(System::String* appId, System::String* secret, System::String* channel, System::String* userId);
    static void CheckAD();
    static void ShowAD();
};

// Banners and interstitials of the ad network.
class BannerAdPlugin : public System::Object
{
public:
    static void BannerInitLib(System::String* appKey, System::String* placementId, int32_t isPad, int32_t screenWidth,
                              int32_t screenHeight);
    static void ShowBanner();
    static void ShowBannerTry();
    static void InterstitialInitLib(System::String* appKey, System::String* placementId);
    static void CheckAD();
    static void ShowAD();
};

// Shares of a link to the chat service's timeline.
class SharePlugin : public System::Object
{
public:
    static void InitLib(System::String* appKey, System::String* unused, System::String* chatAppId,
                        System::String* chatAppSecret);
    static void Share(System::String* unused, System::String* text, System::String* url, System::String* unusedToo);
};

// The analytics client, started once.
class AnalyticsPlugin : public System::Object
{
public:
    static void Start(System::String* appKey, System::String* channel);
};
} // namespace Game
