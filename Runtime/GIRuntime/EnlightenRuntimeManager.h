#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/GIDebugTextures.h"
#include "Runtime/GIRuntime/GIDebugView.h"
#include "Runtime/GIRuntime/GIInputHashes.h"
#include "Runtime/GIRuntime/HLRTManager.h"
#include "Runtime/GIRuntime/HashedSortedSet.h"
#include "Runtime/GIRuntime/OrvexGPUTexture.h"
#include "Runtime/GIRuntime/RadiosityDataManager.h"

#include <map>
#include <string>
#include <vector>

class Light;
class LightProbes;
class Texture2D;

// A system or probe set in the kit: the data hash it was made from, then
// its identifier in the kit.
struct GIKitObjectRecord
{
    GIKit::Guid dataHash;
    GIKit::Guid kitGuid;
};

// A light the kit was given: its state hash, under which the kit knows it,
// then the light.
struct GILightRecord
{
    GIKit::Guid stateHash;
    int32_t instanceID;
};

// The engine's real-time GI: keeps the GI kit fed with the radiosity systems
// and probe sets of the loaded scenes, advances its solver once a frame on
// worker threads and hands its outputs to the renderers (the realtime
// lightmap table of LightmapSettings and the probes' real-time buffer).
// Main thread only; the kit's worker sees only what its update manager is
// given.
class EnlightenRuntimeManager final : public IEnlighten, public GIDebugTextureSource
{
public:
    // A loaded scene's file path by its handle; false for an unknown handle.
    using ScenePathLookup = bool (*)(int sceneHandle, std::string& path);

    explicit EnlightenRuntimeManager(ScenePathLookup scenePaths, int processorCount);
    ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    bool SetRendererEmissive(Renderer& renderer, const ColorRGBAf& color) override;
    bool UpdateRendererMaterials(InstanceID renderer) override;
    // Loads from the scene's GI folder: d/GI/n for the scene file d/n.e.
    void LoadSceneGIData(int sceneHandle) override;
    void UpdateGIData(const char* path) override;
    void UpdateAllMaterials() override;

    // The debug view's textures of this manager's systems.
    Hash128 GetDebugTextureHash(const Hash128& inputSystemHash, int type) override;
    Texture2D* CreateDebugTexture(const Hash128& inputSystemHash, int type) override;

    // The frame's step, the player loop's GI hook.
    void Update();
    // The share of the processors that LightmapSettings' CPU usage gives; at
    // least 1.
    static int CalculateWorkerThreadCount(int processorCount);
    void RecreateUpdateManager();
    void RemoveAllSystemsAndProbeSets(bool unload);
    void ApplyGISettings(bool force);
    void Shutdown();

    // Brings the kit's systems (probe sets) to the target set of data hashes,
    // whose data must be loaded; with unload the data of what goes is
    // unloaded too. Probe sets find their first probe in the light probes'
    // lookup (none: an empty lookup).
    void SyncSystems(HashedGuidSet& target, bool unload);
    void SyncProbeSets(HashedGuidSet& target, bool unload, const LightProbes* lookup);
    void PublishOutputTextures();

    // The inputs of the frame: lights, sky lighting and surface albedo.
    // A changed light leaves the kit under its old state hash and enters
    // under the new one; a light that cannot be converted stays known
    // without being sent.
    void SyncLights();
    // The lightmapping values whose lights feed the kit: all without baked
    // lightmaps, else the real-time ones when real-time lightmaps are on.
    static uint32_t GetLightModeMask();
    // False for area lights and lights without bounce intensity.
    bool ConvertToInputLight(const Light& light, GIKit::InputLight& input);
    // The sky-lighting hash, zero when the sky does not feed the kit.
    static Hash128 CalculateEnvironmentState();
    void UpdateEnvironment();
    // Fills 6 faces of resolution x resolution linear texels (four floats
    // each) from the render settings' ambient lighting: the skybox drawn
    // into a cube, three colours, or one flat colour.
    static bool BuildEnvironmentValues(int resolution, float* values);
    static bool BuildEnvironmentValues(const GIEnvironment& environment, int resolution, float* values);
    void ProcessAlbedoRenderQueue();
    bool RenderSystemAlbedo(const GIKit::Guid& system);
    bool RenderAlbedoAndEmission(const GIKit::Guid& system, bool emission, bool allEmission);
    bool IssueAlbedoUpdate(const GIKit::Guid& system);
    // Rewrites the renderer's texels of the system's emission image.
    static bool UpdateRendererEmission(const Hash128& instanceHash, RadiosityData* data, const ColorRGBAf& color);

