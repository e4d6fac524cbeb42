/*
 * Implements the ad channels that AdManager goes through. Init reads the keys from the manager and
 * starts the native bridge, and Check asks that bridge for an ad. Neither returns a result: the
 * outcome comes back to AdManager as a script message.
 */
#include "Managed/Game/Ads/AdChannel.h"

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Ads/AdPlugins.h"
#include "Managed/OrvexEngine/Values/Device.h"
#include "Managed/OrvexEngine/Values/Screen.h"

#include <algorithm>
#include <iterator>

namespace Game
{
namespace
{
// The settings of the channels' bridges.
AdManager* Settings()
{
    // Needs a live manager. AdManager::Awake stores its instance before it starts the channels,
    // and their Init methods call this.
    return Moxtar::NotNull(AdManager::get_Instance());
}
} // namespace

bool IsPadGeneration(int32_t generation)
{
    // A closed list: 12 is found and 13 is not, so a generation missing here is reported to the
    // banner bridge as 0, not a pad.
    static constexpr int32_t kPadGenerations[] = {7, 10, 12, 15, 16, 19, 20, 23, 24, 27, 28, 10002};
    return std::find(std::begin(kPadGenerations), std::end(kPadGenerations), generation) != std::end(kPadGenerations);
}

void VideoAdChannel::Init()
{
    // The base Init is not called, so each override sets its own type. AdManager finds the
    // interstitial channel and sets the size of a money reward by it.
    type = kVideo;
    AdManager* settings = Settings();
    VideoAdPlugin::InitLib(settings->videoAppId, settings->videoSecret, settings->videoChannel, settings->videoUserId);
}

void VideoAdChannel::Check()
{
    VideoAdPlugin::CheckAD();
}

void InterstitialAdChannel::Init()
{
    type = kInterstitial;
    AdManager* settings = Settings();
    const int32_t isPad = IsPadGeneration(OrvexEngine::iOS::Device::get_generation()) ? 1 : 0;
    BannerAdPlugin::BannerInitLib(settings->adAppKey, settings->bannerPlacementId, isPad,
                                  OrvexEngine::Screen::get_width(), OrvexEngine::Screen::get_height());
    BannerAdPlugin::InterstitialInitLib(settings->adAppKey, settings->interstitialPlacementId);
}

void InterstitialAdChannel::Check()
{
    BannerAdPlugin::CheckAD();
}

namespace
{
// `type` is registered on the base alone; the three channels below name AdChannel as their parent.
const auto s_AdChannel =
    Moxtar::ClassBuilder<AdChannel>(kGameAssemblyName, "", "AdChannel").Field("type", &AdChannel::type);
const auto s_PlaceholderAdChannel =
    Moxtar::ClassBuilder<PlaceholderAdChannel>(kGameAssemblyName, "", "PlaceholderAdChannel").Parent<AdChannel>();
const auto s_VideoAdChannel =
    Moxtar::ClassBuilder<VideoAdChannel>(kGameAssemblyName, "", "VideoAdChannel").Parent<AdChannel>();
const auto s_InterstitialAdChannel =
    Moxtar::ClassBuilder<InterstitialAdChannel>(kGameAssemblyName, "", "InterstitialAdChannel").Parent<AdChannel>();
} // namespace
} // namespace Game
