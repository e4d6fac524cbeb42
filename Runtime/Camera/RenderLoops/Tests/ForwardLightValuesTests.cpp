/*
 * Runs the functions that turn chosen lights into built-in shader vectors and keywords against a
 * NullGfxDevice, and reads back what they wrote. The fixture keeps the light sources, the
 * ActiveLights entries that point at them and the buffer for packed blocks; a test adds lights,
 * packs a run of index and weight pairs into a block, passes it to a set-up function and compares
 * values by shader name. Device values and keywords carry over between calls within a test, so a
 * keyword enabled beforehand shows whether a call clears it. The last test covers scissor
 * rectangles on a device of its own.
 */
#include "Runtime/Camera/RenderLoops/ForwardLightValues.h"
#include "Runtime/GI/ForwardLights.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace
{
// Keywords are checked by number, so these have to match the indices that the set-up functions
// enable and disable.
constexpr ShaderKeyword kSpotKeyword = 0, kDirectionalKeyword = 1, kPointKeyword = 3, kVertexLightOnKeyword = 24;

class LightValuesTest : public testing::Test
{
protected:
    // With an identity view, view-space results equal world-space ones until a test sets another
    // matrix.
    LightValuesTest()
    {
        Matrix4x4f identity;
        device.SetViewMatrix(identity.SetIdentity());
    }

    // Counts the light in the group it is told, without deriving it from the type, so the caller
    // has to pass a group that fits. A run refers to the light by its order of adding, from 0.
    ActiveLight& Add(LightType type, const Vector3f& position, const ColorRGBAf& color, int group)
    {
        Light& light = sources.emplace_back();
        light.type = type;
        light.color = color;
        // Range 5 keeps the expected values round: the attenuation factor 25 / 5² is 1 and the
        // squared range is 25.
        light.range = 5.0f;
        light.spotAngle = 60.0f;
        light.SetPositionAndRotation(position, Quaternionf());
        ActiveLight& active = lights.lights.emplace_back();
        active.light = &light;
        ++lights.groupCounts[group];
        return active;
    }

    // A run pairs indices into the active lights with weights, listed by the tests in falling
    // order. The result refers into the fixture's buffer, which is why that is a member and not a
    // local. With the default of 0 pixel lights, a point light in the run ends up among the vertex
    // lights.
    const ForwardLightsBlock& Block(const std::vector<ObjectLightRef>& run, int maxPixelLights = 0)
    {
        ForwardLightSettings settings;
        settings.maxPixelLights = maxPixelLights;
        const size_t offset =
            BuildForwardLightsBlock(buffer, run.data(), int(run.size()), lights, ForwardLightObject(), settings);
        return GetForwardLightsBlock(buffer, offset);
    }

    Vector4f Value(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
        const ::BuiltinVector& value = device.GetBuiltinParamValues().GetVectorParam(index);
        return Vector4f(value.x, value.y, value.z, value.w);
    }

    NullGfxDevice device;
    ShaderKeywordSet keywords;
    // Growing a deque at its end leaves references to its elements valid, so the Light pointers in
    // the active lights survive later calls of Add; a vector could move the lights.
    std::deque<Light> sources;
    ActiveLights lights;
    ForwardLightsBuffer buffer = ForwardLightsBuffer(kMemTempAlloc);
};
} // namespace

TEST_F(LightValuesTest, ForwardBaseWithoutLightsIsBlackWithoutVertexLights)
{
    // Enabled first, so that the check below proves the call turns it off.
    keywords.Enable(kVertexLightOnKeyword);
    ActiveLights none;
    ForwardLightsBuffer empty(kMemTempAlloc);
    const size_t offset =
        BuildForwardLightsBlock(empty, nullptr, 0, none, ForwardLightObject(), ForwardLightSettings());
    SetupForwardBaseLights(device, keywords, GetForwardLightsBlock(empty, offset));
    EXPECT_FALSE(keywords.IsEnabled(kVertexLightOnKeyword));
    EXPECT_EQ(Value("_LightColor0"), Vector4f(0, 0, 0, 0));
}

