/*
 * Runs camera culling over a small scene, prepares shadow maps from the result and checks their
 * layout, size, format, bias and drawing. Most tests go through Prepare, which culls, takes the
 * first shadowed light, starts the map's job and waits for it. The header it returns is also kept
 * in the fixture, so a test that prepares several maps must release it, set it to null and empty
 * the scene's lights between cases. Later tests feed the same scene to the forward shadows, the
 * deferred light pass and the caster drawing directly.
 */
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/ForwardShadows.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/Tests/ShadowSceneTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/GI/ForwardLights.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// A cube over a 10 x 10 floor, both casting, under the camera.
class ShadowMapSetupTest : public ShadowSceneTest
{
protected:
    void SetUp() override
    {
        // The base has to run first, since AddCaster reads the caster material it makes.
        ShadowSceneTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        // Below 480 MB directional maps stop at 2048.
        caps.videoMemoryMB = 256.0f;
        caps.hasNativeShadowMap = true;
        AddCaster(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        AddCaster(AABB(Vector3f(0, 0, 0), Vector3f(5.0f, 0.01f, 5.0f)));
    }
    void TearDown() override
    {
        // The header may be null here, because tests that release it themselves reset it and some
        // lights get no map.
        ReleaseShadowMapJobHeader(header);
        header = nullptr;
        ShadowSceneTest::TearDown();
    }

    // Culls and prepares the first shadowed light's map, the job finished.
    ShadowMapJobHeader* Prepare(CameraCullRecord& record, const MinMaxBox& receivers = Floor())
    {
        // The record belongs to the caller and has to be a fresh one for each call, as culling
        // fills it and the map is prepared from its light lists.
        CullWithLights(record);
        // This exit leaves the header member as it was, so an earlier header must already have
        // been released and set to null.
        if (record.shadowedLights.empty())
            return nullptr;
        // The entry holds only an index; the light itself sits in the active lights of the same
        // record.
        const ShadowLightEntry& entry = record.shadowedLights[0];
        header = PrepareShadowMap(record, record.activeLights.lights[size_t(entry.activeLightIndex)], receivers);
        // The cascades and caster bounds are read right after this call, so the job has to be
        // finished before it returns.
        if (header != nullptr)
            SyncJobFence(header->jobFence);
        return header;
    }

    // Spans the upper half of the floor caster: its box runs from y = -0.01 to 0.01, the receivers
    // from 0 to 0.01.
    static MinMaxBox Floor() { return {Vector3f(-5, 0, -5), Vector3f(5, 0.01f, 5)}; }

    ShadowMapJobHeader* header = nullptr;
};

// Distance of the value from the nearest whole multiple of the step, in steps.
float OffWholeSteps(float value, float step)
{
    // Rounding to the nearest step makes a value just under a multiple count as close: 2.9 with a
    // step of 1 is 0.1 off, not 0.9. The result lies between 0 and 0.5, and the step must not be
    // zero.
    const float steps = value / step;
    return std::fabs(steps - std::round(steps));
}
} // namespace

