#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestSupport.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A sub-program hands its GPU program back to the installed device when it
// is destroyed, as the shader layer's do.
class ProgramOwningSubProgram final : public ShaderSubProgram
{
public:
    explicit ProgramOwningSubProgram(GpuProgram* program) : m_Program(program) {}
    ~ProgramOwningSubProgram() override { GetGfxDevice().DestroyGpuProgram(m_Program); }

private:
    GpuProgram* m_Program;
};

// Binds the program for the vertex stage with no values.
void SetProgram(GfxDevice& device, GpuProgram* program)
{
    static const GpuProgramParameters noParameters;
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &noParameters};
    device.SetShadersMainThread(programs, parameters, nullptr);
}
} // namespace

TEST(GfxDeviceWorker, AnUnusedCommandIsReportedWithTheCommandBeforeIt)
{
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x,
                               [](GfxRendererType) -> GfxDevice* { return new RecordingRealDevice; });
    for (int32_t unused : {10002, 10093, 10112, 10116, 10164})
    {
        CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
        WriteCommand(stream, kGfxCmd_InvalidateState);
        WriteCommandValue(stream, unused);
        stream.WriteSubmitData();
        GfxDeviceWorker worker(4, stream);
        ASSERT_NE(worker.Startup(kGfxRendererOpenGLES3x, false), nullptr);
        LogCapture log;
        worker.RunCommand(stream);
        worker.RunCommand(stream);
        EXPECT_EQ(log.Count("Gfx command not handled: " + std::to_string(unused) + " (Last command: 10001)"), 1);
    }
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, nullptr);
}

using GfxDeviceClientObjects = ThreadedClientTest;

TEST_F(GfxDeviceClientObjects, EachDescriptionIsSentOnceAndDescriptionsDifferingInOneByteAreTwo)
{
    GfxBlendState blend;
    blend.srcBlend = kBlendSrcAlpha;
    DeviceBlendState* first = client->CreateBlendState(blend);
    EXPECT_EQ(client->CreateBlendState(blend), first);
    GfxDepthState less;
    GfxDepthState greater;
    greater.depthFunc = kFuncGreater;
    EXPECT_NE(client->CreateDepthState(less), client->CreateDepthState(greater));
    client->SetBlendState(first);
    CatchUp();
    EXPECT_EQ(Real().Count("CreateBlendState"), 1);
    EXPECT_EQ(Real().Count("CreateDepthState"), 2);
    EXPECT_EQ(first->sourceState.srcBlend, kBlendSrcAlpha) << "the record is also the description";
}

TEST_F(GfxDeviceClientObjects, AMappedIndexWriteMustLieInsideTheRealBuffer)
{
    IndexBuffer* buffer = client->CreateIndexBuffer();
    const uint16_t indices[8] = {};
    client->UpdateIndexBuffer(buffer, kGfxBufferStatic, sizeof(indices), indices, 0);
    EXPECT_EQ(buffer->GetBufferSize(), sizeof(indices));
    struct Case
    {
        size_t offset;
        size_t size;
        bool refused;
    };
    for (const Case& c : {Case{8, 8, false}, Case{8, 9, true}, Case{0, 0, false}})
    {
        LogCapture log;
        void* staged = client->BeginIndexBufferWrite(buffer, c.offset, c.size);
        ASSERT_NE(staged, nullptr);
        const size_t bytes = c.size != 0 ? c.size : buffer->GetBufferSize();
        std::memset(staged, 1, bytes);
        client->EndIndexBufferWrite(buffer, bytes);
        CatchUp();
        EXPECT_EQ(log.Count("Illegal offset/size in BeginWriteIndices()"), c.refused ? 1 : 0) << c.offset << c.size;
    }
    client->DeleteIndexBuffer(buffer);
}

