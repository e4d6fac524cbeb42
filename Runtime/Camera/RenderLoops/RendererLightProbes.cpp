/*
 * Decides whether a renderer takes probe lighting and fetches the harmonics that light it.
 * GetRendererAmbientSH is the outermost step: it asks GetRendererLightProbeSH, which matches the
 * renderer's probe usage with what the scene offers, and falls back to the caller's default when
 * that returns false. Nothing is cached here; the lightmap settings are looked up on every call.
 */
#include "Runtime/Camera/RenderLoops/RendererLightProbes.h"

#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightmapSettings.h"

namespace
{
constexpr int kProbeUsageInterpolated = 1;
constexpr int kProbeUsageIndexed = 2;
// Lightmap indices from this value on mean no lightmap.
constexpr uint16_t kFirstNoLightmapIndex = 0xFFFE;
} // namespace

SceneLightProbeFlags GetSceneLightProbeFlags()
{
    SceneLightProbeFlags flags;
    if (const LightmapSettings* settings = GetLightmapSettings())
    {
        flags.interpolated = settings->HasLightProbeTetrahedra();
        flags.indexed = settings->HasLightProbePositions();
    }
    return flags;
}

bool RendererUsesLightProbes(const BaseRenderer& renderer, bool allowInterpolated, bool allowIndexed)
{
    const int usage = renderer.GetLightProbeUsage();
    if (!((usage == kProbeUsageInterpolated && allowInterpolated) || (usage == kProbeUsageIndexed && allowIndexed)))
        return false;
    // Both indices must lie in the no-lightmap range, so 0xFFFE and 0xFFFF pass, while one valid
    // index, static or dynamic, is enough to rule probes out.
    return renderer.GetLightmapIndex() >= kFirstNoLightmapIndex &&
           renderer.GetDynamicLightmapIndex() >= kFirstNoLightmapIndex;
}

bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& point, SphericalHarmonicsL2& out)
{
    const LightmapSettings* settings = GetLightmapSettings();
    const SceneLightProbeFlags flags = GetSceneLightProbeFlags();
    switch (renderer.GetLightProbeUsage())
    {
    case kProbeUsageIndexed:
        // The flag doubles as the null check: it is set only when GetLightmapSettings returned an
        // object, so settings can be dereferenced past this point.
        if (!flags.indexed)
            return false;
        settings->GetLightProbeCoefficients(renderer.GetLightProbeIndex(), out);
        return true;
    case kProbeUsageInterpolated:
    {
        if (!flags.interpolated)
            return false;
        const Transform* anchor = renderer.GetProbeAnchor();
        settings->InterpolateLightProbes(anchor != nullptr ? anchor->GetPosition() : point,
                                         renderer.GetLightProbeHint(), out);
        return true;
    }
    default: return false;
    }
}

void GetRendererAmbientSH(BaseRenderer& renderer, const AABB& bounds, const SphericalHarmonicsL2& defaultSH,
                          bool useProbes, SphericalHarmonicsL2& out)
{
    if (!useProbes || !GetRendererLightProbeSH(renderer, bounds.m_Center, out))
        out = defaultSH;
}
