#include "Runtime/GI/EnlightenSceneMapping.h"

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
