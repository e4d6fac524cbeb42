#pragma once

#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Core/Math/AABB.h"

// How a renderer takes its reflections from the probes.
enum ReflectionProbeUsage
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlend = 1,
    // Blends with the default reflection when a single probe covers it.
    kReflectionProbesBlendWithDefault = 2,
    kReflectionProbesSingle = 3,
};

// One cube probe as the selection reads it: its influence box (centre and
// half-extents), what a renderer samples of it (position.w is 1 for box
// projection, else 0) and its importance.
struct CubeProbeEntry
{
    AABB box;
    ReflectionProbeSample sample;
    int importance = 1;
};

// What the selection knows of the renderer's anchor.
struct ReflectionProbeAnchor
{
    // The cube probe on the anchor's game object, or -1.
    int probeIndex = -1;
    // The anchor's world position, replacing the bounds' centre; null for no anchor.
    const Vector3f* position = nullptr;
};

// The (at most two) probes that light a renderer of these world bounds:
// the most important, then the most overlapping, blended by how much of the
// renderer each covers. Without a probe reaching it, the default record.
void SelectReflectionProbes(const CubeProbeEntry* probes, int probeCount, const ReflectionProbeBlend& defaultRecord,
                            const AABB& bounds, const ReflectionProbeAnchor& anchor, int usage,
                            ReflectionProbeBlend& out);
