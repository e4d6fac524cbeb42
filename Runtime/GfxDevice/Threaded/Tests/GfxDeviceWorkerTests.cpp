#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestSupport.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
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

// Commands written byte by byte as the stream's layout gives them, performed
// by a worker: what reaches the real device. The same calls through a
// client must reach it alike, so writer and reader agree.
TEST(GfxDeviceWorker, TheRestOfTheCommandsReadTheirPayloadsAsLaidOut)
{
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x,
                               [](GfxRendererType) -> GfxDevice* { return new RecordingRealDevice; });
    CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
    const auto words = [&stream](std::initializer_list<int32_t> values) {
        for (int32_t value : values)
            WriteCommandValue(stream, value);
    };
    // Upload data with its bytes, then with no data: a size of 0 and no bytes.
    words({kGfxCmd_SetTextureUploadData, 1, 2, 3, 4, 5, 9});
    WriteCommandBytes(stream, "bytes", 5, 4);
    words({kGfxCmd_SetTextureUploadData, 6, 7, 8, 9, 0, 10});
    // A present with its record, one without.
    words({kGfxCmd_PresentFrame, 0x0100, 1, 11, 0, 0, 0, 0, 0, 0, 0, 19});
    words({kGfxCmd_PresentFrame, 0, 2});
    words({kGfxCmd_GetNativeResourceHandle, 42});
    // Four lists: a texture (ID, unit, sampler) and its dimension; a read
    // buffer (ID, binding, 8 bytes of counter); a target (binding, ID,
    // counter slot, offset, 8 bytes of reset), the 8-byte values unpadded.
    words({kGfxCmd_SetComputeResources, 1, 7, 3, 1, 1, 3, 1, 12, 5, (1 << 16) | 2, 16, 1, 4, 13, 1, 8, 1, 0});
    bool invalidStateAnswer = true;
    words({kGfxCmd_HandleInvalidState});
    WriteCommandValue(stream, &invalidStateAnswer);
    words({kGfxCmd_InvalidateState});
    stream.WriteSubmitData();

    GfxDeviceWorker worker(4, stream);
    auto* real = static_cast<RecordingRealDevice*>(worker.Startup(kGfxRendererOpenGLES3x, false));
    ASSERT_NE(real, nullptr);
    for (int i = 0; i < 8; ++i)
        worker.RunCommand(stream);
    worker.WaitForSignal();
    std::vector<std::string> seen;
    for (const RecordingRealDevice::Event& event : real->Events())
        seen.push_back(event.operation);
    EXPECT_EQ(seen, (std::vector<std::string>{"SetTextureUploadData 1 2 3 4 5 9 data bytes",
                                              "SetTextureUploadData 6 7 8 9 0 10", "PresentToScreen 11 19",
                                              "PresentFrame", "GetNativeResourceHandle 42",
                                              "SetComputeResources texture 7 3 3 1 read 12 5 2 16 1 write 4 13 1 8 1",
                                              "HandleInvalidState"}));
    EXPECT_FALSE(invalidStateAnswer) << "the real device's answer lands in the client's cell";
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, nullptr);
}

TEST_F(ThreadedClientTest, TheRestOfTheCommandsReachTheRealDeviceAsCalled)
{
    client->SetTextureUploadData(1, 2, 3, 4, "bytes", 5, 9);
    client->SetTextureUploadData(6, 7, 8, 9, nullptr, 5, 10);
    GfxPresentRecord record;
    record.values[0] = 11;
    record.values[8] = 19;
    client->PresentToScreen(&record);
    client->PresentFrame();
    client->GetNativeResourceHandle(42);
    ComputeShaderResources resources;
    resources.textures.push_back({7, 3, 3, 1});
    resources.readBuffers.push_back({12, 5, {2, 16, true}});
    resources.randomWrites.push_back({4, 13, {1, 8, true}});
    client->SetComputeResources(resources);
    CatchUp();
    std::vector<std::string> seen;
    for (const RecordingRealDevice::Event& event : Real().Events())
        if (event.operation.find(' ') != std::string::npos || event.operation == "PresentFrame")
            seen.push_back(event.operation);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "SetTextureUploadData 1 2 3 4 5 9 data bytes", "SetTextureUploadData 6 7 8 9 0 10",
                        "PresentToScreen 11 19", "PresentFrame", "GetNativeResourceHandle 42",
                        "SetComputeResources texture 7 3 3 1 read 12 5 2 16 1 write 4 13 1 8 1"}));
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

// The draw command carries every field of every range, the instance count
// of the last one included.
TEST_F(GfxDeviceClientObjects, DrawRangesReachTheRealDeviceWhole)
{
    VertexBuffer* vertices = client->CreateVertexBuffer();
    const VertexStreamSource stream{vertices, 12};
    const DrawBuffersRange ranges[] = {{kPrimitiveLines, 4, 6, 1, 2, 3, 1}, {kPrimitivePoints, 8, 10, 5, 6, 7, 9}};
    client->DrawBuffers(nullptr, &stream, 1, ranges, 2, client->GetVertexDeclaration(VertexChannelLayout()),
                        VertexChannelBindings());
    CatchUp();
    const std::vector<DrawBuffersRange> received = Real().LastDrawRanges();
    ASSERT_EQ(received.size(), 2u);
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(std::memcmp(&received[i], &ranges[i], sizeof(DrawBuffersRange)), 0) << i;
    EXPECT_EQ(received[1].instanceCount, 9u);
    client->DeleteVertexBuffer(vertices);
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
        LinkedProgram() { m_ProgramType = kGpuProgramLinkedGLSL; }
        void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramConstantData&) override {}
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
