#include "Runtime/GI/EnlightenSceneMapping.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>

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
    if (found == m_RendererMap.end() || found->first != renderer)
        return nullptr;
    return &m_Renderers[size_t(found->second)];
}

bool EnlightenSceneMapping::HasValidIndices() const
{
    const int64_t systems = int64_t(m_Systems.size());
    auto isSystem = [systems](int64_t index) { return index >= 0 && index < systems; };
    for (const EnlightenRendererInformation& renderer : m_Renderers)
    {
        if (!isSystem(renderer.systemId))
            return false;
    }
    for (const EnlightenSystemInformation& system : m_Systems)
    {
        if (uint64_t(system.rendererIndex) + system.rendererSize > m_Renderers.size() || system.atlasIndex < 0 ||
            size_t(system.atlasIndex) >= m_SystemAtlases.size())
            return false;
    }
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
    {
        if (!isSystem(atlas.firstSystemId))
            return false;
    }
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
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
        ErrorString("The GI scene mapping refers past its own records and is dropped");
        m_Renderers.clear();
        m_Systems.clear();
        m_SystemAtlases.clear();
        m_TerrainChunks.clear();
    }
    RebuildRendererMap();
}
