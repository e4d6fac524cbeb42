// Real-time probe updates on the software rasterizer: the probe's finished
// texture read back face by face.
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Lights/Tests/ReflectionProbeTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{
// The colour of each wall of the sky, in its pass order (+Z, -Z, +X, -X, +Y, -Y).
constexpr std::array<std::array<int, 3>, 6> kWallColors = {{
    {255, 0, 0},
    {0, 255, 0},
    {0, 0, 255},
    {255, 255, 0},
    {0, 255, 255},
    {255, 0, 255},
}};
// The sky pass each cube face (+X, -X, +Y, -Y, +Z, -Z) looks at.
constexpr int kWallOfCubeFace[6] = {2, 3, 4, 5, 0, 1};

// Returns the text of one pass that paints its geometry in a single flat colour. Both stages sit
// in the "vp" source, split by the VERTEX and FRAGMENT defines, so the "fp" program holds only its
// header.
std::string WallPass(const std::array<int, 3>& color)
{
    // Channels go from 0..255 to 0..1, and to_string writes six decimals: 255 becomes 1.000000 and
    // 0 becomes 0.000000.
    const std::string rgb = std::to_string(color[0] / 255.0f) + ", " + std::to_string(color[1] / 255.0f) + ", " +
                            std::to_string(color[2] / 255.0f);
    return "Pass { Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3\n#version 300 es\n"
           "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 glstate_matrix_mvp;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
           "#ifdef FRAGMENT\nlayout(location = 0) out lowp vec4 fragColor;\n"
           "void main() { fragColor = vec4(" +
           rgb + ", 1.0); }\n#endif\n\" } } Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } } }";
}

// Puts the probe fixture on a GLES device, so that captures leave pixels that can be read back,
// and adds render settings that can carry a sky.
class ReflectionProbeFrameTest : public ReflectionProbeTest
{
protected:
    void SetUp() override
    {
        // Without a device the set-up ends at the skip below, before the base fixture has built
        // anything. GoogleTest still runs TearDown after a skip.
        m_Device = GLESTestDevice::Get(8, 8);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        // The device has to be in place before the base set-up, which creates textures, shaders
        // and the probe manager.
        SetGfxDevice(m_Device);
        ReflectionProbeTest::SetUp();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings.object);
    }

    void TearDown() override
    {
        // The set-up was skipped, so there is no base state to undo.
        if (m_Device == nullptr)
            return;
        // The probes and their manager go first, while the settings and the sky they render with
        // still exist.
        ReflectionProbeTest::TearDown();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        ReleaseSkyBuffers();
        // The material goes before the shader it was created from, and the device is unset only
        // after both are gone.
        DeleteObject(m_Sky);
        DeleteObject(m_SkyShader);
        SetGfxDevice(nullptr);
    }

    // A sky of six one-colour walls around every probe.
    void SurroundWithWalls()
    {
        // The passes are joined in the order of kWallColors, which ties a pass's index to its
        // wall. kWallOfCubeFace relies on that same order.
        std::string passes;
        for (const auto& color : kWallColors)
            passes += WallPass(color) + " ";
        m_SkyShader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(m_SkyShader);
        // With culling off a wall is drawn whichever way it faces, and with depth writes off the
        // walls leave nothing in the depth buffer.
        m_SkyShader->SetScript("Shader \"Test/Walls\" { SubShader { Cull Off ZWrite Off " + passes +
                               "} Fallback Off }");
        m_Sky = Material::CreateMaterial(*m_SkyShader, 0);
        m_Settings->SetSkyboxMaterial(m_Sky);
    }

    // Reads the pixel at (0, 0), which exists at each level down to 1x1. One pixel is enough
    // because the tests expect a single colour per image. A face of -1 selects a flat texture.
    std::array<int, 3> PixelOf(RenderTexture& texture, int mip, int face)
    {
        SetActiveRenderTarget(&texture, mip, face, 0);
        std::array<uint8_t, 4> p{};
        ImageView pixel(1, 1, 4, kTexFormatRGBA32, p.data());
        // A failed read is reported but does not stop the test; the pixel starts out as zeros.
        EXPECT_TRUE(m_Device->ReadbackImage(pixel, 0, 0, 1, 1, 0, 0));
        // Unbinds the texture, so it does not stay the render target once its pixel is read.
        SetActiveRenderTarget(nullptr, 0, -1, 0);
        return {p[0], p[1], p[2]};
    }

    // Three steps of 255 absorb rounding: an expected 51 accepts 48 to 54.
    void ExpectNear(const std::array<int, 3>& pixel, const std::array<int, 3>& expected, const std::string& what)
    {
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], expected[c], 3) << what << ", channel " << c;
    }

    // Runs frames until the probe's update finishes (at most the given count).
    int FramesUntilFinished(int most)
    {
        // Frames count from 1, so 0 can only mean that the update did not finish within the limit.
        for (int frame = 1; frame <= most; ++frame)
            if (Probes().UpdateRealtimeProbes())
                return frame;
        return 0;
    }

    // Null when the test is skipped. The fixture sets and unsets it as the current device but does
    // not delete it.
    GfxDevice* m_Device = nullptr;

