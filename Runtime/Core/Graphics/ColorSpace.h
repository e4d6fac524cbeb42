#pragma once

#include <optional>

// The active colour space: 0 gamma, 1 linear. The player settings hold the
// chosen one; the graphics capabilities decide whether the device can honour
// it. Both live in later layers, which install their answers here; until
// then there are no player settings and no known device capabilities.
class ColorSpaceSettings
{
public:
    // The player settings' stored active colour space; none without player settings.
    virtual std::optional<int> PlayerSettingsColorSpace() = 0;
    // Whether the device can render in the player settings' colour space.
    virtual bool GraphicsCapsAllowColorSpace() = 0;

protected:
    // Installed and removed, never deleted through this interface.
    ~ColorSpaceSettings() = default;
};

// Null installs the default again.
void SetColorSpaceSettings(ColorSpaceSettings* settings);

// -1 without player settings; their colour space when the device allows it,
// else 0 (gamma).
int GetActiveColorSpace();
// Linear colour space is active colour space 1.
inline bool IsLinearColorSpaceActive()
{
    return GetActiveColorSpace() == 1;
}
