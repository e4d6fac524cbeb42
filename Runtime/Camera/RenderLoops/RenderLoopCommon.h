#pragma once

#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/Objects/Object.h"

#include <cstdint>

class BaseRenderer;
class Camera;
class GfxDevice;
class RenderPathContext;
struct CameraCullRecord;
struct ObjectLightRef;
struct ShaderKeywordSet;
struct VisibleEntry;
namespace Lumacode
{
struct GlobalShaderState;
}

// What the render loops share between them: lightmap set-up, the sort helpers
// and the walk over the render-queue callbacks.

// Static lightmap indices from this one up mean "no lightmap".
constexpr uint16_t kNoLightmap = 0xFFFE;
constexpr uint16_t kNoDynamicLightmap = 0xFFFF;
// Pass option bit: the quality level has soft vegetation on.
constexpr uint32_t kOptionSoftVegetation = 1;

// Capability flags the back ends leave to their readers to name.
bool DeviceDecodesRGBMLightmaps();
bool DeviceReportsHiddenSurfaceRemoval();

// The opaque sorts bucket by coarse distance first: camera opaque sort mode
// 1, or 0 on a device without hidden-surface removal.
bool UsesDistanceBuckets(const Camera& camera);
// The top 8 bits of the float: for the negative squared distances of the
// opaque list, a coarse bucket that grows with the distance.
uint32_t DistanceBucket(float distance);

inline InstanceID IDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Compares a and b as a three-way result: negative when a comes first.
template<class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The object's light run from culling; none when culling made no runs.
void GetObjectLightRun(const CameraCullRecord* record, const VisibleEntry& node, const ObjectLightRef*& entries,
                       int& count);

// The lightmap keywords and textures of an object's static (low half) and
// dynamic (high half) lightmap indices.
void SetupObjectLightmaps(GfxDevice& device, ShaderKeywordSet& keywords, uint32_t lightmapIndices);

// "orvex_Lightmap_HDR" decodes the baked lightmaps by the first one's format,
// "orvex_DynamicLightmap_HDR" the realtime ones.
void SetLightmapDecodeValues(Lumacode::GlobalShaderState& state);

// Runs the render-queue callbacks of the camera render manager between the
// objects; those below the range's first queue belong to an earlier list.
class RenderableWalk
{
public:
    explicit RenderableWalk(const RenderPathContext& renderLoop);

    // Runs every callback not run yet whose queue is at most the given one.
    void RunThrough(int queue, Lumacode::GlobalShaderState& passContext);
    // Runs those left below the range's last queue.
    void Finish(Lumacode::GlobalShaderState& passContext);

private:
    const RenderPathContext& m_RenderLoop;
    CameraRenderManager::RenderableMap::const_iterator m_Next;
    CameraRenderManager::RenderableMap::const_iterator m_End;
};