TEST_F(LightValuesTest, ForwardBaseSetsTheMainLightAndFourVertexLights)
{
    Add(kLightDirectional, Vector3f(), ColorRGBAf(1, 0, 0, 1), kLightGroupDirectional);
    lights.hasMainLight = true;
    Add(kLightPoint, Vector3f(3, 4, 5), ColorRGBAf(0, 1, 0, 1), kLightGroupPointOnScreen);
    keywords.Enable(kSpotKeyword);
    SetupForwardBaseLights(device, keywords, Block({{0, 10}, {1, 5}}));

    EXPECT_EQ(Value("_LightColor0"), Vector4f(1, 0, 0, 1));
    // Towards the light: against its forward (0, 0, 1).
    EXPECT_EQ(Value("_WorldSpaceLightPos0"), Vector4f(0, 0, -1, 0));
    EXPECT_TRUE(keywords.IsEnabled(kDirectionalKeyword));
    EXPECT_FALSE(keywords.IsEnabled(kSpotKeyword));
    EXPECT_TRUE(keywords.IsEnabled(kVertexLightOnKeyword));
    // Such a vector holds one coordinate of four vertex lights: x = 3 fills the first component
    // and the three unused slots stay 0. Unused attenuation slots hold 1 instead.
    EXPECT_EQ(Value("orvex_4LightPosX0"), Vector4f(3, 0, 0, 0));
    EXPECT_EQ(Value("orvex_4LightPosZ0"), Vector4f(5, 0, 0, 0));
    EXPECT_EQ(Value("orvex_4LightAtten0"), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(Value("orvex_LightColor0"), Vector4f(0, 1, 0, 1));
    EXPECT_EQ(Value("orvex_LightColor1"), Vector4f(0, 0, 0, 0));
}

// Two pixel lights at most, the second fading by 0.5 between its neighbours'
// weights 10 and 6.
TEST_F(LightValuesTest, OnlyAFadedPixelLightThatReturnsAsVertexLightTakesTheRestOfItsWeight)
{
    // Lights 0 and 1 are directional, 2 to 4 are points at x = 1, 2 and 3, so the position vector
    // tells which light took which vertex slot.
    Add(kLightDirectional, Vector3f(), ColorRGBAf(1, 1, 1, 1), kLightGroupDirectional);
    lights.hasMainLight = true;
    Add(kLightDirectional, Vector3f(), ColorRGBAf(1, 1, 1, 1), kLightGroupDirectional);
    Add(kLightPoint, Vector3f(1, 0, 0), ColorRGBAf(1, 0, 0, 1), kLightGroupPointOnScreen);
    Add(kLightPoint, Vector3f(2, 0, 0), ColorRGBAf(0, 1, 0, 1), kLightGroupPointOnScreen);
    Add(kLightPoint, Vector3f(3, 0, 0), ColorRGBAf(0, 0, 1, 1), kLightGroupPointOnScreen);

    // The faded point light 3 comes back first at half its colour.
    SetupForwardBaseLights(device, keywords, Block({{0, 100}, {2, 10}, {3, 8}, {4, 6}, {1, 2}}, 2));
    // Light 3 weighs 8 between 10 and 6, so as a pixel light it fades to (8 - 6) / (10 - 6) = 0.5,
    // and the remaining 0.5 scales both its green and its alpha here.
    const Vector4f returned = Value("orvex_LightColor0");
    EXPECT_EQ(returned.x, 0.0f);
    EXPECT_NEAR(returned.y, 0.5f, 1e-3f);
    EXPECT_NEAR(returned.w, 0.5f, 1e-3f);
    EXPECT_EQ(Value("orvex_4LightPosX0"), Vector4f(2, 3, 0, 0));

    // The faded directional light went into the harmonics: point light 4
    // leads the vertex lights in full.
    SetupForwardBaseLights(device, keywords, Block({{0, 100}, {2, 10}, {1, 8}, {4, 6}, {3, 2}}, 2));
    EXPECT_EQ(Value("orvex_LightColor0"), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(Value("orvex_4LightPosX0"), Vector4f(3, 2, 0, 0));
}

TEST_F(LightValuesTest, VertexLightsInViewSpaceWithSpotCones)
{
    ActiveLight& spot = Add(kLightSpot, Vector3f(1, 2, 3), ColorRGBAf(1, 1, 1, 1), kLightGroupSpotOnScreen);
    spot.fade = 0.5f;
    ActiveLight& point = Add(kLightPoint, Vector3f(4, 5, 6), ColorRGBAf(0, 0, 1, 1), kLightGroupPointOnScreen);
    Matrix4x4f view;
    // The view shifts z by -10, so the point light at z = 6 lands at -4, while the spot's
    // direction is unaffected by a translation.
    view.SetTranslate(Vector3f(0, 0, -10));
    device.SetViewMatrix(view);
    const ActiveLight* chosen[] = {&spot, &point};
    SetupVertexLights(device, keywords, 2, chosen);

    // The fade of 0.5 scales the colour but leaves alpha at 1, unlike the additive light, whose
    // alpha fades too.
    EXPECT_EQ(Value("orvex_LightColor0"), Vector4f(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(Value("orvex_LightPosition1"), Vector4f(4, 5, -4, 1));
    EXPECT_EQ(Value("orvex_SpotDirection0"), Vector4f(0, 0, -1, 0));
    // The spot angle of 60 degrees spans the full cone: half of it gives the outer cosine, cos 30°
    // = 0.866, and a quarter the inner one, cos 15° = 0.966. The second component is the
    // reciprocal of their difference, about 10.01.
    const float outer = std::cos(30.0f * 3.14159265f / 180.0f);
    const Vector4f cone = Value("orvex_LightAtten0");
    EXPECT_NEAR(cone.x, outer, 1e-5f);
    EXPECT_NEAR(cone.y, 1.0f / (std::cos(15.0f * 3.14159265f / 180.0f) - outer), 1e-3f);
    // A point light has -1, the lowest cosine, as its cone edge, so no direction falls outside it.
    // The last two components are 25 / 5² and 5².
    EXPECT_EQ(Value("orvex_LightAtten1"), Vector4f(-1, 1, 1, 25));
    EXPECT_EQ(Value("orvex_LightColor2"), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Value("orvex_LightPosition2"), Vector4f(0, 0, 1, 0));
    EXPECT_EQ(Value("orvex_VertexLightParams"), Vector4f(2, 0, 1, 0));
    EXPECT_TRUE(keywords.IsEnabled(kSpotKeyword));

    // Without a spot, a point light among them asks for "POINT"; none for none.
    SetupVertexLights(device, keywords, 1, chosen + 1);
    EXPECT_FALSE(keywords.IsEnabled(kSpotKeyword));
    EXPECT_TRUE(keywords.IsEnabled(kPointKeyword));
    SetupVertexLights(device, keywords, 0, nullptr);
    EXPECT_FALSE(keywords.IsEnabled(kPointKeyword));
    EXPECT_EQ(Value("orvex_VertexLightParams"), Vector4f(0, 0, 1, 0));
}

TEST_F(LightValuesTest, AdditiveLightFadesItsColour)
{
    ActiveLight& point = Add(kLightPoint, Vector3f(1, 2, 3), ColorRGBAf(1, 0.5f, 0, 1), kLightGroupPointOnScreen);
    keywords.Enable(kDirectionalKeyword);
    // The factor scales all four components: (1, 0.5, 0, 1) becomes (0.5, 0.25, 0, 0.5). The
    // position's w is 1 for a point light, where a directional one has 0.
    SetupAdditiveLight(device, keywords, point, 0.5f);
    EXPECT_EQ(Value("_LightColor0"), Vector4f(0.5f, 0.25f, 0, 0.5f));
    EXPECT_EQ(Value("_WorldSpaceLightPos0"), Vector4f(1, 2, 3, 1));
    EXPECT_TRUE(keywords.IsEnabled(kPointKeyword));
    EXPECT_FALSE(keywords.IsEnabled(kDirectionalKeyword));
}

TEST(LightScissorTest, RectangleScalesToTheViewportAndRoundsToPixels)
{
    NullGfxDevice device;
    // Offset (100, 50) and size 200 by 100: x becomes 100 + 0.25 * 200 = 150 and y becomes 50 +
    // 0.5 * 100 = 100. With the offset ignored, the same sums give 50 and 50.
    const float viewport[4] = {100.0f, 50.0f, 200.0f, 100.0f};
    const Rectf rect(0.25f, 0.5f, 0.5f, 0.375f);
    SetLightScissorRect(rect, viewport, 0, device);
    EXPECT_TRUE(device.IsScissorEnabled());
    RectInt scissor = device.GetScissorRect();
    EXPECT_EQ(scissor.x, 150);
    EXPECT_EQ(scissor.y, 100);
    EXPECT_EQ(scissor.width, 100);
    // 37.5 pixels high from 100: the top edge rounds on its own, to 138.
    EXPECT_EQ(scissor.height, 38);
    SetLightScissorRect(rect, viewport, kLightScissorIgnoreViewportOffset, device);
    scissor = device.GetScissorRect();
    EXPECT_EQ(scissor.x, 50);
    EXPECT_EQ(scissor.y, 50);

    SetOrDisableScissor(false, scissor, device);
    EXPECT_FALSE(device.IsScissorEnabled());
    SetOrDisableScissor(true, RectInt{1, 2, 3, 4}, device);
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_EQ(device.GetScissorRect().width, 3);
}
