#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/RenderTargetsGLESTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

namespace
{
// The platform never creates the device at this level; compute needs it.
class GLESCompute : public GLESRenderTargetTest
{
protected:
    GLESCompute() : GLESRenderTargetTest(kGLLevelES31) {}
    void SetUp() override
    {
        GLESRenderTargetTest::SetUp();
        if (!IsSkipped() && !GetGraphicsCaps().hasComputeShader)
            GTEST_SKIP() << "the context has no compute shaders";
    }
    ComputeProgram* Make(const char* text)
    {
        return device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    }
};

const char* const kDoubleAndAddIndex = "#version 310 es\n"
                                       "layout(local_size_x = 1) in;\n"
                                       "layout(std430, binding = 0) buffer Data { uint values[]; };\n"
                                       "void main() {\n"
                                       "    uint i = gl_GlobalInvocationID.x;\n"
                                       "    values[i] = values[i] * 2u + i;\n"
                                       "}\n";
} // namespace

TEST_F(GLESCompute, DispatchWritesAStorageBufferThatReadsBackAfterOneBarrier)
{
    ComputeProgram* program = Make(kDoubleAndAddIndex);
    ASSERT_NE(program, nullptr);
    const ComputeBufferID buffer = device->CreateComputeBufferID();
    device->CreateComputeBuffer(buffer, 16, 4, 0);
    uint32_t values[16];
    for (uint32_t i = 0; i < 16; ++i)
        values[i] = 100 + i;
    device->SetComputeBufferData(buffer, values, sizeof(values));

    ComputeShaderResources resources;
    resources.randomWrites.push_back({0, buffer});
    device->SetComputeResources(resources);
    device->DispatchComputeProgram(program, 16, 1, 1);

    InstallCountingEntryPoints(device->GetDispatch().gl);
    uint32_t result[17] = {};
    result[16] = 0xDEADBEEF;
    device->GetComputeBufferData(buffer, result, sizeof(result));
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(result[i], 200 + 3 * i) << i;
    EXPECT_EQ(result[16], 0xDEADBEEFu) << "only what the buffer holds is copied";
    device->GetComputeBufferData(buffer, result, 4);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1) << "nothing was written since the barrier";

    device->DestroyComputeBuffer(buffer);
    device->GetComputeBufferData(buffer, result, 4);
    device->DestroyComputeProgram(program);
    EXPECT_EQ(program, nullptr);
}

TEST_F(GLESCompute, ProgramsThatFailToCompileOrLinkAreNull)
{
    {
        LogCapture log;
        EXPECT_EQ(Make("#version 310 es\nvoid main() { nonsense; }\n"), nullptr);
        EXPECT_TRUE(log.Contains("GLSL")) << log.Text();
    }
    LogCapture log;
    // No work-group size: compiles, but cannot link.
    EXPECT_EQ(Make("#version 310 es\nvoid main() {}\n"), nullptr);
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!")) << log.Text();
}

TEST_F(GLESCompute, RandomWriteSlots)
{
    EXPECT_FALSE(device->HasRandomWriteTargets());
    {
        LogCapture log;
        device->SetRandomWriteTargetTexture(8, 11);
        device->SetRandomWriteTargetBuffer(-1, 1);
        EXPECT_TRUE(log.Contains("Random write target index out of bounds")) << log.Text();
    }
    EXPECT_FALSE(device->HasRandomWriteTargets());
    device->SetRandomWriteTargetTexture(3, 11);
    device->SetRandomWriteTargetBuffer(3, 1);
    EXPECT_TRUE(device->HasRandomWriteTargets());
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasRandomWriteTargets());

    // A texture that is no render texture cannot be an image.
    LogCapture log;
    ComputeShaderResources resources;
    resources.randomWrites.push_back({kComputeImageBinding | 2, uint32_t(device->CreateTextureID())});
    device->SetComputeResources(resources);
    EXPECT_TRUE(log.Contains("Bad render texture format for random writes")) << log.Text();
}

