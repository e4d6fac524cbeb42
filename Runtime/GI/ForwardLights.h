#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/GI/ActiveLights.h"

#include <cstddef>
#include <cstdint>

// The lights chosen for one object of the forward loop, appended per object
// to one buffer: the header below, then the light pointers (additive lights
// first, then vertex lights). The buffer is made of 8-byte words so that
// every block is aligned for its pointers.
struct ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight = nullptr;
    int32_t additiveLightCount = 0;
    int32_t vertexLightCount = 0;
    float lastAdditiveLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
};
static_assert(sizeof(ForwardLightsBlock) % sizeof(uint64_t) == 0);

using ForwardLightsBuffer = dynamic_array<uint64_t>;

inline const ForwardLightsBlock& GetForwardLightsBlock(const ForwardLightsBuffer& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}

// What the forward loop tells the light choice about one kind of object.
struct ForwardLightSettings
{
    enum Flags : uint32_t
    {
        kLightmapped = 1 << 0,
        // The shader has no forward-base pass: every light is a vertex light.
        kVertexLit = 1 << 1,
        kNoAdditivePass = 1 << 2,
    };
    uint32_t flags = 0;
    int maxPixelLights = 0;
    const SphericalHarmonicsL2* ambientSH = nullptr;
};

// What the light choice needs of the object itself.
struct ForwardLightObject
{
    uint32_t layerMask = 1;
    AABB bounds;
    // Lit through light probes instead of the ambient harmonics.
    bool usesLightProbes = false;
    // The probe harmonics at the bounds' centre; null when there are none.
    const SphericalHarmonicsL2* probeSH = nullptr;
    // Some of its lights are off screen (culling marks them).
    bool litByOffscreenLights = false;
};

// Lights of different render modes weigh at least this much apart and
// never fade into each other.
constexpr float kLightRenderModeWeightGap = 1000.0f;

// Appends the object's block and returns its offset (in words). The entries
// are the object's light run, heaviest first: the main light, pixel lights
// up to the maximum with the last automatic one fading out into the vertex
// lights or harmonics, at most four vertex lights (eight for a vertex-lit
// shader) and the rest in the harmonics.
size_t BuildForwardLightsBlock(ForwardLightsBuffer& buffer, const ObjectLightRef* entries, int entryCount,
                               const ActiveLights& lights, const ForwardLightObject& object,
                               const ForwardLightSettings& settings);

// The light pre-pass loop's vertex lights of one object: min(count, 8) as an
// int word, then that many light pointers; returns the offset (in words).
size_t AppendPrepassVertexLights(ForwardLightsBuffer& buffer, const ObjectLightRef* entries, int count,
                                 const ActiveLight* lights);
// The count and the lights AppendPrepassVertexLights stored at the offset.
int GetPrepassVertexLights(const ForwardLightsBuffer& buffer, size_t offset, const ActiveLight* const*& lights);

// Adds a light to an object's harmonics: a directional light along its
// direction, another attenuated at the object's bounds.
void AddLightToSH(const AABB& bounds, const Light& light, SphericalHarmonicsL2& sh, float weight);