TEST_F(ShadowMapSetupTest, CascadesTileTheMap)
{
    GetGraphicsCaps().hasShadowCascades = true;
    struct Case
    {
        int cascades;
        int width, height, columns, rows;
    };
    // Each case keeps 1024 tiles while there is more than one cascade: four fill 2 x 2 of a 2048
    // square, two sit side by side in a map of half the height, and a single one takes the whole
    // 2048 square.
    const Case cases[] = {{4, 2048, 2048, 2, 2}, {2, 2048, 1024, 2, 1}, {1, 2048, 2048, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cascades);
        settings.shadows.cascades = c.cascades;
        lights.Add(kLightDirectional, Vector3f(), LookingDown());
        CameraCullRecord record;
        ASSERT_NE(Prepare(record), nullptr);
        EXPECT_EQ(header->cascadeCount, c.cascades);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
        EXPECT_EQ(header->cascadeColumns, c.columns);
        EXPECT_EQ(header->cascadeRows, c.rows);
        EXPECT_EQ(header->tileWidth, c.width / c.columns);
        EXPECT_EQ(header->tileHeight, c.height / c.rows);
        for (int i = 0; i < c.cascades; ++i)
            EXPECT_TRUE(header->cascades[i].valid) << i;
        // Unused splits grow by 1 % a slot.
        EXPECT_FLOAT_EQ(header->splitDistances[4], c.cascades == 4 ? 20.0f : header->splitDistances[3] * 1.01f);
        ReleaseShadowMapJobHeader(header);
        header = nullptr;
        // Empties only the scene's list, so that the next case's light is again the first shadowed
        // one. The Light objects stay owned by the fixture until the test ends.
        GetLightManager().GetLights().clear();
    }
}

TEST_F(ShadowMapSetupTest, ResolutionShiftsTheSizeBeforeItsFloor)
{
    struct Case
    {
        int resolution;
        float viewportFraction;
        int size;
    };
    // 1920 x 3.8 gives 8192, at most 2048; resolution 0 divides by 8 first.
    const Case cases[] = {{3, 1.0f, 2048}, {0, 1.0f, 1024}, {1, 1.0f, 2048}, {0, 0.005f, 32}};
    // The size is shifted right by 3 minus the resolution before the limits apply. Resolution 0
    // gives 8192 >> 3 = 1024, where limiting to 2048 first would give 256; resolution 1 gives 8192
    // >> 2 = 2048. In the last case 1920 x 0.005 x 3.8 is about 36, which the shift takes far
    // below 32, so the lower limit decides.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resolution);
        camera->SetNormalizedViewportRect(Rectf(0, 0, c.viewportFraction, c.viewportFraction));
        lights.Add(kLightDirectional, Vector3f(), LookingDown()).shadowResolution = c.resolution;
        CameraCullRecord record;
        ASSERT_NE(Prepare(record), nullptr);
        EXPECT_EQ(header->resolutionShift, 3 - c.resolution);
        EXPECT_EQ(header->width, c.size);
        ReleaseShadowMapJobHeader(header);
        header = nullptr;
        GetLightManager().GetLights().clear();
    }
}

TEST_F(ShadowMapSetupTest, LightOriginsMoveInWholeTexels)
{
    settings.shadows.projection = 1;
    lights.Add(kLightDirectional, Vector3f(), LookingDown());
    Vector3f origins[2];
    float texel = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        // Moves the camera by odd amounts in x and z, so an origin that simply followed it would
        // be unlikely to land on a whole texel. Whole steps keep shadow edges from shimmering
        // while the camera moves.
        TransformOf(*camera).SetPosition(Vector3f(0.37f * float(i), 10, 0.11f * float(i)));
        CameraCullRecord record;
        ASSERT_NE(Prepare(record), nullptr);
        const CascadeSliceInfo& cascade = header->cascades[0];
        ASSERT_TRUE(cascade.valid);
        origins[i] = cascade.lightMatrix.GetPosition();
        texel = cascade.texelSizeX;
        // The tolerance is a thousandth of a texel, not a world distance, because the helper
        // answers in steps.
        EXPECT_LT(OffWholeSteps(origins[i].x, texel), 1e-3f);
        ReleaseShadowMapJobHeader(header);
        header = nullptr;
    }
    // The difference is measured with the texel size of the second position, so this check also
    // relies on both positions giving the same size.
    EXPECT_LT(OffWholeSteps(origins[1].x - origins[0].x, texel), 1e-3f);
}