TEST_F(GfxDeviceClientObjects, CommandsBeyondTheWorkersTablesAreReportedAndRefused)
{
    VertexBuffer* vertices = client->CreateVertexBuffer();
    VertexStreamSource streams[GfxDeviceWorker::kMaxVertexStreams + 1];
    for (VertexStreamSource& stream : streams)
        stream = {vertices, 12};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3};
    VertexDeclaration* declaration = client->GetVertexDeclaration(VertexChannelLayout());
    LogCapture log;
    client->DrawBuffers(nullptr, streams, GfxDeviceWorker::kMaxVertexStreams, &range, 1, declaration,
                        VertexChannelBindings());
    client->DrawBuffers(nullptr, streams, GfxDeviceWorker::kMaxVertexStreams + 1, &range, 1, declaration,
                        VertexChannelBindings());

    ComputeConstantBuffer* constants[GfxDeviceWorker::kMaxComputeConstantBuffers + 1];
    const uint32_t sizes[GfxDeviceWorker::kMaxComputeConstantBuffers + 1] = {};
    client->CreateComputeConstantBuffers(GfxDeviceWorker::kMaxComputeConstantBuffers + 1, sizes, constants);
    CatchUp();
    EXPECT_EQ(Real().Count("DrawBuffers"), 1) << "eight streams are drawn, nine refused";
    EXPECT_EQ(log.Count("the graphics worker takes at most 8 vertex streams"), 1);
    EXPECT_EQ(log.Count("the graphics worker takes at most 16 compute constant buffers"), 1);
    client->DestroyComputeConstantBuffers(GfxDeviceWorker::kMaxComputeConstantBuffers, constants);
    client->DestroyComputeConstantBuffers(1, constants + GfxDeviceWorker::kMaxComputeConstantBuffers);
    client->DeleteVertexBuffer(vertices);
}

TEST_F(GfxDeviceClientObjects, AProgramIsDestroyedOnlyAfterTheCommandsQueuedBeforeIt)
{
    // The worker waits inside a command while the client queues more.
    Semaphore release;
    client->IssuePluginEventWithCallback([](void* data) { static_cast<Semaphore*>(data)->WaitForSignal(); }, &release);
    auto* program = new RecordingRealDevice::Program;
    SetProgram(*client, program);
    client->DestroyGpuProgram(program);
    release.Signal();
    CatchUp();
    const int set = Real().IndexOf("SetShaders");
    const int destroyed = Real().IndexOf("DestroyGpuProgram");
    ASSERT_GE(set, 0);
    EXPECT_LT(set, destroyed);
    EXPECT_EQ(Real().Events()[size_t(set)].object, program);
}

TEST_F(GfxDeviceClientObjects, ASubProgramTheWorkerDestroysHandsItsProgramBackOnTheWorker)
{
    auto* program = new RecordingRealDevice::Program;
    client->DestroySubProgram(new ProgramOwningSubProgram(program));
    CatchUp();
    const int destroyed = Real().IndexOf("DestroyGpuProgram");
    ASSERT_GE(destroyed, 0);
    EXPECT_FALSE(Real().Events()[size_t(destroyed)].onMainThread);
}

TEST_F(GfxDeviceClientObjects, AGLSLProgramMarksTheVertexAndFragmentStagesActive)
{
    struct LinkedProgram final : GpuProgram
    {
        int GetProgramType() const override { return kGpuProgramLinkedGLSL; }
    };
    LinkedProgram program;
    EXPECT_FALSE(client->IsShaderActive(kShaderFragment));
    SetProgram(*client, &program);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        EXPECT_EQ(client->IsShaderActive(ShaderType(stage)), stage == kShaderVertex || stage == kShaderFragment);
    CatchUp();
}

TEST_F(GfxDeviceClientObjects, APoseBufferTheRealDeviceDidNotMakeKeepsItsBoneCount)
{
    GPUSkinningPoseBuffer* buffer = client->CreateGPUSkinningPoseBuffer();
    Matrix4x4f bones[3];
    client->UpdateGPUSkinningPoseBuffer(buffer, bones, 3);
    EXPECT_EQ(buffer->GetBoneCapacity(), 3u);
    client->DeleteGPUSkinningPoseBuffer(buffer);
    CatchUp();
}
