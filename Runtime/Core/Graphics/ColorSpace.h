#pragma once

// The active colour space: 0 gamma, 1 linear. The player settings hold the
// chosen one; the graphics capabilities decide whether the device can honour
// it. Both live in later layers, which install their answers here.
struct ColorSpaceHooks
{
    // The player settings' stored active colour space.
    int (*playerSettingsColorSpace)() = nullptr;
    // Whether the device can render in the player settings' colour space.
    bool (*graphicsCapsAllowColorSpace)() = nullptr;
};

// A null playerSettingsColorSpace means there are no player settings; a null
// graphicsCapsAllowColorSpace means no device capabilities are known yet.
void SetColorSpaceHooks(const ColorSpaceHooks& hooks);

// -1 without player settings; their colour space when the device allows it,
// else 0 (gamma).
int GetActiveColorSpace();
