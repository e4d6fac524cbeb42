#include "Runtime/Camera/RenderLoops/ForwardShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/GI/ForwardLights.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>

namespace
{
constexpr float kReceiverBoundsMargin = 0.01f;

bool CastsShadows(const ActiveLight* light)
{
    return light != nullptr && light->shadowEntry != nullptr;
}

bool UsesScreenSpaceMask(const ActiveLight& light)
{
    return light.light->type == kLightDirectional && GetGraphicsCaps().hasScreenSpaceShadows;
}

void WriteFadeCenter(const Camera& camera, float& shadowDistance, float& fadeRadius)
{
    Vector4f center;
    GetShadowFadeCenterAndType(camera, center, shadowDistance, fadeRadius);
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecShadowFadeCenterAndType,
                                                          {center.x, center.y, center.z, center.w});
}
} // namespace

ForwardShadows::ForwardShadows(RenderPathContext& renderLoop, bool opaque) : m_RenderLoop(renderLoop)
{
    m_Possible = opaque && renderLoop.shadowCullData != nullptr && renderLoop.camera.WantsScreenShadowDepth();
}

ForwardShadows::~ForwardShadows()
{
    for (Entry& entry : m_Entries)
        ReleaseShadowMapJobHeader(entry.job);
}

bool ForwardShadows::ReceivesInRange(const VisibleEntry& node) const
{
    return m_Possible && node.renderer->GetReceiveShadows() &&
           IsInShadowReceiverRegion(*m_RenderLoop.shadowCullData, node.transformInfo.worldAABB);
}

ForwardShadows::Entry* ForwardShadows::Find(const ActiveLight* light)
{
    for (Entry& entry : m_Entries)
        if (entry.light == light)
            return &entry;
    return nullptr;
}

const ForwardShadows::Entry* ForwardShadows::Find(const ActiveLight* light) const
{
    return const_cast<ForwardShadows*>(this)->Find(light);
}

void ForwardShadows::AddTo(const ActiveLight& light, const AABB& bounds)
{
    if (Entry* entry = Find(&light))
        return GrowMinMaxBox(entry->receivers, bounds);
    // A local light whose whole reach lies beyond the shadow distance casts none here.
    const ShadowCullContext& context = *m_RenderLoop.shadowCullData;
    if (light.light->type != kLightDirectional &&
        Dot(light.light->position - context.cameraPosition, context.viewDirection) - light.light->range >
            context.shadowDistance)
        return;
    Entry& entry = m_Entries.emplace_back();
    entry.light = &light;
    entry.receivers = {bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent};
}

void ForwardShadows::AddReceiver(const VisibleEntry& node, const ForwardLightsBlock& block, bool additionalLights)
{
    if (!ReceivesInRange(node))
        return;
    const AABB& bounds = node.transformInfo.worldAABB;
    if (CastsShadows(block.mainLight))
    {
        if (m_MainLight == nullptr)
        {
            // The first object's shadowed main light becomes the main one,
            // also when an earlier object's additive pass listed it: that
            // entry and its receivers move over, so the light gets one map.
            m_MainLight = block.mainLight;
            Entry entry;
            entry.light = m_MainLight;
            entry.receivers = {bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent};
            if (Entry* further = Find(m_MainLight))
            {
                GrowMinMaxBox(further->receivers, bounds);
                entry = *further;
                m_Entries.erase(m_Entries.begin() + (further - m_Entries.data()));
            }
            m_Entries.insert(m_Entries.begin(), entry);
        }
        else
            AddTo(*block.mainLight, bounds);
    }
    if (!additionalLights)
        return;
    for (int k = 0; k < block.additiveLightCount; ++k)
    {
        const ActiveLight* light = block.GetLights()[k];
        if (CastsShadows(light) && light != m_MainLight && light->lightVisible)
            AddTo(*light, bounds);
    }
}

template<class Predicate>
void ForwardShadows::RemoveEntries(Predicate remove)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (remove(m_Entries[i]))
            ReleaseShadowMapJobHeader(m_Entries[i].job);
        else
            m_Entries[kept++] = m_Entries[i];
    }
    m_Entries.resize(kept);
    if (m_MainLight != nullptr && Find(m_MainLight) == nullptr)
        m_MainLight = nullptr;
}