TEST_F(ShadowMapSetupTest, LightsWithoutReceiversOrCastersGetNoMap)
{
    lights.Add(kLightDirectional, Vector3f(), LookingDown());
    CameraCullRecord empty;
    const float inf = INFINITY;
    // A box whose minimum lies above its maximum holds no receivers, so there is no map even
    // though both casters are present.
    EXPECT_EQ(Prepare(empty, {Vector3f(inf, inf, inf), Vector3f(1, 1, 1)}), nullptr);

    // The three lists run in parallel and have to be emptied together: the nodes point at the
    // renderers, and culling takes its count from the nodes for the bounds as well.
    renderers.clear();
    nodes.clear();
    worldBounds.clear();
    CameraCullRecord nothing;
    EXPECT_EQ(Prepare(nothing), nullptr);
}

TEST_F(ShadowMapSetupTest, AnOrthographicCameraGetsOneCascade)
{
    // The device and the settings both allow four cascades here, so the single one below comes
    // from the orthographic camera alone.
    GetGraphicsCaps().hasShadowCascades = true;
    settings.shadows.cascades = 4;
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(6.0f);
    lights.Add(kLightDirectional, Vector3f(), LookingDown());
    CameraCullRecord record;
    ASSERT_NE(Prepare(record), nullptr);
    EXPECT_EQ(header->cascadeCount, 1);
    EXPECT_EQ(header->width, header->height);
}

TEST_F(ShadowMapSetupTest, PointLightsNeedCubeTargetsAndAFormat)
{
    struct Case
    {
        bool cubeTargets;
        bool colorCube;
        bool floatFormats;
        int format; // -1: no map
    };
    // The second case leaves the float formats on and still expects ARGB32, so the need for a
    // colour cube outranks them. The last wants neither a colour cube nor has a float format to
    // use, and gets no map.
    const Case cases[] = {{false, true, true, -1},
                          {true, true, true, kShadowMapFormatARGB32},
                          {true, false, true, kShadowMapFormatRFloat},
                          {true, false, false, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToCubemap = c.cubeTargets;
        caps.pointShadowsNeedColorCube = c.colorCube;
        // These formats are switched together, so that turning them off leaves no fallback among
        // them.
        for (int format : {12, 14, 15})
            caps.supportsRenderTextureFormat[format] = c.floatFormats;
        lights.Add(kLightPoint, Vector3f(0, 3, 0), Quaternionf()).range = 6.0f;
        CameraCullRecord record;
        // Compared through the return value, since Prepare can answer null without touching the
        // header member.
        ShadowMapJobHeader* made = Prepare(record);
        if (c.format < 0)
            EXPECT_EQ(made, nullptr);
        else
        {
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(made->cube);
            EXPECT_EQ(made->format, c.format);
            // A cube face spans 90 degrees, and the vertical scale of a projection is 1 / tan(45
            // degrees) = 1.
            EXPECT_FLOAT_EQ(made->cubeFaceProjections[0].Get(1, 1), 1.0f);
        }
        ReleaseShadowMapJobHeader(header);
        header = nullptr;
        GetLightManager().GetLights().clear();
    }
}

TEST_F(ShadowMapSetupTest, ASpotLightOnOpenGLESGetsTwiceItsBias)
{
    Lumacode::GlobalShaderState* passContext = Lumacode::GetGlobalShaderState();
    ASSERT_NE(passContext, nullptr);
    // Both settings use the same light bias of 0.25, so the doubling to 0.5 can come only from the
    // device flag.
    for (bool gles : {true, false})
    {
        SCOPED_TRACE(gles);
        GetGraphicsCaps().isGLES = gles;
        Light& spot = lights.Add(kLightSpot, Vector3f(0, 5, 0), LookingDown());
        spot.spotAngle = 60.0f;
        spot.shadowBias = 0.25f;
        CameraCullRecord record;
        ASSERT_NE(Prepare(record), nullptr);
        RenderTexture* map = RenderShadowMap(*header, *passContext);
        ASSERT_NE(map, nullptr);
        // The bias is read from the device after drawing, so this is the value the rendering left
        // set for the shader.
        const BuiltinVector bias = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightShadowBias);
        EXPECT_FLOAT_EQ(bias.x, gles ? 0.5f : 0.25f);
        // Both casters are drawn with the shadow-caster pass.
        EXPECT_FALSE(renderers[0].drawnSubsets.empty());
        // The rendered map is a temporary buffer handed to the caller, separate from the header,
        // and has to be given back on its own.
        GetRenderBufferManager()->ReleaseTempBuffer(map);
        ReleaseShadowMapJobHeader(header);
        header = nullptr;
        GetLightManager().GetLights().clear();
    }
}

