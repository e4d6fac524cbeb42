/*
 * Keeps the GI pieces read from a folder in two maps keyed by hash, and tracks in sets which
 * hashes are loaded and which the current pass brought in. A loader reads its file first and then
 * stores the pointer in the record, which owns it from there on. LoadSystemCore completes a system
 * and lists its hash; CommitNewlyLoaded moves the listed hashes into the loaded sets, which the
 * unload calls compare with the wanted ones. The albedo and emission images are not read but
 * allocated on first request, at the size the system core gives.
 */
#include "Runtime/GIRuntime/RadiosityDataManager.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <cstring>

namespace
{
constexpr size_t kImageAlignment = 16;

// Overload choice picks the free function: a typed kit object takes this template, as an exact
// match beats the conversion to void*, while a pointer that is void* already takes the plain
// overload.
template<class Object>
void FreePiece(Object* object)
{
    FreeGIKitObject(object);
}
void FreePiece(void* visibilityData)
{
    FreeVisibilityData(visibilityData);
}
void FreePiece(RadiosityNormalTexture* texture)
{
    FreeNormalTexture(texture);
}
void FreePiece(ChartMap* chartMap)
{
    FreeChartMap(chartMap);
}

void FreeTextureImages(RadiosityData& data)
{
    GIKit::AlignedFree(data.albedoTextureData);
    GIKit::AlignedFree(data.emissiveTextureData);
    data.albedoTextureData = nullptr;
    data.emissiveTextureData = nullptr;
}

void ReleaseSystemData(RadiosityData& data)
{
    FreePiece(data.inputWorkspace);
    FreePiece(data.visibilityData);
    FreePiece(data.systemCore);
    FreePiece(data.materialData);
    FreePiece(data.normalTexture);
    FreePiece(data.chartMap);
    FreeTextureImages(data);
    // Clears the pointers just freed, so that a second release would find nulls.
    data = {};
}

// Unloads each hash of `removed` through unload.
template<class Unload>
void UnloadNotIn(HashedGuidSet& loaded, HashedGuidSet& wanted, Unload unload)
{
    HashedSetChanges changes;
    if (HashedSetDifference(loaded, wanted, changes) == 0)
        return;
    // Runs over the change list, not the loaded set, because unload takes the hash out of that
    // set.
    for (const GIKit::Guid& guid : changes.removed)
        unload(GuidToHash(guid));
}

void MoveInto(HashedGuidSet& newlyLoaded, HashedGuidSet& loaded)
{
    for (const GIKit::Guid& guid : newlyLoaded)
        loaded.Append(guid);
    newlyLoaded.Clear();
}
} // namespace

RadiosityDataManager::~RadiosityDataManager()
{
    // By value: the key dies with its record.
    while (!m_Systems.empty())
        UnloadSystemData(Hash128(m_Systems.begin()->first));
    while (!m_ProbeSets.empty())
        UnloadProbeSetData(Hash128(m_ProbeSets.begin()->first));
}

template<class Object, class Reader>
bool RadiosityDataManager::LoadSystemPiece(const std::string& folder, const Hash128& hash,
                                           Object* RadiosityData::*field, Reader read)
{
    // Read before m_Systems[hash], which would add an empty record for a file that failed.
    Object* object = read(folder, hash);
    if (object == nullptr)
        return false;
    // A piece read again replaces the one the record held.
    Object*& stored = m_Systems[hash].*field;
    FreePiece(stored);
    stored = object;
    return true;
}

bool RadiosityDataManager::LoadInputWorkspace(const std::string& folder, const Hash128& hash)
{
    return LoadSystemPiece(folder, hash, &RadiosityData::inputWorkspace, ReadInputWorkspaceFile);
}

bool RadiosityDataManager::LoadVisibilityData(const std::string& folder, const Hash128& hash)
{
    return LoadSystemPiece(folder, hash, &RadiosityData::visibilityData, ReadVisibilityFile);
}

bool RadiosityDataManager::LoadAlbedoWorkspace(const std::string& folder, const Hash128& hash)
{
    return LoadSystemPiece(folder, hash, &RadiosityData::materialData, ReadAlbedoWorkspaceFile);
}

bool RadiosityDataManager::LoadSystemCore(const std::string& folder, const Hash128& hash)
{
    if (!LoadSystemPiece(folder, hash, &RadiosityData::systemCore, ReadSystemCoreFile))
        return false;
    // Both are read, each reporting its own failure.
    const bool normals = LoadSystemPiece(folder, hash, &RadiosityData::normalTexture, ReadNormalTextureFile);
    const bool charts = LoadSystemPiece(folder, hash, &RadiosityData::chartMap, ReadChartMapFile);
    if (normals && charts)
    {
        m_NewlyLoadedSystems.Append(HashToGuid(hash));
        return true;
    }
    // Takes along input workspace, visibility and albedo data read earlier for the hash, and
    // strikes it from both hash sets.
    UnloadSystemData(hash);
    return false;
}

