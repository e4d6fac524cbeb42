#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class RenderTexture;
class Texture;
class Transform;
struct ProbeRenderTexturePair;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeCube = 0,
    // A flat, orthographic view into a 2D texture.
    kReflectionProbeCard = 1,
};

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

// Any other refresh mode renders only when an update is scheduled.
constexpr int32_t kReflectionProbeRefreshEveryFrame = 1;

enum ReflectionProbeTimeSlicing : int32_t
{
    // The faces in one frame, the blur in the two that follow.
    kProbeAllFacesAtOnce = 0,
    // One face per frame, then the blur in two more.
    kProbeIndividualFaces = 1,
    // The whole update in the next frame.
    kProbeNoTimeSlicing = 2,
};

// Stand-in: no reflection probe component is registered yet. This record
// holds what the probe manager reads and writes of a probe; tests make probes
// in code and add them to the manager. A probe sits at its transform (the
// origin without one); its game object is the transform's. The destructor
// takes the probe out of the manager and destroys its real-time texture.
class ReflectionProbe
{
public:
    ReflectionProbe() = default;
    ~ReflectionProbe();
    ReflectionProbe(const ReflectionProbe&) = delete;
    ReflectionProbe& operator=(const ReflectionProbe&) = delete;

    Vector3f GetPosition() const;
    // The influence box: around the position plus the offset (in world
    // axes, not rotated), half the size's magnitude on each axis.
    AABB GetBounds() const;

    const Transform* transform = nullptr;
    ReflectionProbeType type = kReflectionProbeCube;
    ReflectionProbeMode mode = kReflectionProbeBaked;
    int32_t refreshMode = 0;
    ReflectionProbeTimeSlicing timeSlicingMode = kProbeAllFacesAtOnce;
    int32_t resolution = 128;
    int32_t importance = 1;
    Vector3f boxSize{10.0f, 10.0f, 10.0f};
    Vector3f boxOffset;
    // How far beyond its box the probe fades out where the deferred
    // reflections draw it.
    float blendDistance = 1.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    // A camera's clear flags (1 skybox, 2 solid colour, ...).
    uint32_t clearFlags = 1;
    ColorRGBAf backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Texture> bakedTexture;
    PPtr<Texture> customTexture;
    // Folded into the probe's decode values.
    float intensity = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    bool occlusionCulling = true;

    // Update state, kept by the manager.
    bool realtimeTextureValid = false;
    bool updatePending = false;
    uint32_t lastUpdateFrame = 0;
    uint32_t lastScheduledFrame = 0;
    // The probe's entry in the manager's cube or card table; -1 for none.
    int64_t index = -1;
    bool renderRequested = false;
    // Owned by the probe, made by its first finished update.
    RenderTexture* realtimeTexture = nullptr;
    // The scratch pair of an update in flight.
    ProbeRenderTexturePair* currentPair = nullptr;
    // When set, a finished update goes there instead of into the probe's own texture.
    PPtr<RenderTexture> targetTexture;
};
