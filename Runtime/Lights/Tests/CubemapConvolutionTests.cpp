/*
 * Checks the cube convolution and blend by the draw calls they make, without looking at pixels. A
 * recording device notes one depth and one "_Level" per quad and counts frames, and the fixture
 * installs it, opens up the graphics caps and builds a CubePassScene on top. The tests then
 * compare the recorded quads, frame counts and return values with worked-out numbers.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lights/Tests/CubePassTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// The null device, keeping the depth of every quad it is asked to draw.
class QuadRecordingDevice : public NullGfxDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings) override
    {
        // Arms the recording for the next vertex, so that a quad of four vertices adds one depth
        // and not four.
        m_FirstVertex = true;
        NullGfxDevice::ImmediateBegin(topology, bindings);
    }
    void SetShaderProperties(const ShaderPropertyBlock& properties) override
    {
        // Looks the value up by name in the block given for the quad. The -1 keeps the list in
        // step with the quads even when a pass sets no level.
        FastPropertyName level;
        level.Init("_Level");
        const float* value = properties.FindFloat(level);
        quadLevels.push_back(value != nullptr ? *value : -1.0f);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        if (m_FirstVertex)
            quadDepths.push_back(z);
        m_FirstVertex = false;
        NullGfxDevice::ImmediateVertex(x, y, z);
    }
    void BeginFrame() override
    {
        // The base call is still needed, because IsInsideFrame, which the frame test reads, is
        // left to the null device.
        ++framesBegun;
        NullGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++framesEnded;
        NullGfxDevice::EndFrame();
    }
    // Lets a test claim an invalid device state by setting the field.
    bool IsValidState() override { return validState; }
    std::vector<float> quadDepths;
    int framesBegun = 0;
    int framesEnded = 0;
    bool validState = true;
    // The "_Level" each quad reads, -1 for none.
    std::vector<float> quadLevels;

private:
    bool m_FirstVertex = false;
};

// Cube passes on a device that records the quads, with render textures
// of every kind allowed.
class CubePassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The device is installed before the scene, so that textures are created on it. The caps
        // are global, so a copy is kept before they are changed.
        SetGfxDevice(&m_Device);
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderToTexture = true;
        GetGraphicsCaps().hasRenderToCubemap = true;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        std::fill(std::begin(GetGraphicsCaps().supportsRenderTextureFormat),
                  std::end(GetGraphicsCaps().supportsRenderTextureFormat), true);
        m_Scene = std::make_unique<CubePassScene>();
    }

    void TearDown() override
    {
        // Takes things down in reverse: the scene releases its textures while the device is still
        // set, and the saved caps return for the tests that follow.
        m_Scene.reset();
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
    }

    void AddShaders(std::initializer_list<std::pair<const char*, const char*>> shaders)
    {
        m_Scene->AddShaders(shaders);
    }
    void AddAllShaders() { m_Scene->AddAllShaders(); }
    RenderTexture& MakeCube(int size) { return m_Scene->MakeCube(size); }
    int QuadCount() const { return int(m_Device.quadDepths.size()); }

    QuadRecordingDevice m_Device;

private:
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<CubePassScene> m_Scene;
};
} // namespace

// Counts six quads for each level pass over a full mask. An 8 cube has levels 0 to 3, and a
// lastMip of -1 runs to the last of them. The finalized case makes 2 blurs, 3 gathers and 3
// rebuilds, 8 passes of 6 faces, so 48 quads; mask 31 leaves one face out and makes 8 x 5 = 40.
TEST_F(CubePassTest, LevelsBlurredAndCopiedBackByMipRangeAndMask)
{
    AddAllShaders();
    struct Case
    {
        const char* name;
        int size;
        uint32_t mask;
        // The result is 1 only where the expected chain is completed for all faces; the partial
        // mask and the partial range give 0.
        int firstMip, lastMip;
        bool finalize;
        int quads, result;
    } cases[] = {
        {"1x1 pair", 1, kAllCubeFaces, 1, -1, true, 0, 0},
        // Blur of level 1 and its copy back into a.
        {"last mip 1", 8, kAllCubeFaces, 1, 1, false, 12, 0},
        // Blurs of levels 1 to 3 and the copies of levels 1 and 3.
        {"whole chain", 8, kAllCubeFaces, 1, -1, false, 30, 1},
        // Blurs 2 and 3; gathers 0, 2 and 1 (below the first); rebuilds 1 to 3.
        {"finalized", 8, kAllCubeFaces, 2, -1, true, 48, 1},
        {"without the last face", 8, 31, 2, -1, true, 40, 0},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case, since the device goes on recording across them.
        m_Device.quadDepths.clear();
        // New cubes for each case, because a finished convolution changes the filter mode that is
        // checked below.
        RenderTexture& a = MakeCube(c.size);
        RenderTexture& b = MakeCube(c.size);
        EXPECT_EQ(ConvolveReflectionCubemap(&a, &b, kConvolveNoSeedCopy, c.mask, c.firstMip, c.lastMip, c.finalize),
                  c.result)
            << c.name;
        EXPECT_EQ(QuadCount(), c.quads) << c.name;
        // The filter mode moves to 2 together with a result of 1 and otherwise stays at 0.
        EXPECT_EQ(a.GetSettings().m_FilterMode, c.result == 1 ? 2 : 0) << c.name;
    }
}

TEST_F(CubePassTest, TheFinishingCallBlursGathersAndRebuildsEachLevelFromItsLevelOfDetail)
{
    AddAllShaders();
    RenderTexture& a = MakeCube(8);
    RenderTexture& b = MakeCube(8);
    ASSERT_EQ(ConvolveReflectionCubemap(&a, &b, kConvolveNoSeedCopy, kAllCubeFaces, 2, -1, true), 1);
    // Blurs of levels 2 and 3 from the levels below; the gathered levels 0,
    // 1 and 2; levels 1 to 3 rebuilt from the gathered chain, the level of
    // detail growing with (t / 3)^1.5 x 16 and 7 for the 1x1 level.
    const float expected[] = {1, 2, 0, 1, 2, 0.5396007f, 2.0886621f, 7};
    // Eight passes of six faces, 48 entries. This has to be fatal, as the loop below would read
    // past the expected array if more quads were recorded.
    ASSERT_EQ(m_Device.quadLevels.size(), std::size(expected) * 6);
    // Dividing by 6 maps the faces of a pass to one entry: quads 0 to 5 check the first value, 36
    // to 41 the seventh.
    for (size_t quad = 0; quad < m_Device.quadLevels.size(); ++quad)
        EXPECT_NEAR(m_Device.quadLevels[quad], expected[quad / 6], 1e-5f) << quad;
}

TEST_F(CubePassTest, AConvolutionOutsideAFrameBeginsAndEndsOneWhateverTheDeviceState)
{
    AddAllShaders();
    RenderTexture& a = MakeCube(4);
    RenderTexture& b = MakeCube(4);
    for (const bool valid : {true, false})
    {
        // Counters and depths start afresh for both device states, so each run has to show exactly
        // one frame and some quads of its own.
        m_Device.framesBegun = m_Device.framesEnded = 0;
        m_Device.quadDepths.clear();
        m_Device.validState = valid;
        EXPECT_EQ(ConvolveReflectionCubemap(&a, &b, kConvolveNoSeedCopy, kAllCubeFaces, 1, -1, true), 1) << valid;
        EXPECT_EQ(m_Device.framesBegun, 1) << valid;
        EXPECT_EQ(m_Device.framesEnded, 1) << valid;
        EXPECT_FALSE(m_Device.IsInsideFrame()) << valid;
        EXPECT_GT(QuadCount(), 0) << valid;
    }
    // Inside a frame the caller's frame goes on.
    m_Device.validState = true;
    m_Device.BeginFrame();
    // Reset after the test's own BeginFrame, so that only frames opened or closed by the
    // convolution would show up.
    m_Device.framesBegun = m_Device.framesEnded = 0;
    ConvolveReflectionCubemap(&a, &b, kConvolveNoSeedCopy, kAllCubeFaces, 1, -1, true);
    EXPECT_EQ(m_Device.framesBegun, 0);
    EXPECT_EQ(m_Device.framesEnded, 0);
    // Still inside: the convolution must not close a frame it did not open.
    EXPECT_TRUE(m_Device.IsInsideFrame());
    m_Device.EndFrame();
}

TEST_F(CubePassTest, EachConvolutionQuadIsOneStepNearerAndBlendsKeepOneDepth)
{
    AddAllShaders();
    RenderTexture& a = MakeCube(4);
    RenderTexture& b = MakeCube(4);
    ASSERT_EQ(ConvolveReflectionCubemap(&a, &b, kConvolveNoSeedCopy, kAllCubeFaces, 1, -1, true), 1);
    // With a single quad the stepping between quads would go untested.
    ASSERT_GT(QuadCount(), 1);
    // Steps of 1 / 65536 are powers of two and these depths fit a float exactly, so the comparison
    // can be exact even after repeated subtraction.
    float expected = 1.0f - 1.0f / 65536.0f;
    for (float depth : m_Device.quadDepths)
    {
        EXPECT_EQ(depth, expected);
        expected -= 1.0f / 65536.0f;
    }

    m_Device.quadDepths.clear();
    RenderTexture& target = MakeCube(4);
    // A factor above 1 is accepted and the blend still reports success. A 4 cube has levels of 4,
    // 2 and 1, which makes 3 x 6 = 18 quads.
    EXPECT_EQ(BlendCubemap(&a, &b, &target, 1.5f), 1);
    // Three levels of six faces.
    ASSERT_EQ(QuadCount(), 18);
    for (float depth : m_Device.quadDepths)
        EXPECT_EQ(depth, 1.0f - 1.0f / 65536.0f);
}

// The shaders arrive one after the other, so each call fails for a single known reason. A failed
// blend returns 0, while a failed convolution returns -1.
TEST_F(CubePassTest, MissingShadersOrTexturesDrawNothing)
{
    RenderTexture& a = MakeCube(4);
    RenderTexture& b = MakeCube(4);
    EXPECT_EQ(BlendCubemap(&a, &b, &a, 0.5f), 0);
    AddShaders({{"Internal-CubeCopy.shader", "Hidden/CubeCopy"}});
    EXPECT_EQ(ConvolveReflectionCubemap(&a, &b, 0, kAllCubeFaces, 1, -1, true), -1) << "no blur shader";
    AddShaders({{"Internal-CubeBlur.shader", "Hidden/CubeBlur"}});
    EXPECT_EQ(ConvolveReflectionCubemap(nullptr, &b, 0, kAllCubeFaces, 1, -1, true), -1);
    // Covers all the failed calls above, since nothing was cleared in between.
    EXPECT_EQ(QuadCount(), 0);
    // Guards against remembering a failed shader lookup: the same arguments that gave -1 must work
    // once the blur shader is there.
    EXPECT_EQ(ConvolveReflectionCubemap(&a, &b, 0, kAllCubeFaces, 1, -1, true), 1) << "found on the next call";
}
