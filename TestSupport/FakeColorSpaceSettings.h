#pragma once

#include "Runtime/Core/Graphics/ColorSpace.h"

// Player settings and device capabilities as the test sets them, installed
// while it lives; its destruction installs the default (none) again.
class FakeColorSpaceSettings final : public ColorSpaceSettings
{
public:
    FakeColorSpaceSettings() { SetColorSpaceSettings(this); }
    ~FakeColorSpaceSettings() { SetColorSpaceSettings(nullptr); }
    FakeColorSpaceSettings(const FakeColorSpaceSettings&) = delete;
    FakeColorSpaceSettings& operator=(const FakeColorSpaceSettings&) = delete;

    std::optional<int> PlayerSettingsColorSpace() override { return playerSettingsColorSpace; }
    bool GraphicsCapsAllowColorSpace() override { return graphicsCapsAllow; }

    std::optional<int> playerSettingsColorSpace;
    bool graphicsCapsAllow = false;
};
