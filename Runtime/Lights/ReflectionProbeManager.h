#pragma once

#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeSelection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class BaseRenderer;
class Camera;

// Two scratch render textures of one format: the first receives the capture
// and the result, the second is the blur's scratch space. Pairs are pooled by
// the hash of the settings that decide their format.
struct ProbeRenderTexturePair
{
    uint64_t key[2] = {};
    bool free = false;
    RenderTexture* textures[2] = {};
};

enum ProbeUpdateStep : int32_t
{
    kProbeStepRenderFaces = 0,
    kProbeStepBlurFirstLevel = 1,
    // The remaining levels, then the result goes to the probe's texture.
    kProbeStepBlurRestAndFinish = 2,
    // All of the above in one go, once per reflection bounce.
    kProbeStepWholeUpdate = 3,
};

struct ProbeUpdateRequest
{
    ReflectionProbe* probe = nullptr;
    uint32_t faceMask = 0;
    ProbeUpdateStep step = kProbeStepRenderFaces;
};

// A card probe as shaders read it: its placement without scale, its x and y
// axes divided by its scale, and what it samples.
struct CardProbeEntry
{
    Vector3f position;
    Vector3f axisZ;
    Vector3f scaledAxisX;
    Vector3f scaledAxisY;
    Texture* texture = nullptr;
    Vector4f hdrDecode;
};

// The scene's reflection probes: the flat tables the renderers' probe choice
// reads (rebuilt once per frame), the default reflection, and the updates of
// real-time probes, rendered by a hidden camera and spread over frames.
class ReflectionProbeManager
{
public:
    ReflectionProbeManager();
    ~ReflectionProbeManager();
    ReflectionProbeManager(const ReflectionProbeManager&) = delete;
    ReflectionProbeManager& operator=(const ReflectionProbeManager&) = delete;

    // Probes enter in the order they are added, which is the tables' order.
    void AddProbe(ReflectionProbe& probe);
    // Also drops the probe's requests and hands its pair back.
    void RemoveProbe(ReflectionProbe& probe);
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    void SetDefaultReflection(Texture* texture, float intensity);
    // The default texture, or the built-in black cube without one.
    Texture* GetDefaultReflectionTexture() const;
    Vector4f GetDefaultReflectionDecodeValues() const;
    const ReflectionProbeBlend& GetDefaultReflectionData() const { return m_DefaultData; }

    // Returns the frame of the scheduling: the earlier one, with nothing
    // else done, while an update is pending and force is clear.
    uint32_t ScheduleProbeUpdate(ReflectionProbe& probe, ReflectionProbeTimeSlicing timeSlicing, RenderTexture* target,
                                 bool force);
    // The real-time probes that refresh every frame, never restarting a pending update.
    void ScheduleEveryFrameProbes();
    void RebuildProbeData();
    // The immediate requests, then at most one time-sliced one; true when
    // that one finished an update. Nothing runs while the quality level
    // turns real-time probes off.
    bool ProcessProbeUpdates();
    // Once per frame, after the off-screen cameras.
    bool UpdateRealtimeProbes();

    // The two probes lighting a renderer of these world bounds; the anchor
    // (or null) moves the bounds' centre or names the probe to use.
    void SelectReflectionProbes(const AABB& bounds, const Transform* anchor, int usage,
                                ReflectionProbeBlend& out) const;
    // The default record for renderers whose usage is off.
    void GetRendererReflectionData(const BaseRenderer& renderer, const AABB& worldBounds,
                                   ReflectionProbeBlend& out) const;

    const std::vector<CubeProbeEntry>& GetCubeProbes() const { return m_CubeProbes; }
    const std::vector<CardProbeEntry>& GetCardProbes() const { return m_CardProbes; }
    size_t GetQueuedRequestCount() const { return m_Queued.size(); }
    size_t GetImmediateRequestCount() const { return m_Immediate.size(); }
    size_t GetRenderTexturePairCount() const { return m_Pairs.size(); }
    // The quality level's answer as last read; -1 before the first read.
    int GetRealtimeProbesQuality() const { return m_RealtimeProbesQuality; }
    // Made on first use: disabled, it renders only when told to.
    Camera& GetProbeCamera();

private:
    void RunProbeRequest(const ProbeUpdateRequest& request);
    void RenderProbeStep(ReflectionProbe& probe, uint32_t faceMask);
    void BlurFirstLevel(ReflectionProbe& probe);
    void BlurRemainingLevels(ReflectionProbe& probe);
    void FinishProbeUpdate(ReflectionProbe& probe);
    ProbeRenderTexturePair& GetProbeRenderTexturePair(const ReflectionProbe& probe);
    void FillProbeData(ReflectionProbe& probe, int64_t index);
    // Every table entry samples black, so that no probe sees another's reflection.
    void BlackOutProbeData();
    void RebuildDefaultData();
    bool IsListed(const ReflectionProbe& probe) const;

    PPtr<Texture> m_DefaultTexture;
    float m_DefaultIntensity = 1.0f;
    PPtr<Camera> m_ProbeCamera;
    dynamic_array<ReflectionProbe*> m_Probes;
    int m_RealtimeProbesQuality = -1;
    std::vector<std::unique_ptr<ProbeRenderTexturePair>> m_Pairs;
    std::vector<ProbeUpdateRequest> m_Immediate;
    std::deque<ProbeUpdateRequest> m_Queued;
    std::vector<CubeProbeEntry> m_CubeProbes;
    std::vector<CardProbeEntry> m_CardProbes;
    ReflectionProbeBlend m_DefaultData;
};

// The one manager, between its creation and destruction; null otherwise.
ReflectionProbeManager* GetReflectionProbeManager();
void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();

// What a probe samples by its mode: the baked or custom texture, or the
// real-time one once an update finished (black until then). An
// unknown mode is reported and gives none.
Texture* GetProbeTexture(const ReflectionProbe& probe);
// The decode values of the probe's texture with its intensity; plain ones
// without a texture.
Vector4f GetProbeDecodeValues(const ReflectionProbe& probe);

// Renders the masked faces of a cube around the probe (only the sky around
// the origin without one) with the manager's camera.
void RenderCubeProbe(const ReflectionProbe* probe, RenderTexture& target, uint32_t faceMask, bool occlusionCulling);
// Renders a card probe's flat view along its -z axis into the target.
void RenderCardProbe(const ReflectionProbe& probe, RenderTexture& target, bool occlusionCulling);
// A render texture in the probe's format, named after it.
RenderTexture* CreateProbeRenderTexture(const ReflectionProbe& probe, bool mipMapped);
