#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"

class BaseRenderer;

// Which probe lighting the scene's lightmap settings can give: interpolated
// between the probes of its set (renderers of probe usage 1) and the probe
// at a renderer's stored index (usage 2).
struct SceneLightProbeFlags
{
    bool interpolated = false;
    bool indexed = false;
};
SceneLightProbeFlags GetSceneLightProbeFlags();

// Probe lighting replaces the ambient harmonics for a renderer without
// lightmaps whose probe usage is allowed.
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool allowInterpolated, bool allowIndexed);
// The renderer's probe harmonics: usage 2 the probe at its stored index,
// usage 1 interpolated at its anchor's position (or at the point without
// one), starting from and updating its probe cell hint. False for other
// usages, and without probes of the kind.
bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& point, SphericalHarmonicsL2& out);
// The probe harmonics at the bounds' centre when asked for and available,
// else the default harmonics.
void GetRendererAmbientSH(BaseRenderer& renderer, const AABB& bounds, const SphericalHarmonicsL2& defaultSH,
                          bool useProbes, SphericalHarmonicsL2& out);