private:
    // Destroyed with the fixture, after TearDown has taken it out of the manager context.
    ScopedObject<RenderSettings> m_Settings;
    // Shader and material stay null in a test that does not call SurroundWithWalls.
    Shader* m_SkyShader = nullptr;
    Material* m_Sky = nullptr;
};
} // namespace

TEST_F(ReflectionProbeFrameTest, AProbeAmongSixWallsShowsEachWallOnItsFace)
{
    SurroundWithWalls();
    // Without mip levels the blur must leave the capture alone.
    for (const bool mipMaps : {true, false})
    {
        // The base fixture puts the saved caps back in its TearDown. The probe sizes differ, 8 and
        // then 4, so the second round does not pick up the pooled pair that the first one made
        // with mip levels.
        GetGraphicsCaps().hasRenderTextureMipMaps = mipMaps;
        ReflectionProbe& probe = MakeProbe(Vector3f(3, -2, 5), mipMaps ? 8 : 4);
        probe.hdr = false;
        probe.refreshMode = kReflectionProbeRefreshEveryFrame;
        probe.timeSlicingMode = kProbeIndividualFaces;
        // Six frames for the faces and two more to finish. Getting exactly 8 also proves that
        // frames 1 to 7 reported no finished update.
        ASSERT_EQ(FramesUntilFinished(8), 8);
        ASSERT_NE(probe.realtimeTexture, nullptr);
        EXPECT_EQ(probe.realtimeTexture->HasMipLevels(), mipMaps);
        for (int face = 0; face < 6; ++face)
            ExpectNear(PixelOf(*probe.realtimeTexture, 0, face), kWallColors[size_t(kWallOfCubeFace[face])],
                       "face " + std::to_string(face) + (mipMaps ? " with mip levels" : " of a single level"));
        // Ends this probe's refresh on each frame, so the frames counted in the next round belong
        // to the new probe alone.
        probe.refreshMode = 0;
    }
}

TEST_F(ReflectionProbeFrameTest, ASolidColourProbeKeepsItsBackgroundDownTheChain)
{
    // A cube's every level and face; a card's flat view has one image.
    for (const ReflectionProbeType type : {kReflectionProbeCube, kReflectionProbeCard})
    {
        ReflectionProbe& probe = MakeProbe(Vector3f(0, 0, 0));
        probe.type = type;
        probe.hdr = false;
        probe.clearFlags = Camera::kClearSolidColor;
        // Alpha is forced opaque; the colour goes through 8 bits.
        probe.backgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 0.0f);
        // Without time slicing the whole update runs inside the one ProcessProbeUpdates call
        // below.
        Probes().ScheduleProbeUpdate(probe, kProbeNoTimeSlicing, nullptr, false);
        Probes().ProcessProbeUpdates();
        ASSERT_TRUE(probe.realtimeTextureValid) << type;
        const int faces = type == kReflectionProbeCube ? 6 : 1;
        // The background becomes 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, and blurring
        // a flat colour must not shift it at any level.
        for (int mip = 0; mip < probe.realtimeTexture->GetMipCount(); ++mip)
            for (int face = 0; face < faces; ++face)
                ExpectNear(PixelOf(*probe.realtimeTexture, mip, type == kReflectionProbeCube ? face : -1),
                           {51, 102, 153},
                           "type " + std::to_string(type) + ", level " + std::to_string(mip) + ", face " +
                               std::to_string(face));
    }
}
