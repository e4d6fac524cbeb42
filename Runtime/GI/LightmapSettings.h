#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

class Texture;
class Texture2D;
class LightProbes;
class SphericalHarmonicsL2;
struct Vector3f;

// One baked lightmap: the lightmap and the second texture bound beside it.
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// What the GI runtime reads for its bounce, output and albedo scales.
struct GISettings
{
    float m_BounceScale = 1.0f;
    // Also scales the realtime GI part of light probe lookups.
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// The device texture IDs bound for one baked lightmap and for one realtime atlas.
struct LightmapTextureIDs
{
    uint32_t lightmap = 0;
    uint32_t indirectLightmap = 0;
};
struct RealtimeLightmapTextureIDs
{
    uint32_t textures[3] = {};
};

// A scene's baked lightmaps, light probes, GI settings and realtime-GI
// mapping, with the texture IDs the render loops bind.
class LightmapSettings : public LevelGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(LightmapSettings)

    // Baked indices above it are markers (0xFFFE, 0xFFFF).
    static constexpr int kMaxLightmapCount = 0xFFFD;

    enum LightmapsMode
    {
        kNonDirectional = 0,
        kCombinedDirectional = 1,
        kSeparateDirectional = 2
    };

    explicit LightmapSettings(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    // Mode, processor share and GI settings back to their defaults; lightmaps,
    // light probes and the mapping stay.
    void Reset() override;
    void AwakeAfterLoad(int mode) override;

    // One entry per lightmap; a texture that does not resolve binds the
    // built-in black texture.
    void RebuildLightmapTextureIDs();
    // Written by the GI runtime: one entry per realtime atlas.
    void SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextureIDs* ids, int count);
    // Indices at or past the table's end give the zero default.
    LightmapTextureIDs GetLightmapTextureIDs(size_t index) const;
    RealtimeLightmapTextureIDs GetRealtimeLightmapTextureIDs(size_t index) const;

    // Appends another scene's lightmaps as that scene's range, unless the
    // total would pass kMaxLightmapCount (reported, nothing appended).
    void AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // Removes the scene's lightmaps; answers how the baked indices after them move.
    IndexShift RemoveSceneLightmaps(int sceneHandle);
    // Everything held becomes the one scene's: the mapping's ranges, and the
    // lightmap range when there are lightmaps.
    void SetSingleSceneRanges(int sceneHandle);
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps) { m_Lightmaps = lightmaps; }
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    void SetGISettings(const GISettings& settings) { m_GISettings = settings; }
    PPtr<LightProbes> GetLightProbesReference() const { return m_LightProbes; }
    void SetLightProbesReference(PPtr<LightProbes> lightProbes) { m_LightProbes = lightProbes; }
    // The light probe set the settings name (loaded when needed), or null.
    LightProbes* GetLightProbes() const;
    bool HasLightProbePositions() const;
    bool HasLightProbeTetrahedra() const;
    // Probe lighting at a position (the hint as for LightProbes) and of one
    // probe, with the realtime GI part scaled by m_IndirectOutputScale. Without
    // a probe set the result is zero and the hint -1.
    void InterpolateLightProbes(const Vector3f& position, int& hint, SphericalHarmonicsL2& result) const;
    void GetLightProbeCoefficients(int probeIndex, SphericalHarmonicsL2& result) const;
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    // Decodes the baked lightmaps by the first one's format, and by its
    // stored colour space in linear colour space; without a resolving first
    // lightmap, the plain decode values.
    Vector4f GetLightmapDecodeValues() const;
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int percent) { m_RuntimeCPUUsage = percent; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    dynamic_array<LightmapTextureIDs> m_LightmapTextureIDs;
    dynamic_array<RealtimeLightmapTextureIDs> m_RealtimeLightmapTextureIDs;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    int32_t m_LightmapsMode = kCombinedDirectional;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_RuntimeCPUUsage = 25;
};

// The settings of the active scene (manager-context slot), or null.
LightmapSettings* GetLightmapSettings();
// The GI settings of the active scene; there must be one.
const GISettings& GetGISettings();
// Decodes realtime lightmaps: (5, 1/2.2 in gamma colour space, else 1, 0, 0).
Vector4f GetDynamicLightmapDecodeValues();
// The texture's device texture ID, or the built-in black texture's for none.
uint32_t GetTextureIDOrBlack(const Texture* texture);
