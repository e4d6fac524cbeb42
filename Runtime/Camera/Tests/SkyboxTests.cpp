/*
 * Draws sky materials through a test camera and checks the vertex ranges, strides, matrices and
 * built-in light values that reach the recording device. The shape of the sky follows from its
 * passes: six unlit ones give a cube with a face per pass, while the other materials here give a
 * sphere. The light tests set up the sun, render settings or global shader sheet first, then read
 * back what the draw left in the device's built-in values. Those settings and the sky buffers are
 * shared beyond a single test, so each change is undone by the test itself or in TearDown.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The mesh builder and the sphere draws are both held to this count.
constexpr uint32_t kSphereVertexCount = 5040;

TEST(SkySphere, Has5040VerticesAllAtDistanceOne)
{
    const std::vector<Vector3f> vertices = BuildSkySphereVertices();
    ASSERT_EQ(vertices.size(), kSphereVertexCount);
    // The assertion ends the test at the first bad vertex, so a wrong radius does not print
    // thousands of failures.
    for (const Vector3f& vertex : vertices)
        ASSERT_NEAR(Magnitude(vertex), 1.0f, 1e-5f) << vertex.x << " " << vertex.y << " " << vertex.z;
}

class SkyboxTest : public CameraFeatureTest
{
protected:
    void TearDown() override
    {
        // The buffers belong to this test's device.
        ReleaseSkyBuffers();
        // The base comes last so that the device is still in place while the buffers are released.
        CameraFeatureTest::TearDown();
    }

    // Six passes; pass `special` is replaced by the given pass text.
    Material& MakeSixPassSky(const std::string& name, int special = -1, const std::string& specialPass = "")
    {
        std::vector<std::string> passes;
        // The default of -1 matches no index, which leaves all six passes plain.
        for (int i = 0; i < 6; ++i)
            passes.push_back(i == special ? specialPass : PlainPass());
        return MakeMaterial(name, passes);
    }
};

TEST_F(SkyboxTest, AnUnlitSixPassSkyDrawsTheCubeOnePassPerFace)
{
    Material& sky = MakeSixPassSky("Test/CubeSky");
    Camera& camera = MakeCamera();
    DrawSkyForCamera(camera, sky);
    // Each pair is a first vertex and a count. Pass n draws six vertices from 6 * n, so pass 2
    // starts at 12 and the last one ends at 36.
    const std::vector<std::pair<uint32_t, uint32_t>> faces = {{0, 6}, {6, 6}, {12, 6}, {18, 6}, {24, 6}, {30, 6}};
    EXPECT_EQ(device.drawnRanges, faces);
    // The cube's vertices are 24 bytes apart and the sphere's 28, so the stride shows which of the
    // two layouts was drawn.
    EXPECT_EQ(device.drawnStrides, std::vector<uint32_t>(6, 24));
}

// A forward-base pass makes the six passes a lit shader: the sphere is drawn
// with each pass of the kinds it takes.
TEST_F(SkyboxTest, ASixPassSkyWithAForwardBasePassDrawsTheSphere)
{
    // Only pass 1 carries the tag, yet it changes the shape for all six passes.
    Material& sky = MakeSixPassSky("Test/LitSky", 1, PlainPass("Tags { \"LightMode\" = \"ForwardBase\" }"));
    Camera& camera = MakeCamera();
    DrawSkyForCamera(camera, sky);
    ASSERT_EQ(device.drawnRanges.size(), 6u);
    for (const auto& [first, count] : device.drawnRanges)
    {
        // Every pass covers the whole sphere from vertex 0, where a cube's pass would start at its
        // own face.
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(count, kSphereVertexCount);
    }
    EXPECT_EQ(device.drawnStrides, std::vector<uint32_t>(6, 28));
}

TEST_F(SkyboxTest, AGrabPassDrawsNothingInEitherShape)
{
    Material& cube = MakeSixPassSky("Test/GrabCube", 2, "GrabPass { }");
    Camera& camera = MakeCamera();
    DrawSkyForCamera(camera, cube);
    // Pass 2 is the grab pass, so the range at 12 is missing. The later passes keep their own
    // faces: pass 3 still starts at 18 and does not move up.
    const std::vector<std::pair<uint32_t, uint32_t>> faces = {{0, 6}, {6, 6}, {18, 6}, {24, 6}, {30, 6}};
    EXPECT_EQ(device.drawnRanges, faces);

    // The device's log grows from draw to draw, so the cube's ranges have to go before the next
    // count.
    device.drawnRanges.clear();
    Material& dome = MakeMaterial("Test/GrabDome", {"GrabPass { }", PlainPass()});
    DrawSkyForCamera(camera, dome);
    EXPECT_EQ(device.drawnRanges.size(), 1u);
}

// An orthographic camera gets the fixed far-at-infinity matrix around its
// position, and without a sun the sky is lit from (0, 0, -1) in black.
TEST_F(SkyboxTest, AnOrthographicCameraGetsTheFixedSkyMatrix)
{
    Material& sky = MakeMaterial("Test/DomeSky", {PlainPass()});
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    // Neither this near nor this far distance appears in the expected projection, so a matrix
    // built from them would fail the check.
    camera.SetNear(0.5f);
    camera.SetFar(200.0f);
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    const Matrix4x4f projectionBefore = device.GetProjectionMatrix();
    DrawSkyForCamera(camera, sky);

    ASSERT_EQ(device.drawnProjections.size(), 1u);
    const Matrix4x4f& projection = device.drawnProjections[0];
    // At distance d in front of the camera the depth is (0.999999 * d - 0.01) / d. That is -1 at d
    // = 0.005 and nears 0.999999 as d grows, so even very distant sky stays inside the far limit
    // of 1.
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.999999f, -1.999999f * 0.005f}, {0, 0, -1, 1}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(projection.Get(row, column), expected[row][column]) << row << "," << column;
    const Matrix4x4f& world = device.drawnWorlds[0];
    EXPECT_FLOAT_EQ(world.Get(0, 0), 2000.0f);
    // The translation column holds the camera's position, which keeps the sky centred on the
    // viewer.
    EXPECT_EQ(Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)), Vector3f(1, 2, 3));
    // The device's matrices come back after the draw.
    EXPECT_EQ(std::memcmp(device.GetProjectionMatrix().m_Data, projectionBefore.m_Data, sizeof(projectionBefore)), 0);

    int index;
    ASSERT_TRUE(IsBuiltinVector("_WorldSpaceLightPos0", &index));
    const auto& light = device.GetBuiltinParamValues().GetVectorParam(index);
    EXPECT_EQ(std::vector<float>({light.x, light.y, light.z, light.w}), std::vector<float>({0, 0, -1, 0}));
    ASSERT_TRUE(IsBuiltinVector("_LightColor0", &index));
    const auto& color = device.GetBuiltinParamValues().GetVectorParam(index);
    EXPECT_EQ(std::vector<float>({color.x, color.y, color.z, color.w}), std::vector<float>({0, 0, 0, 0}));
}

// Looks the slot up by name and returns all four components as a vector, so that one EXPECT_EQ
// compares and prints them together.
std::vector<float> BuiltinVectorValue(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
    const auto& value = device.GetBuiltinParamValues().GetVectorParam(index);
    return {value.x, value.y, value.z, value.w};
}

TEST_F(SkyboxTest, TheSkyIsLitByTheSunTowardsItsLight)
{
    ScopedObject<RenderSettings> settings;
    // The context is given the address of an object that this scope owns, so the pointer is reset
    // at the end of the test, before the object goes.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings.object);
    Light sun;
    sun.type = kLightDirectional;
    sun.color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    sun.intensity = 2.0f;
    // A quarter turn about y: it shines along +x.
    sun.SetPositionAndRotation(Vector3f(), Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    GetLightManager().AddLight(sun);
    Material& sky = MakeMaterial("Test/SunSky", {PlainPass()});
    DrawSkyForCamera(MakeCamera(), sky);
    const std::vector<float> towards = BuiltinVectorValue(device, "_WorldSpaceLightPos0");
    // The value points towards the light, against the +x direction in which it shines.
    EXPECT_NEAR(towards[0], -1.0f, 1e-6f);
    EXPECT_NEAR(towards[1], 0.0f, 1e-6f);
    EXPECT_NEAR(towards[2], 0.0f, 1e-6f);
    EXPECT_EQ(towards[3], 0.0f);
    // Colour is multiplied by intensity, alpha included: (1, 0.5, 0.25, 1) * 2 = (2, 1, 0.5, 2).
    EXPECT_EQ(BuiltinVectorValue(device, "_LightColor0"), std::vector<float>({2.0f, 1.0f, 0.5f, 2.0f}));
    {
        ReflectionProbeRenderScope capture;
        DrawSkyForCamera(MakeCamera(), sky);
        EXPECT_EQ(BuiltinVectorValue(device, "_LightColor0"), std::vector<float>({0.0f, 0.0f, 0.0f, 0.0f}))
            << "a probe's capture leaves the sun's colour out";
        // The capture blacks out only the colour; the direction is still the sun's.
        EXPECT_NEAR(BuiltinVectorValue(device, "_WorldSpaceLightPos0")[0], -1.0f, 1e-6f);
    }
    // The light list outlasts this test, and a sun left in it would light the skies of later ones.
    GetLightManager().GetLights().clear();
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
}
// The sky's all-zero probe goes to the device's built-in values; the global
// sheet keeps what the render loop gave it.
TEST_F(SkyboxTest, WithoutASunTheSkyIsLitFromMinusZInBlackAndByAZeroProbe)
{
    Lumacode::GlobalShaderState& state = *Lumacode::GetGlobalShaderState();
    ASSERT_NE(state.sheet, nullptr);
    FastPropertyName shAr;
    shAr.Init("orvex_SHAr");
    const int existing = state.sheet->FindVector(shAr);
    // A negative index means the sheet has no such vector yet; zero is then what gets written back
    // at the end.
    const Vector4f saved = existing >= 0 ? state.sheet->GetVector(existing) : Vector4f(0, 0, 0, 0);
    // The sheet and the device start with different non-zero values, so the checks can tell them
    // apart: 5 to 8 in the device must turn to zero while 1 to 4 in the sheet must stay.
    state.sheet->SetVector(shAr, Vector4f(1, 2, 3, 4));
    int shArSlot = -1;
    ASSERT_TRUE(IsBuiltinVector("orvex_SHAr", &shArSlot));
    device.GetBuiltinParamValues().SetVectorParam(shArSlot, {5, 6, 7, 8});

    Material& sky = MakeMaterial("Test/SunlessSky", {PlainPass()});
    DrawSkyForCamera(MakeCamera(), sky);
    EXPECT_EQ(BuiltinVectorValue(device, "_WorldSpaceLightPos0"), std::vector<float>({0.0f, 0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(BuiltinVectorValue(device, "_LightColor0"), std::vector<float>({0.0f, 0.0f, 0.0f, 0.0f}));
    for (const char* name : {"orvex_SHAr", "orvex_SHAg", "orvex_SHAb", "orvex_SHBr", "orvex_SHBg", "orvex_SHBb"})
        EXPECT_EQ(BuiltinVectorValue(device, name), std::vector<float>({0.0f, 0.0f, 0.0f, 0.0f})) << name;
    // This last probe vector differs from the other six: its w is 1 even for a zero probe.
    EXPECT_EQ(BuiltinVectorValue(device, "orvex_SHC"), std::vector<float>({0.0f, 0.0f, 0.0f, 1.0f}));
    // The name is looked up again because `existing` is -1 if the vector was first added by this
    // test.
    const Vector4f kept = state.sheet->GetVector(state.sheet->FindVector(shAr));
    EXPECT_EQ(kept, Vector4f(1, 2, 3, 4));
    state.sheet->SetVector(shAr, saved);
}
} // namespace
