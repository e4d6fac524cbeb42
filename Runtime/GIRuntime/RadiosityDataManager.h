#pragma once

#include "Platform/GI/GIKitObjects.h"
#include "Runtime/GIRuntime/GIDataFiles.h"
#include "Runtime/GIRuntime/HashedSortedSet.h"

#include <map>
#include <string>

// What is in memory of one GI system, each piece null until it is loaded.
struct RadiosityData
{
    GIKit::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    GIKit::RadSystemCore* systemCore = nullptr;
    GIKit::TextureAlbedoWorkspaceMaterialData* materialData = nullptr;
    RadiosityNormalTexture* normalTexture = nullptr;
    ChartMap* chartMap = nullptr;
    // R, G, B, A bytes per texel, both of the albedo size; made on first use.
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
};

// The precomputed GI data in memory: a record per system hash and a probe-set
// core per probe-set hash, loaded from a scene's GI folder and unloaded when
// no loaded scene lists them. A system is complete once its core, normal
// texture and chart map are in; a record can exist without being complete.
class RadiosityDataManager
{
public:
    RadiosityDataManager() = default;
    // Unloads whatever is still in memory.
    ~RadiosityDataManager();
    RadiosityDataManager(const RadiosityDataManager&) = delete;
    RadiosityDataManager& operator=(const RadiosityDataManager&) = delete;

    // Each reads one file of the system into its record; false (record
    // untouched) when the file cannot be read.
    bool LoadInputWorkspace(const std::string& folder, const Hash128& hash);
    bool LoadVisibilityData(const std::string& folder, const Hash128& hash);
    bool LoadAlbedoWorkspace(const std::string& folder, const Hash128& hash);
    // Reads the core, normal texture and chart map and lists the system as
    // newly loaded. Without a core the record keeps what it had; a missing
    // normal texture or chart map drops the whole record.
    bool LoadSystemCore(const std::string& folder, const Hash128& hash);
    bool LoadProbeSetCore(const std::string& folder, const Hash128& hash);

    void UnloadSystemData(const Hash128& hash);
    void UnloadProbeSetData(const Hash128& hash);
    // Moves this load pass's hashes into the loaded sets.
    void CommitNewlyLoaded();
    // Unload every loaded hash the wanted set does not hold.
    void UnloadSystemsNotIn(HashedGuidSet& wanted);
    void UnloadProbeSetsNotIn(HashedGuidSet& wanted);

    RadiosityData* FindSystemData(const Hash128& hash);
    GIKit::RadProbeSetCore** FindProbeSetData(const Hash128& hash);

    // False without a system core, or one the kit finds no albedo size in.
    static bool GetAlbedoTextureSize(const RadiosityData& data, int& width, int& height);
    // The zeroed images, both made on first use of either; null when the
    // system has no albedo size or the memory is not there.
    static uint8_t* GetAlbedoTextureData(RadiosityData& data);
    static uint8_t* GetEmissiveTextureData(RadiosityData& data);

    HashedGuidSet& GetLoadedSystems() { return m_LoadedSystems; }
    HashedGuidSet& GetNewlyLoadedSystems() { return m_NewlyLoadedSystems; }
    HashedGuidSet& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    HashedGuidSet& GetNewlyLoadedProbeSets() { return m_NewlyLoadedProbeSets; }

private:
    template<class Object, class Reader>
    bool LoadSystemPiece(const std::string& folder, const Hash128& hash, Object* RadiosityData::*field, Reader read);
    static bool MakeTextureImages(RadiosityData& data);

    HashedGuidSet m_LoadedSystems{kMemDefault};
    HashedGuidSet m_NewlyLoadedSystems{kMemDefault};
    std::map<Hash128, RadiosityData, Hash128GuidLess> m_Systems;
    HashedGuidSet m_LoadedProbeSets{kMemDefault};
    HashedGuidSet m_NewlyLoadedProbeSets{kMemDefault};
    std::map<Hash128, GIKit::RadProbeSetCore*, Hash128GuidLess> m_ProbeSets;
};
