/*
 * Checks how deferred lights are turned into stencil tests and draws. The first two tests need no
 * device: they check the layer bits derived from the culling masks and the plan that picks shape,
 * marking and stencil values for one light. The fixture then runs the whole path on a recording
 * device, building a light list, drawing it and releasing it, and compares the recorded draws,
 * material textures and shader values.
 */
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnvEntry.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The default mask has all layers set, so a light made without one leaves no layer out and needs
// no layer bits.
std::unique_ptr<Light> MakeLight(LightType type, uint32_t cullingMask = 0xFFFFFFFFu)
{
    auto light = std::make_unique<Light>();
    light->type = type;
    light->cullingMask = cullingMask;
    return light;
}

TEST(StencilLayerTable, TheFirstFourLayersSomeLightLeavesOutGetBitsThreeToZero)
{
    std::vector<std::unique_ptr<Light>> owned;
    dynamic_array<Light*> lights(kMemTempAlloc);
    EXPECT_EQ(GetLayersExcludedByAnyLight(lights), 0u) << "no lights";
    // The result is the union of the layers missing from each mask. The second mask, 0, would add
    // all 32 layers if it were not skipped.
    for (uint32_t mask : {~(1u << 3), 0u, ~((1u << 8) | (1u << 1)), ~((1u << 20) | (1u << 21) | (1u << 30))})
    {
        owned.push_back(MakeLight(kLightPoint, mask));
        lights.push_back(owned.back().get());
    }
    const uint32_t excluded = GetLayersExcludedByAnyLight(lights);
    EXPECT_EQ(excluded, (1u << 1) | (1u << 3) | (1u << 8) | (1u << 20) | (1u << 21) | (1u << 30))
        << "a light with mask 0 counts for nothing";

    const StencilLayerTable table = BuildStencilLayerTable(excluded);
    // The count covers all six excluded layers, although only the first four can have a bit.
    EXPECT_EQ(table.count, 6);
    struct Case
    {
        int layer;
        uint32_t bit;
    };
    // Bits go out in ascending layer order: layers 1, 3, 8 and 20 get 8, 4, 2 and 1. Layers 21 and
    // 30 come too late and get 0, just like layer 0, which no light leaves out.
    for (const Case& c : {Case{1, 8}, Case{3, 4}, Case{8, 2}, Case{20, 1}, Case{21, 0}, Case{30, 0}, Case{0, 0}})
        EXPECT_EQ(GetLayerStencilBit(table, c.layer), c.bit) << "layer " << c.layer;

    struct LightCase
    {
        uint32_t mask;
        uint32_t bits;
    };
    // A light collects the bits of the layers it does not light. Leaving out 21 gives 0, since
    // that layer has no bit; leaving out 1, 8 and 21 gives 8 | 2; a light for layer 5 alone leaves
    // out all four and gets 15.
    for (const LightCase& c :
         {LightCase{0xFFFFFFFFu, 0}, LightCase{~(1u << 21), 0}, LightCase{~(1u << 3), 4},
          LightCase{~((1u << 1) | (1u << 21) | (1u << 8)), 8 | 2}, LightCase{(1u << 5), 8 | 4 | 2 | 1}})
        EXPECT_EQ(GetLightStencilLayerBits(*MakeLight(kLightPoint, c.mask), table), c.bits) << std::hex << c.mask;
}

TEST(DeferredLightPlan, ShapeMarkingAndStencilFollowTheLightAndItsClipPlanes)
{
    struct Case
    {
        const char* what;
        LightType type;
        LightmappingMode mode;
        bool nearPlane, farPlane;
        bool asQuad, marked, fromInside;
        std::vector<std::pair<int, int>> readMaskAndReference;
    };
    // A quad is used for directional lights and for volumes that cross both clip planes; a volume
    // that crosses only the near plane is drawn from inside. Marking takes a realtime light whose
    // volume lies between the planes; the baked-only point with the same planes is not marked.
    const Case cases[] = {
        {"point between the planes",
         kLightPoint,
         kLightmappingRealtime,
         false,
         false,
         false,
         true,
         false,
         {{0x90 | 2, 0x90}}},
        {"point reaching the near plane only",
         kLightPoint,
         kLightmappingRealtime,
         true,
         false,
         false,
         false,
         true,
         {{0x82, 0x80}}},
        {"spot reaching the far plane only",
         kLightSpot,
         kLightmappingRealtime,
         false,
         true,
         false,
         false,
         false,
         {{0x82, 0x80}}},
        {"point spanning both planes",
         kLightPoint,
         kLightmappingRealtime,
         true,
         true,
         true,
         false,
         false,
         {{0x82, 0x80}}},
        {"directional", kLightDirectional, kLightmappingRealtime, false, false, true, false, false, {{0x82, 0x80}}},
        {"baked-only point: only unlightmapped geometry",
         kLightPoint,
         kLightmappingBakedOnly,
         false,
         false,
         false,
         false,
         false,
         {{0xC2, 0xC0}}},
        {"mixed directional draws twice",
         kLightDirectional,
         kLightmappingMixed,
         false,
         false,
         true,
         false,
         false,
         {{0x82, 0xC0}, {0x82, 0x80}}},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<Light> light = MakeLight(c.type);
        ActiveLight active;
        active.light = light.get();
        active.lightmapping = c.mode;
        active.intersectsNear = c.nearPlane;
        active.intersectsFar = c.farPlane;
        // The 2 is a layer bit the light must avoid. It appears in each read mask but never in a
        // reference, so a pixel with that bit set fails the equality test.
        const DeferredLightDrawPlan plan = PlanDeferredLightDraw(active, 2);
        EXPECT_EQ(plan.asQuad, c.asQuad) << c.what;
        EXPECT_EQ(plan.marked, c.marked) << c.what;
        EXPECT_EQ(plan.fromInside, c.fromInside) << c.what;
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // passes by the plan's count.
        ASSERT_EQ(plan.passCount, int(c.readMaskAndReference.size())) << c.what;
        for (int i = 0; i < plan.passCount; ++i)
        {
            EXPECT_EQ(plan.passes[i].readMask, c.readMaskAndReference[size_t(i)].first) << c.what << " pass " << i;
            EXPECT_EQ(plan.passes[i].reference, c.readMaskAndReference[size_t(i)].second) << c.what << " pass " << i;
            // A marked light may write only the mark bit, 0x10, so clearing the mark leaves the
            // geometry and layer bits of the pixel intact.
            EXPECT_EQ(plan.passes[i].writeMask, c.marked ? 0x10 : 0xFF) << c.what;
            EXPECT_EQ(plan.passes[i].clearsMark, c.marked) << c.what;
        }
    }
}