    // The zero hash for an identifier the kit was not given.
    Hash128 FindSystemDataHash(const Hash128& kitGuid) const;
    // The output texture (0, 1 or 2) of the system made from the data hash.
    Texture2D* GetOutputTexture(const Hash128& dataHash, int kind) const;
    // Made on first use.
    const float* GetLightFalloffTable();

    // What the frame and the debug views read.
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    const std::vector<GIKit::Guid>& GetAlbedoRenderQueue() const { return m_AlbedoRenderQueue; }
    const std::vector<GIKit::Guid>& GetAlbedoUploadQueue() const { return m_AlbedoUploadQueue; }
    int32_t GetAlbedoUploadFrameCount() const { return m_AlbedoUploadFrameCount; }
    int32_t GetTextureUploadFrameCount() const { return m_TextureUploadFrameCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    RadiosityDataManager& GetRadiosityData() { return m_RadiosityData; }
    const AtlasTextureSets& GetAtlasTextures() const { return m_AtlasTextures; }
    const GISystemHashes& GetSystemHashes() const { return m_SystemHashes; }
    const GIKitSystemsByData& GetSystemObjects() const { return m_SystemObjects; }
    const dynamic_array<SphericalHarmonicsL1>& GetProbeCoefficients() const { return m_ProbeCoefficients; }
    HashedSortedSet<GIKitObjectRecord>& GetCurrentSystems() { return m_CurrentSystems; }
    HashedSortedSet<GIKitObjectRecord>& GetCurrentProbeSets() { return m_CurrentProbeSets; }
    const GIKit::Guid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    const Hash128& GetEnvironmentState() const { return m_EnvironmentState; }
    HashedSortedSet<GILightRecord>& GetLights() { return m_Lights; }
    const float* GetEnvironmentBuffer() const { return m_EnvironmentBuffer; }
    GIDebugTextureSources GetDebugTextureSources();

private:
    void LoadMissingSystemData(const std::string& folder, HashedGuidSet& hashes);
    void LoadMissingProbeSetData(const std::string& folder, HashedGuidSet& hashes);
    void ResizeProbeCoefficients(int count);
    void SyncWithLoadedData(const LightProbes* lookup);
    // Takes out of the kit what the store is about to unload.
    void RemoveUnwanted(HashedGuidSet& systems, HashedGuidSet& probeSets);
    void RemoveSystem(const GIKitObjectRecord& record);
    void RemoveProbeSet(const GIKitObjectRecord& record);
    void AddSystem(const GIKit::Guid& dataHash);
    void AddProbeSet(const GIKit::Guid& dataHash, const LightProbes* lookup);
    void UploadDirtyTextures();
    void ReleaseUnusedAtlasTextureSets();
    void ReleaseAllAtlasTextureSets();
    const EnlightenSceneMapping& GetSceneMapping() const;
    static AtlasOutputContext MakeAtlasOutputContext(void* manager);

    ScenePathLookup m_ScenePaths;
    std::vector<GIKit::Guid> m_AlbedoRenderQueue;
    std::vector<GIKit::Guid> m_AlbedoUploadQueue;
    int32_t m_AlbedoUploadFrameCount = 0;
    int32_t m_TextureUploadFrameCount = 0;
    RadiosityDataManager m_RadiosityData;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    GIKit::WorkerProperties m_WorkerProperties;
    OrvexGPUTextureAllocator m_TextureAllocator;
    GISystemHashes m_SystemHashes;
    GIKitSystemsByData m_SystemObjects;
    AtlasTextureSets m_AtlasTextures;
    std::map<Hash128, GIKit::ProbeSet*, Hash128GuidLess> m_ProbeSetObjects;
    dynamic_array<SphericalHarmonicsL1> m_ProbeCoefficients{kMemDynamicArray};
    HashedSortedSet<GIKitObjectRecord> m_CurrentSystems{kMemDefault};
    HashedSortedSet<GIKitObjectRecord> m_CurrentProbeSets{kMemDefault};
    HashedSortedSet<GILightRecord> m_Lights{kMemDefault};
    Hash128 m_EnvironmentState;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferSize = 0;
    const GIKit::Guid m_EnvironmentGuid{0, 8};
    uint64_t m_UpdateCount = 0;
    int32_t m_ProcessorCount;
    GIKit::LightFalloffTable* m_FalloffTable = nullptr;
    // The mapping systems see while no scene has lightmap settings.
    EnlightenSceneMapping m_EmptyMapping;
};

// The start-up and clean-up of the engine's GI runtime: the kit's allocator,
// the manager behind GetEnlightenRuntimeManager and the GI debug view's
// texture source, and the player loop's GI hook.
void RegisterGIRuntime(EnlightenRuntimeManager::ScenePathLookup scenePaths);
