#include "Runtime/Particles/Modules/SettingsModules.h"

#include <algorithm>
#include <cmath>

void KeepSpeedRangeSpan(Vector2f& range)
{
    if (range.y - kSpeedRangeMinSpan < range.x)
        range.x = range.y - kSpeedRangeMinSpan;
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // A whole number of cycles, at least one, as a 32-bit integer holds it;
    // NaN and values past that range end at one too.
    const float whole = std::trunc(cycles);
    cycles = whole > 1.0f && whole < 2147483648.0f ? whole : 1.0f;
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    frameOverTime.SetScalar(std::clamp(frameOverTime.GetScalar(), 0.0f, 1.0f));
}
