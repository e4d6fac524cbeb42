/*
 * Drives the forward render loop with small hand-made draw lists and checks the order of the
 * draws, what gets batched and the shader state left on the device. Most tests build a material
 * from named passes, add items with a queue and a distance, call Draw and compare the log, where
 * "near:first" is one object's pass and "a*2:base" a batch of two. Others plant marker values in
 * the built-in parameters, so that a value still there shows that nothing wrote it. Settings
 * objects are installed in the manager context for a test and taken out again before they are
 * destroyed. The comparator tests at the end call the sorting predicates directly, without a
 * device.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopCommon.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{
class ForwardRenderLoopTest : public RenderLoopTest
{
protected:
    // The opaque and transparent queue ranges meet at 2501; the tests keep their opaque objects at
    // 2000 to 2500 and their transparent ones from 2600 up. The same flag picks the range and the
    // kind of pass, so the two can't disagree.
    void Draw(dynamic_array<DrawItem>& list, bool opaque, bool noBatchingAcrossPasses = false)
    {
        m_Context->firstRenderQueue = opaque ? 0 : 2501;
        m_Context->lastRenderQueue = opaque ? 2501 : 5000;
        RenderForwardObjects(*m_Context, list, opaque, noBatchingAcrossPasses, m_Lights, opaque);
    }
};

TEST_F(ForwardRenderLoopTest, OpaqueDrawsFrontToBackWithFirstPassesFirst)
{
    Material& twoPasses = MakeMaterial(NamedPass("Always", "first") + NamedPass("Always", "second"));
    dynamic_array<DrawItem> list(kMemTempAlloc);
    // Distances are negative, and the value closer to 0 is nearer. The far object is added first,
    // so the expected order can only come from sorting.
    Add(list, "far", twoPasses, 2000, -100.0f);
    Add(list, "near", twoPasses, 2000, -1.0f);
    Draw(list, true);
    // Every first pass comes before any second pass, even though this parts the two passes of one
    // object; the transparent order below keeps them together.
    EXPECT_EQ(log, (std::vector<std::string>{"near:first", "far:first", "near:second", "far:second"}));
}

TEST_F(ForwardRenderLoopTest, TransparentDrawsBackToFrontKeepingAnObjectsPassesTogether)
{
    Material& twoPasses = MakeMaterial(NamedPass("Always", "first") + NamedPass("Always", "second"));
    dynamic_array<DrawItem> list(kMemTempAlloc);
    Add(list, "near", twoPasses, 3000, -1.0f);
    Add(list, "far", twoPasses, 3000, -100.0f);
    Draw(list, false);
    EXPECT_EQ(log, (std::vector<std::string>{"far:first", "far:second", "near:first", "near:second"}));
}

TEST_F(ForwardRenderLoopTest, VertexLitSubShaderDrawsThePassOfTheLightmapKind)
{
    Material& vertexLit = MakeMaterial(NamedPass("Vertex", "VERTEX") + NamedPass("VertexLM", "VERTEXLM") +
                                       NamedPass("VertexLMRGBM", "VERTEXLMRGBM"));
    struct Case
    {
        bool lightmapped;
        bool rgbm;
        const char* expected;
    };
    // The second case sets the RGBM flag without a lightmap and still expects the plain pass: the
    // flag matters only once the object is lightmapped.
    for (const Case& c : {Case{false, false, "object:VERTEX"}, Case{false, true, "object:VERTEX"},
                          Case{true, false, "object:VERTEXLM"}, Case{true, true, "object:VERTEXLMRGBM"}})
    {
        log.clear();
        GetGraphicsCaps().shaderCaps = 30;
        GetGraphicsCaps().renderLoopFlags[0] = c.rgbm;
        dynamic_array<DrawItem> list(kMemTempAlloc);
        DrawItem& item = Add(list, "object", vertexLit, 2000, -1.0f);
        // The low 16 bits hold the baked lightmap index and the high 16 the realtime one, with
        // 0xFFFF for none. 0xFFFF0000 is thus baked lightmap 0 without a realtime one.
        item.lightmapIndices = c.lightmapped ? 0xFFFF0000u : 0xFFFFFFFFu;
        Draw(list, true);
        EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.lightmapped << c.rgbm;
    }
}

TEST_F(ForwardRenderLoopTest, AdditivePassWithoutAdditiveLightsLeavesOnePassThatBatches)
{
    // Two like sprites batch only when each draws a single pass: an object of
    // several passes flushes before each of its draws.
    struct Case
    {
        const char* what;
        std::string passes;
        std::vector<std::string> expected;
    };
    // No light is added to the fixture, so the additive pass has nothing to draw and drops out.
    // That leaves one pass per object, and the two sprites merge into "a*2:base".
    const std::vector<Case> cases = {
        {"base and additive", NamedPass("ForwardBase", "base") + NamedPass("ForwardAdd", "add"), {"a*2:base"}},
        {"two passes",
         NamedPass("Always", "first") + NamedPass("Always", "second"),
         {"a:first", "b:first", "a:second", "b:second"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        Material& material = MakeMaterial(c.passes);
        dynamic_array<DrawItem> list(kMemTempAlloc);
        // Both items share a material and queue and ask for the sprite-like drawing through the
        // last argument, so only the number of passes can keep them apart.
        Add(list, "a", material, 2000, -1.0f, true);
        Add(list, "b", material, 2000, -2.0f, true);
        Draw(list, true);
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST_F(ForwardRenderLoopTest, NoBatchingAcrossPassesFlushesEachObjectUnlessStaticallyBatched)
{
    Material& material = MakeMaterial(NamedPass("ForwardBase", "base"));
    struct Case
    {
        uint32_t staticBatchIndex;
        std::vector<std::string> expected;
    };
    // Static batch index 0 means the object belongs to no static batch, so each is flushed on its
    // own; with the shared index 1 the two still draw as one batch.
    for (const Case& c : {Case{0, {"a:base", "b:base"}}, Case{1, {"a*2:base"}}})
    {
        log.clear();
        dynamic_array<DrawItem> list(kMemTempAlloc);
        // The index is set through the returned reference at once, before the next Add can grow
        // the list.
        Add(list, "a", material, 2000, -1.0f, true).staticBatchIndex = c.staticBatchIndex;
        Add(list, "b", material, 2000, -2.0f, true).staticBatchIndex = c.staticBatchIndex;
        Draw(list, true, true);
        EXPECT_EQ(log, c.expected) << c.staticBatchIndex;
    }
}

TEST_F(ForwardRenderLoopTest, RenderablesRunBetweenQueuesWithinTheRange)
{
    Material& material = MakeMaterial(NamedPass("Always", "p"));
    LoggingRenderable renderable("renderable", log);
    LoggingRenderable early("early", log);
    // A renderable runs before the first object whose queue isn't below its own, or at the end if
    // there is none. Queue 3000 lies in the transparent range and 1000 in the opaque one, so each
    // shows up in one kind of call only.
    Manager().AddRenderable(renderable, 3000);
    Manager().AddRenderable(early, 1000);
    struct Case
    {
        const char* what;
        bool opaque;
        std::vector<int> queues;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"before the first object of its queue",
         false,
         {2900, 3000, 3100},
         {"q2900:p", "renderable", "q3000:p", "q3100:p"}},
        {"before a later queue", false, {2600, 3500}, {"q2600:p", "renderable", "q3500:p"}},
        {"at the end without such an object", false, {2900}, {"q2900:p", "renderable"}},
        {"without objects", false, {}, {"renderable"}},
        {"never in the opaque pass", true, {2000, 2500}, {"early", "q2000:p", "q2500:p"}},
        {"an earlier list's only in its own pass", true, {}, {"early"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        dynamic_array<DrawItem> list(kMemTempAlloc);
        for (int queue : c.queues)
            Add(list, "q" + std::to_string(queue), material, queue, -1.0f);
        Draw(list, c.opaque);
        EXPECT_EQ(log, c.expected) << c.what;
    }
    // Both renderables are locals, so they have to be unregistered before they go out of scope.
    // The two empty draws then check that neither runs any more.
    Manager().RemoveRenderable(renderable);
    Manager().RemoveRenderable(early);
    log.clear();
    dynamic_array<DrawItem> empty(kMemTempAlloc);
    Draw(empty, true);
    Draw(empty, false);
    EXPECT_TRUE(log.empty()) << "removed";
}

// A pass without a light mode draws with no lights set up, even for an
// object whose lights hold a main light; a base pass gets that light.
TEST_F(ForwardRenderLoopTest, AlwaysPassesSetUpNoLightsWhereBasePassesSetUpTheMainLight)
{
    Light sun;
    sun.type = kLightDirectional;
    sun.color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    // The loop finds a light through several structures that have to agree: the active entry, the
    // count of its group, the main light flag and the object's run of light references.
    ActiveLight& active = m_Lights.lights.emplace_back();
    active.light = &sun;
    active.cullingMask = 0xFFFFFFFFu;
    m_Lights.groupCounts[kLightGroupDirectional] = 1;
    m_Lights.hasMainLight = true;
    // The object's light run, as culling leaves it for its visible entry.
    m_CullResults.perObjectLights.push_back(ObjectLightRef{0, 1.0f});
    // Offsets come in pairs of start and end: 0 and 1 give the object the single reference at
    // index 0.
    m_CullResults.perObjectLightOffsets.push_back(0);
    m_CullResults.perObjectLightOffsets.push_back(1);

    int colorIndex = -1;
    ASSERT_TRUE(IsBuiltinVector("_LightColor0", &colorIndex));
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Draws one object with the given pass and returns the red of the light colour afterwards. It
    // first writes 9 there, a value the sun doesn't have, so a result of 9 means that no light was
    // set up, while 0.25 is the sun's red.
    auto drawLitObject = [&](const std::string& pass) {
        values.SetVectorParam(colorIndex, {9.0f, 9.0f, 9.0f, 9.0f});
        log.clear();
        dynamic_array<DrawItem> list(kMemTempAlloc);
        DrawItem& item = Add(list, "object", MakeMaterial(pass), 2000, -1.0f);
        // The node is copied in as the only entry of the culling results, which makes it entry 0,
        // the one the offsets above describe. Without the clear, the second draw's node would
        // become entry 1 and have no run.
        m_CullResults.visibleNodes.clear();
        item.visibleNode = &m_CullResults.visibleNodes.emplace_back(*item.visibleNode);
        Draw(list, true);
        return values.GetVectorParam(colorIndex).x;
    };
    EXPECT_FLOAT_EQ(drawLitObject(NamedPass("ForwardBase", "base")), 0.25f);
    EXPECT_EQ(log, std::vector<std::string>{"object:base"});
    EXPECT_FLOAT_EQ(drawLitObject(NamedPass("Always", "always")), 9.0f) << "no light set up";
    EXPECT_EQ(log, std::vector<std::string>{"object:always"});
}

TEST_F(ForwardRenderLoopTest, CameraEventsBracketTheDrawsEvenWithoutObjects)
{
    dynamic_array<DrawItem> empty(kMemTempAlloc);
    Draw(empty, true);
    Draw(empty, false);
    // The opaque call raises 10 and 11 and the transparent one 16 and 17, although both lists are
    // empty.
    EXPECT_EQ(cameraEvents, (std::vector<int>{10, 11, 16, 17}));
}

TEST_F(ForwardRenderLoopTest, LightmapKeywordsFollowTheObjectsIndices)
{
    Material& material = MakeMaterial(NamedPass("ForwardBase", "base"));
    struct Case
    {
        uint32_t indices;
        std::vector<const char*> enabled;
    };
    // In the second case the low half is baked lightmap 2 and the high half 0xFFFF is no realtime
    // one. In the third the low half is 0xFFFE, which counts as no baked lightmap either, and the
    // high half is realtime lightmap 1.
    const Case cases[] = {
        {0xFFFFFFFFu, {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF", "SHADOWS_OFF"}},
        {0xFFFF0002u, {"LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_OFF", "SHADOWS_OFF"}},
        {0x0001FFFEu, {"LIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "SHADOWS_OFF"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<DrawItem> list(kMemTempAlloc);
        DrawItem& item = Add(list, "object", material, 2000, -1.0f);
        item.lightmapIndices = c.indices;
        Draw(list, true);
        // The fake renderer keeps the keywords as they stood when it was drawn, so the check
        // doesn't depend on what the loop changes afterwards.
        const ShaderKeywordSet& atDraw = RendererOf(item).keywordsAtDraw;
        // The list names more keywords than any case enables, so a keyword left on by mistake
        // fails as well as a missing one.
        for (const char* keyword :
             {"LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE",
              "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON", "SHADOWS_OFF", "SHADOWS_DEPTH"})
        {
            // Compares through std::string, since == on two char pointers would compare addresses
            // and not text.
            const bool expected = std::find_if(c.enabled.begin(), c.enabled.end(), [&](const char* name) {
                                      return std::string(name) == keyword;
                                  }) != c.enabled.end();
            EXPECT_EQ(atDraw.IsEnabled(GetShaderKeywordIndex(keyword)), expected) << keyword << std::hex << c.indices;
        }
    }
}

// Of a renderer's realtime triple the first texture binds always, the second
// in the two directional modes and the third in the separate one; a stored
// mode of another value binds the first alone.
TEST_F(ForwardRenderLoopTest, RealtimeLightmapTexturesBindByTheLightmapsMode)
{
    ScopedObject<LightmapSettings> settings;
    const RealtimeLightmapTextureIDs ids[] = {{{11, 12, 13}}};
    // The single triple serves realtime atlas 0, and its three distinct IDs show which texture
    // reached which slot.
    settings->SetRealtimeLightmapTextureIDs(ids, 1);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
    int slots[3];
    const char* const names[] = {"orvex_DynamicLightmap", "orvex_DynamicDirectionality", "orvex_DynamicNormal"};
    for (int i = 0; i < 3; ++i)
    {
        FastPropertyName name;
        name.Init(names[i]);
        // A negative slot means the name is no built-in texture; the assertion stops the test
        // before such a slot is used as an index.
        slots[i] = BuiltinSlotOf(name, FastPropertyName::kBuiltinTextureFlag);
        ASSERT_GE(slots[i], 0) << names[i];
    }
    const struct
    {
        int mode;
        int32_t want[3];
    } cases[] = {{0, {11, 0, 0}}, {1, {11, 12, 0}}, {2, {11, 12, 13}}, {3, {11, 0, 0}}};
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (const auto& c : cases)
    {
        // The slots are reset before each mode, because a texture the mode doesn't bind would
        // otherwise still show the ID from the mode before. The 0 in the expected values is this
        // reset state.
        for (int slot : slots)
            values.SetTextureParam(slot, BuiltinTextureValue());
        settings->SetLightmapsMode(c.mode);
        ShaderKeywordSet keywords;
        // No baked lightmap, realtime atlas 0.
        SetupObjectLightmaps(device, keywords, 0x0000FFFFu);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(values.GetTextureParam(slots[i]).textureID, c.want[i]) << "mode " << c.mode << ", " << names[i];
    }
    // Taken out of the context while the settings object still exists: it is destroyed at the end
    // of this scope, and the context would keep a dangling pointer.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
}

// The baked decode follows the scene's first lightmap: its format, and its
// stored colour space only when the project renders in linear space.
TEST_F(ForwardRenderLoopTest, PublishesTheLightmapDecodeValues)
{
    FastPropertyName bakedDecode;
    bakedDecode.Init("orvex_Lightmap_HDR");
    FastPropertyName dynamicDecode;
    dynamicDecode.Init("orvex_DynamicLightmap_HDR");
    ScopedObject<LightmapSettings> settings;
    ScopedObject<Texture2D> rgbm;
    rgbm->SetUsageMode(2);
    rgbm->SetStoredColorSpace(1);
    dynamic_array<LightmapData> lightmaps(1);
    lightmaps[0].m_Lightmap = PPtr<Texture2D>(rgbm.object);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
    FakeColorSpaceSettings colorSpace;
    // With colour space 0 the texture's stored space is ignored and the baked scale is 5 with
    // exponent 1. With 1 the scale becomes 5 to the power 2.2, about 34.493, with exponent 2.2.
    // The realtime exponent goes the other way, from 1 / 2.2 to 1. Without a lightmap the baked
    // values are 1 and 0.01 whatever the colour space.
    const struct
    {
        std::optional<int> colorSpace;
        bool withLightmap;
        Vector4f baked;
        float dynamicY;
    } cases[] = {
        {std::nullopt, false, {1, 0.01f, 0, 0}, 1.0f},
        {0, true, {5, 1, 0, 0}, 1 / 2.2f},
        {1, true, {34.493244f, 2.2f, 0, 0}, 1.0f},
        {1, false, {1, 0.01f, 0, 0}, 1.0f},
    };
    for (const auto& c : cases)
    {
        colorSpace.playerSettingsColorSpace = c.colorSpace;
        colorSpace.graphicsCapsAllow = true;
        // An empty array replaces the lightmaps of the case before, so the last case really runs
        // without one.
        settings->SetLightmaps(c.withLightmap ? lightmaps : dynamic_array<LightmapData>());
        dynamic_array<DrawItem> empty(kMemTempAlloc);
        // The decode values are written by the loop itself and not per object, so an empty list is
        // enough to publish them.
        Draw(empty, true);
        const Vector4f baked = Lumacode::GetVectorValue(nullptr, bakedDecode);
        EXPECT_NEAR(baked.x, c.baked.x, 1e-4f) << c.colorSpace.value_or(-1) << c.withLightmap;
        EXPECT_FLOAT_EQ(baked.y, c.baked.y) << c.colorSpace.value_or(-1) << c.withLightmap;
        EXPECT_EQ(Lumacode::GetVectorValue(nullptr, dynamicDecode), Vector4f(5, c.dynamicY, 0, 0))
            << c.colorSpace.value_or(-1);
    }
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
}

// Without a shadowed light or any object, each call still writes the shadow
// fade and the render settings' ambient values before it draws.
TEST_F(ForwardRenderLoopTest, EveryCallWritesTheShadowFadeTheFogAndTheAmbientColours)
{
    ScopedObject<RenderSettings> settings;
    // Reset gives the settings the default values that the ambient and fog checks below rely on.
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings.object);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (bool opaque : {true, false})
    {
        // The marker 7 is written again for each kind of call, so the transparent call can't pass
        // on what the opaque one wrote.
        const BuiltinVector untouched{7, 7, 7, 7};
        values.SetVectorParam(kShaderVecShadowFadeCenterAndType, untouched);
        values.SetVectorParam(kShaderVecAmbientSky, untouched);
        values.SetVectorParam(kShaderVecFogDensity, untouched);
        dynamic_array<DrawItem> empty(kMemTempAlloc);
        Draw(empty, opaque);
        EXPECT_NE(values.GetVectorParam(kShaderVecShadowFadeCenterAndType).x, 7.0f) << opaque;
        EXPECT_EQ(values.GetVectorParam(kShaderVecFogDensity).x, 0.0f) << opaque << ": no fog";
        const BuiltinVector sky = values.GetVectorParam(kShaderVecAmbientSky);
        EXPECT_FLOAT_EQ(sky.x, 0.212f) << opaque;
        EXPECT_FLOAT_EQ(sky.z, 0.259f) << opaque;
        // The expected 0.106 is half the sky colour's red of 0.212.
        EXPECT_FLOAT_EQ(values.GetVectorParam(kShaderVecLightModelAmbient).x, 0.106f) << opaque;
    }
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
}

// Sort keys, queues and distances decide before the state the batches group by.
TEST(ForwardComparators, OrderPassEntriesByTheirTieRules)
{
    struct Case
    {
        const char* what;
        // Changes just the fields that the case is about. The lambdas capture nothing, so they
        // convert to this plain function pointer.
        void (*differ)(DrawItem& a, DrawItem& b, ForwardPassEntry& ea, ForwardPassEntry& eb);
        bool opaqueAFirst;
        bool transparentAFirst;
    };
    const Case cases[] = {
        {"sort key wins over queue",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.sortKey = 1;
             a.renderQueue = 3000;
             b.renderQueue = 2000;
         },
         false, false},
        {"lower queue first",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.renderQueue = 1999;
             b.renderQueue = 2000;
         },
         true, true},
        {"nearer object",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             // The distance that favours a in the opaque order, nearest first, favours b in the
             // transparent one, which goes from far to near.
             a.sortDistance = -1.0f;
             b.sortDistance = -2.0f;
         },
         true, false},
        {"first pass before a farther further pass (opaque only)",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry& ea, ForwardPassEntry& eb) {
             a.sortDistance = -1.0f;
             b.sortDistance = -200.0f;
             ea.bits |= ForwardPassEntry::kFirstPassBit;
             eb.bits &= ~ForwardPassEntry::kFirstPassBit;
         },
         true, false},
        {"lower lightmap index",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.lightmapIndices = 1;
             b.lightmapIndices = 2;
         },
         true, true},
        {"higher static batch index",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             a.staticBatchIndex = 2;
             b.staticBatchIndex = 1;
         },
         true, true},
        {"lower pass index",
         [](DrawItem&, DrawItem&, ForwardPassEntry& ea, ForwardPassEntry& eb) {
             // Only the bits under the mask are replaced, so the first-pass bit set by the loop
             // below stays equal on both sides.
             ea.bits = (ea.bits & ~ForwardPassEntry::kPassIndexMask) | 0;
             eb.bits = (eb.bits & ~ForwardPassEntry::kPassIndexMask) | 1;
         },
         true, true},
        {"higher sub-sort order",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             // The transparent order takes the lower value first, so b leads there.
             a.subSortOrder = 2;
             b.subSortOrder = 1;
         },
         true, false},
        {"lower material index (transparent only)",
         [](DrawItem& a, DrawItem& b, ForwardPassEntry&, ForwardPassEntry&) {
             // The opaque order doesn't look at the material index, so it falls through to the
             // object index and a, with 0, comes first. The transparent order puts b's lower
             // material index in front.
             a.materialIndex = 1;
             b.materialIndex = 0;
         },
         true, false},
        {"lower object index at last", [](DrawItem&, DrawItem&, ForwardPassEntry&, ForwardPassEntry&) {}, true, true},
    };
    for (const Case& c : cases)
    {
        DrawItem objects[2];
        ForwardPassEntry a, b;
        a.objectIndex = 0;
        b.objectIndex = 1;
        // Both entries start with the same bits, and the case changes them afterwards; running it
        // earlier would lose its changes to the bits.
        a.bits = b.bits = ForwardPassEntry::kFirstPassBit;
        c.differ(objects[0], objects[1], a, b);
        // The two objects of a case have to sort the same way with and without distance buckets.
        for (bool buckets : {false, true})
        {
            const ForwardOpaqueLess opaque{objects, buckets};
            const ForwardTransparentLess transparent{objects, buckets};
            EXPECT_EQ(opaque(a, b), c.opaqueAFirst) << c.what << " buckets " << buckets;
            // Checking the swapped pair makes sure exactly one direction holds. Two entries never
            // tie, because their object indices differ.
            EXPECT_EQ(opaque(b, a), !c.opaqueAFirst) << c.what << " buckets " << buckets;
            EXPECT_EQ(transparent(a, b), c.transparentAFirst) << c.what << " buckets " << buckets;
            EXPECT_EQ(transparent(b, a), !c.transparentAFirst) << c.what << " buckets " << buckets;
        }
    }
}

TEST(ForwardComparators, DistanceBucketsComeBeforeLightmapsInTheOpaqueOrder)
{
    DrawItem objects[2];
    // Distance and lightmap index pull in opposite directions: object 0 is far away but has the
    // lower lightmap index, so the winner shows which of the two is compared first.
    objects[0].sortDistance = -1000.0f;
    objects[0].lightmapIndices = 1;
    objects[1].sortDistance = -1.0f;
    objects[1].lightmapIndices = 2;
    ForwardPassEntry a, b;
    a.objectIndex = 0;
    b.objectIndex = 1;
    // The inner parentheses are needed because the macro would otherwise split its argument at the
    // comma in the braces.
    EXPECT_TRUE((ForwardOpaqueLess{objects, false}(a, b))) << "without buckets: lightmap first";
    EXPECT_TRUE((ForwardOpaqueLess{objects, true}(b, a))) << "with buckets: the nearer bucket first";
}
} // namespace
