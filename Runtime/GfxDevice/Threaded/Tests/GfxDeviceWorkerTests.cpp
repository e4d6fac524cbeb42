/*
 * Checks the command stream between GfxDeviceClient and GfxDeviceWorker from both ends. The first
 * two tests write commands into a CommandStreamBuffer by hand and call RunCommand themselves,
 * which pins down the layout a worker reads. The others call a threaded client, let CatchUp wait
 * for the worker, and then look at what RecordingRealDevice listed or at the client's own records.
 * Events must not be judged before CatchUp, because the worker performs the commands on another
 * thread. The batching test also gets results through the global gBatchWritersSeen, which its
 * writer callbacks fill.
 */
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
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
#include <vector>

namespace
{
// A sub-program hands its GPU program back to the installed device when it
// is destroyed, as the shader layer's do.
class ProgramOwningSubProgram final : public ShaderSubProgram
{
public:
    // The device is looked up when the destructor runs, so the program goes back through whatever
    // device is installed then, on the thread that deletes the sub-program.
    explicit ProgramOwningSubProgram(GpuProgram* program) : m_Program(program) {}
    ~ProgramOwningSubProgram() override { GetGfxDevice().DestroyGpuProgram(m_Program); }

private:
    GpuProgram* m_Program;
};

// Binds the program for the vertex stage with no values.
void SetProgram(GfxDevice& device, GpuProgram* program)
{
    // Static, so the address stays valid after this function returns, however late the queued
    // command is performed.
    static const GpuProgramParameters noParameters;
    // Index 1 is the vertex stage, the entry RecordingRealDevice logs for SetShaders. The stages
    // after it get null from the aggregate initialisation.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &noParameters};
    device.SetShadersMainThread(programs, parameters, nullptr);
}

// What the real device's batching handed to the writers of a batch.
struct BatchWritersSeen
{
    // Starts at 0 like the other numbers here, while the batching test sends nonzero values, so a
    // writer that was never called shows up as a mismatch.
    float meshTranslationX = 0;
    uint32_t firstVertex = 0, vertexCount = 0, transformFlags = 0;
    int meshArgument = 0;
    std::vector<int> pieceArguments;
    std::vector<uint32_t> words;
};
// The writers are plain function pointers and capture nothing, so they report through a global.
// The worker's thread fills it, and the test reads it after CatchUp. A test must reset it first,
// because pieceArguments is appended to.
BatchWritersSeen gBatchWritersSeen;

// Records what it was called with and then produces the vertices it owes the batch. The unnamed
// parameter is ignored.
void WriteSeenMesh(const DynamicBatchMeshData& data, void* destination, const Matrix4x4f& matrix, uint32_t firstVertex,
                   uint32_t vertexCount, uint32_t, uint32_t stride, uint32_t transformFlags)
{
    // Row 0, column 3 holds the x translation, so a placement moved by (5, 0, 0) is seen as 5.
    gBatchWritersSeen.meshTranslationX = matrix.Get(0, 3);
    gBatchWritersSeen.firstVertex = firstVertex;
    gBatchWritersSeen.vertexCount = vertexCount;
    gBatchWritersSeen.transformFlags = transformFlags;
    gBatchWritersSeen.meshArgument = data.arguments.Get<int>();
    // Fills exactly the space of this mesh's vertices. With 3 vertices that is 3 * stride bytes,
    // and writing more would run into what follows in the batch.
    std::memset(destination, 0, size_t(stride) * vertexCount);
}

// Three vertices and one triangle, from two objects.
uint32_t CombineSeenPieces(void* vertices, uint16_t* indices, const DynamicBatchPiece* pieces, uint32_t pieceCount,
                           const uint32_t* words, size_t wordCount, uint32_t, uint32_t stride)
{
    // Pieces are recorded in the order they arrive, so the test's 11 and 12 also prove that the
    // order was kept.
    for (uint32_t i = 0; i < pieceCount; ++i)
        gBatchWritersSeen.pieceArguments.push_back(pieces[i].arguments.Get<int>());
    // The words are copied because the vector is compared long after this call has returned.
    gBatchWritersSeen.words.assign(words, words + wordCount);
    std::memset(vertices, 0, size_t(stride) * 3);
    // The indices count from 0, the first vertex this call wrote, and not from the start of the
    // batch, which already holds the mesh's 3 vertices.
    for (uint16_t i = 0; i < 3; ++i)
        indices[i] = i;
    // The result is counted as objects: with the one mesh batched before, the test expects 1 + 2 =
    // 3.
    return 2;
}
} // namespace