namespace
{
// A global, because the callback is registered as a plain function and has no object to count in.
int gForwardShadowCasterCullings = 0;

void CountForwardShadowCasterCulling(const CullSurvivorLists&, const RendererListView*)
{
    ++gForwardShadowCasterCullings;
}
} // namespace

// An object's additive pass lists a shadowed light as a further shadowed
// light; when a later object has it as its main light, it becomes the main
// shadowed light and takes the earlier receivers along: one map, not two.
TEST_F(ShadowMapSetupTest, AFurtherShadowedLightThatBecomesTheMainOneKeepsOneMap)
{
    Light& sun = lights.Add(kLightDirectional, Vector3f(), LookingDown());
    sun.shadowType = kLightShadowsNone;
    sun.cullingMask = 1u;
    Light& shadowed = lights.Add(kLightDirectional, Vector3f(), LookingDown());
    shadowed.renderMode = kLightRenderImportant;
    // The sun outweighs the shadowed light, whose shadows weigh 16 times.
    sun.intensity = 8.0f;
    // Even with the factor of 16 the shadowed light comes to 0.25 x 16 = 4, below the sun's 8, so
    // the sun stays first and the indices used below hold.
    shadowed.intensity = 0.25f;
    CameraCullRecord record;
    CullWithLights(record);
    const ActiveLights& active = record.activeLights;
    ASSERT_EQ(active.GetLightCount(), 2);
    ASSERT_EQ(active.lights[0].light, &sun) << "the brightest is the main light";
    ASSERT_NE(active.lights[1].shadowEntry, nullptr);

    // The first object: the sun as its main light, the shadowed light additive.
    // The second, on a layer the sun leaves out: the shadowed light as its main one.
    ForwardLightsBuffer buffer(kMemTempAlloc);
    ForwardLightObject first;
    first.bounds = renderers[0].GetTransformInfo().worldAABB;
    // The first number of each reference is an index into the active lights: 0 is the sun, 1 the
    // shadowed light.
    const ObjectLightRef both[] = {{0, 4.0f}, {1, 1.0f}};
    // The build returns a position in the buffer, not a pointer, so the block is looked up again
    // through GetForwardLightsBlock wherever it is needed.
    const size_t firstBlock = BuildForwardLightsBlock(buffer, both, 2, active, first, ForwardLightSettings());
    ForwardLightObject second;
    // Bit 1 alone, which shares nothing with the sun's culling mask of 1.
    second.layerMask = 2u;
    second.bounds = renderers[1].GetTransformInfo().worldAABB;
    const ObjectLightRef onlyShadowed[] = {{1, 1.0f}};
    const size_t secondBlock = BuildForwardLightsBlock(buffer, onlyShadowed, 1, active, second, ForwardLightSettings());
    ASSERT_EQ(GetForwardLightsBlock(buffer, firstBlock).mainLight, &active.lights[0]);
    ASSERT_EQ(GetForwardLightsBlock(buffer, firstBlock).additiveLightCount, 1);
    ASSERT_EQ(GetForwardLightsBlock(buffer, secondBlock).mainLight, &active.lights[1]);

    // Hides the fixture's nodes of the same name: these are the visible entries the receivers are
    // added from, not the slots culling reads.
    VisibleEntry nodes[2];
    for (int i = 0; i < 2; ++i)
    {
        nodes[i].renderer = &renderers[size_t(i)];
        nodes[i].transformInfo = renderers[size_t(i)].GetTransformInfo();
    }
    GetGraphicsCaps().hasShadows = true;
    RenderPathContext context(*camera);
    context.cullResults = &record;
    context.shadowCullData = record.shadowCullData;
    {
        // The inner scope ends this object while the context and the culling record it works from
        // are still alive, and before the scene's lights are cleared.
        ForwardShadows shadows(context, true);
        ASSERT_TRUE(shadows.ArePossible());
        ASSERT_TRUE(shadows.ReceivesInRange(nodes[0]));
        // The order is the case being tested: the shadowed light has to arrive as an additive
        // light first and as a main light second.
        shadows.AddReceiver(nodes[0], GetForwardLightsBlock(buffer, firstBlock), true);
        shadows.AddReceiver(nodes[1], GetForwardLightsBlock(buffer, secondBlock), true);
        // Each map prepared culls its casters once more.
        gForwardShadowCasterCullings = 0;
        // Registered only around the preparation, so the camera's own culling above is not
        // counted, and removed again so that later tests do not reach the counter.
        GetGlobalCallbacks().sceneCullDone.Register(&CountForwardShadowCasterCulling);
        shadows.PrepareMaps();
        GetGlobalCallbacks().sceneCullDone.Unregister(&CountForwardShadowCasterCulling);
        EXPECT_EQ(gForwardShadowCasterCullings, 1);
        EXPECT_TRUE(shadows.HasShadowedLights());
    }
    GetLightManager().GetLights().clear();
}

