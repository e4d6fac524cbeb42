/*
 * Keeps the records that tie renderers, systems, atlases and terrain chunks of several loaded
 * scenes together, and answers lookups by renderer or by system hash. The records refer to each
 * other by array index, so appending or removing a scene has to shift the indices of everything
 * behind it. Each scene owns one consecutive run of systems, noted in m_SceneRanges. A sorted map
 * from renderer ID to record index speeds up renderer lookups and is rebuilt after each change to
 * the renderers. Data read from outside is checked for valid indices before it is used.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>

// Builds a sorted array of (instance ID, record index) pairs for binary search. The stable sort
// keeps equal IDs in record order and unique keeps the first of them, so a renderer listed at
// records 2 and 7 is found at 2.
void EnlightenSceneMapping::RebuildRendererMap()
{
    m_RendererMap.clear();
    m_RendererMap.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererMap.emplace_back(m_Renderers[i].renderer.GetInstanceID(), int32_t(i));
    auto byRenderer = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(m_RendererMap.begin(), m_RendererMap.end(), byRenderer);
    auto sameRenderer = [](const auto& a, const auto& b) { return a.first == b.first; };
    m_RendererMap.erase(std::unique(m_RendererMap.begin(), m_RendererMap.end(), sameRenderer), m_RendererMap.end());
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(InstanceID renderer) const
{
    const auto found = std::lower_bound(m_RendererMap.begin(), m_RendererMap.end(), renderer,
                                        [](const auto& entry, InstanceID key) { return entry.first < key; });
    // lower_bound stops at the first ID that is not smaller, which may belong to another renderer,
    // hence the second test. The returned pointer is valid only until the renderer records change.
    if (found == m_RendererMap.end() || found->first != renderer)
        return nullptr;
    return &m_Renderers[size_t(found->second)];
}

bool EnlightenSceneMapping::HasValidIndices() const
{
    // Counts and sums are held in 64 bits so that a huge index in bad data cannot wrap around and
    // pass a check.
    const int64_t systems = int64_t(m_Systems.size());
    auto isSystem = [systems](int64_t index) { return index >= 0 && index < systems; };
    for (const EnlightenRendererInformation& renderer : m_Renderers)
    {
        if (!isSystem(renderer.systemId))
            return false;
    }
    for (const EnlightenSystemInformation& system : m_Systems)
    {
        // A system's run of renderers may end exactly at the array's end, but its atlas index must
        // name an existing atlas.
        if (uint64_t(system.rendererIndex) + system.rendererSize > m_Renderers.size() || system.atlasIndex < 0 ||
            size_t(system.atlasIndex) >= m_SystemAtlases.size())
            return false;
    }
    // Removing a scene cuts the renderers from its first system's run to the
    // end of its last one's, and the atlases between theirs: neither may go
    // backwards.
    if (!m_Systems.empty())
    {
        const EnlightenSystemInformation& first = m_Systems.front();
        const EnlightenSystemInformation& last = m_Systems.back();
        if (first.rendererIndex > uint64_t(last.rendererIndex) + last.rendererSize ||
            first.atlasIndex > last.atlasIndex)
            return false;
    }
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
    {
        if (!isSystem(atlas.firstSystemId))
            return false;
    }
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        // The chunks of a terrain are consecutive systems: 2 x 3 chunks starting at system 4 need
        // at least 10 systems. A terrain with no chunks may start right at the end, which lookups
        // have to tolerate.
        if (terrain.firstSystemId < 0 || terrain.numChunksInX < 0 || terrain.numChunksInY < 0 ||
            terrain.firstSystemId + int64_t(terrain.numChunksInX) * terrain.numChunksInY > systems)
            return false;
    }
    return true;
}

void EnlightenSceneMapping::ValidateAfterRead()
{
    if (!HasValidIndices())
    {
        // The four arrays are dropped together, since records left in one would point into another
        // that is now empty.
        ErrorString("The GI scene mapping refers past its own records and is dropped");
        m_Renderers.clear();
        m_Systems.clear();
        m_SystemAtlases.clear();
        m_TerrainChunks.clear();
    }
    // Needed on both paths: the map is derived from the renderer records, and after a drop it must
    // become empty too.
    RebuildRendererMap();
}

namespace
{
template<class T>
const T* RecordAt(const dynamic_array<T>& records, int64_t index)
{
    // The sign is tested before the conversion to unsigned. Callers can therefore pass the -1 of
    // FindSystemIndex straight in and get null.
    return index >= 0 && uint64_t(index) < records.size() ? &records[size_t(index)] : nullptr;
}

// Grows to the larger of the needed size and twice the capacity.
template<class T>
void AppendRecords(dynamic_array<T>& records, const dynamic_array<T>& appended)
{
    // Doubling keeps repeated scene loads from copying the whole array each time: at capacity 100,
    // a need of 101 reserves 200, while a need of 500 reserves just 500.
    const size_t needed = records.size() + appended.size();
    if (needed > records.capacity())
        records.reserve(std::max(needed, records.capacity() * 2));
    for (const T& record : appended)
        records.push_back(record);
}
} // namespace

// Returns the first record of the system's run; the rest follow it in memory, and
// GetRendererCountOfSystem gives the length. Null when the system or the record does not exist.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformationOfSystem(int systemIndex) const
{
    const EnlightenSystemInformation* system = RecordAt(m_Systems, systemIndex);
    return system != nullptr ? RecordAt(m_Renderers, system->rendererIndex) : nullptr;
}

uint32_t EnlightenSceneMapping::GetRendererCountOfSystem(int systemIndex) const
{
    const EnlightenSystemInformation* system = RecordAt(m_Systems, systemIndex);
    return system != nullptr ? system->rendererSize : 0;
}

Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(InstanceID renderer) const
{
    const EnlightenRendererInformation* record = FindRendererInformation(renderer);
    const EnlightenSystemInformation* system = record != nullptr ? RecordAt(m_Systems, record->systemId) : nullptr;
    // An unknown renderer, or one whose system is out of range, gives a default-constructed hash
    // instead of an error.
    return system != nullptr ? system->inputSystemHash : Hash128();
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const
{
    // Entry i belongs to system i, so the output can be indexed like the systems; its earlier
    // contents are replaced.
    hashes.resize(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        hashes[i] = m_Systems[i].radiositySystemHash;
}

int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    // A linear search; when two scenes bring the same hash, the system appended first is found.
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int(i);
    }
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    return RecordAt(m_Systems, FindSystemIndex(inputSystemHash));
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetAtlasOfSystem(const EnlightenSystemInformation* system) const
{
    // Null passes through, so FindAtlas can hand over the result of FindSystem unchecked.
    return system != nullptr ? RecordAt(m_SystemAtlases, system->atlasIndex) : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindAtlas(const Hash128& inputSystemHash) const
{
    return GetAtlasOfSystem(FindSystem(inputSystemHash));
}

bool EnlightenSceneMapping::GetTerrainChunksOfRenderer(InstanceID terrain, int& firstSystemId, int* chunksInX,
                                                       int* chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& entry : m_TerrainChunks)
    {
        // A terrain entry stores no renderer ID. The terrain is recognised by the first renderer
        // of its first system. The outputs stay untouched when no entry matches, and either count
        // may be null.
        const EnlightenRendererInformation* first = GetRendererInformationOfSystem(entry.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != terrain)
            continue;
        firstSystemId = entry.firstSystemId;
        if (chunksInX != nullptr)
            *chunksInX = entry.numChunksInX;
        if (chunksInY != nullptr)
            *chunksInY = entry.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int& chunksInX, int& chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& entry : m_TerrainChunks)
    {
        // Only the hash of a terrain's first chunk matches here; the hash of a later chunk gives
        // false.
        const EnlightenSystemInformation* first = RecordAt(m_Systems, entry.firstSystemId);
        if (first == nullptr || first->inputSystemHash != inputSystemHash)
            continue;
        chunksInX = entry.numChunksInX;
        chunksInY = entry.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(InstanceID terrain, const Hash128& inputSystemHash,
                                                       Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& entry : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRendererInformationOfSystem(entry.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != terrain)
            continue;
        const int64_t chunkCount = int64_t(entry.numChunksInX) * entry.numChunksInY;
        // Chunks are numbered row by row along X. In a 4 x 2 terrain, chunk 5 is column 1 of row
        // 1: scale (0.25, 0.5), offset (0.25, 0.5). The divisions below are reached only when the
        // chunk count is positive.
        for (int64_t j = 0; j < chunkCount; ++j)
        {
            const EnlightenSystemInformation* chunk = RecordAt(m_Systems, entry.firstSystemId + j);
            // Later chunks would lie past the end as well. This ends the search in this entry
            // only; the outer loop goes on.
            if (chunk == nullptr)
                break;
            if (chunk->inputSystemHash != inputSystemHash)
                continue;
            const float x = float(entry.numChunksInX);
            const float y = float(entry.numChunksInY);
            scaleOffset =
                Vector4f(1.0f / x, 1.0f / y, float(j % entry.numChunksInX) / x, float(j / entry.numChunksInX) / y);
            return true;
        }
    }
    return false;
}

Vector4f EnlightenSceneMapping::ComputeDynamicLightmapST(const Vector4f* rendererOwnScaleOffset,
                                                         const EnlightenRendererInformation& record)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    if (rendererOwnScaleOffset == nullptr)
        return st;
    const Vector4f& own = *rendererOwnScaleOffset;
    // Undoes the renderer's own scale and offset, so that applying that one first and this result
    // second equals st. With st.x = 0.5, st.z = 0.25, own.x = 2 and own.z = 1 the scale is 0.25
    // and the offset 0.25 - 0.5 * 1 / 2 = 0. The renderer's own scales must not be zero.
    return Vector4f(st.x / own.x, st.y / own.y, st.z - st.x * own.z / own.x, st.w - st.y * own.w / own.y);
}

int EnlightenSceneMapping::FindSceneRange(int sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return int(i);
    }
    return -1;
}

void EnlightenSceneMapping::ResetSceneRanges(int sceneHandle)
{
    // Treats all systems present as one scene's. An empty mapping gets no range, because
    // RemoveSceneRange reads the range's last system and needs at least one.
    m_SceneRanges.clear();
    if (!m_Systems.empty())
        m_SceneRanges.push_back({sceneHandle, 0, int32_t(m_Systems.size())});
}

void EnlightenSceneMapping::AppendSceneMapping(int sceneHandle, const EnlightenSceneMapping& other)
{
    // A range always holds a system: a mapping without any brings nothing to append.
    if (other.m_Systems.empty())
        return;
    // Checked before anything is changed, so a refused scene leaves this mapping as it was.
    if (!other.HasValidIndices())
    {
        ErrorString("The GI scene mapping refers past its own records and is dropped");
        return;
    }
    // The sizes before appending are both where the new records begin and how far their indices
    // must move. With 3 systems present, the new scene's system 0 becomes system 3.
    const size_t rendererStart = m_Renderers.size();
    const size_t systemStart = m_Systems.size();
    const size_t atlasStart = m_SystemAtlases.size();
    const size_t terrainStart = m_TerrainChunks.size();
    const int32_t systemShift = int32_t(systemStart);
    m_SceneRanges.push_back({sceneHandle, systemShift, int32_t(other.m_Systems.size())});
    AppendRecords(m_Renderers, other.m_Renderers);
    AppendRecords(m_Systems, other.m_Systems);
    AppendRecords(m_SystemAtlases, other.m_SystemAtlases);
    AppendRecords(m_TerrainChunks, other.m_TerrainChunks);
    for (size_t i = rendererStart; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += systemShift;
    for (size_t i = systemStart; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(rendererStart);
        m_Systems[i].atlasIndex += int32_t(atlasStart);
    }
    for (size_t i = atlasStart; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += systemShift;
    for (size_t i = terrainStart; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += systemShift;
    RebuildRendererMap();
}

IndexShift EnlightenSceneMapping::RemoveSceneRange(int rangeIndex)
{
    // The range and its first and last system are copied, because the erasures below move or
    // destroy the originals. The index must be a valid one, as FindSceneRange returns it when it
    // does not return -1.
    const SceneRange range = m_SceneRanges[size_t(rangeIndex)];
    const size_t s0 = size_t(range.firstIndex);
    const size_t n = size_t(range.count);
    const EnlightenSystemInformation first = m_Systems[s0];
    const EnlightenSystemInformation last = m_Systems[s0 + n - 1];
    const size_t rendererStart = first.rendererIndex;
    // Runs from the first system's renderers to the end of the last one's: a start of 10 and a
    // last run of 3 from 14 give 7 records. Atlases are counted inclusively: 2 to 4 is 3.
    const size_t r = size_t(last.rendererIndex) + last.rendererSize - rendererStart;
    const size_t atlasStart = size_t(first.atlasIndex);
    const size_t a = size_t(last.atlasIndex) + 1 - atlasStart;

    m_Renderers.erase(m_Renderers.begin() + rendererStart, m_Renderers.begin() + rendererStart + r);
    m_Systems.erase(m_Systems.begin() + s0, m_Systems.begin() + s0 + n);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    m_SystemAtlases.erase(m_SystemAtlases.begin() + atlasStart, m_SystemAtlases.begin() + atlasStart + a);

    // After the erasure the start position holds the first record behind the gap. Scenes are
    // appended in the same order to every array, so the records before it need no change.
    for (size_t i = rendererStart; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= int32_t(n);
    for (size_t i = s0; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= uint32_t(r);
        m_Systems[i].atlasIndex -= int32_t(a);
    }
    // The removed range is already gone, so this index now names the scene that followed it.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstIndex -= int32_t(n);
    for (size_t i = atlasStart; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= int32_t(n);
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        EnlightenTerrainChunksInformation& terrain = m_TerrainChunks[i];
        // With systems 3 and 4 removed, a terrain starting at 2 stays, one at 5 moves to 3 and one
        // at 4 is erased. After an erasure i is not advanced, since the next entry has moved into
        // its place.
        if (size_t(terrain.firstSystemId) < s0)
            ++i;
        else if (size_t(terrain.firstSystemId) >= s0 + n)
        {
            terrain.firstSystemId -= int32_t(n);
            ++i;
        }
        else
            m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
    }
    RebuildRendererMap();

    // No scene follows the removed one, so no remaining atlas index has moved and the default
    // shift is returned.
    if (size_t(rangeIndex) == m_SceneRanges.size())
        return IndexShift();
    // Tells the caller how old atlas indices moved: after atlases 2 to 4 are removed this is 5 and
    // -3, so old index 5 is now 2.
    return {uint32_t(last.atlasIndex) + 1, -int32_t(a)};
}
