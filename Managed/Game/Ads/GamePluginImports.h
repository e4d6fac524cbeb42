#pragma once

// The C entry points of the game's native bridges to its ad, share and
// analytics services, as the game's script code calls them. Every text is
// NUL-terminated UTF-8 owned by the caller (null counts as empty); nothing is
// returned. The bridges answer the game object "ADManager" through the
// script message queue (PluginSendMessage), delivered at a later frame.
// Main thread only.

// Banners of the ad network: the banner is placed at the bottom centre of the
// root view; the screen size given is not used.
extern "C" void BannerAdBridgeInitLib(const char* appKey, const char* placementId, int isPad, int screenWidth,
                                      int screenHeight);
extern "C" void BannerAdBridgeShowBanner();
extern "C" void BannerAdBridgeShowBannerTry();
// Interstitials of the same network; a check and a show both load one, which
// is presented as soon as it has loaded.
extern "C" void InterstitialAdBridgeInitLib(const char* appKey, const char* placementId);
extern "C" void InterstitialAdBridgeCheckAD();
extern "C" void InterstitialAdBridgeShowAD();
// Rewarded videos: a check shows the service's video pop-up; a show does nothing.
extern "C" void VideoAdBridgeInitLib(const char* appId, const char* secret, const char* channel, const char* userId);
extern "C" void VideoAdBridgeCheckAD();
extern "C" void VideoAdBridgeShowAD();
// A link shared to the chat service's timeline; the unused texts are not read.
extern "C" void ShareBridgeInitLib(const char* appKey, const char* unused, const char* chatAppId,
                                   const char* chatAppSecret);
extern "C" void ShareBridgeShare(const char* unused, const char* text, const char* url, const char* unusedToo);
extern "C" void AnalyticsBridgeStart(const char* appKey, const char* channel);
