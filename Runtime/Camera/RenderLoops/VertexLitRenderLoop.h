#pragma once

#include "Runtime/Camera/RenderLoops/RenderPathContext.h"

#include <cstdint>

struct ActiveLights;
namespace Lumacode
{
class Pass;
}

// One pass of one object, as the vertex-lit loop sorts and draws it.
struct VertexLitPassEntry
{
    static constexpr uint32_t kPassIndexMask = 0xFF;
    // The first pass appended for its object.
    static constexpr uint32_t kFirstPassBit = 1u << 16;
    // Its object draws more than one pass.
    static constexpr uint32_t kSeveralPassesBit = 1u << 17;

    Lumacode::Pass* pass = nullptr;
    int32_t objectIndex = 0;
    uint32_t bits = 0;

    int GetPassIndex() const { return int(bits & kPassIndexMask); }
};

// The vertex-lit passes an object draws: "ALWAYS" whenever the options allow,
// "VERTEX" only unlightmapped, and the lightmapped pass of the device's
// lightmap decoding ("VERTEXLMRGBM" with RGBM, else "VERTEXLM").
bool VertexLitPassFilter(uint32_t options, uint32_t requiredOptions, int lightMode, bool lightmapped, bool rgbm);

struct VertexLitOpaqueLess
{
    const DrawItem* objects = nullptr;
    bool distanceBuckets = false;
    // The first passes of a queue before further passes, then the state
    // that batching groups, then front to back.
    bool operator()(const VertexLitPassEntry& a, const VertexLitPassEntry& b) const;
};

struct VertexLitTransparentLess
{
    const DrawItem* objects = nullptr;
    bool distanceBuckets = false;
    // Back to front; the passes of an object stay together.
    bool operator()(const VertexLitPassEntry& a, const VertexLitPassEntry& b) const;
};

// Render path 0 for one list: every object through the vertex-lit subshader
// of its shader, lit per vertex by at most eight of its lights and by its
// lightmaps; objects without such a subshader draw nothing. opaque selects
// the order and the camera events (10/11, else 16/17); clearFirst clears the
// camera target (without the skybox) first.
void RenderVertexLit(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, bool opaque,
                     const ActiveLights& activeLights, bool clearFirst);
