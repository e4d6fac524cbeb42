/*
 * Checks the vertex-lit loop by drawing small object lists and comparing the log of draws, where
 * an entry reads as object name, colon, pass name, with *2 after the name for a batch of two.
 * Other tests read device constants after a draw, call the two sort comparators directly, or run a
 * whole render path. The log grows from draw to draw, so tests with several cases clear it before
 * each one.
 */
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class VertexLitRenderLoopTest : public RenderLoopTest
{
protected:
    // Runs one half of the camera's queue range. Passing opaque again as the last argument makes
    // only the opaque half clear the target first.
    void Draw(dynamic_array<DrawItem>& list, bool opaque)
    {
        // DrawPasses starts its queue tracking at the first queue, so an object in queue 2000
        // causes a queue step when drawn as opaque, but none as transparent, where tracking starts
        // at 2501.
        m_Context->firstRenderQueue = opaque ? 0 : 2501;
        m_Context->lastRenderQueue = opaque ? 2501 : 5000;
        RenderVertexLit(*m_Context, list, opaque, m_Lights, opaque);
    }

    BuiltinVector DeviceVector(int index) const { return device.GetBuiltinParamValues().GetVectorParam(index); }
};

// Lightmap index 0 names a lightmap that exists for the test.
class LightmappedVertexLitTest : public VertexLitRenderLoopTest
{
protected:
    void SetUp() override
    {
        VertexLitRenderLoopTest::SetUp();
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.emplace_back().m_Lightmap = PPtr<Texture2D>(m_Lightmap.object->GetInstanceID());
        m_Settings->SetLightmaps(lightmaps);
        // The loop looks lightmaps up by their texture IDs, so these are rebuilt after the list
        // changes and before the settings are installed.
        m_Settings->RebuildLightmapTextureIDs();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings.object);
    }
    void TearDown() override
    {
        // The global pointer is cleared here because m_Settings is destroyed with the fixture,
        // after TearDown.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
        VertexLitRenderLoopTest::TearDown();
    }

private:
    ScopedObject<Texture2D> m_Lightmap;
    ScopedObject<LightmapSettings> m_Settings;
};