// A sun's map rendered by the deferred light pass: collected into a mask
// without fading, and kept for forward receivers only where they can read it.
TEST_F(ShadowMapSetupTest, TheDeferredLightPassCollectsTheSunUnfadedAndKeepsItOnlyForUsableForwardReceivers)
{
    // The pass looks for its collection shader under this name, so the test has to supply one
    // before rendering.
    MakeShader("Hidden/Internal-PrePassCollectShadows", "SubShader { " + PlainPass() + " }");
    Material& lightMaterial = MakeMaterial("Test/DeferredLight", {PlainPass()});
    Light& sun = lights.Add(kLightDirectional, Vector3f(), LookingDown());
    sun.shadowStrength = 0.75f;
    const StencilLayerTable table = BuildStencilLayerTable(0);
    struct Case
    {
        bool forwardInShadowRange;
        bool screenSpaceShadows;
        bool kept;
    };
    // The middle case meets both conditions and keeps the map; each of the others fails exactly
    // one of them and expects the cache to hold nothing for the sun.
    const Case cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.forwardInShadowRange << c.screenSpaceShadows);
        GetGraphicsCaps().hasScreenSpaceShadows = c.screenSpaceShadows;
        CameraCullRecord record;
        CullWithLights(record);
        ShadowMapCache* cache = ShadowMapCache::Create();
        RenderPathContext loop(*camera);
        loop.cullResults = &record;
        loop.shadowMapCache = cache;
        DeferredLightList list;
        BuildDeferredLightList(list, record.activeLights, record, cache, Floor());
        DeferredLightPassInputs inputs;
        inputs.lightMaterial = &lightMaterial;
        inputs.stencilTable = &table;
        inputs.forwardInShadowRange = c.forwardInShadowRange;
        inputs.fade = Vector4f(1, 2, 3, 4);

        // The shadow data as the first quad, the screen-space collection, draws.
        std::vector<BuiltinVector> shadowData;
        // Runs at the start of each immediate draw, so the vector gets one entry per quad in
        // drawing order: the collection first, the light second.
        device.onImmediateBegin = [&] {
            shadowData.push_back(device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightShadowData));
        };
        RenderDeferredShadingLights(loop, list, inputs);
        // The hook refers to shadowData, which ends with this loop pass, so it must not stay
        // installed.
        device.onImmediateBegin = nullptr;
        ReleaseDeferredLightList(list);

        ASSERT_EQ(shadowData.size(), 2u) << "the collection, then the light";
        // The first component is one minus the shadow strength: 1 - 0.75 = 0.25.
        EXPECT_FLOAT_EQ(shadowData[0].x, 0.25f);
        EXPECT_EQ(shadowData[0].z, 0.0f);
        EXPECT_EQ(shadowData[0].w, 0.0f);
        // The 3 is the z of the fade given in the inputs, passed through to the light's quad.
        EXPECT_EQ(shadowData[1].z, 3.0f) << "the light's own pass fades";
        EXPECT_EQ(cache->Find(&sun) != nullptr, c.kept);
        // Destroying a cache does not release its textures, so a map that was kept has to be given
        // back by clearing first.
        cache->Clear();
        ShadowMapCache::Destroy(cache);
    }
    // The collection material is shared by all the cases, so it is released once after the last of
    // them, before the fixture tears down.
    ReleaseShadowCollectionMaterial();
}

