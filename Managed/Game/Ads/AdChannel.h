#pragma once

// The ad sources a rewarded request tries in turn: each asks its bridge for
// an ad; the bridge's answer reaches the ad manager as a script message.

#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace Game
{
class AdChannel : public System::Object
{
public:
    enum Type : int32_t
    {
        kPlaceholder = 1,
        kVideo = 2,
        kInterstitial = 3,
    };

    // Starts the channel's bridge; the base only sets the placeholder type.
    virtual void Init() { type = kPlaceholder; }
    // Asks for an ad.
    virtual void Check() {}
    virtual void Show() {}

    int32_t type;
};

// Holds position 0 of the manager's list, which no request asks.
class PlaceholderAdChannel : public AdChannel
{
};

// Rewarded videos.
class VideoAdChannel : public AdChannel
{
public:
    void Init() override;
    void Check() override;
};

// Interstitials; starting it starts the banner too, which shares its network.
class InterstitialAdChannel : public AdChannel
{
public:
    void Init() override;
    void Check() override;
};

// Whether a device generation is one of the tablets'.
bool IsPadGeneration(int32_t generation);
} // namespace Game
