/*
 * Checks how an object's run of light references becomes a forward lights block: which light is
 * the main light, which become pixel or vertex lights, and what is folded into the harmonics. The
 * fixture stands in for the camera's active lights and appends each block to one buffer, where it
 * is found by offset, as are the prepass vertex lists. Runs are written in falling order of their
 * second value, with numbers that let limits and fades be worked out by hand. Lights must be added
 * before a run can name them by index.
 */
#include "Runtime/GI/ForwardLights.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
// A camera's active lights: a directional main light first, then on-screen
// and off-screen points, with the object's light run over them.
class ForwardBlockTest : public ::testing::Test
{
protected:
    ForwardBlockTest()
    {
        Add(kLightDirectional, kLightGroupDirectional);
        m_Lights.hasMainLight = true;
    }

    // Returns the active light's index.
    int Add(LightType type, int group)
    {
        Light& light = m_Sources.emplace_back();
        light.type = type;
        light.range = 5.0f;
        light.SetPositionAndRotation(Vector3f(1, 2, 3), Quaternionf());
        ActiveLight& active = m_Lights.lights.emplace_back();
        active.light = &light;
        ++m_Lights.groupCounts[group];
        return m_Lights.GetLightCount() - 1;
    }
    Light& LightAt(int index) { return *m_Lights.lights[size_t(index)].light; }
    const ActiveLight* Active(int index) const { return &m_Lights.lights[size_t(index)]; }

    // Appends a new block to the same buffer on each call and remembers its offset. Tests finish
    // with the returned reference before the next append, or fetch the block again through
    // m_Offset. The ambient is passed by address, so it has to be set before the call.
    const ForwardLightsBlock& Build(const std::vector<ObjectLightRef>& run, uint32_t flags, int maxPixel = 4)
    {
        ForwardLightSettings settings;
        settings.flags = flags;
        settings.maxPixelLights = maxPixel;
        settings.ambientSH = &m_Ambient;
        m_Offset = BuildForwardLightsBlock(m_Buffer, run.data(), int(run.size()), m_Lights, m_Object, settings);
        return GetForwardLightsBlock(m_Buffer, m_Offset);
    }
    std::vector<const ActiveLight*> Pixel(const ForwardLightsBlock& block) const
    {
        // Pixel and vertex lights share one array of pointers: the additive lights come first and
        // the vertex lights directly after them.
        return {block.GetLights(), block.GetLights() + block.additiveLightCount};
    }
    std::vector<const ActiveLight*> Vertex(const ForwardLightsBlock& block) const
    {
        const auto first = block.GetLights() + block.additiveLightCount;
        return {first, first + block.vertexLightCount};
    }

    // A deque, because ActiveLight keeps pointers to these lights and adding another at the end
    // must not move them.
    std::deque<Light> m_Sources;
    ActiveLights m_Lights;
    ForwardLightObject m_Object;
    SphericalHarmonicsL2 m_Ambient;
    ForwardLightsBuffer m_Buffer = ForwardLightsBuffer(kMemTempAlloc);
    size_t m_Offset = 0;
};
} // namespace

TEST_F(ForwardBlockTest, LastPixelLightFadesIntoTheFirstVertexLight)
{
    const int p1 = Add(kLightPoint, kLightGroupPointOnScreen), p2 = Add(kLightPoint, kLightGroupPointOnScreen),
              p3 = Add(kLightPoint, kLightGroupPointOnScreen), p4 = Add(kLightPoint, kLightGroupPointOnScreen);
    // The main light takes no pixel slot, so a limit of 2 still admits both p1 and p2.
    const ForwardLightsBlock& block = Build({{0, 100}, {p1, 10}, {p2, 8}, {p3, 6}, {p4, 2}}, 0, 2);
    EXPECT_EQ(block.mainLight, Active(0));
    EXPECT_EQ(Pixel(block), (std::vector{Active(p1), Active(p2)}));
    EXPECT_EQ(Vertex(block), (std::vector{Active(p2), Active(p3), Active(p4)}));
    // (8 - 6) / (10 - 6) and (6 - 2) / (8 - 2).
    EXPECT_NEAR(block.lastAdditiveLightFade, 0.5f, 1e-3f);
    EXPECT_NEAR(block.lastVertexLightFade, 4.0f / 6.0f, 1e-3f);
    EXPECT_TRUE(block.sh == m_Ambient);
}

TEST_F(ForwardBlockTest, FadedDirectionalLightEntersTheHarmonics)
{
    const int p1 = Add(kLightPoint, kLightGroupPointOnScreen);
    const int d2 = Add(kLightDirectional, kLightGroupDirectional);
    const int p3 = Add(kLightPoint, kLightGroupPointOnScreen);
    // The fade is (8 - 6) / (10 - 6) = 0.5, so half of d2 goes into the harmonics, and unlike a
    // point light it is not repeated in the vertex list.
    const ForwardLightsBlock& block = Build({{0, 100}, {p1, 10}, {d2, 8}, {p3, 6}}, 0, 2);
    EXPECT_EQ(Pixel(block), (std::vector{Active(p1), Active(d2)}));
    EXPECT_EQ(Vertex(block), (std::vector{Active(p3)}));
    SphericalHarmonicsL2 expected;
    AddLightToSH(m_Object.bounds, LightAt(d2), expected, 1.0f - block.lastAdditiveLightFade);
    EXPECT_TRUE(block.sh == expected);
    // Keeps the comparison above from passing with both sides left empty.
    EXPECT_GT(block.sh.GetCoefficient(0, 0), 0.0f);
}