// Lights drawn with a one-pass light material on the recording device; the
// light volume meshes are not among the test's resources, so only quads draw.
class DeferredLightPassTest : public RenderLoopTest
{
protected:
    // Crossing both clip planes makes every light a quad, whatever its type, which is what lets it
    // draw without the volume meshes. The returned reference may dangle once the light array
    // grows, so use it before adding another light.
    ActiveLight& AddLight(LightType type, LightmappingMode mode, bool visible = true)
    {
        m_Owned.push_back(MakeLight(type));
        ActiveLight& active = m_Lights.lights.emplace_back();
        active.light = m_Owned.back().get();
        active.lightmapping = mode;
        active.lightVisible = visible;
        active.intersectsNear = active.intersectsFar = true;
        active.screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        return active;
    }

    // Add all lights first. The table and inputs are passed by address and must live through the
    // draw, and the list is released only after it. A table built from 0 has no layer bits, so the
    // recorded stencil values show geometry bits alone.
    void RenderLights()
    {
        m_Lights.lights.reserve(16);
        DeferredLightList list;
        const MinMaxBox noReceivers;
        BuildDeferredLightList(list, m_Lights, m_CullResults, nullptr, noReceivers);
        const StencilLayerTable table = BuildStencilLayerTable(0);
        DeferredLightPassInputs inputs;
        inputs.lightMaterial = &MakeMaterial(NamedPass("Always", "light"));
        inputs.stencilTable = &table;
        RenderDeferredShadingLights(*m_Context, list, inputs);
        ReleaseDeferredLightList(list);
    }

private:
    std::vector<std::unique_ptr<Light>> m_Owned;
};

TEST_F(DeferredLightPassTest, VisibleLightsDrawInOrderWithTheMainLightLast)
{
    m_Lights.lights.reserve(8);
    m_Lights.hasMainLight = true;
    // The main light is the first in the array and is not visible, yet it is still drawn, and
    // last. The spot, equally unseen but not the main light, is dropped.
    AddLight(kLightDirectional, kLightmappingRealtime, false).light->intensity = 1.0f;
    AddLight(kLightPoint, kLightmappingBakedOnly).screenRect = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
    AddLight(kLightSpot, kLightmappingRealtime, false);
    AddLight(kLightPoint, kLightmappingMixed);
    RenderLights();

    EXPECT_EQ(cameraEvents, (std::vector<int>{6, 7}));
    ASSERT_EQ(device.draws.size(), 4u) << "baked-only once, mixed twice, the unseen main light once";
    const PassRecordingDevice::RecordedDraw& baked = device.draws[0];
    EXPECT_EQ(baked.pass, "light");
    // The read mask is 0xC0 and not 0xC2 as in the plan test, because no layer bits are in use
    // here.
    EXPECT_EQ(baked.stencil.readMask, 0xC0);
    EXPECT_EQ(baked.stencilRef, 0xC0);
    EXPECT_EQ(baked.stencil.stencilFuncFront, kFuncEqual);
    EXPECT_EQ(baked.depth.depthFunc, kFuncLEqual);
    EXPECT_EQ(baked.depth.depthWrite, 0);
    EXPECT_EQ(baked.raster.cullMode, kCullBack);
    // The rectangle starts at (0.25, 0.5) and measures 0.5 by 0.25, so the corners run from x 0.25
    // to 0.75 and y 0.5 to 0.75, beginning at the minimum corner and going up first.
    EXPECT_EQ(baked.vertices,
              (std::vector<Vector3f>{{0.25f, 0.5f, 0}, {0.25f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, 0.5f, 0}}))
        << "the light's screen rectangle";
    EXPECT_EQ(device.draws[1].stencilRef, 0xC0) << "mixed: first the unlightmapped pixels";
    EXPECT_EQ(device.draws[2].stencilRef, 0x80) << "mixed: then all deferred geometry";
    EXPECT_EQ(device.draws[3].vertices, (std::vector<Vector3f>{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}))
        << "a directional light covers the viewport";
}

