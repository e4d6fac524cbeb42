/*
 * Exercises probe selection as a plain function over an array, without a manager, game objects or
 * a device. Probe builds one table entry, and Select passes a list of them with bounds, an anchor
 * and a usage, then returns the blend record. The tests read the first slot's box to see which
 * probe won, and the blend factor to see how strongly.
 */
#include "Runtime/Lights/ReflectionProbeSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Probes told apart by their samples' box centres, which stay the probes' own.
CubeProbeEntry Probe(const Vector3f& center, const Vector3f& halfExtents, int importance = 1,
                     bool boxProjection = false)
{
    CubeProbeEntry probe;
    probe.box = AABB(center, halfExtents);
    probe.importance = importance;
    probe.sample.boxCenter = center;
    probe.sample.boxExtents = halfExtents;
    // The w component carries the box projection switch, 1 for on.
    probe.sample.position = Vector4f(center.x, center.y, center.z, boxProjection ? 1.0f : 0.0f);
    return probe;
}

// Marks the default record with extents of -1, which no probe here has, so falling back to it can
// be told from picking a probe. An anchor left out means neither a probe nor a position.
ReflectionProbeBlend Select(const std::vector<CubeProbeEntry>& probes, const AABB& bounds, int usage,
                            ReflectionProbeAnchor anchor = {})
{
    ReflectionProbeBlend defaultRecord;
    defaultRecord.probes[0].boxExtents = Vector3f(-1, -1, -1);
    ReflectionProbeBlend out;
    SelectReflectionProbes(probes.data(), int(probes.size()), defaultRecord, bounds, anchor, usage, out);
    return out;
}

const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
} // namespace

TEST(ReflectionProbeSelectionTest, WithoutAReachingProbeTheDefaultRecord)
{
    // Covers an empty list and a probe spanning x 9 to 11, far from the unit box that ends at 0.5.
    for (const std::vector<CubeProbeEntry>& probes :
         {std::vector<CubeProbeEntry>{}, std::vector{Probe(Vector3f(10, 0, 0), Vector3f(1, 1, 1))}})
    {
        const ReflectionProbeBlend out = Select(probes, kUnitBox, kReflectionProbesBlend);
        EXPECT_EQ(out.probes[0].boxExtents, Vector3f(-1, -1, -1));
        EXPECT_EQ(out.blendFactor, 0.0f);
    }
}

TEST(ReflectionProbeSelectionTest, BlendFactorsByOverlapImportanceAndUsage)
{
    // Two equal probes overlapping the unit box by 0.25 and 0.75, neither inside the other.
    const std::vector two = {Probe(Vector3f(-1.25f, 0, 0), Vector3f(1, 5, 5)),
                             Probe(Vector3f(1.25f, 0, 0), Vector3f(1.5f, 5, 5))};
    // The first box spans x -2.25 to -0.25 and covers 0.25 of the unit box; the second spans -0.25
    // to 2.75 and covers 0.75. Both cover it fully in y and z, so these lengths are also the
    // volumes.
    ReflectionProbeBlend out = Select(two, kUnitBox, kReflectionProbesBlend);
    EXPECT_EQ(out.probes[0].boxCenter, Vector3f(1.25f, 0, 0)) << "the larger overlap first";
    EXPECT_NEAR(out.blendFactor, 0.75f / (0.75f + 0.25f), 1e-5f);

    // The more important probe comes first whatever it covers: w0 / V.
    const std::vector ranked = {Probe(Vector3f(-1.25f, 0, 0), Vector3f(1, 5, 5), 2),
                                Probe(Vector3f(1.25f, 0, 0), Vector3f(1.5f, 5, 5), 1)};
    out = Select(ranked, kUnitBox, kReflectionProbesBlend);
    EXPECT_EQ(out.probes[0].boxCenter, Vector3f(-1.25f, 0, 0));
    // The overlap is 0.25 of a volume of 1, so the winner gets only a quarter of the weight.
    EXPECT_NEAR(out.blendFactor, 0.25f, 1e-5f);

    // Half inside a single probe: with the default reflection, half of each.
    const std::vector one = {Probe(Vector3f(1, 0, 0), Vector3f(1, 5, 5))};
    // The probe spans x 0 to 2 and covers 0 to 0.5, half of the unit box.
    EXPECT_NEAR(Select(one, kUnitBox, kReflectionProbesBlendWithDefault).blendFactor, 0.5f, 1e-5f);
    // Without the default reflection there is nothing to blend with, so the single probe takes the
    // full weight.
    EXPECT_EQ(Select(one, kUnitBox, kReflectionProbesBlend).blendFactor, 1.0f);
}

TEST(ReflectionProbeSelectionTest, AnAnchorHoldingAProbeUsesItAlone)
{
    // The first probe holds the whole unit box and the second, at x 29 to 31, does not touch it.
    // Only the anchor can make the second one win.
    const std::vector probes = {Probe(Vector3f(0, 0, 0), Vector3f(5, 5, 5)),
                                Probe(Vector3f(30, 0, 0), Vector3f(1, 1, 1))};
    ReflectionProbeAnchor anchor;
    anchor.probeIndex = 1;
    const ReflectionProbeBlend out = Select(probes, kUnitBox, kReflectionProbesBlend, anchor);
    EXPECT_EQ(out.probes[0].boxCenter, Vector3f(30, 0, 0));
    EXPECT_EQ(out.blendFactor, 1.0f);

    // An anchor without a probe moves the bounds to its position.
    const Vector3f there(30, 0, 0);
    ReflectionProbeAnchor moved;
    // The anchor keeps a pointer, so the vector has to outlive the call.
    moved.position = &there;
    EXPECT_EQ(Select(probes, kUnitBox, kReflectionProbesBlend, moved).probes[0].boxCenter, there);
}

TEST(ReflectionProbeSelectionTest, BoxProjectedSlotsGrowToHoldTheRenderer)
{
    // The probe spans x 0 to 1 and -0.25 to 0.25 in y and z, so the unit box sticks out on five of
    // its six sides.
    const std::vector probes = {Probe(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0.25f, 0.25f), 1, true)};
    const ReflectionProbeBlend out = Select(probes, kUnitBox, kReflectionProbesBlend);
    const ReflectionProbeSample& slot = out.probes[0];
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_LE(slot.boxCenter[axis] - slot.boxExtents[axis], -0.5f) << axis;
        EXPECT_GE(slot.boxCenter[axis] + slot.boxExtents[axis], 0.5f) << axis;
    }
    // Growing x from 0..1 to -0.5..1 gives a centre of 0.25 and an extent of 0.75, which still add
    // up to 1.
    EXPECT_EQ(slot.boxCenter.x + slot.boxExtents.x, 1.0f) << "the probe's own side stays";
}