// A number without a handler must produce one message that names it and the command performed
// before it. InvalidateState goes first to give the message a known predecessor, whose number the
// text expects to be 10001.
TEST(GfxDeviceWorker, AnUnusedCommandIsReportedWithTheCommandBeforeIt)
{
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x,
                               [](GfxRendererType) -> GfxDevice* { return new RecordingRealDevice; });
    // Each number gets a stream and a worker of its own, so the last command remembered for one
    // case can't leak into the next.
    for (int32_t unused : {10002, 10093, 10112, 10116, 10164})
    {
        CommandStreamBuffer stream(CommandStreamBuffer::kModeGrowable, 0);
        WriteCommand(stream, kGfxCmd_InvalidateState);
        WriteCommandValue(stream, unused);
        // The commands are submitted before the worker reads them, since writer and reader share
        // this one thread.
        stream.WriteSubmitData();
        GfxDeviceWorker worker(4, stream);
        ASSERT_NE(worker.Startup(kGfxRendererOpenGLES3x, false), nullptr);
        LogCapture log;
        // One call performs one command: the first runs InvalidateState and makes it the last
        // command, the second meets the unused number.
        worker.RunCommand(stream);
        worker.RunCommand(stream);
        EXPECT_EQ(log.Count("Gfx command not handled: " + std::to_string(unused) + " (Last command: 10001)"), 1);
    }
    // The factory is global state, so it is cleared for the tests that follow.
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
    // Writes each number as one 32-bit value, so the lists below show the stream word by word,
    // starting with the command's own number.
    const auto words = [&stream](std::initializer_list<int32_t> values) {
        for (int32_t value : values)
            WriteCommandValue(stream, value);
    };
    // Upload data with its bytes, then with no data: a size of 0 and no bytes.
    words({kGfxCmd_SetTextureUploadData, 1, 2, 3, 4, 5, 9});
    // The 5 repeats the size given in the record before it and leaves out the terminating zero of
    // the literal.
    WriteCommandBytes(stream, "bytes", 5, 4);
    // The size of 0 alone tells the reader that no bytes follow. The real device then gets a null
    // pointer, so its event ends without a data part.
    words({kGfxCmd_SetTextureUploadData, 6, 7, 8, 9, 0, 10});
    // A present with its record, one without.
    words({kGfxCmd_PresentFrame, 0x0100, 1, 11, 0, 0, 0, 0, 0, 0, 0, 19});
    // Both presents share one command, and the first word tells them apart: 0x0100 is followed by
    // the nine values of a record and ends in PresentToScreen, 0 has no record and ends in
    // PresentFrame.
    words({kGfxCmd_PresentFrame, 0, 2});
    words({kGfxCmd_GetNativeResourceHandle, 42});
    // Four lists: a texture (ID, unit, sampler) and its dimension; a read
    // buffer (ID, binding, 8 bytes of counter); a target (binding, ID,
    // counter slot, offset, 8 bytes of reset), the 8-byte values unpadded.
    words({kGfxCmd_SetComputeResources, 1, 7, 3, 1, 1, 3, 1, 12, 5, (1 << 16) | 2, 16, 1, 4, 13, 1, 8, 1, 0});
    // Starts as true because RecordingRealDevice answers false: only a real write through the
    // pointer can change it.
    bool invalidStateAnswer = true;
    words({kGfxCmd_HandleInvalidState});
    // The stream carries the address of the cell and not a value, so the variable must live until
    // the command has been performed.
    WriteCommandValue(stream, &invalidStateAnswer);
    // RecordingRealDevice doesn't list this one, so eight commands are performed but seven events
    // are expected.
    words({kGfxCmd_InvalidateState});
    stream.WriteSubmitData();

    GfxDeviceWorker worker(4, stream);
    // The cast holds because the factory set above makes a RecordingRealDevice.
    auto* real = static_cast<RecordingRealDevice*>(worker.Startup(kGfxRendererOpenGLES3x, false));
    ASSERT_NE(real, nullptr);
    // One call for each of the eight commands written above. If one payload were read too short or
    // too long, the next call would take its command number from the wrong place.
    for (int i = 0; i < 8; ++i)
        worker.RunCommand(stream);
    // The commands were performed on this thread, so one of them must already have raised the
    // signal. Were that not so, the test would hang here instead of failing.
    worker.WaitForSignal();
    std::vector<std::string> seen;
    for (const RecordingRealDevice::Event& event : real->Events())
        seen.push_back(event.operation);
    // In the compute event, texture 7 at unit 3 gets its sampler 1 from the first list and its
    // dimension 3 from the second. The word (1 << 16) | 2 of the read buffer comes apart into slot
    // 2 and reset 1, with offset 16 from the word after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"SetTextureUploadData 1 2 3 4 5 9 data bytes",
                                              "SetTextureUploadData 6 7 8 9 0 10", "PresentToScreen 11 19",
                                              "PresentFrame", "GetNativeResourceHandle 42",
                                              "SetComputeResources texture 7 3 3 1 read 12 5 2 16 1 write 4 13 1 8 1",
                                              "HandleInvalidState"}));
    EXPECT_FALSE(invalidStateAnswer) << "the real device's answer lands in the client's cell";
    SetGfxDeviceBackEndFactory(kGfxRendererOpenGLES3x, nullptr);
}

