/*
 * Reads one screen pixel through a texture and converts its colour to whole channel values.
 */
#include "Classes/Sample/ScreenPixel.h"

#include "Managed/OrvexEngine/Values/Rect.h"

#include <cmath>

namespace Sample
{
namespace
{
int32_t Channel(float value)
{
    // Rounds instead of truncating, so a value just under a whole step is not lowered by one; 0.5
    // gives 128.
    return int32_t(std::lround(value * 255.0f));
}
} // namespace

ScreenPixel ReadScreenPixel(OrvexEngine::Texture2D*& scratch, float x, float y)
{
    // Passed by reference, so the caller's field keeps the texture for later reads.
    if (scratch == nullptr)
        scratch = Moxtar::New<OrvexEngine::Texture2D>(1, 1, OrvexEngine::TextureFormat::RGB24, false);
    scratch->ReadPixels(OrvexEngine::Rect{x, y, 1.0f, 1.0f}, 0, 0);
    const OrvexEngine::Color color = scratch->GetPixelBilinear(0.5f, 0.5f);
    return {Channel(color.r), Channel(color.g), Channel(color.b)};
}
} // namespace Sample