TEST_F(ForwardBlockTest, LightmappedObjectsGetOnlyPixelAndMainLights)
{
    std::vector<ObjectLightRef> run = {{0, 100}};
    for (int i = 0; i < 5; ++i)
    {
        const int index = Add(i == 4 ? kLightDirectional : kLightPoint, kLightGroupPointOnScreen);
        LightAt(index).baked = true;
        LightAt(index).lightmapping = kLightmappingMixed;
        run.push_back({index, 10.0f - float(i)});
    }
    LightAt(0).baked = true;
    LightAt(0).lightmapping = kLightmappingMixed;
    // Five lights compete for two pixel slots. The three left over, the directional one among
    // them, must reach neither the vertex list nor the harmonics.
    const ForwardLightsBlock& block = Build(run, ForwardLightSettings::kLightmapped, 2);
    EXPECT_EQ(block.mainLight, Active(0));
    EXPECT_EQ(block.additiveLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 0);
    EXPECT_TRUE(block.sh == m_Ambient);
}

TEST_F(ForwardBlockTest, VertexLitShadersTakeEightVertexLightsAndNoHarmonics)
{
    m_Ambient.AddAmbient(ColorRGBAf(1, 1, 1, 1));
    std::vector<ObjectLightRef> run;
    for (int i = 0; i < 10; ++i)
        run.push_back({Add(kLightPoint, kLightGroupPointOnScreen), 10.0f - float(i)});
    const ForwardLightsBlock& block = Build(run, ForwardLightSettings::kVertexLit);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.additiveLightCount, 0);
    ASSERT_EQ(block.vertexLightCount, 8);
    // The first eight of the ten stay, in run order, and the last two are dropped.
    EXPECT_EQ(block.GetLights()[7], Active(run[7].activeLightIndex));
    EXPECT_TRUE(block.sh == SphericalHarmonicsL2());
}

TEST_F(ForwardBlockTest, OffScreenLightsReachOnlyVertexLitShaders)
{
    const int onScreen = Add(kLightPoint, kLightGroupPointOnScreen);
    const int offScreen = Add(kLightPoint, kLightGroupPointOffScreen);
    m_Object.litByOffscreenLights = true;
    const std::vector<ObjectLightRef> run = {{onScreen, 10}, {offScreen, 5}};
    // The default limit of 4 has room for both lights, so the off-screen one is missing because of
    // its group and not for lack of a slot.
    EXPECT_EQ(Pixel(Build(run, 0)), (std::vector{Active(onScreen)}));
    EXPECT_EQ(Vertex(Build(run, ForwardLightSettings::kVertexLit)), (std::vector{Active(onScreen), Active(offScreen)}));
}

TEST_F(ForwardBlockTest, CookiesAndProbesDecideTheMainLightAndHarmonics)
{
    // The choice only asks whether there is a cookie: it never reads one.
    Light notATexture;
    LightAt(0).cookie = reinterpret_cast<Texture*>(&notATexture);
    const ForwardLightsBlock& cookied = Build({{0, 100}}, 0);
    EXPECT_EQ(cookied.mainLight, nullptr);
    EXPECT_EQ(Pixel(cookied), (std::vector{Active(0)}));

    // A probe-lit object takes the probe harmonics in place of the ambient.
    LightAt(0).cookie = nullptr;
    SphericalHarmonicsL2 probe;
    probe.AddAmbient(ColorRGBAf(0.5f, 0, 0, 1));
    // A red probe and a green ambient, so that adding the two or picking the wrong one would
    // differ from the probe alone.
    m_Ambient.AddAmbient(ColorRGBAf(0, 1, 0, 1));
    m_Object.usesLightProbes = true;
    m_Object.probeSH = &probe;
    const ForwardLightsBlock& probeLit = Build({{0, 100}}, 0);
    EXPECT_EQ(probeLit.mainLight, Active(0));
    EXPECT_TRUE(probeLit.sh == probe);
}

TEST_F(ForwardBlockTest, PrepassVertexLightsKeepAtMostEightAfterTheirCount)
{
    for (int i = 0; i < 9; ++i)
        Add(kLightPoint, kLightGroupPointOnScreen);
    std::vector<ObjectLightRef> run;
    // Counts down, so that a list stored in active-light order instead of run order would fail.
    // With a count of 10 the eight kept are lights 9 to 2.
    for (int i = 9; i >= 0; --i)
        run.push_back({i, float(i)});
    // A block before them: each list starts where it was appended.
    Build({{0, 1.0f}}, 0);
    for (const int count : {0, 3, 10})
    {
        const size_t offset = AppendPrepassVertexLights(m_Buffer, run.data(), count, m_Lights.lights.data());
        const ActiveLight* const* stored = nullptr;
        const int n = GetPrepassVertexLights(m_Buffer, offset, stored);
        ASSERT_EQ(n, std::min(count, 8));
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(stored[j], Active(run[size_t(j)].activeLightIndex)) << count << " " << j;
    }
    // The first block can still be fetched by its offset after three appends. It was built from
    // the main light alone and so has no pixel lights.
    EXPECT_EQ(Pixel(GetForwardLightsBlock(m_Buffer, m_Offset)).size(), 0u);
}