// Makes the calls whose commands the test above wrote by hand, with the same arguments, so a
// change to the layout on one side alone breaks one of the two.
TEST_F(ThreadedClientTest, TheRestOfTheCommandsReachTheRealDeviceAsCalled)
{
    client->SetTextureUploadData(1, 2, 3, 4, "bytes", 5, 9);
    // Passes a size of 5 with null data. The size has to arrive as 0, since no bytes travel with
    // it.
    client->SetTextureUploadData(6, 7, 8, 9, nullptr, 5, 10);
    GfxPresentRecord record;
    // The first and last of the nine values are set because these are the two that
    // RecordingRealDevice lists: a record cut short or shifted would lose the 19.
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
    // Keeps the events that carry arguments, plus PresentFrame, which has none. Other bare names
    // are dropped, so that context or frame calls made by the client don't affect the comparison.
    for (const RecordingRealDevice::Event& event : Real().Events())
        if (event.operation.find(' ') != std::string::npos || event.operation == "PresentFrame")
            seen.push_back(event.operation);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "SetTextureUploadData 1 2 3 4 5 9 data bytes", "SetTextureUploadData 6 7 8 9 0 10",
                        "PresentToScreen 11 19", "PresentFrame", "GetNativeResourceHandle 42",
                        "SetComputeResources texture 7 3 3 1 read 12 5 2 16 1 write 4 13 1 8 1"}));
}

using GfxDeviceClientObjects = ThreadedClientTest;

// The client keeps state records by description: asking again for a known one returns the same
// pointer and sends no second create command.
TEST_F(GfxDeviceClientObjects, EachDescriptionIsSentOnceAndDescriptionsDifferingInOneByteAreTwo)
{
    GfxBlendState blend;
    blend.srcBlend = kBlendSrcAlpha;
    DeviceBlendState* first = client->CreateBlendState(blend);
    EXPECT_EQ(client->CreateBlendState(blend), first);
    GfxDepthState less;
    GfxDepthState greater;
    // A single field differs from the default state, which must be enough to get a record of its
    // own.
    greater.depthFunc = kFuncGreater;
    EXPECT_NE(client->CreateDepthState(less), client->CreateDepthState(greater));
    // Sends the client's record through the worker after its creation. Binding is not listed as an
    // event, so it leaves the counts below alone.
    client->SetBlendState(first);
    CatchUp();
    EXPECT_EQ(Real().Count("CreateBlendState"), 1);
    EXPECT_EQ(Real().Count("CreateDepthState"), 2);
    EXPECT_EQ(first->sourceState.srcBlend, kBlendSrcAlpha) << "the record is also the description";
}

