/*
 * Answers the active colour space through a replaceable settings object. The pointer is never
 * null, because a built-in default stands in when nothing is installed, so queries need no check.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"

namespace
{
// Without known capabilities the device cannot be assumed to do more than gamma.
class NullColorSpaceSettings : public ColorSpaceSettings
{
public:
    std::optional<int> PlayerSettingsColorSpace() override { return std::nullopt; }
    bool GraphicsCapsAllowColorSpace() override { return false; }
};

constinit NullColorSpaceSettings gNullColorSpaceSettings;
// Constant initialisation makes the pointer valid even for calls from other files' static
// initialisers.
constinit ColorSpaceSettings* gColorSpaceSettings = &gNullColorSpaceSettings;
} // namespace

void SetColorSpaceSettings(ColorSpaceSettings* settings)
{
    gColorSpaceSettings = settings != nullptr ? settings : &gNullColorSpaceSettings;
}

int GetActiveColorSpace()
{
    const std::optional<int> stored = gColorSpaceSettings->PlayerSettingsColorSpace();
    if (!stored)
        return -1;
    return gColorSpaceSettings->GraphicsCapsAllowColorSpace() ? *stored : 0;
}
