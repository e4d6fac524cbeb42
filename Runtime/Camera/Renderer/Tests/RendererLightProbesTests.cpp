/*
 * Checks when a renderer is lit by light probes and which spherical harmonics it then receives.
 * The fixture puts a known probe set into the manager context, and the functions under test find
 * it there rather than through an argument. The tests go from the decision (usage, lightmap
 * indices, what the caller allows) to the source of the harmonics and on to the ambient value used
 * as a fallback. Interpolated asks the settings directly and gives the reference that results are
 * compared with.
 */
#include "Runtime/Camera/RenderLoops/RendererLightProbes.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/LightProbeGrid.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The scene's lightmap settings name a light probe set on a 2 x 2 x 2 grid
// (probe i's coefficients all i).
class RendererLightProbesTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        BuildLightProbeGrid(*probes, 2);
        settings->SetLightProbesReference(PPtr<LightProbes>(probes.object));
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
    }
    void TearDown() override
    {
        // The context must let go of the settings here: they are a member, destroyed with the
        // fixture after TearDown, and the context would go on naming them.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        RendererTest::TearDown();
    }

    // Starts without a hint (-1), so the reference value does not depend on an earlier lookup.
    SphericalHarmonicsL2 Interpolated(const Vector3f& position) const
    {
        SphericalHarmonicsL2 sh;
        int hint = -1;
        settings.object->InterpolateLightProbes(position, hint, sh);
        return sh;
    }

    ScopedObject<LightProbes> probes;
    ScopedObject<LightmapSettings> settings;
};

TEST_F(RendererLightProbesTest, UsageMustBeAllowedAndTheRendererWithoutLightmaps)
{
    TestRenderer& renderer = MakeRenderer("lit");
    // Usage 1 needs allowInterpolated and usage 2 needs allowIndexed; 0 and 3 use no probes even
    // when both are allowed. A static index of 0xFFFF or 0xFFFE counts as no lightmap, while
    // static 3 or dynamic 0xFFFD rules probes out.
    const struct
    {
        int usage;
        uint16_t staticIndex, dynamicIndex;
        bool allowInterpolated, allowIndexed, uses;
    } cases[] = {
        {1, 0xFFFF, 0xFFFF, true, false, true}, {1, 0xFFFF, 0xFFFF, false, true, false},
        {2, 0xFFFE, 0xFFFF, false, true, true}, {2, 0xFFFF, 0xFFFF, true, false, false},
        {1, 3, 0xFFFF, true, true, false},      {2, 0xFFFF, 0xFFFD, true, true, false},
        {0, 0xFFFF, 0xFFFF, true, true, false}, {3, 0xFFFF, 0xFFFF, true, true, false},
    };
    for (const auto& c : cases)
    {
        renderer.SetLightProbeUsage(c.usage);
        renderer.SetLightmapIndex(c.staticIndex);
        renderer.SetDynamicLightmapIndex(c.dynamicIndex);
        EXPECT_EQ(RendererUsesLightProbes(renderer, c.allowInterpolated, c.allowIndexed), c.uses)
            << c.usage << " " << c.staticIndex << " " << c.dynamicIndex;
    }
    const SceneLightProbeFlags flags = GetSceneLightProbeFlags();
    EXPECT_TRUE(flags.interpolated);
    EXPECT_TRUE(flags.indexed);
}

TEST_F(RendererLightProbesTest, HarmonicsComeFromTheStoredProbeOrTheAnchorOrThePoint)
{
    TestRenderer& renderer = MakeRenderer("lit");
    SphericalHarmonicsL2 sh;
    renderer.SetLightProbeUsage(2);
    renderer.SetLightProbeIndex(5);
    // Usage 2 reads probe 5 by its index, so the point passed here has no influence.
    ASSERT_TRUE(GetRendererLightProbeSH(renderer, Vector3f(), sh));
    SphericalHarmonicsL2 stored;
    settings->GetLightProbeCoefficients(5, stored);
    EXPECT_EQ(sh.sh[0], stored.sh[0]);
    EXPECT_GT(sh.sh[0], 0.0f);

    renderer.SetLightProbeUsage(1);
    const Vector3f point(0.25f, 0.5f, 0.5f);
    ASSERT_TRUE(GetRendererLightProbeSH(renderer, point, sh));
    EXPECT_EQ(sh.sh[0], Interpolated(point).sh[0]);
    // The walk's end is kept for the next lookup.
    EXPECT_GE(renderer.GetLightProbeHint(), 0);

    GameObject& anchor = MakeObject("anchor");
    // The anchor stands at another x than the point, 0.75 against 0.25, so the two interpolated
    // values differ and the checks can tell which position was used.
    TransformOf(anchor).SetPosition(Vector3f(0.75f, 0.75f, 0.5f));
    renderer.SetProbeAnchor(PPtr<Transform>(&TransformOf(anchor)));
    ASSERT_TRUE(GetRendererLightProbeSH(renderer, point, sh));
    EXPECT_EQ(sh.sh[0], Interpolated(Vector3f(0.75f, 0.75f, 0.5f)).sh[0]);
    EXPECT_NE(sh.sh[0], Interpolated(point).sh[0]);

    renderer.SetLightProbeUsage(0);
    EXPECT_FALSE(GetRendererLightProbeSH(renderer, point, sh));
}

TEST_F(RendererLightProbesTest, AmbientIsTheDefaultUnlessProbesAreAskedForAndThere)
{
    TestRenderer& renderer = MakeRenderer("lit");
    renderer.SetLightProbeUsage(1);
    SphericalHarmonicsL2 ambient;
    // Probe coefficients run from 0 to 7, so interpolating inside the grid cannot give -3 and the
    // value marks the fallback.
    ambient.sh[0] = -3.0f;
    const AABB bounds(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 1, 1));
    SphericalHarmonicsL2 out;
    GetRendererAmbientSH(renderer, bounds, ambient, false, out);
    EXPECT_EQ(out.sh[0], -3.0f);
    GetRendererAmbientSH(renderer, bounds, ambient, true, out);
    EXPECT_EQ(out.sh[0], Interpolated(bounds.m_Center).sh[0]);
    // Without a probe set there is nothing to interpolate.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
    GetRendererAmbientSH(renderer, bounds, ambient, true, out);
    EXPECT_EQ(out.sh[0], -3.0f);
    EXPECT_FALSE(GetSceneLightProbeFlags().indexed);
}
} // namespace