void ForwardShadows::PrepareMaps()
{
    ShadowMapCache* cache = m_RenderLoop.shadowMapCache;
    for (Entry& entry : m_Entries)
    {
        entry.cached = cache != nullptr ? cache->Find(entry.light->light) : nullptr;
        if (entry.cached != nullptr)
            continue;
        const Vector3f margin(kReceiverBoundsMargin, kReceiverBoundsMargin, kReceiverBoundsMargin);
        entry.receivers.min = entry.receivers.min - margin;
        entry.receivers.max = entry.receivers.max + margin;
        entry.job = PrepareShadowMap(*m_RenderLoop.cullResults, *entry.light, entry.receivers);
    }
    // A light whose map cannot be had is drawn without shadows.
    RemoveEntries([](const Entry& entry) { return entry.cached == nullptr && entry.job == nullptr; });
}

void ForwardShadows::RenderMaps(Lumacode::GlobalShaderState& passContext)
{
    Camera& camera = m_RenderLoop.camera;
    // Written on every call: shaders fade shadows by it whether or not this
    // call renders any.
    WriteFadeCenter(camera, m_ShadowDistance, m_FadeRadius);
    if (m_Entries.empty())
        return;
    ShaderKeywordSet& keywords = passContext.keywords;
    for (Entry& entry : m_Entries)
    {
        const Light& light = *entry.light->light;
        SetShadowKeywords(keywords, light.type, light.shadowType, false, AreSoftShadowsEnabled());
        if (entry.cached != nullptr || entry.job == nullptr)
            continue;
        ShadowMapJobHeader& job = *entry.job;
        RenderTexture* map = RenderShadowMap(job, passContext);
        if (map == nullptr)
            continue;
        CachedShadowMap record;
        record.shadowTexture = map;
        std::copy(job.worldToShadow, job.worldToShadow + 4, record.worldToShadow);
        std::copy(job.splitDistances, job.splitDistances + 5, record.splitDistances);
        std::copy(job.splitSpheres, job.splitSpheres + 4, record.splitSpheres);
        record.cascadeCount = job.cascadeCount;
        if (UsesScreenSpaceMask(*entry.light))
        {
            SetShadowKeywords(keywords, light.type, light.shadowType, true, AreSoftShadowsEnabled());
            camera.PrepareRenderState(camera.GetViewParams(), 0);
            SetShadowReceiverParams(camera, light, map, job.worldToShadow[0], m_ShadowDistance, m_FadeRadius,
                                    passContext);
            SetCascadedShadowParams(job.worldToShadow, job.cascadeCount, job.splitDistances, job.splitSpheres,
                                    keywords);
            record.shadowTexture = CollectScreenSpaceShadows(camera, light, map, light.shadowType, passContext);
        }
        else
            SetNoShadowKeywords(keywords);
        bool inserted = false;
        if (m_RenderLoop.shadowMapCache != nullptr)
            entry.cached = m_RenderLoop.shadowMapCache->Insert(record, &light, inserted);
    }
    // Shadow maps without a cache to hold them draw no receivers.
    RemoveEntries([](const Entry& entry) { return entry.cached == nullptr; });
    camera.PrepareRenderState(camera.GetViewParams(), kRenderSetViewport);
    SetNoShadowKeywords(keywords);
}

bool ForwardShadows::SetupReceiver(const ActiveLight* light, Lumacode::GlobalShaderState& passContext) const
{
    const Entry* entry = light != nullptr ? Find(light) : nullptr;
    if (entry == nullptr || entry->cached == nullptr)
        return false;
    const Light& source = *light->light;
    const CachedShadowMap& record = *entry->cached;
    SetShadowKeywords(passContext.keywords, source.type, source.shadowType, UsesScreenSpaceMask(*light),
                      AreSoftShadowsEnabled());
    SetShadowReceiverParams(m_RenderLoop.camera, source, record.shadowTexture, record.worldToShadow[0],
                            m_ShadowDistance, m_FadeRadius, passContext);
    if (source.type == kLightDirectional)
        SetCascadedShadowParams(record.worldToShadow, record.cascadeCount, record.splitDistances, record.splitSpheres,
                                passContext.keywords);
    return true;
}
