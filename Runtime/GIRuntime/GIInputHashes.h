#pragma once

#include "Platform/GI/GIKitInput.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Color.h"

#include <cstdint>

class Light;
class Material;
class RenderSettings;

// The 128-bit hashes by which the GI runtime sees whether its inputs changed
// since the last frame: chained SpookyHash128 steps, each taking the running
// pair of words as seeds, from (0, 0). Floats that come from transforms are
// quantised to thousandths first, so that rounding noise changes nothing.

// (int32) (value x 1000 + 0.5), toward zero.
int32_t QuantizeGIValue(float value);

// The colour times the ambient intensity, all four channels, no colour-space
// conversion.
ColorRGBAf ScaleAmbientColor(const ColorRGBAf& color, float ambientIntensity);

// What the sky lighting of the render settings is made of.
struct GIEnvironment
{
    int ambientMode = 0;
    float ambientIntensity = 0.0f;
    ColorRGBAf sky, equator, ground;
    Material* skybox = nullptr;
    // The render settings' sun light; null when it has none.
    const Light* sun = nullptr;
};
GIEnvironment GetGIEnvironment(const RenderSettings& settings, const Light* sun);

// The sky lighting: zero without ambient intensity.
Hash128 CalculateEnvironmentHash(const GIEnvironment& environment);
Hash128 CalculateSkyboxHash(const Material& skybox, const Light* sun);
// Over the saved properties in any order, the lightmap flags and the
// keywords; the textures themselves do not count. Zero for null.
Hash128 CalculateMaterialHash(const Material* material);

// Everything of a light that the kit's light depends on; a directional
// light's position does not count.
Hash128 CalculateLightHash(const Light& light);

// Appends the lights of the light list that count for real-time GI: those
// whose bake mode bits all lie in the mask, or all with collectAll. Answers
// how many were appended.
int CollectGILights(const dynamic_array<Light*>& lights, uint32_t lightmappingMask, bool collectAll,
                    dynamic_array<Light*>& collected);

// Entries 0 to 14 of the kit's light falloff table: 0, 0, then the light
// attenuation at the kit's sample distances 2 to 14 (entry 15, 1, is the
// kit constructor's).
void FillLightFalloffTable(GIKit::LightFalloffTable& table);
