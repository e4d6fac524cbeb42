#pragma once

#include "Runtime/Camera/RenderLoops/RenderPathContext.h"

#include <cstdint>

class Camera;
class GfxDevice;
struct ActiveLights;
struct ShaderKeywordSet;
namespace Lumacode
{
class Pass;
}

// Draws the items through their shaders' forward passes: picks each item's
// subshader and passes, renders the shadow maps its lights need, sorts the
// passes and draws them with batching. opaque: the list is the opaque list
// (shadows possible); noBatchingAcrossPasses: each object flushes the batch
// before it draws unless statically batched; clearFirst: the camera is
// cleared (without the skybox) before the first draw.
void RenderForwardObjects(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, bool opaque,
                          bool noBatchingAcrossPasses, const ActiveLights& lights, bool clearFirst);

// One pass of one object, as the forward loop sorts and draws it.
struct ForwardPassEntry
{
    // Bits 0-7: the pass index in the subshader; bits 8-15: its light mode.
    static constexpr uint32_t kPassIndexMask = 0xFF;
    static constexpr int kLightModeShift = 8;
    // The first pass drawn of its object.
    static constexpr uint32_t kFirstPassBit = 1u << 24;
    // Its object draws more than one pass.
    static constexpr uint32_t kSeveralPassesBit = 1u << 25;

    Lumacode::Pass* pass = nullptr;
    int32_t objectIndex = 0;
    uint32_t bits = 0;

    int GetPassIndex() const { return int(bits & kPassIndexMask); }
    int GetLightMode() const { return int((bits >> kLightModeShift) & 0xFF); }
};

// The forward loop's orders. With distance buckets, coarse distance steps
// (the top bits of the distance) come before the state that batching groups.
struct ForwardOpaqueLess
{
    const DrawItem* objects = nullptr;
    bool distanceBuckets = false;
    // Front to back; the first passes of all objects before further passes.
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};

struct ForwardTransparentLess
{
    const DrawItem* objects = nullptr;
    bool distanceBuckets = false;
    // Back to front; the passes of an object stay together.
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};