TEST_F(ShadowMapSetupTest, CastersDrawOnlyIntoTheCascadesOfTheirMask)
{
    Lumacode::GlobalShaderState& passContext = *Lumacode::GetGlobalShaderState();
    ShadowCullContext context;
    context.shadowWorldToClip.SetIdentity();
    dynamic_array<ShadowCasterRendererEntry> casterRenderers(kMemTempAlloc);
    dynamic_array<ShadowCasterPieceRecord> parts(kMemTempAlloc);
    dynamic_array<ShadowCasterRecord> casters(kMemTempAlloc);
    // The fixture's cube reaches the first cascade only, its floor the second only.
    for (int i = 0; i < 2; ++i)
    {
        casterRenderers.push_back({&renderers[size_t(i)], 0, i, 1, 0});
        // The first number is the subset to draw, so the cube reports subset 0 and the floor
        // subset 1.
        parts.push_back({i, 0, caster->GetShader(), caster});
        ShadowCasterRecord& record = casters.emplace_back();
        // Points into the fixture's vector, so no caster may be added while these records are in
        // use.
        record.worldBounds = &worldBounds[size_t(i)];
        record.casterRenderer = i;
        // One bit per cascade: the cube gets mask 1 for cascade 0, the floor mask 2 for cascade 1.
        record.cascadeMask = 1 << i;
        // Parts are a half-open range into the shared list, here one part each: 0 to 1 for the
        // cube, 1 to 2 for the floor.
        record.firstPart = size_t(i);
        record.endPart = size_t(i) + 1;
    }
    for (int cascade = 0; cascade < 2; ++cascade)
    {
        for (ShadowTestRenderer& renderer : renderers)
            renderer.drawnSubsets.clear();
        RenderShadowCasters(cascade, context, passContext, casters, parts, casterRenderers);
        // The vector is built from a count and a value: for cascade 0 the cube expects {0} and the
        // floor an empty list, for cascade 1 the cube an empty list and the floor {1}.
        EXPECT_EQ(renderers[0].drawnSubsets, (std::vector<int>(cascade == 0 ? 1 : 0, 0))) << cascade;
        EXPECT_EQ(renderers[1].drawnSubsets, (std::vector<int>(cascade == 1 ? 1 : 0, 1))) << cascade;
    }
    // A mask without any cascade's bit draws nothing.
    casters[0].cascadeMask = casters[1].cascadeMask = 0;
    renderers[0].drawnSubsets.clear();
    renderers[1].drawnSubsets.clear();
    RenderShadowCasters(0, context, passContext, casters, parts, casterRenderers);
    EXPECT_TRUE(renderers[0].drawnSubsets.empty());
    EXPECT_TRUE(renderers[1].drawnSubsets.empty());

    // More parts than the sort keeps on the stack: every one is drawn.
    parts.clear();
    for (int subset = 0; subset < 100; ++subset)
        parts.push_back({subset, 0, caster->GetShader(), caster});
    // Drops the floor's record, leaving the cube to take the whole range of 100 parts. Its drawn
    // list is still empty from the check above, so the count covers this draw alone.
    casters.resize(1);
    casters[0].cascadeMask = 1;
    casters[0].firstPart = 0;
    casters[0].endPart = parts.size();
    RenderShadowCasters(0, context, passContext, casters, parts, casterRenderers);
    // The draw order is up to the renderer's sort, so a copy is put in subset order before its
    // ends are compared.
    std::vector<int> drawn = renderers[0].drawnSubsets;
    std::sort(drawn.begin(), drawn.end());
    ASSERT_EQ(drawn.size(), 100u);
    EXPECT_EQ(drawn.front(), 0);
    EXPECT_EQ(drawn.back(), 99);
}