bool RadiosityDataManager::LoadProbeSetCore(const std::string& folder, const Hash128& hash)
{
    GIKit::RadProbeSetCore* core = ReadProbeSetCoreFile(folder, hash);
    if (core == nullptr)
        return false;
    // A new hash starts with a null core here, so the free below has an old core to drop only on a
    // reload.
    GIKit::RadProbeSetCore*& stored = m_ProbeSets[hash];
    FreeGIKitObject(stored);
    stored = core;
    m_NewlyLoadedProbeSets.Append(HashToGuid(hash));
    return true;
}

void RadiosityDataManager::UnloadSystemData(const Hash128& hash)
{
    auto found = m_Systems.find(hash);
    if (found != m_Systems.end())
    {
        ReleaseSystemData(found->second);
        m_Systems.erase(found);
    }
    // The hash is read again after the erase, so callers must not pass a reference to the record's
    // own key.
    m_LoadedSystems.Remove(HashToGuid(hash));
    m_NewlyLoadedSystems.Remove(HashToGuid(hash));
}

void RadiosityDataManager::UnloadProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSets.find(hash);
    if (found != m_ProbeSets.end())
    {
        FreeGIKitObject(found->second);
        m_ProbeSets.erase(found);
    }
    m_LoadedProbeSets.Remove(HashToGuid(hash));
    m_NewlyLoadedProbeSets.Remove(HashToGuid(hash));
}

void RadiosityDataManager::CommitNewlyLoaded()
{
    // Until this runs, a hash listed only as newly loaded is not compared by UnloadSystemsNotIn or
    // UnloadProbeSetsNotIn and stays in memory.
    MoveInto(m_NewlyLoadedSystems, m_LoadedSystems);
    MoveInto(m_NewlyLoadedProbeSets, m_LoadedProbeSets);
}

void RadiosityDataManager::UnloadSystemsNotIn(HashedGuidSet& wanted)
{
    UnloadNotIn(m_LoadedSystems, wanted, [this](const Hash128& hash) { UnloadSystemData(hash); });
}

void RadiosityDataManager::UnloadProbeSetsNotIn(HashedGuidSet& wanted)
{
    UnloadNotIn(m_LoadedProbeSets, wanted, [this](const Hash128& hash) { UnloadProbeSetData(hash); });
}

RadiosityData* RadiosityDataManager::FindSystemData(const Hash128& hash)
{
    auto found = m_Systems.find(hash);
    return found == m_Systems.end() ? nullptr : &found->second;
}

// Returns the address of the map's slot, which stays valid while other hashes come and go and ends
// with this hash's unload.
GIKit::RadProbeSetCore** RadiosityDataManager::FindProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSets.find(hash);
    return found == m_ProbeSets.end() ? nullptr : &found->second;
}

bool RadiosityDataManager::GetAlbedoTextureSize(const RadiosityData& data, int& width, int& height)
{
    return GIKit::GetTextureAlbedoSize(data.systemCore, width, height);
}

bool RadiosityDataManager::MakeTextureImages(RadiosityData& data)
{
    FreeTextureImages(data);
    int width = 0, height = 0;
    if (!GetAlbedoTextureSize(data, width, height))
        return false;
    // An overflowing size shows as SIZE_MAX. A 64 x 32 albedo with four bytes per texel needs
    // 8,192 bytes for each image.
    size_t bytes = ArrayBytes(ArrayBytes(size_t(width), size_t(height)), size_t(kGITexelBytes));
    if (bytes == SIZE_MAX)
        return false;
    data.albedoTextureData = static_cast<uint8_t*>(GIKit::AlignedAlloc(bytes, kImageAlignment, "GI albedo image"));
    data.emissiveTextureData = static_cast<uint8_t*>(GIKit::AlignedAlloc(bytes, kImageAlignment, "GI emission image"));
    // Both images exist or neither does, so a getter that finds its own null cannot discard a
    // filled other one.
    if (data.albedoTextureData == nullptr || data.emissiveTextureData == nullptr)
    {
        FreeTextureImages(data);
        return false;
    }
    std::memset(data.albedoTextureData, 0, bytes);
    std::memset(data.emissiveTextureData, 0, bytes);
    return true;
}

uint8_t* RadiosityDataManager::GetAlbedoTextureData(RadiosityData& data)
{
    // A failure is not remembered: the next call tries again.
    if (data.albedoTextureData == nullptr)
        MakeTextureImages(data);
    return data.albedoTextureData;
}

uint8_t* RadiosityDataManager::GetEmissiveTextureData(RadiosityData& data)
{
    if (data.emissiveTextureData == nullptr)
        MakeTextureImages(data);
    return data.emissiveTextureData;
}