// Each case changes the lightmap index or the RGBM flag and expects the Always pass plus the one
// vertex pass that fits. 0xFFFF0000 has a low half of 0, which names the test's lightmap, so
// VERTEXLM or VERTEXLMRGBM is drawn. The forward-only object is in each list and expected in none.
TEST_F(LightmappedVertexLitTest, ObjectsDrawThePassesOfTheirLightmapKind)
{
    Material& vertexLit = MakeMaterial(NamedPass("Always", "ALWAYS") + NamedPass("Vertex", "VERTEX") +
                                       NamedPass("VertexLM", "VERTEXLM") + NamedPass("VertexLMRGBM", "VERTEXLMRGBM"));
    Material& forwardOnly = MakeMaterial(NamedPass("ForwardBase", "base"));
    struct Case
    {
        uint32_t lightmapIndices;
        bool rgbm;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, false, {"object:ALWAYS", "object:VERTEX"}},
        {0xFFFFFFFFu, true, {"object:ALWAYS", "object:VERTEX"}},
        {0xFFFF0000u, false, {"object:ALWAYS", "object:VERTEXLM"}},
        {0xFFFF0000u, true, {"object:ALWAYS", "object:VERTEXLMRGBM"}},
        // A lightmap index without a lightmap is not lightmapped.
        {0xFFFF0003u, true, {"object:ALWAYS", "object:VERTEX"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        GetGraphicsCaps().shaderCaps = 30;
        GetGraphicsCaps().renderLoopFlags[0] = c.rgbm;
        dynamic_array<DrawItem> list(kMemTempAlloc);
        Add(list, "object", vertexLit, 2000, -1.0f).lightmapIndices = c.lightmapIndices;
        Add(list, "forward", forwardOnly, 2000, -2.0f);
        Draw(list, true);
        EXPECT_EQ(log, c.expected) << std::hex << c.lightmapIndices << " rgbm " << c.rgbm;
    }
}

TEST_F(VertexLitRenderLoopTest, OpaqueDrawsFirstPassesFirstAndSetsUpEachPass)
{
    // Both objects share one material and no lights: only the pass tells
    // their second draws from their first.
    Material& twoPasses = MakeMaterial(NamedPass("Always", "first") + NamedPass("Vertex", "second"));
    dynamic_array<DrawItem> list(kMemTempAlloc);
    Add(list, "far", twoPasses, 2000, -100.0f);
    Add(list, "near", twoPasses, 2000, -1.0f);
    Draw(list, true);
    // First passes go ahead of second ones, and within each group -1 sorts before -100.
    EXPECT_EQ(log, (std::vector<std::string>{"near:first", "far:first", "near:second", "far:second"}));

    log.clear();
    // Drawn as transparent, -100 comes before -1 and distance outranks the pass, so the far object
    // finishes both passes first.
    Draw(list, false);
    EXPECT_EQ(log, (std::vector<std::string>{"far:first", "far:second", "near:first", "near:second"}));
}

TEST_F(VertexLitRenderLoopTest, SinglePassObjectsBatchAndSeveralPassesKeepApart)
{
    struct Case
    {
        std::string passes;
        uint32_t staticBatchIndex;
        std::vector<std::string> expected;
    };
    // With one pass, b finds a's state and joins its batch. With two passes and static batch 0,
    // the several-passes bit forces a flush between a and b. Static batch 1 lifts that, so each
    // pass is one batch of two.
    const std::vector<Case> cases = {
        {NamedPass("Vertex", "one"), 0, {"a*2:one"}},
        {NamedPass("Always", "first") + NamedPass("Vertex", "second"),
         0,
         {"a:first", "b:first", "a:second", "b:second"}},
        {NamedPass("Always", "first") + NamedPass("Vertex", "second"), 1, {"a*2:first", "a*2:second"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        Material& material = MakeMaterial(c.passes);
        dynamic_array<DrawItem> list(kMemTempAlloc);
        Add(list, "a", material, 2000, -1.0f, true).staticBatchIndex = c.staticBatchIndex;
        Add(list, "b", material, 2000, -2.0f, true).staticBatchIndex = c.staticBatchIndex;
        Draw(list, true);
        EXPECT_EQ(log, c.expected) << c.passes << " static batch " << c.staticBatchIndex;
    }
}

TEST_F(VertexLitRenderLoopTest, AnObjectGetsAtMostEightOfItsLights)
{
    Material& material = MakeMaterial(NamedPass("Vertex", "lit"));
    // Outlives the rounds, since m_Lights keeps raw pointers to the lights; unique_ptr keeps their
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<Light>> lights;
    for (int count : {3, 11})
    {
        log.clear();
        // The light references index m_Lights from 0, so both sides are emptied together, or the
        // second round would mix with the first.
        m_Lights.lights.clear();
        m_CullResults.visibleNodes.clear();
        m_CullResults.perObjectLights.clear();
        m_CullResults.perObjectLightOffsets.clear();
        for (int i = 0; i < count; ++i)
        {
            lights.push_back(std::make_unique<Light>());
            m_Lights.lights.emplace_back().light = lights.back().get();
            m_CullResults.perObjectLights.push_back(ObjectLightRef{i, 1.0f});
        }
        m_CullResults.perObjectLightOffsets.push_back(0);
        m_CullResults.perObjectLightOffsets.push_back(count);
        VisibleEntry& node = m_CullResults.visibleNodes.emplace_back();
        node.renderer = &MakeRenderer("object");

        dynamic_array<DrawItem> list(kMemTempAlloc);
        // Lights are found through the visible node, so the item gets the one set up above. Its
        // renderer also gives the logged name, which is why "unused" does not show up.
        Add(list, "unused", material, 2000, -1.0f).visibleNode = &node;
        Draw(list, true);
        EXPECT_EQ(log, std::vector<std::string>{"object:lit"});
        // 3 lights give 3 and 11 are cut to 8, so the eighth colour is expected only in the second
        // round.
        EXPECT_EQ(DeviceVector(32).x, float(std::min(count, 8))) << count << " lights";
        EXPECT_EQ(DeviceVector(7).x, count >= 8 ? 1.0f : 0.0f) << "the eighth light's colour";
    }
    m_CullResults.visibleNodes.clear();
}

TEST_F(VertexLitRenderLoopTest, SoftVegetationPassesNeedTheQualitySetting)
{
    // The soft vegetation pass comes first in the shader. With the option off it is rejected, and
    // the Always pass alone becomes an entry.
    Material& material =
        MakeMaterial(Lumacode::ProgramPass("Tags { \"LightMode\"=\"Vertex\" \"RequireOptions\"=\"SoftVegetation\" }",
                                           "!!GLES vp soft") +
                     NamedPass("Always", "always"));
    dynamic_array<DrawItem> list(kMemTempAlloc);
    Add(list, "object", material, 2000, -1.0f);
    Draw(list, true);
    EXPECT_EQ(log, std::vector<std::string>{"object:always"}) << "soft vegetation is off by default";
}

TEST_F(VertexLitRenderLoopTest, SetsTheVertexAmbientAndRunsTheCameraEvents)
{
    ScopedObject<RenderSettings> settings;
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings.object);
    // Empty lists are enough: the ambient values and the events before and after the objects do
    // not depend on an object being drawn.
    dynamic_array<DrawItem> empty(kMemTempAlloc);
    Draw(empty, true);
    Draw(empty, false);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);

    EXPECT_EQ(cameraEvents, (std::vector<int>{10, 11, 16, 17}));
    const ColorRGBAf sky = settings->GetAmbientSkyColorScaled();
    const ColorRGBAf ground = settings->GetAmbientGroundColor();
    const float intensity = settings->GetAmbientIntensity();
    EXPECT_FLOAT_EQ(DeviceVector(kShaderVecLightModelAmbient).x, 0.5f * sky.r);
    EXPECT_FLOAT_EQ(DeviceVector(kShaderVecAmbientSky).y, sky.g);
    // The scaled sky getter is compared as it is, while the ground colour is multiplied by the
    // intensity here.
    EXPECT_FLOAT_EQ(DeviceVector(kShaderVecAmbientSky + 2).z, ground.b * intensity);
}

// Asks each pair both ways round, so a tie would fail one of the two checks. The entries start out
// equal but for object index 0 and 1, so a wins unless an earlier key decides for b.
TEST(VertexLitComparators, OrderPassEntriesByTheirTieRules)
{
    struct Case
    {
        const char* what;
        void (*differ)(DrawItem& a, DrawItem& b, VertexLitPassEntry& ea, VertexLitPassEntry& eb);
        bool opaqueAFirst;
        bool transparentAFirst;
    };
    const Case cases[] = {
        {"sort key wins over queue",
         [](DrawItem& a, DrawItem& b, VertexLitPassEntry&, VertexLitPassEntry&) {
             a.sortKey = 1;
             a.renderQueue = 3000;
             b.renderQueue = 2000;
         },
         false, false},
        {"opaque: a first pass before a nearer further pass; transparent: the farther first",
         [](DrawItem& a, DrawItem& b, VertexLitPassEntry& ea, VertexLitPassEntry&) {
             a.sortDistance = -200.0f;
             b.sortDistance = -150.0f;
             ea.bits |= VertexLitPassEntry::kFirstPassBit;
         },
         true, true},
        {"lower static lightmap index, the dynamic one ignored",
         [](DrawItem& a, DrawItem& b, VertexLitPassEntry&, VertexLitPassEntry&) {
             a.lightmapIndices = 0x00050001u;
             b.lightmapIndices = 0x00010002u;
         },
         true, true},
        {"lower static batch index",
         [](DrawItem& a, DrawItem& b, VertexLitPassEntry&, VertexLitPassEntry&) {
             a.staticBatchIndex = 1;
             b.staticBatchIndex = 2;
         },
         true, true},
        {"lower pass index before the distance",
         [](DrawItem& a, DrawItem& b, VertexLitPassEntry& ea, VertexLitPassEntry& eb) {
             a.sortDistance = -1.0f;
             b.sortDistance = -2.0f;
             // Makes b the entry of pass 1. The opaque order puts pass 0 first, while the
             // transparent one has already chosen b, as -2 is less than -1.
             eb.bits |= 1;
             (void)ea;
         },
         true, false},
        {"higher sub-sort order",
         [](DrawItem& a, DrawItem& b, VertexLitPassEntry&, VertexLitPassEntry&) {
             a.subSortOrder = 2;
             b.subSortOrder = 1;
         },
         true, false},
        {"lower material index (transparent only)",
         [](DrawItem& a, DrawItem& b, VertexLitPassEntry&, VertexLitPassEntry&) {
             // The opaque order does not look at this index and falls through to the object index,
             // where a wins; the transparent one picks b for its 0.
             a.materialIndex = 1;
             b.materialIndex = 0;
         },
         true, false},
        {"lower object index at last", [](DrawItem&, DrawItem&, VertexLitPassEntry&, VertexLitPassEntry&) {}, true,
         true},
    };
    for (const Case& c : cases)
    {
        DrawItem objects[2];
        VertexLitPassEntry a, b;
        a.objectIndex = 0;
        b.objectIndex = 1;
        c.differ(objects[0], objects[1], a, b);
        const VertexLitOpaqueLess opaque{objects, false};
        const VertexLitTransparentLess transparent{objects, false};
        EXPECT_EQ(opaque(a, b), c.opaqueAFirst) << c.what;
        EXPECT_EQ(opaque(b, a), !c.opaqueAFirst) << c.what;
        EXPECT_EQ(transparent(a, b), c.transparentAFirst) << c.what;
        EXPECT_EQ(transparent(b, a), !c.transparentAFirst) << c.what;
    }
}

TEST_F(VertexLitRenderLoopTest, PathZeroDrawsVertexLitObjectsAndNothingForwardOnly)
{
    Material& vertexLit = MakeMaterial(NamedPass("Vertex", "vertex"));
    Material& forwardOnly = MakeMaterial(NamedPass("ForwardBase", "base"));
    for (Material* material : {&vertexLit, &forwardOnly})
    {
        PassLoggingRenderer& renderer = MakeRenderer(material == &vertexLit ? "vertex" : "forward");
        renderer.materialID = material->GetInstanceID();
        m_CullResults.visibleNodes.emplace_back().renderer = &renderer;
    }
    // The render path is given visible nodes and not a list of draw items, so this also covers the
    // step that gathers the objects.
    ExecuteRenderPath(*m_Context, kRenderPathVertexLit, m_CullResults, nullptr, false);
    EXPECT_EQ(log, std::vector<std::string>{"vertex:vertex"});

    log.clear();
    ExecuteRenderPath(*m_Context, kRenderPathForward, m_CullResults, nullptr, false);
    // Sorted because this check is about which objects are drawn, not about their order.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"forward:base", "vertex:vertex"})) << "the forward path draws both";
    m_CullResults.visibleNodes.clear();
}
} // namespace
