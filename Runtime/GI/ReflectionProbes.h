#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class BaseRenderer;
class Texture;
struct AABB;
struct ReflectionProbeBlend;

// One cube probe as the deferred reflections pass draws it: its influence box
// (centre and half-extents), the distance it blends in over beyond the box,
// what it samples and where it sits.
struct ReflectionProbeVolume
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    float blendDistance = 0.0f;
    int32_t importance = 1;
    bool boxProjection = false;
    // None while the probe has nothing to sample.
    Texture* texture = nullptr;
    Vector4f hdrDecode;
    Vector3f position;
};

// The reflection probes as the layers below the probe manager reach them.
// The manager lives above the cameras (it renders with one), so its library
// installs itself here at registration; until then the null service answers:
// no manager, no probe due, the empty record for every renderer, the black
// cube as the default reflection and no probes to draw.
class ReflectionProbeService
{
public:
    virtual ~ReflectionProbeService() = default;
    // Bracket the player's run, with the light list.
    virtual void CreateManager() {}
    virtual void DestroyManager() {}
    // Renders the real-time probes due this frame; true when an update finished.
    virtual bool UpdateRealtimeProbes() { return false; }
    // The scene's reflection for renderers no probe reaches, by the instance
    // ID of its cube texture (0 or none loadable: black).
    virtual void SetDefaultReflection(InstanceID /*texture*/, float /*intensity*/) {}
    // Fills out, which the caller starts empty, with the probes that light a
    // renderer of these world bounds.
    virtual void GetRendererReflectionData(const BaseRenderer& /*renderer*/, const AABB& /*worldBounds*/,
                                           ReflectionProbeBlend& /*out*/)
    {
    }
    // The default reflection's cube (the built-in black cube without one)
    // and its decode values with the default intensity.
    virtual Texture* GetDefaultReflectionTexture();
    virtual Vector4f GetDefaultReflectionDecodeValues();
    // Appends the cube probes, in the manager's order.
    virtual void GetReflectionProbes(dynamic_array<ReflectionProbeVolume>& /*out*/) {}
};

ReflectionProbeService& GetReflectionProbeService();
// Null installs the null service again.
void SetReflectionProbeService(ReflectionProbeService* service);

// Renders the real-time reflection probes due this frame: once per rendered
// frame, after the off-screen cameras and before the on-screen ones.
void UpdateRealtimeReflectionProbes();

// Counts the probe renders in progress: while one runs, the sky is drawn
// without the sun's colour, so that no probe captures the sun twice.
class ReflectionProbeRenderScope
{
public:
    ReflectionProbeRenderScope();
    ~ReflectionProbeRenderScope();
    ReflectionProbeRenderScope(const ReflectionProbeRenderScope&) = delete;
    ReflectionProbeRenderScope& operator=(const ReflectionProbeRenderScope&) = delete;
};
bool IsRenderingReflectionProbe();
