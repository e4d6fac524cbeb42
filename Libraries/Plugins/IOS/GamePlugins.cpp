/*
 * Enters the bridges' entry points in the internal-call registry, with a macro that turns each
 * function's identifier into its lookup name. Renaming an entry point therefore changes the name
 * script code has to ask for. A new entry point stays unbound until it gets its own line in
 * RegisterGamePlugins.
 */
#include "Libraries/Plugins/IOS/GamePlugins.h"

#include "Runtime/Moxtar/InternalCallRegistry.h"

// The name script code binds is the entry point's own.
#define REGISTER_GAME_PLUGIN_ENTRY(entry) RegisterInternalCall(#entry, reinterpret_cast<const void*>(&entry))

void RegisterGamePlugins()
{
    REGISTER_GAME_PLUGIN_ENTRY(BannerAdBridgeInitLib);
    REGISTER_GAME_PLUGIN_ENTRY(BannerAdBridgeShowBanner);
    REGISTER_GAME_PLUGIN_ENTRY(BannerAdBridgeShowBannerTry);
    REGISTER_GAME_PLUGIN_ENTRY(InterstitialAdBridgeInitLib);
    REGISTER_GAME_PLUGIN_ENTRY(InterstitialAdBridgeCheckAD);
    REGISTER_GAME_PLUGIN_ENTRY(InterstitialAdBridgeShowAD);
    REGISTER_GAME_PLUGIN_ENTRY(VideoAdBridgeInitLib);
    REGISTER_GAME_PLUGIN_ENTRY(VideoAdBridgeCheckAD);
    REGISTER_GAME_PLUGIN_ENTRY(VideoAdBridgeShowAD);
    REGISTER_GAME_PLUGIN_ENTRY(ShareBridgeInitLib);
    REGISTER_GAME_PLUGIN_ENTRY(ShareBridgeShare);
    REGISTER_GAME_PLUGIN_ENTRY(AnalyticsBridgeStart);
}
