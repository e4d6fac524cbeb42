#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

class BaseRenderer;
class Texture;
struct AABB;
struct ReflectionProbeBlend;

// The reflection probes as the layers below the probe manager reach them.
// The manager lives above the cameras (it renders with one), so its library
// installs itself here at registration; until then the null service answers:
// no manager, no probe due, and the empty record for every renderer.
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
