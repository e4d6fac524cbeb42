/*
 * Picks at most two cube probes for a renderer and works out how far the first one counts.
 * SelectReflectionProbes starts from the default record, keeps the two best candidates by
 * importance, overlap and distance, copies their samples over the default ones and asks
 * ProbeBlendWeight for the factor. Boxes used for projection are then enlarged to contain the
 * renderer. All functions work on their arguments alone and share no state.
 */
#include "Runtime/Lights/ReflectionProbeSelection.h"

#include <algorithm>

namespace
{
// Lower bound for overlaps and bounds volumes alike, so the divisions in ProbeBlendWeight never
// have a zero divisor.
constexpr float kMinimumVolume = 0.00001f;

struct ProbeCandidate
{
    int index;
    float weight;
    int importance;
};

Vector3f BoxMin(const AABB& box)
{
    return box.m_Center - box.m_Extent;
}
Vector3f BoxMax(const AABB& box)
{
    return box.m_Center + box.m_Extent;
}

// The volume the two boxes share; negative when they do not overlap.
float OverlapVolume(const AABB& a, const AABB& b)
{
    // Multiplies the shared length of each axis. Boxes from 0 to 2 and 1 to 3 on all axes share 1;
    // boxes that merely touch share 0, which still counts as reaching, unlike -1.
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = std::max(BoxMin(a)[axis], BoxMin(b)[axis]);
        const float high = std::min(BoxMax(a)[axis], BoxMax(b)[axis]);
        if (high < low)
            return -1.0f;
        volume *= high - low;
    }
    return volume;
}

// Touching sides count as inside, so two equal boxes are each inside the other.
bool BoxInside(const AABB& inner, const AABB& outer)
{
    for (int axis = 0; axis < 3; ++axis)
        if (BoxMin(inner)[axis] < BoxMin(outer)[axis] || BoxMax(inner)[axis] > BoxMax(outer)[axis])
            return false;
    return true;
}

float BoundsVolume(const AABB& bounds)
{
    // Extents are half sizes, hence the 8: extents of 1, 1, 1 make a volume of 8. A flat renderer
    // gets the minimum instead of 0.
    return std::max(8.0f * bounds.m_Extent.x * bounds.m_Extent.y * bounds.m_Extent.z, kMinimumVolume);
}

float ProbeBlendWeight(const CubeProbeEntry* probes, const ProbeCandidate& first, const ProbeCandidate* second,
                       const AABB& bounds, int usage)
{
    const float volume = BoundsVolume(bounds);
    // A lone probe blends by its coverage only if the default may take the rest: an overlap of 2
    // in a volume of 8 gives 0.25.
    if (second == nullptr)
        return usage == kReflectionProbesBlendWithDefault ? std::clamp(first.weight / volume, 0.0f, 1.0f) : 1.0f;
    if (second->importance < first.importance)
        return first.weight / volume;
    const AABB& box0 = probes[first.index].box;
    const AABB& box1 = probes[second->index].box;
    if (second->importance == first.importance)
    {
        if (BoxInside(box0, box1))
            return first.weight / volume;
        // Boxes that only partly overlap share by their weights: 6 and 2 give 6 / 8 = 0.75.
        if (!BoxInside(box1, box0))
            return first.weight / (first.weight + second->weight);
    }
    // Reached in the sorted order when equally important probes nest with the second inside the
    // first. The inner one gets its full coverage and the outer one the rest: 2 of 8 covered
    // leaves 0.75.
    return 1.0f - second->weight / volume;
}

// Box projection must never cut through the object: the slot's box grows to hold it.
void GrowToHold(ReflectionProbeSample& sample, const AABB& bounds)
{
    // Joins both boxes per axis, then returns to centre and half size. A slot from 0 to 4 and
    // bounds from 3 to 6 give 0 to 6, so centre 3 and extent 3.
    const Vector3f low = sample.boxCenter - sample.boxExtents;
    const Vector3f high = sample.boxCenter + sample.boxExtents;
    Vector3f newLow, newHigh;
    for (int axis = 0; axis < 3; ++axis)
    {
        newLow[axis] = std::min(low[axis], BoxMin(bounds)[axis]);
        newHigh[axis] = std::max(high[axis], BoxMax(bounds)[axis]);
    }
    sample.boxCenter = (newLow + newHigh) * 0.5f;
    sample.boxExtents = (newHigh - newLow) * 0.5f;
}
} // namespace

void SelectReflectionProbes(const CubeProbeEntry* probes, int probeCount, const ReflectionProbeBlend& defaultRecord,
                            const AABB& bounds, const ReflectionProbeAnchor& anchor, int usage,
                            ReflectionProbeBlend& out)
{
    // Copied first so that the early returns leave a complete record, and so that a single probe
    // finds the default in the second slot to blend with.
    out = defaultRecord;
    if (probeCount == 0)
        return;
    AABB around = bounds;
    ProbeCandidate only{-1, 1.0f, 0};
    if (anchor.probeIndex >= 0 && anchor.probeIndex < probeCount)
    {
        // A probe on the anchor wins outright: no overlap is tested and the factor becomes 1.
        only = {anchor.probeIndex, 1.0f, probes[anchor.probeIndex].importance};
        usage = kReflectionProbesSingle;
    }
    else if (anchor.position != nullptr)
        around.m_Center = *anchor.position;

    ProbeCandidate best[2];
    int found = 0;
    if (only.index >= 0)
        best[found++] = only;
    else
    {
        // Only the two first of the order matter: keep them while walking.
        const auto before = [&](const ProbeCandidate& a, const ProbeCandidate& b) {
            if (a.importance != b.importance)
                return a.importance > b.importance;
            // Overlaps closer than about 0.0032, the root of 0.00001, count as equal, and the
            // nearer box centre decides.
            const float difference = a.weight - b.weight;
            if (difference * difference > 0.00001f)
                return a.weight > b.weight;
            return SqrMagnitude(probes[a.index].box.m_Center - around.m_Center) <
                   SqrMagnitude(probes[b.index].box.m_Center - around.m_Center);
        };
        for (int i = 0; i < probeCount; ++i)
        {
            const float overlap = OverlapVolume(probes[i].box, around);
            if (overlap < 0.0f)
                continue;
            const ProbeCandidate candidate{i, std::max(overlap, kMinimumVolume), probes[i].importance};
            if (found < 2)
                best[found++] = candidate;
            else if (before(candidate, best[1]))
                best[1] = candidate;
            // Restores the order after either branch, so best[1] is the weaker of the two when the
            // next candidate is compared with it.
            if (found == 2 && before(best[1], best[0]))
                std::swap(best[0], best[1]);
        }
    }
    if (found == 0)
        return;
    for (int slot = 0; slot < found; ++slot)
        out.probes[slot] = probes[best[slot].index].sample;
    out.blendFactor = usage == kReflectionProbesSingle
                          ? 1.0f
                          : ProbeBlendWeight(probes, best[0], found > 1 ? &best[1] : nullptr, around, usage);
    // Visits both slots, including one that still holds the default; those without box projection
    // have position.w 0 and stay as they are.
    for (ReflectionProbeSample& sample : out.probes)
        if (sample.position.w > 0.0f)
            GrowToHold(sample, around);
}