TEST_F(DeferredLightPassTest, ALightWithoutCookieTakesTheSpotCookieWhileItLives)
{
    ScopedObject<RenderSettings> settings;
    settings->Reset();
    // The manager pointer is global and refers to a local object, so it is cleared again at the
    // end of the test.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings.object);
    AddLight(kLightSpot, kLightmappingRealtime);
    m_Lights.lights.reserve(16);
    const StencilLayerTable table = BuildStencilLayerTable(0);
    DeferredLightPassInputs inputs;
    inputs.lightMaterial = &MakeMaterial(NamedPass("Always", "light"));
    inputs.stencilTable = &table;
    FastPropertyName cookieName;
    cookieName.Init("_LightTexture0");
    // Each call builds a new list but reuses the one material, so its property sheet still holds
    // the cookie of the previous call, and the second draw has to replace it. Zero is returned
    // when the sheet has no such texture.
    auto drawnCookie = [&] {
        DeferredLightList list;
        BuildDeferredLightList(list, m_Lights, m_CullResults, nullptr, MinMaxBox());
        RenderDeferredShadingLights(*m_Context, list, inputs);
        ReleaseDeferredLightList(list);
        const Lumacode::PropertySheet* sheet = inputs.lightMaterial->GetProperties();
        const int offset = sheet != nullptr ? sheet->FindTexture(cookieName) : -1;
        return offset >= 0 ? sheet->GetTextureEntry(offset).assignedTexture : 0u;
    };

    auto first = std::make_unique<ScopedObject<Texture2D>>();
    settings->SetSpotCookie(first->object);
    // The ID is copied now because the texture is destroyed before the later comparison.
    const uint32_t firstID = uint32_t(first->object->GetTextureID());
    EXPECT_EQ(drawnCookie(), firstID);
    // The scene's cookie goes and another takes its place.
    ScopedObject<Texture2D> second;
    // The second texture was created while the first still lived, so the two should have different
    // IDs; the check below confirms it, as equal IDs would hide a stale cookie.
    first.reset();
    settings->SetSpotCookie(second.object);
    ASSERT_NE(uint32_t(second.object->GetTextureID()), firstID);
    EXPECT_EQ(drawnCookie(), uint32_t(second.object->GetTextureID()));
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
}

TEST_F(DeferredLightPassTest, AMixedLightTakesTheFadeFirstInTheShadowDataThenInTheLightmapFade)
{
    AddLight(kLightPoint, kLightmappingMixed).light->shadowStrength = 0.75f;
    m_Lights.lights.reserve(16);
    DeferredLightList list;
    BuildDeferredLightList(list, m_Lights, m_CullResults, nullptr, MinMaxBox());
    const StencilLayerTable table = BuildStencilLayerTable(0);
    DeferredLightPassInputs inputs;
    inputs.lightMaterial = &MakeMaterial(NamedPass("Always", "light"));
    inputs.stencilTable = &table;
    // Four distinct components make it visible where each one ends up: z is 3 and w is 4 in the
    // checks below.
    inputs.fade = Vector4f(1, 2, 3, 4);

    // The values of each pass, read when it draws.
    struct Values
    {
        BuiltinVector lightmapFade, shadowData;
    };
    std::vector<Values> atDraw;
    // The second pass overwrites the device's values, so they have to be copied at the end of each
    // draw instead of read after the whole run.
    device.onImmediateEnd = [&] {
        const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        atDraw.push_back(
            {values.GetVectorParam(kShaderVecLightmapFade), values.GetVectorParam(kShaderVecLightShadowData)});
    };
    RenderDeferredShadingLights(*m_Context, list, inputs);
    // The callback captures atDraw and the fixture by reference, so it is removed before those
    // locals go out of scope.
    device.onImmediateEnd = nullptr;
    ReleaseDeferredLightList(list);

    ASSERT_EQ(atDraw.size(), 2u);
    // The two passes never fade in both places: the first has z 3 in the shadow data and 0 in the
    // lightmap fade, the second the reverse.
    EXPECT_EQ(atDraw[0].lightmapFade.z, 0.0f);
    EXPECT_EQ(atDraw[0].shadowData.z, 3.0f);
    // The strength of 0.75 set on the light arrives as 1 - 0.75 = 0.25.
    EXPECT_EQ(atDraw[0].shadowData.x, 0.25f) << "one minus the shadow strength";
    EXPECT_EQ(atDraw[1].lightmapFade.z, 3.0f);
    EXPECT_EQ(atDraw[1].lightmapFade.w, 4.0f);
    EXPECT_EQ(atDraw[1].shadowData.z, 0.0f);
}
} // namespace
