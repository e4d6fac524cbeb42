#pragma once

#include <cstdint>

class RenderTexture;
class Texture;

// The reflection cube passes: one screen-filling quad per face and mip
// level whose texture coordinates are the face's corner directions, so the
// shaders "Hidden/CubeBlur", "Hidden/CubeCopy" and "Hidden/CubeBlend" sample
// their source cubemap by direction.

enum CubemapConvolutionFlags : uint32_t
{
    // Level 0 of a is already where the chain starts: no seeding copy.
    kConvolveNoSeedCopy = 1 << 0,
};
constexpr uint32_t kAllCubeFaces = 63;

// Blurs a's level 0 down its mip chain, levels first..last (unsigned: -1 as
// last means to the 1x1 level), b being scratch space of the same size.
// With finalize, once the chain reached 1x1, rebuilds a's levels from the
// gathered chain. Returns -1 when a texture or shader is missing, else 1
// when a's whole chain is written (its filter becomes trilinear), else 0.
int ConvolveReflectionCubemap(RenderTexture* a, RenderTexture* b, uint32_t flags, uint32_t faceMask, int firstMip,
                              int lastMip, bool finalize);

// Every level and face of the target as the mix of a and b by t (clamped to
// 0..1); 0 when "Hidden/CubeBlend" is missing, else 1.
int BlendCubemap(Texture* a, Texture* b, RenderTexture* target, float t);

// Drops the shared cube materials; the next pass makes them again from the
// shaders found then.
void ReleaseCubemapMaterials();
