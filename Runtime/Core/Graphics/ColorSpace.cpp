#include "Runtime/Core/Graphics/ColorSpace.h"

namespace
{
ColorSpaceHooks gColorSpaceHooks;
}

void SetColorSpaceHooks(const ColorSpaceHooks& hooks)
{
    gColorSpaceHooks = hooks;
}

int GetActiveColorSpace()
{
    if (gColorSpaceHooks.playerSettingsColorSpace == nullptr)
        return -1;
    // Without known capabilities the device cannot be assumed to do more than gamma.
    if (gColorSpaceHooks.graphicsCapsAllowColorSpace == nullptr || !gColorSpaceHooks.graphicsCapsAllowColorSpace())
        return 0;
    return gColorSpaceHooks.playerSettingsColorSpace();
}