// The buffer holds 8 indices of 2 bytes, so 16 bytes. Offset 8 with size 8 ends exactly at 16 and
// is accepted, size 9 would end at 17 and is refused, and size 0 stands for the whole buffer.
TEST_F(GfxDeviceClientObjects, AMappedIndexWriteMustLieInsideTheRealBuffer)
{
    IndexBuffer* buffer = client->CreateIndexBuffer();
    const uint16_t indices[8] = {};
    client->UpdateIndexBuffer(buffer, kGfxBufferStatic, sizeof(indices), indices, 0);
    // Read before any CatchUp: the client's record knows the size as soon as the update has been
    // called.
    EXPECT_EQ(buffer->GetBufferSize(), sizeof(indices));
    struct Case
    {
        size_t offset;
        size_t size;
        bool refused;
    };
    for (const Case& c : {Case{8, 8, false}, Case{8, 9, true}, Case{0, 0, false}})
    {
        // A new capture for each case, so that the message of the refused one isn't counted again.
        LogCapture log;
        void* staged = client->BeginIndexBufferWrite(buffer, c.offset, c.size);
        // Memory is handed out for the refused range too, so the caller can fill it as usual; the
        // refusal shows up as a logged message.
        ASSERT_NE(staged, nullptr);
        // Turns the 0 of the last case into the 16 bytes it means, both for the fill and for the
        // size given at the end.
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
TEST_F(GfxDeviceClientObjects, CommandsBeyondTheWorkersTablesAreReportedAndRefused)
{
    // Each table is tried with one entry too many: 9 vertex streams and 17 compute constant
    // buffers. For the streams the full table of 8 is drawn first, to show that the limit itself
    // is still allowed.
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
    // Destroyed as 16 and then 1, because a single call with 17 would again go beyond the worker's
    // table.
    client->DestroyComputeConstantBuffers(GfxDeviceWorker::kMaxComputeConstantBuffers, constants);
    client->DestroyComputeConstantBuffers(1, constants + GfxDeviceWorker::kMaxComputeConstantBuffers);
    client->DeleteVertexBuffer(vertices);
}

// The worker is held up while the binding and the destruction are queued. A client that destroyed
// the program at once would therefore surely list DestroyGpuProgram before SetShaders.
TEST_F(GfxDeviceClientObjects, AProgramIsDestroyedOnlyAfterTheCommandsQueuedBeforeIt)
{
    // The worker waits inside a command while the client queues more.
    Semaphore release;
    // The callback runs on the worker and blocks it. It uses the local semaphore, which stays
    // alive because CatchUp returns after the callback has finished.
    client->IssuePluginEventWithCallback([](void* data) { static_cast<Semaphore*>(data)->WaitForSignal(); }, &release);
    // Allocated with new because RecordingRealDevice deletes the program when it is told to
    // destroy it.
    auto* program = new RecordingRealDevice::Program;
    SetProgram(*client, program);
    client->DestroyGpuProgram(program);
    // Must come before CatchUp, which would otherwise wait for a worker that is waiting for this
    // signal.
    release.Signal();
    CatchUp();
    const int set = Real().IndexOf("SetShaders");
    const int destroyed = Real().IndexOf("DestroyGpuProgram");
    // A missing event has index -1 and would pass the comparison below as being earlier, so its
    // presence is checked first.
    ASSERT_GE(set, 0);
    EXPECT_LT(set, destroyed);
    // Compares addresses only; the program has been deleted by now.
    EXPECT_EQ(Real().Events()[size_t(set)].object, program);
}

TEST_F(GfxDeviceClientObjects, ASubProgramTheWorkerDestroysHandsItsProgramBackOnTheWorker)
{
    auto* program = new RecordingRealDevice::Program;
    // Ownership moves along a chain: the worker deletes the sub-program, whose destructor calls
    // the installed client, and that has the real device delete the program. All of it happens on
    // the worker's thread.
    client->DestroySubProgram(new ProgramOwningSubProgram(program));
    CatchUp();
    const int destroyed = Real().IndexOf("DestroyGpuProgram");
    ASSERT_GE(destroyed, 0);
    EXPECT_FALSE(Real().Events()[size_t(destroyed)].onMainThread);
}

// A linked GLSL program is bound through the vertex entry alone but covers both stages, so the
// client has to derive the fragment stage from the program's type.
TEST_F(GfxDeviceClientObjects, AGLSLProgramMarksTheVertexAndFragmentStagesActive)
{
    struct LinkedProgram final : GpuProgram
    {
        LinkedProgram() { m_ProgramType = kGpuProgramLinkedGLSL; }
        void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramConstantData&) override {}
    };
    // Lives on the stack and so must not be given to DestroyGpuProgram, which deletes what it
    // gets.
    LinkedProgram program;
    EXPECT_FALSE(client->IsShaderActive(kShaderFragment));
    SetProgram(*client, &program);
    // Asked before CatchUp: the client answers from its own state without waiting for the worker.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        EXPECT_EQ(client->IsShaderActive(ShaderType(stage)), stage == kShaderVertex || stage == kShaderFragment);
    // The queued command points at the local program, so the worker has to be done with it before
    // this scope ends.
    CatchUp();
}

TEST_F(GfxDeviceClientObjects, APoseBufferTheRealDeviceDidNotMakeKeepsItsBoneCount)
{
    GPUSkinningPoseBuffer* buffer = client->CreateGPUSkinningPoseBuffer();
    Matrix4x4f bones[3];
    client->UpdateGPUSkinningPoseBuffer(buffer, bones, 3);
    // The capacity follows from the update call on the client's own record, without help from the
    // real device.
    EXPECT_EQ(buffer->GetBoneCapacity(), 3u);
    client->DeleteGPUSkinningPoseBuffer(buffer);
    // Lets the worker finish the update and the deletion while the matrices are still in scope.
    CatchUp();
}

// The mesh record and the pieces with their words travel whole, so the real
// device gathers the batch as if it had been called itself.
TEST_F(GfxDeviceClientObjects, BatchedMeshesAndPiecesReachTheRealDeviceWithTheirRecordsAndArrays)
{
    // Clears what an earlier run left behind, above all the appended piece arguments.
    gBatchWritersSeen = {};
    VertexDeclaration* declaration = client->GetVertexDeclaration(VertexChannelLayout());
    client->BeginDynamicBatching(VertexChannelBindings(), 1, 12, declaration, 64, 64, kPrimitiveTriangles);
    Matrix4x4f placement;
    placement.SetTranslate(Vector3f(5, 0, 0));
    DynamicBatchMeshData mesh;
    mesh.write = &WriteSeenMesh;
    mesh.arguments.Set(31);
    // The indices 2 to 4 name the vertices of the range sent below, which starts at vertex 2 and
    // has 3 vertices.
    const uint16_t meshIndices[3] = {2, 3, 4};
    client->DynamicBatchMesh(placement, mesh, 2, 3, meshIndices, 3, 5);
    DynamicBatchPiece pieces[2];
    for (int i = 0; i < 2; ++i)
    {
        pieces[i].combine = &CombineSeenPieces;
        // Gives the pieces 11 and 12, so that swapped or repeated pieces can be told apart.
        pieces[i].arguments.Set(11 + i);
    }
    const uint32_t words[3] = {7, 8, 9};
    client->DynamicBatchVertices(pieces, 2, words, 3, 3, 3);
    client->EndDynamicBatching(0);
    CatchUp();

    EXPECT_EQ(gBatchWritersSeen.meshTranslationX, 5);
    EXPECT_EQ(gBatchWritersSeen.firstVertex, 2u);
    EXPECT_EQ(gBatchWritersSeen.vertexCount, 3u);
    EXPECT_EQ(gBatchWritersSeen.transformFlags, 5u);
    EXPECT_EQ(gBatchWritersSeen.meshArgument, 31);
    EXPECT_EQ(gBatchWritersSeen.pieceArguments, (std::vector<int>{11, 12}));
    EXPECT_EQ(gBatchWritersSeen.words, (std::vector<uint32_t>{7, 8, 9}));
    // Taken from the real device's statistics, since that is where the batch is gathered. The
    // vertices are the mesh's 3 plus the 3 of the pieces.
    const GfxBatchingStats& batching = Real().GetFrameStats().counters.dynamicBatching;
    EXPECT_EQ(batching.batches, 1);
    EXPECT_EQ(batching.objects, 3) << "one mesh and two objects of the pieces";
    EXPECT_EQ(batching.vertices, 6);
    EXPECT_EQ(Real().LastDrawCount(), 6u) << "both triangles are drawn in one range";
}

// The draw ranges are copied as whole records, whatever fields they hold, and
// the command after them is read where it was written.
TEST_F(GfxDeviceClientObjects, DrawRangesReachTheRealDeviceByteForByteAndTheStreamStaysInStep)
{
    VertexBuffer* vertices = client->CreateVertexBuffer();
    const VertexStreamSource stream{vertices, 12};
    DrawBuffersRange ranges[3];
    for (size_t i = 0; i < 3; ++i)
    {
        uint8_t bytes[sizeof(DrawBuffersRange)];
        // Gives bytes from 1 to 9, never 0, so a field that was left out can't pass as a zero. The
        // ranges start at different points of the pattern: with 1, 8 and 6 for i = 0, 1 and 2.
        for (size_t b = 0; b < sizeof(bytes); ++b)
            bytes[b] = uint8_t(1 + (i * 7 + b) % 9);
        std::memcpy(&ranges[i], bytes, sizeof(bytes));
        // The topology gets a valid value again, as the real device passes the ranges on to
        // NullGfxDevice's draw.
        ranges[i].topology = kPrimitiveTriangles;
    }
    VertexDeclaration* declaration = client->GetVertexDeclaration(VertexChannelLayout());
    client->DrawBuffers(nullptr, &stream, 1, ranges, 3, declaration, VertexChannelBindings());
    // Shows that the stream is in step: had the worker misjudged the length of the ranges, this
    // command would not be found where it was written.
    client->SetViewport(RectInt{1, 2, 3, 4});
    CatchUp();
    const std::vector<DrawBuffersRange> arrived = Real().LastDrawRanges();
    // Has to stop the test on a mismatch, because the comparison below reads three whole ranges
    // from the vector.
    ASSERT_EQ(arrived.size(), 3u);
    EXPECT_EQ(std::memcmp(arrived.data(), ranges, sizeof(ranges)), 0);
    EXPECT_EQ(Real().Count("SetViewport"), 1);
    client->DeleteVertexBuffer(vertices);
}
