#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/GI/ActiveLights.h"

#include <cstddef>
#include <cstdint>
#include <new>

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

// What the forward loop tells the light choice about one object.
struct ForwardLightSettings
{
    enum Flags : uint32_t
    {
        kLightmapped = 1 << 0,
        kVertexLit = 1 << 1,
        kNoAdditivePass = 1 << 2,
    };
    uint32_t flags = 0;
    int maxPixelLights = 0;
    const SphericalHarmonicsL2* ambientSH = nullptr;
};

// Appends the object's block and returns its offset (in words). No light
// exists yet, so the block holds the ambient harmonics (none for a vertex-lit
// object) and no light.
inline size_t BuildForwardLightsBlock(ForwardLightsBuffer& buffer, const ActiveLights& /*lights*/,
                                      const ForwardLightSettings& settings)
{
    const size_t offset = buffer.size();
    buffer.resize(offset + sizeof(ForwardLightsBlock) / sizeof(uint64_t));
    ForwardLightsBlock* block = new (buffer.data() + offset) ForwardLightsBlock();
    if (!(settings.flags & ForwardLightSettings::kVertexLit) && settings.ambientSH != nullptr)
        block->sh = *settings.ambientSH;
    return offset;
}