TEST_F(ShadowMapSetupTest, TheVideoMemoryBudgetHalvesTheMapOrRefusesIt)
{
    struct Case
    {
        float videoMemoryMB;
        int size; // 0: no map
    };
    // A 2048 depth-only map takes 8 MB; the budget is 30 % of the free memory.
    const Case cases[] = {{256.0f, 2048}, {1.0f, 256}, {0.0f, 0}};
    // With 256 MB free the budget is 76.8 MB and 2048 fits. With 1 MB it is 0.3 MB: 2048 takes 8
    // MB, 1024 takes 2, 512 takes 0.5 and 256 takes 0.125, the first to fit. With none free no
    // size fits, and there is no map.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.videoMemoryMB);
        GetGraphicsCaps().videoMemoryMB = c.videoMemoryMB;
        lights.Add(kLightDirectional, Vector3f(), LookingDown());
        CameraCullRecord record;
        ShadowMapJobHeader* made = Prepare(record);
        if (c.size == 0)
            EXPECT_EQ(made, nullptr);
        else
        {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->width, c.size);
            EXPECT_EQ(made->height, c.size);
        }
        ReleaseShadowMapJobHeader(header);
        header = nullptr;
        GetLightManager().GetLights().clear();
    }
}

// Uses the base fixture to have no cube or floor in the scene, so the caster added here is the
// only one. The header is a local and has to be released at the end of the test.
TEST_F(ShadowSceneTest, CastersOnlyOutsideTheCameraFrustumLeaveEveryCascadeInvalid)
{
    // Above the camera, shadowing into its view: a caster, but outside the frustum.
    AddCaster(AABB(Vector3f(0, 25, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    lights.Add(kLightDirectional, Vector3f(), LookingDown());
    CameraCullRecord record;
    CullWithLights(record);
    ASSERT_EQ(record.shadowedLights.size(), 1u);
    const ShadowLightEntry& entry = record.shadowedLights[0];
    ShadowMapJobHeader* header = PrepareShadowMap(record, record.activeLights.lights[size_t(entry.activeLightIndex)],
                                                  {Vector3f(-5, 0, -5), Vector3f(5, 0.01f, 5)});
    ASSERT_NE(header, nullptr);
    SyncJobFence(header->jobFence);
    EXPECT_EQ(header->casters.size(), 1u);
    // An empty box starts with its minimum at infinity, so this shows that the caster is listed
    // without having widened the bounds.
    EXPECT_EQ(header->casterBounds.min.x, INFINITY) << "the caster bounds stay empty";
    Matrix4x4f fallback;
    // An invalid cascade still carries a usable projection, this small orthographic one, rather
    // than unset numbers.
    fallback.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    for (int c = 0; c < header->cascadeCount; ++c)
    {
        EXPECT_FALSE(header->cascades[c].valid) << c;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(header->cascades[c].projection.m_Data[i], fallback.m_Data[i]) << c << " " << i;
    }
    ReleaseShadowMapJobHeader(header);
}