TEST_F(GLESCompute, BarriersFlushOnlyWhatIsPendingWithinTheMask)
{
    GLDispatchGLES& dispatch = device->GetDispatch();
    InstallCountingEntryPoints(dispatch.gl);
    MemoryBarriersGLES barriers;
    barriers.Flush(dispatch);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 0);
    EXPECT_EQ(barriers.GetCounter(), 1u) << "an empty flush does not advance the counter";

    barriers.MarkPending(kBarrierShaderStorage, 0);
    EXPECT_EQ(barriers.GetPending(), 0u) << "never written";
    // A write bound now lands after the flush that precedes its dispatch.
    const uint64_t written = barriers.NextWriteStamp();
    barriers.MarkPending(kBarrierCommand, written);
    barriers.MarkPending(kBarrierShaderStorage, written);
    barriers.Flush(dispatch);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1);
    EXPECT_EQ(barriers.GetPending(), 0x40u) << "the command barrier lies outside the draw mask";
    EXPECT_EQ(barriers.GetCounter(), 2u);
    barriers.IssueNow(dispatch, kBarrierShaderStorage, written);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 2) << "the flush came before the write";
    barriers.IssueNow(dispatch, kBarrierShaderStorage, written);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 2) << "issued after the write already";
}

TEST_F(GLESCompute, IndirectDrawsTakeTheArgumentsAComputeShaderWrote)
{
    ComputeProgram* writer = Make("#version 310 es\n"
                                  "layout(local_size_x = 1) in;\n"
                                  "layout(std430, binding = 1) buffer Arguments { uint arguments[4]; };\n"
                                  "void main() { arguments[0] = 3u; arguments[1] = 1u; }\n");
    ASSERT_NE(writer, nullptr);
    const ComputeBufferID arguments = device->CreateComputeBufferID();
    device->CreateComputeBuffer(arguments, 4, 4, kComputeBufferIndirectArguments);
    ComputeShaderResources resources;
    resources.randomWrites.push_back({1, arguments});
    device->SetComputeResources(resources);
    device->DispatchComputeProgram(writer, 1, 1, 1);

    // One triangle over the whole screen, made from the vertex index alone.
    GlslGpuProgramGLES* program =
        device->CreateGlslProgram("!!GLES3#version 300 es\n"
                                  "#ifdef VERTEX\n"
                                  "void main() { vec2 p = vec2(gl_VertexID == 2 ? 3.0 : -1.0,"
                                  " gl_VertexID == 1 ? 3.0 : -1.0); gl_Position = vec4(p, 0.0, 1.0); }\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "out highp vec4 color;\n"
                                  "void main() { color = vec4(0.0, 1.0, 1.0, 1.0); }\n"
                                  "#endif\n");
    ASSERT_NE(program, nullptr);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const GpuProgramConstantData* data[kShaderTypeCount] = {};
    ClearTo(0, 0, 0);
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetShadersThreadable(programs, parameters, data);
    InstallCountingEntryPoints(device->GetDispatch().gl);
    device->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 0);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1) << "the command barrier orders the written arguments";
    EXPECT_EQ(ReadPixel(32, 32), (Rgba{0, 255, 255, 255}));

    device->DestroyGpuProgram(program);
    device->DestroyComputeProgram(writer);
    device->DestroyComputeBuffer(arguments);
}

TEST(GLESComputeAbsent, TheOpenGLES3LevelMakesNoComputeObjects)
{
    ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi3);
    LogCapture quiet;
    GfxDeviceGLES device;
    ASSERT_TRUE(device.Init(kGLLevelES30));
    const char text[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    EXPECT_EQ(device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(text), sizeof(text) - 1), nullptr);
    device.SetRandomWriteTargetBuffer(0, 1);
    EXPECT_FALSE(device.HasRandomWriteTargets());
}
