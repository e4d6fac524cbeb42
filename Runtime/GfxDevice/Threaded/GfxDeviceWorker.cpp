/*
 * Performs on the real graphics device the commands that a client wrote into a command stream.
 * With a thread, RunThread takes over the device's context and Run loops until a quit command;
 * without one, commands run on the calling thread. RunCommand reads a command number, and
 * PerformCommand reads the payload and makes the device call. Display lists are stacked as
 * read-only streams, and m_CurrentStream names the one to read next. Commands that a client waits
 * for signal m_SignalSemaphore when their work is done. Payloads must be read exactly as they were
 * written, or the rest of the stream is misread.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace
{
// The id of the last command any worker performed, quoted when one is not
// handled.
std::atomic<int32_t> gLastGfxCommand{0};
// Set only in RunThread and kept per thread, so it stays false on a client thread that performs
// the commands itself.
thread_local bool tIsWorkerThread = false;

// Each playback stream sits on its own cache line.
constexpr int kPlaybackStreamAlignment = 64;

// Callers drop the refused work after this message. The limit is printed before the count: 5
// nested display lists against a limit of 4 gives "at most 4 nested display lists in one command;
// 5 were refused".
void ReportTableOverflow(const char* what, int count, int limit)
{
    ErrorString(
        Format("GfxDevice: the graphics worker takes at most %d %s in one command; %d were refused", limit, what, count)
            .c_str());
}

// Each read moves the stream on, so types and order have to match what the client wrote. Where a
// device call needs two values from the stream, the first is read into a local, because C++ does
// not fix the order in which arguments are evaluated.
template<class T>
T Read(CommandStreamBuffer& stream)
{
    return ReadCommandValue<T>(stream);
}
} // namespace

// A negative depth counts as zero, which leaves no room for lists, so each one is refused. The
// playback streams are allocated once for all levels and are opened on a list's bytes by
// PushDisplayList. The list table starts as null pointers, because make_unique clears the array.
GfxDeviceWorker::GfxDeviceWorker(int maxPlaybackDepth, CommandStreamBuffer& mainStream, bool threaded)
    : m_CurrentStream(&mainStream), m_MainStream(&mainStream), m_MaxPlaybackDepth(std::max(maxPlaybackDepth, 0)),
      m_Threaded(threaded)
{
    m_PlaybackStreams = std::make_unique<CommandStreamBuffer*[]>(size_t(m_MaxPlaybackDepth));
    for (int level = 0; level < m_MaxPlaybackDepth; ++level)
        m_PlaybackStreams[size_t(level)] =
            ::new (AllocateRequired(sizeof(CommandStreamBuffer), kPlaybackStreamAlignment, kMemGfxThread))
                CommandStreamBuffer();
    m_PlaybackLists = std::make_unique<ThreadedDisplayList*[]>(size_t(m_MaxPlaybackDepth));
}

// The caller owns the returned worker and has to keep mainStream alive as long as it, since the
// worker holds just a pointer to it.
GfxDeviceWorker* CreateGfxDeviceWorker(bool threaded, CommandStreamBuffer& mainStream)
{
    return new GfxDeviceWorker(GfxDeviceWorker::kClientPlaybackDepth, mainStream, threaded);
}

// Ends the thread first, since it uses the streams and the device freed below. No quit command is
// written here: Run returns only once m_Quit is set, so kGfxCmd_Quit has to be in the stream
// beforehand.
GfxDeviceWorker::~GfxDeviceWorker()
{
    const bool hadThread = m_Thread != nullptr;
    if (hadThread)
    {
        m_Thread->WaitForExit(false);
        m_Thread.reset();
    }
    // Lists still being played hold one reference each; popping them releases it and closes their
    // streams before the streams are deleted.
    while (m_PlaybackDepth > 0)
        PopDisplayList();
    for (int level = 0; level < m_MaxPlaybackDepth; ++level)
        DeleteWithLabel(m_PlaybackStreams[size_t(level)], kMemGfxThread);
    if (m_RealDevice == nullptr)
        return;
    // The worker thread let go of the context when it ended.
    SetRealGfxDeviceThreadOwnership();
    // Startup releases the context only when it starts a thread, so only then is it taken back
    // here.
    if (hadThread)
        m_RealDevice->MakeContextCurrent();
    // If this is still the globally published device, DestroyRealGfxDevice ends it, since a plain
    // delete would leave the global pointing at freed memory. A device that is no longer the
    // published one is deleted directly.
    const bool published = &GetRealGfxDevice() == m_RealDevice;
    if (published)
        DestroyRealGfxDevice();
    else
        delete m_RealDevice;
    m_RealDevice = nullptr;
}

bool GfxDeviceWorker::IsWorkerThread()
{
    return tIsWorkerThread;
}

// Creates the real device, publishes it and starts the thread when both runOnThread and the
// constructor's threaded flag are set. The returned device stays owned by the worker, whose
// destructor destroys it. On a null return nothing was published.
GfxDevice* GfxDeviceWorker::Startup(GfxRendererType type, bool runOnThread)
{
    GfxDevice* device = CreateRealGfxDevice(type);
    if (device == nullptr)
        return nullptr;
    m_RealDevice = device;
    SetRealGfxDevice(device);
    SetRealGfxDeviceThreadOwnership();
    // The client takes chunk records from the real dynamic buffer on its own
    // thread: the buffer exists before the worker runs.
    device->GetDynamicVBO();
    if (runOnThread && m_Threaded)
    {
        m_Thread = std::make_unique<Thread>();
        m_Thread->SetName(kThreadName);
        // A context is current on one thread at a time, so this thread gives it up before
        // RunThread makes it current over there. After Run, just the thread's settings are touched
        // here.
        device->ReleaseContext();
        m_Thread->Run(&GfxDeviceWorker::RunThread, this, 0, GetThreadProcessor());
        m_Thread->SetPriority(GetThreadPriority());
    }
    return device;
}

// Entry point of the worker thread; data is the worker passed by Startup. The context and the
// ownership mark are taken before Run, so that the first command finds both in place.
void* GfxDeviceWorker::RunThread(void* data)
{
    auto& worker = *static_cast<GfxDeviceWorker*>(data);
    tIsWorkerThread = true;
    worker.m_RealDevice->MakeContextCurrent();
    SetRealGfxDeviceThreadOwnership();
    // static_cast checks nothing at run time, so IsThreadable is what vouches for the device being
    // a GfxThreadableDevice. The SetShaders command relies on the same answer.
    if (worker.m_RealDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(worker.m_RealDevice)->OnDeviceCreated(true);
    worker.Run();
    // The real device is destroyed on the thread that ends the worker.
    worker.m_RealDevice->ReleaseContext();
    return nullptr;
}

// m_CurrentStream is looked up again for each command, because a display list call or end changes
// it. m_Quit is tested between commands, so the quit command itself is completed first.
void GfxDeviceWorker::Run()
{
    while (!m_Quit)
        RunCommand(*m_CurrentStream);
}

// Performs one command from the stream. The number is stored after the work, so that an unhandled
// command is reported next to the one performed before it.
void GfxDeviceWorker::RunCommand(CommandStreamBuffer& stream)
{
    const int32_t command = Read<int32_t>(stream);
    PerformCommand(stream, command);
    // The writer gets the command's room back at once; an unknown command
    // leaves the stream unreadable, so nothing is given back for it.
    if (command >= kGfxCmd_First && command <= kGfxCmd_Last)
        stream.ReadSubmitData();
    gLastGfxCommand.store(command, std::memory_order_relaxed);
}

// The parameters come in the opposite order to the text: with 12 as the last command and 900 as
// the unknown one, it reads "Gfx command not handled: 900 (Last command: 12)".
void GfxDeviceWorker::ReportUnhandledCommand(int32_t lastCommand, int32_t command)
{
    ErrorString(Format("Gfx command not handled: %d (Last command: %d)", command, lastCommand).c_str());
}

// Plays a list on the calling thread, together with the lists it calls. The loop runs until the
// playback stack is empty; the end command that EndRecording wrote into the list pops it. Retain
// pairs with the Release in PopDisplayList, so the caller keeps its own reference. At full depth
// the list is skipped with a message.
void GfxDeviceWorker::CallImmediate(ThreadedDisplayList* list)
{
    if (m_PlaybackDepth >= m_MaxPlaybackDepth)
    {
        ReportTableOverflow("nested display lists", m_PlaybackDepth + 1, m_MaxPlaybackDepth);
        return;
    }
    list->Retain();
    PushDisplayList(list);
    while (m_PlaybackDepth > 0)
        RunCommand(*m_CurrentStream);
}

// Blocks until the worker has passed the given fence. The difference is taken as a signed number
// so that the test survives the counter wrapping: fence 1 against a completed count of 4294967295
// gives 2, so it still waits. A signal may come from an earlier fence, so the count is tested
// again after each wake. On the worker thread, a fence not yet reached would make it wait for
// itself.
void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    while (int32_t(fence - uint32_t(m_CompletedCPUFence.load())) > 0)
        m_Semaphores[kCPUFenceSemaphore].WaitForSignal();
}

// Copies the snapshot that kGfxCmd_AfterEndFrame takes under the same mutex, so a caller on
// another thread sees one whole frame and does not touch the real device's running counters.
void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    MutexLock lock(m_StatsMutex);
    stats.CopyFrameStatsFrom(m_Stats);
}

// Finds the bytes that follow a payload in one of three ways: through a pointer in the stream,
// through m_TempBuffer, or in place. The choice must agree with the writer's, or the stream is
// misread. The result is borrowed: in-place bytes last until the command is submitted, those in
// m_TempBuffer until it is next resized or released.
const void* GfxDeviceWorker::ReadDataBlock(CommandStreamBuffer& stream, size_t size, bool byPointer)
{
    if (byPointer)
    {
        // Just the pointer is in the stream, so the data has to stay alive until the worker has
        // used it.
        const void* data = Read<const void*>(stream);
        stream.ReadSubmitData();
        return data;
    }
    // Blocks larger than half a ring were streamed; in a display list the
    // stream grew instead.
    if (stream.GetMode() == CommandStreamBuffer::kModeRing && size > stream.GetCurrentSize() / 2)
    {
        m_TempBuffer.resize(size);
        ReadCommandStreamedData(stream, m_TempBuffer.data(), size);
        return m_TempBuffer.data();
    }
    // Everything before the block can be reused while it is read in place.
    stream.ReadSubmitData();
    return stream.GetReadDataPointer(CommandValueSize(size), kCommandStreamAlignment);
}

// Pointers from ReadDataBlock into the buffer end here, so this is called after the device call
// that uses them. The texture uploads call it; buffer and compute data leave the buffer standing
// for the next command.
void GfxDeviceWorker::ReleaseTempBuffer()
{
    // A large upload does not stay resident.
    m_TempBuffer = dynamic_array<uint8_t>(kMemDynamicArray);
}

// Makes the list's bytes the stream to read next. The caller has checked that a level is free and
// holds one reference for this play, which keeps the bytes alive until PopDisplayList releases it.
void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list)
{
    const size_t level = size_t(m_PlaybackDepth);
    const dynamic_array<uint8_t>& bytes = list->GetData().bytes;
    m_PlaybackStreams[level]->CreateReadOnly(bytes.data(), bytes.size());
    m_PlaybackLists[level] = list;
    m_CurrentStream = m_PlaybackStreams[level];
    ++m_PlaybackDepth;
}

// Undoes one push and returns to the stream below: from depth 2 to the list at level 0, from depth
// 1 to the main stream. At depth 0 it does nothing. The stream object is closed but not deleted,
// since RunCommand still holds a reference to it when a list's end command leads here.
void GfxDeviceWorker::PopDisplayList()
{
    if (m_PlaybackDepth == 0)
        return;
    const size_t level = size_t(--m_PlaybackDepth);
    ThreadedDisplayList* list = m_PlaybackLists[level];
    m_PlaybackLists[level] = nullptr;
    m_PlaybackStreams[level]->Destroy();
    m_CurrentStream = level > 0 ? m_PlaybackStreams[level - 1] : m_MainStream;
    // Released last, since this may free the list whose bytes the stream was reading.
    list->Release();
}

// Finishes a buffer write begun on the client: the bytes arrive in the stream and are copied into
// a mapping of the real buffer. One body serves both buffer kinds, and if constexpr picks the
// matching device calls at compile time.
template<class Buffer>
void GfxDeviceWorker::WriteMappedBuffer(CommandStreamBuffer& stream)
{
    constexpr bool kVertices = std::is_same_v<Buffer, ThreadedVertexBuffer>;
    const auto payload = Read<EndBufferWritePayload>(stream);
    // Taken from the stream before the range check, so that a refused write still leaves the
    // reader at the next command.
    const void* data = ReadDataBlock(stream, size_t(payload.bytesWritten), false);
    auto* real = static_cast<Buffer*>(payload.buffer)->m_RealObject;
    const uint64_t size = real != nullptr ? real->GetBufferSize() : 0;
    // Testing the offset first keeps size minus offset from wrapping, and no sum is formed that
    // could overflow. For a buffer of 100 bytes and an offset of 80, 20 bytes pass and 21 are
    // refused.
    if (payload.offset > size || payload.bytesWritten > size - payload.offset)
    {
        ErrorString(kVertices ? "Illegal offset/size in BeginWriteVertices()"
                              : "Illegal offset/size in BeginWriteIndices()");
        return;
    }
    const size_t offset = size_t(payload.offset);
    const size_t bytes = size_t(payload.bytesWritten);
    GfxDevice& device = *m_RealDevice;
    void* mapped = nullptr;
    if constexpr (kVertices)
        mapped = device.BeginVertexBufferWrite(real, offset, bytes);
    else
        mapped = device.BeginIndexBufferWrite(real, offset, bytes);
    // A mapping the real device refuses drops the data.
    if (mapped == nullptr || data == nullptr)
        return;
    std::memcpy(mapped, data, bytes);
    if constexpr (kVertices)
        device.EndVertexBufferWrite(real, bytes);
    else
        device.EndIndexBufferWrite(real, bytes);
}

// Each case has to take all of its bytes from the stream, even when it then refuses the work.
// Cases that a client waits for finish the work first and signal afterwards. The types read here
// are the contract with the client, so both sides have to change together.
void GfxDeviceWorker::PerformCommand(CommandStreamBuffer& stream, int32_t command)
{
    GfxDevice& real = *m_RealDevice;
    switch (command)
    {
    case kGfxCmd_InvalidateState: real.InvalidateState(); break;
    case kGfxCmd_SetDeviceHint: real.SetDeviceHint(Read<int32_t>(stream)); break;
    case kGfxCmd_Clear:
    {
        const auto clear = Read<ClearPayload>(stream);
        real.Clear(clear.flags, clear.color, clear.depth, clear.stencil);
        break;
    }
    // Some flags travel as int32_t and are compared with zero, while others, such as the winding
    // below, are read as bool. The width has to match the writer's.
    case kGfxCmd_SetUserBackfaceMode: real.SetUserBackfaceMode(Read<int32_t>(stream) != 0); break;
    case kGfxCmd_SetForceCullMode: real.SetForceCullMode(Read<int32_t>(stream)); break;
    case kGfxCmd_SetInvertProjectionMatrix: real.SetInvertProjectionMatrix(Read<int32_t>(stream) != 0); break;
    case kGfxCmd_BlendBarrier: real.BlendBarrier(); break;
    case kGfxCmd_CreateBlendState:
    {
        // The client made the record and may already have passed it on; the worker fills in
        // m_RealObject. Later commands that use the record find it set, because the stream is
        // performed in order. The other state records and the buffers work the same way.
        auto* record = Read<ClientDeviceBlendState*>(stream);
        record->m_RealObject = real.CreateBlendState(record->sourceState);
        break;
    }
    case kGfxCmd_CreateDepthState:
    {
        auto* record = Read<ClientDeviceDepthState*>(stream);
        record->m_RealObject = real.CreateDepthState(record->sourceState);
        break;
    }
    case kGfxCmd_CreateStencilState:
    {
        auto* record = Read<ClientDeviceStencilState*>(stream);
        record->m_RealObject = real.CreateStencilState(record->sourceState);
        break;
    }
    case kGfxCmd_CreateRasterState:
    {
        auto* record = Read<ClientDeviceRasterState*>(stream);
        record->m_RealObject = real.CreateRasterState(record->sourceState);
        break;
    }
    case kGfxCmd_SetBlendState:
    {
        // A null record selects a null state; otherwise the device gets the real object stored by
        // the create command.
        const auto* record = Read<const ClientDeviceBlendState*>(stream);
        real.SetBlendState(record != nullptr ? record->m_RealObject : nullptr);
        break;
    }
    case kGfxCmd_SetDepthState:
    {
        const auto* record = Read<const ClientDeviceDepthState*>(stream);
        real.SetDepthState(record != nullptr ? record->m_RealObject : nullptr);
        break;
    }
    case kGfxCmd_SetStencilState:
    {
        const auto* record = Read<const ClientDeviceStencilState*>(stream);
        const int32_t reference = Read<int32_t>(stream);
        real.SetStencilState(record != nullptr ? record->m_RealObject : nullptr, reference);
        break;
    }
    case kGfxCmd_SetRasterState:
    {
        const auto* record = Read<const ClientDeviceRasterState*>(stream);
        real.SetRasterState(record != nullptr ? record->m_RealObject : nullptr);
        break;
    }
    case kGfxCmd_SetSRGBWrite: real.SetSRGBWrite(Read<int32_t>(stream) != 0); break;
    case kGfxCmd_SetWorldMatrix: real.SetWorldMatrix(Read<Matrix4x4f>(stream)); break;
    case kGfxCmd_SetViewMatrix: real.SetViewMatrix(Read<Matrix4x4f>(stream)); break;
    case kGfxCmd_SetProjectionMatrix: real.SetProjectionMatrix(Read<Matrix4x4f>(stream)); break;
    case kGfxCmd_SetLODFade: real.SetLODFade(Read<float>(stream)); break;
    case kGfxCmd_SetNegativeScaleWinding: real.SetNegativeScaleWinding(Read<bool>(stream)); break;
    case kGfxCmd_SetViewport: real.SetViewport(Read<RectInt>(stream)); break;
    case kGfxCmd_SetScissorRect: real.SetScissorRect(Read<RectInt>(stream)); break;
    case kGfxCmd_DisableScissor: real.DisableScissor(); break;
    case kGfxCmd_SetTextures:
    {
        const auto header = Read<std::array<int32_t, 2>>(stream);
        // A negative count is taken as zero, so that the cast to size_t cannot make it huge: with
        // a 64-bit size_t, -1 would become 18446744073709551615. The other signed counts below are
        // clamped for the same reason.
        const int count = std::max(header[1], 0);
        real.SetTextures(ShaderType(header[0]), count, ReadCommandArray<GfxTextureBinding>(stream, size_t(count)));
        break;
    }
    case kGfxCmd_SetTextureParams:
    {
        const auto p = Read<TextureParamsPayload>(stream);
        real.SetTextureParams(p.texture, p.dimension, p.filter, p.wrap, p.anisoLevel, p.mipBias, p.hasMipMap,
                              p.colorSpace);
        break;
    }
    case kGfxCmd_SetShaderProperties:
    {
        const auto counts = Read<std::array<int32_t, 2>>(stream);
        const size_t propertyCount = size_t(std::max(counts[0], 0));
        const size_t valueCount = size_t(std::max(counts[1], 0));
        const auto* properties = ReadCommandArray<ShaderPropertyBlock::Property>(stream, propertyCount);
        const auto* values = ReadCommandArray<uint32_t>(stream, valueCount);
        // The block only reads the records in place.
        const ShaderPropertyBlock block(const_cast<ShaderPropertyBlock::Property*>(properties), propertyCount,
                                        const_cast<uint32_t*>(values), valueCount);
        real.SetShaderProperties(block);
        break;
    }
    case kGfxCmd_CreateGpuProgram:
    {
        // The source and output are reached through pointers into the client's memory, so the
        // client has to keep them in place until the signal.
        const auto p = Read<CreateGpuProgramPayload>(stream);
        *p.result = real.CreateGpuProgram(p.source, *p.output);
        // Orders the store of the result before the signal that lets the client read it.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_SignalSemaphore.Signal();
        break;
    }
    case kGfxCmd_SetShaders:
    {
        const auto p = Read<SetShadersPayload>(stream);
        GpuProgramConstantData data[kShaderTypeCount];
        const GpuProgramConstantData* dataPointers[kShaderTypeCount] = {};
        // Only stages with a nonzero size have bytes in the stream. With sizes 64, 0 and 16, stage
        // 0 reads 64 bytes, stage 1 reads none and keeps a null pointer, and stage 2 reads 16.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (p.sizes[stage] == 0)
                continue;
            data[stage] = {ReadCommandArray<uint8_t>(stream, p.sizes[stage]), p.sizes[stage]};
            dataPointers[stage] = &data[stage];
        }
        // A device that gathers its own values is given the programs alone.
        if (real.IsThreadable())
            static_cast<GfxThreadableDevice&>(real).SetShadersThreadable(p.programs, p.parameters, dataPointers);
        else
            real.SetShadersMainThread(p.programs, p.parameters, nullptr);
        break;
    }
    case kGfxCmd_DestroySubProgram: real.DestroySubProgram(Read<ShaderSubProgram*>(stream)); break;
    case kGfxCmd_DestroyGpuProgram: real.DestroyGpuProgram(Read<GpuProgram*>(stream)); break;
    case kGfxCmd_RegisterConstantBuffer:
    {
        const auto p = Read<std::array<int32_t, 2>>(stream);
        real.RegisterConstantBuffer(p[0], p[1]);
        break;
    }
    case kGfxCmd_EndAllGeometryJobs: real.EndAllGeometryJobs(); break;
    case kGfxCmd_EndGeometryJob: real.EndGeometryJobEntry(Read<uint32_t>(stream)); break;
    case kGfxCmd_ScheduleGeometryJobs:
    case kGfxCmd_ScheduleGeometryJobsWithDependency:
    {
        // Both commands start with function, count and jobs. Only the one with a dependency goes
        // on with a topology and a chunk, so those are read after the test; reading them for the
        // plain command would eat into the next one.
        const auto function = Read<GeometryJobFunc>(stream);
        const int count = std::max(Read<int32_t>(stream), 0);
        const auto* jobs = ReadCommandArray<GeometryJobData>(stream, size_t(count));
        // This array is freed at the end of the case, so the device has to be done with it, or
        // have copied it, when the schedule call returns.
        const std::unique_ptr<GeometryJobData[]> realJobs = MakeRealGeometryJobs(jobs, count);
        if (command == kGfxCmd_ScheduleGeometryJobs)
        {
            real.ScheduleGeometryJobs(function, realJobs.get(), count);
            break;
        }
        const auto topology = GfxPrimitiveType(Read<int32_t>(stream));
        auto chunk = Read<DynamicVBOChunkHandle>(stream);
        real.ScheduleGeometryJobsWithDependency(function, realJobs.get(), count, topology, chunk);
        break;
    }
    case kGfxCmd_AddStaticBatchStats:
    {
        const auto p = Read<std::array<int32_t, 3>>(stream);
        real.AddStaticBatchStats(p[0], p[1], p[2]);
        break;
    }
    case kGfxCmd_BeginDynamicBatching:
    {
        const auto p = Read<BeginDynamicBatchingPayload>(stream);
        real.BeginDynamicBatching(p.bindings, p.channelMask, p.stride, RealDeclaration(p.declaration),
                                  size_t(p.maxVertices), size_t(p.maxIndices), GfxPrimitiveType(p.topology));
        break;
    }
    case kGfxCmd_DynamicBatchMesh:
    {
        // No bytes follow the payload: vertices and indices are reached through it and have to
        // stay in place until this runs. The next command carries its data in the stream instead.
        const auto p = Read<DynamicBatchMeshPayload>(stream);
        real.DynamicBatchMesh(p.matrix, p.vertexData, p.firstVertex, p.vertexCount, p.indices, p.indexCount,
                              p.transformFlags);
        break;
    }
    case kGfxCmd_DynamicBatchVertices:
    {
        // Pieces and words each follow their own count, and the two totals come last. All of it is
        // read before pieces is tested, so a batch without pieces still leaves the stream in step.
        const uint32_t pieceCount = uint32_t(std::max(Read<int32_t>(stream), 0));
        const auto* pieces = ReadCommandArray<DynamicBatchPiece>(stream, pieceCount);
        const size_t wordCount = size_t(Read<uint64_t>(stream));
        const auto* words = ReadCommandArray<uint32_t>(stream, wordCount);
        const size_t vertexCount = size_t(Read<uint64_t>(stream));
        const size_t indexCount = size_t(Read<uint64_t>(stream));
        if (pieces != nullptr)
            real.DynamicBatchVertices(pieces, pieceCount, words, wordCount, vertexCount, indexCount);
        break;
    }
    case kGfxCmd_DynamicBatchIndices:
    {
        const auto p = Read<DynamicBatchIndicesPayload>(stream);
        real.DynamicBatchIndices(p.matrix, p.vertices, p.vertexCount, p.indices, p.indexCount, p.color);
        break;
    }
    case kGfxCmd_EndDynamicBatching: real.EndDynamicBatching(Read<uint32_t>(stream)); break;
    case kGfxCmd_AddDynamicBatchStats:
    {
        const auto p = Read<std::array<int32_t, 3>>(stream);
        real.AddDynamicBatchStats(p[0], p[1], p[2]);
        break;
    }
    case kGfxCmd_AddSetPassCall: real.AddSetPassCall(); break;
    case kGfxCmd_ReleaseSharedMeshData: real.ReleaseSharedMeshData(Read<ThreadSharedObject*>(stream)); break;
    case kGfxCmd_ReleaseSharedTextureData: real.ReleaseSharedTextureData(Read<ThreadSharedObject*>(stream)); break;
    case kGfxCmd_ReleaseSharedData: real.ReleaseSharedData(Read<ThreadSharedObject*>(stream)); break;
    case kGfxCmd_CreateGPUSkinningPoseBuffer:
    {
        auto* record = Read<ThreadedGPUSkinPoseBuffer*>(stream);
        record->m_RealObject = real.CreateGPUSkinningPoseBuffer();
        break;
    }
    case kGfxCmd_DeleteGPUSkinningPoseBuffer:
    {
        // The client gives the record up with this command: the worker frees the real object and
        // then the record, so no later command may name it. The buffer deletes below follow the
        // same rule.
        auto* record = Read<ThreadedGPUSkinPoseBuffer*>(stream);
        if (record->m_RealObject != nullptr)
            real.DeleteGPUSkinningPoseBuffer(record->m_RealObject);
        DeleteWithLabel(record, kMemGfxThread);
        break;
    }
    case kGfxCmd_UpdateGPUSkinningPoseBuffer:
    {
        auto* record = Read<ThreadedGPUSkinPoseBuffer*>(stream);
        const int count = std::max(Read<int32_t>(stream), 0);
        // The matrices are read even when there is no real buffer to update, because their bytes
        // are in the stream regardless.
        const void* bones = ReadDataBlock(stream, sizeof(Matrix4x4f) * size_t(count), false);
        if (record->m_RealObject != nullptr)
            real.UpdateGPUSkinningPoseBuffer(record->m_RealObject, static_cast<const Matrix4x4f*>(bones), count);
        break;
    }
    case kGfxCmd_SkinOnGPU: real.SkinOnGPU(RealSkinningInfo(Read<GPUSkinningInfo>(stream))); break;
    case kGfxCmd_CreateRenderColorSurface:
    {
        auto* surface = Read<ThreadedRenderSurface*>(stream);
        const auto p = Read<RenderColorSurfacePayload>(stream);
        surface->m_RealObject = real.CreateRenderColorSurface(p.texture, p.width, p.height, p.depth, p.samples,
                                                              p.dimension, p.format, p.flags);
        break;
    }
    case kGfxCmd_CreateRenderDepthSurface:
    {
        auto* surface = Read<ThreadedRenderSurface*>(stream);
        const auto p = Read<RenderDepthSurfacePayload>(stream);
        surface->m_RealObject = real.CreateRenderDepthSurface(p.texture, p.width, p.height, p.samples, p.dimension,
                                                              DepthBufferFormat(p.depthFormat), p.flags);
        break;
    }
    case kGfxCmd_DestroyRenderSurface:
    {
        auto* surface = Read<ThreadedRenderSurface*>(stream);
        RenderSurfaceBase* realSurface = surface->m_RealObject;
        real.DestroyRenderSurface(realSurface);
        DeleteWithLabel(surface, kMemGfxThread);
        break;
    }
    case kGfxCmd_DiscardContents: real.DiscardContents(RealSurface(Read<RenderSurfaceBase*>(stream))); break;
    case kGfxCmd_SetRenderTargets:
        real.SetRenderTargets(MakeRealRenderTargetSetup(real, Read<RenderTargetSetup>(stream)));
        break;
    case kGfxCmd_ResolveColorSurface:
    {
        // Both surfaces are read before either is tested, so a missing one skips the resolve
        // without losing the place in the stream.
        RenderSurfaceBase* source = RealSurface(Read<RenderSurfaceBase*>(stream));
        RenderSurfaceBase* destination = RealSurface(Read<RenderSurfaceBase*>(stream));
        if (source != nullptr && destination != nullptr)
            real.ResolveColorSurface(source, destination);
        break;
    }
    case kGfxCmd_ResolveDepthIntoTexture:
    {
        RenderSurfaceBase* source = RealSurface(Read<RenderSurfaceBase*>(stream));
        real.ResolveDepthIntoTexture(source, RealSurface(Read<RenderSurfaceBase*>(stream)));
        break;
    }
    case kGfxCmd_SetRenderSurfaceName:
    {
        const auto p = Read<RenderSurfaceNamePayload>(stream);
        real.SetRenderSurfaceName(RealSurface(p.surface), p.a, p.b);
        break;
    }
    case kGfxCmd_RegisterNativeTexture:
    {
        const auto p = Read<NativeTexturePayload>(stream);
        real.RegisterNativeTexture(p.texture, p.nativeTexture);
        break;
    }
    case kGfxCmd_UnregisterNativeTexture: real.UnregisterNativeTexture(Read<GfxTextureID>(stream)); break;
    case kGfxCmd_UploadTexture2D:
    {
        const auto p = Read<UploadTexture2DPayload>(stream);
        // With kUploadKeepsData the stream has just a pointer to the data; without it the bytes
        // themselves follow. The cube and 3D uploads choose the same way, while the sub-data
        // upload passes false and so always takes its bytes from the stream.
        const auto* data = static_cast<const uint8_t*>(
            ReadDataBlock(stream, size_t(p.dataSize), (p.uploadFlags & kUploadKeepsData) != 0));
        real.UploadTexture2D(p.texture, p.dimension, data, size_t(p.dataSize), p.width, p.height, p.format, p.mipCount,
                             p.uploadFlags, p.colorSpace);
        ReleaseTempBuffer();
        break;
    }
    case kGfxCmd_UploadTextureSubData2D:
    {
        const auto p = Read<UploadTextureSubData2DPayload>(stream);
        const auto* data = static_cast<const uint8_t*>(ReadDataBlock(stream, size_t(p.dataSize), false));
        real.UploadTextureSubData2D(p.texture, data, size_t(p.dataSize), p.mipLevel, p.x, p.y, p.width, p.height,
                                    p.format, p.colorSpace);
        ReleaseTempBuffer();
        break;
    }
    case kGfxCmd_UploadTextureCube:
    {
        const auto p = Read<UploadTextureCubePayload>(stream);
        const auto* data = static_cast<const uint8_t*>(
            ReadDataBlock(stream, size_t(p.dataSize), (p.uploadFlags & kUploadKeepsData) != 0));
        real.UploadTextureCube(p.texture, data, size_t(p.dataSize), p.faceDataSize, p.size, p.format, p.mipCount,
                               p.uploadFlags, p.colorSpace);
        ReleaseTempBuffer();
        break;
    }
    case kGfxCmd_UploadTexture3D:
    {
        const auto p = Read<UploadTexture3DPayload>(stream);
        const auto* data = static_cast<const uint8_t*>(
            ReadDataBlock(stream, size_t(p.dataSize), (p.uploadFlags & kUploadKeepsData) != 0));
        real.UploadTexture3D(p.texture, data, size_t(p.dataSize), p.width, p.height, p.depth, p.format, p.mipCount,
                             p.uploadFlags);
        ReleaseTempBuffer();
        break;
    }
    case kGfxCmd_DeleteTexture: real.DeleteTexture(Read<GfxTextureID>(stream)); break;
    case kGfxCmd_GetTextureUploadSize:
    {
        const auto p = Read<TextureUploadSizePayload>(stream);
        const int32_t* v = p.values;
        // The results land in the client's memory, so the client has to wait for the signal before
        // it reads them or lets them go.
        real.GetTextureUploadSize(v[0], v[1], v[2], v[3], v[4], v[5], p.result[0], p.result[1]);
        // The client may go on writing once signalled: the command's bytes are free first.
        stream.ReadSubmitData();
        m_SignalSemaphore.Signal();
        break;
    }
    case kGfxCmd_SetTextureUploadData:
    {
        const auto p = Read<SetTextureUploadDataPayload>(stream);
        const size_t size = size_t(std::max(p.dataSize, 0));
        // A size of zero has nothing in the stream, so no read is made and the device gets a null
        // pointer. Negative sizes end up the same way.
        const void* data = size != 0 ? ReadDataBlock(stream, size, false) : nullptr;
        real.SetTextureUploadData(p.values[0], p.values[1], p.values[2], p.values[3], data, size, p.last);
        ReleaseTempBuffer();
        break;
    }
    case kGfxCmd_BeginFrame: real.BeginFrame(); break;
    case kGfxCmd_EndFrame: real.EndFrame(); break;
    case kGfxCmd_PresentFrame:
    {
        const auto p = Read<PresentPayload>(stream);
        // A present record is in the stream only when hasRecord is set. The signal comes after the
        // present call, so a thread waiting on kPresentSemaphore knows that the call has returned.
        if (p.hasRecord)
        {
            const auto record = Read<GfxPresentRecord>(stream);
            real.PresentToScreen(&record);
        }
        else
            real.PresentFrame();
        if (p.signalPresent)
            m_Semaphores[kPresentSemaphore].Signal();
        break;
    }
    case kGfxCmd_HandleInvalidState:
    {
        bool* result = Read<bool*>(stream);
        *result = real.HandleInvalidState();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_SignalSemaphore.Signal();
        break;
    }
    case kGfxCmd_FinishAndWaitForGPU:
        real.FinishAndWaitForGPU();
        // Sent after the wait, so that the waiting client too is held until the GPU has finished.
        m_SignalSemaphore.Signal();
        break;
    case kGfxCmd_InsertCPUFence:
        // The order matters. The stream's room is given back first, so that a client held at the
        // fence can write again at once. The count rises before the signal, because WaitOnCPUFence
        // tests it on waking: signalled first, it could see the old count and go back to sleep.
        stream.ReadSubmitData();
        m_CompletedCPUFence.fetch_add(1);
        m_Semaphores[kCPUFenceSemaphore].Signal();
        break;
    case kGfxCmd_ImmediateVertex:
    {
        const auto v = Read<Vector3f>(stream);
        real.ImmediateVertex(v.x, v.y, v.z);
        break;
    }
    case kGfxCmd_ImmediateNormal:
    {
        const auto v = Read<Vector3f>(stream);
        real.ImmediateNormal(v.x, v.y, v.z);
        break;
    }
    case kGfxCmd_ImmediateColor:
    {
        const auto c = Read<Vector4f>(stream);
        real.ImmediateColor(c.x, c.y, c.z, c.w);
        break;
    }
    case kGfxCmd_ImmediateTexCoordAll:
    {
        const auto v = Read<Vector3f>(stream);
        real.ImmediateTexCoordAll(v.x, v.y, v.z);
        break;
    }
    case kGfxCmd_ImmediateTexCoord:
    {
        const int32_t unit = Read<int32_t>(stream);
        const auto v = Read<Vector3f>(stream);
        real.ImmediateTexCoord(unit, v.x, v.y, v.z);
        break;
    }
    case kGfxCmd_ImmediateBegin:
    {
        const auto p = Read<ImmediateBeginPayload>(stream);
        // The bindings follow in the stream only when hasBindings is set. The local stands outside
        // the if, because the device is given its address.
        VertexChannelBindings bindings;
        if (p.hasBindings != 0)
            bindings = Read<VertexChannelBindings>(stream);
        real.ImmediateBegin(GfxPrimitiveType(p.topology), p.hasBindings != 0 ? &bindings : nullptr);
        break;
    }
    case kGfxCmd_ImmediateEnd: real.ImmediateEnd(); break;
    case kGfxCmd_CaptureScreenshot:
    {
        const auto p = Read<CaptureScreenshotPayload>(stream);
        *p.result = real.CaptureScreenshot(p.left, p.bottom, p.width, p.height, p.destination);
        stream.ReadSubmitData();
        m_SignalSemaphore.Signal();
        break;
    }
    case kGfxCmd_ReadbackImage:
    {
        const auto p = Read<ReadbackImagePayload>(stream);
        *p.result = real.ReadbackImage(*p.image, p.left, p.bottom, p.width, p.height, p.destX, p.destY);
        m_SignalSemaphore.Signal();
        break;
    }
    case kGfxCmd_GrabIntoRenderTexture:
    {
        const auto p = Read<GrabIntoRenderTexturePayload>(stream);
        real.GrabIntoRenderTexture(RealSurface(p.color), RealSurface(p.depth), p.rect);
        break;
    }
    case kGfxCmd_SetActiveContext:
        real.SetActiveContext(Read<void*>(stream));
        m_SignalSemaphore.Signal();
        break;
    case kGfxCmd_ResetFrameStats: real.ResetFrameStats(); break;
    case kGfxCmd_BeginFrameStats:
        real.GetFrameStats().BeginTiming();
        // The blocked time starts from zero together with the timing, so that
        // kGfxCmd_EndFrameStats subtracts just the waits of this frame.
        m_MainStream->ResetReaderBlockedSeconds();
        break;
    case kGfxCmd_EndFrameStats:
    {
        // Time spent waiting for commands is not the frame's.
        GfxDeviceStats& stats = real.GetFrameStats();
        // Timing is ended first, and the waits come off afterwards: 0.016 seconds timed with 0.006
        // spent waiting leaves 0.010.
        stats.EndWorkerTiming();
        stats.workerRenderTime -= float(m_MainStream->GetReaderBlockedSeconds());
        break;
    }
    case kGfxCmd_SaveStats: real.SaveStats(); break;
    case kGfxCmd_RestoreStats: real.RestoreStats(); break;
    case kGfxCmd_AfterEndFrame:
    {
        // GetLastFrameStats reads m_Stats under the same mutex. The device's stats are closed by
        // AfterEndFrame before the copy, so that the copy holds the finished frame.
        MutexLock lock(m_StatsMutex);
        real.GetFrameStats().AfterEndFrame();
        m_Stats.CopyFrameStatsFrom(real.GetFrameStats());
        break;
    }
    case kGfxCmd_SetGlobalDepthBias:
    {
        const float bias = Read<float>(stream);
        real.SetGlobalDepthBias(bias, Read<float>(stream));
        break;
    }
    case kGfxCmd_SetWireframe: real.SetWireframe(Read<int32_t>(stream) != 0); break;
    case kGfxCmd_Quit:
        // Run sees the flag when this command returns. The signal therefore comes before the
        // thread has released its context, which is why the destructor still waits for the thread
        // itself.
        m_Quit = true;
        m_SignalSemaphore.Signal();
        break;
    case kGfxCmd_CreateIndexBuffer:
    {
        auto* record = Read<ThreadedIndexBuffer*>(stream);
        record->m_RealObject = real.CreateIndexBuffer();
        break;
    }
    case kGfxCmd_CreateVertexBuffer:
    {
        auto* record = Read<ThreadedVertexBuffer*>(stream);
        record->m_RealObject = real.CreateVertexBuffer();
        break;
    }
    case kGfxCmd_UpdateIndexBuffer:
    case kGfxCmd_UpdateVertexBuffer:
    {
        const auto p = Read<UpdateBufferPayload>(stream);
        // When hasData is zero no bytes follow, and the device gets the size with a null pointer.
        // The data is read before the real buffer is looked up, so an update without a real buffer
        // is skipped with the stream still in step.
        const void* data =
            p.hasData != 0 ? ReadDataBlock(stream, size_t(p.size), (p.flags & kBufferUpdateKeepsData) != 0) : nullptr;
        if (command == kGfxCmd_UpdateIndexBuffer)
        {
            if (IndexBuffer* buffer = static_cast<ThreadedIndexBuffer*>(p.buffer)->m_RealObject)
                real.UpdateIndexBuffer(buffer, p.usage, size_t(p.size), data, p.flags);
        }
        else if (VertexBuffer* buffer = static_cast<ThreadedVertexBuffer*>(p.buffer)->m_RealObject)
            real.UpdateVertexBuffer(buffer, p.usage, size_t(p.size), data, p.flags);
        break;
    }
    case kGfxCmd_EndIndexBufferWrite: WriteMappedBuffer<ThreadedIndexBuffer>(stream); break;
    case kGfxCmd_EndVertexBufferWrite: WriteMappedBuffer<ThreadedVertexBuffer>(stream); break;
    case kGfxCmd_DeleteIndexBuffer:
    {
        auto* record = Read<ThreadedIndexBuffer*>(stream);
        if (record->m_RealObject != nullptr)
            real.DeleteIndexBuffer(record->m_RealObject);
        DeleteWithLabel(record, kMemGfxThread);
        break;
    }
    case kGfxCmd_DeleteVertexBuffer:
    {
        auto* record = Read<ThreadedVertexBuffer*>(stream);
        if (record->m_RealObject != nullptr)
            real.DeleteVertexBuffer(record->m_RealObject);
        DeleteWithLabel(record, kMemGfxThread);
        break;
    }
    case kGfxCmd_GetVertexDeclaration:
    {
        auto* declaration = Read<ThreadedVertexDeclaration*>(stream);
        declaration->m_RealObject = real.GetVertexDeclaration(Read<VertexChannelLayout>(stream));
        break;
    }
    case kGfxCmd_DrawBuffers:
    {
        const auto p = Read<DrawBuffersPayload>(stream);
        const int streamCount = std::max(p.streamCount, 0);
        const int rangeCount = std::max(p.rangeCount, 0);
        // Streams come before ranges, and both are taken before the limit is tested, so a refused
        // draw leaves the reader at the next command.
        const auto* streams = ReadCommandArray<VertexStreamSource>(stream, size_t(streamCount));
        const auto* ranges = ReadCommandArray<DrawBuffersRange>(stream, size_t(rangeCount));
        if (streamCount > kMaxVertexStreams)
        {
            ReportTableOverflow("vertex streams", streamCount, kMaxVertexStreams);
            break;
        }
        // The device needs the real buffers, so they are put with the same strides into a table on
        // the stack. Its fixed size is why the count was tested first.
        VertexStreamSource realStreams[kMaxVertexStreams];
        for (int i = 0; i < streamCount; ++i)
            realStreams[i] = {RealBuffer(streams[i].buffer), streams[i].stride};
        real.DrawBuffers(RealBuffer(p.indexBuffer), realStreams, streamCount, ranges, rangeCount,
                         RealDeclaration(p.declaration), p.bindings);
        break;
    }
    case kGfxCmd_DynamicVBOChunk:
    {
        // Copies a chunk of vertices and indices from the stream into the real dynamic buffer.
        // With 4 vertices of stride 32 and 6 indices, 128 bytes and then 12 bytes are read, since
        // an index takes 2.
        const auto p = Read<DynamicVBOChunkPayload>(stream);
        const uint32_t vertexCount = uint32_t(std::max(p.vertexCount, 0));
        const uint32_t indexCount = uint32_t(std::max(p.indexCount, 0));
        DynamicVBO& vbo = real.GetDynamicVBO();
        DynamicVBOChunkHandle handle{nullptr, nullptr, p.chunkRecord};
        const bool granted =
            vbo.GetChunk(uint32_t(p.stride), vertexCount, indexCount, GfxPrimitiveType(p.topology), handle);
        // A refused chunk still consumes its bytes, so the stream stays in step.
        ReadCommandStreamedData(stream, granted ? handle.vertices : nullptr, size_t(vertexCount) * uint32_t(p.stride));
        // The vertex read is made even for zero vertices, the index read only for a nonzero count;
        // the writer has to do the same.
        if (indexCount != 0)
            ReadCommandStreamedData(stream, granted ? handle.indices : nullptr, size_t(indexCount) * sizeof(uint16_t));
        if (granted)
            vbo.ReleaseChunk(handle, vertexCount, indexCount);
        break;
    }
    case kGfxCmd_DynamicVBODrawChunk:
    {
        const auto p = Read<DynamicVBODrawChunkPayload>(stream);
        real.GetDynamicVBO().DrawChunk(p.handle, p.bindings, RealDeclaration(p.declaration), p.stride, p.firstVertex,
                                       p.vertexCount, p.firstIndex, p.indexCount);
        break;
    }
    case kGfxCmd_FinishRendering: real.FinishRendering(); break;
    case kGfxCmd_CallDisplayList:
    {
        auto* list = Read<ThreadedDisplayList*>(stream);
        // The patch values follow the call in the stream, so they are taken before the depth test;
        // a refused list must not leave them behind.
        list->GetData().ReadPatchValues(stream);
        // A call from the main stream brings the reference its play holds; a
        // call inside a list belongs to that list, and its play takes one.
        if (m_PlaybackDepth > 0)
            list->Retain();
        // With room on the stack, PopDisplayList drops the reference when the list ends; without
        // it, the reference is dropped here at once. Either way a call uses up exactly one.
        if (m_PlaybackDepth < m_MaxPlaybackDepth)
            PushDisplayList(list);
        else
        {
            ReportTableOverflow("nested display lists", m_PlaybackDepth + 1, m_MaxPlaybackDepth);
            list->Release();
        }
        break;
    }
    // Popping switches m_CurrentStream, so reading goes on in the calling stream, right after the
    // call.
    case kGfxCmd_DisplayListEnd: PopDisplayList(); break;
    case kGfxCmd_AllocRenderSurface:
    {
        auto* surface = Read<ThreadedRenderSurface*>(stream);
        surface->m_RealObject = real.AllocRenderSurface(Read<bool>(stream));
        break;
    }
    case kGfxCmd_CopyRenderSurfaceDesc:
    {
        // The destination comes first in the stream here, unlike in the resolve commands above,
        // which start with the source.
        RenderSurfaceBase* destination = RealSurface(Read<RenderSurfaceBase*>(stream));
        RenderSurfaceBase* source = RealSurface(Read<RenderSurfaceBase*>(stream));
        if (destination != nullptr && source != nullptr)
            real.CopyRenderSurfaceDesc(destination, source);
        break;
    }
    case kGfxCmd_DeallocRenderSurface:
    {
        auto* surface = Read<ThreadedRenderSurface*>(stream);
        if (surface->m_RealObject != nullptr)
            real.DeallocRenderSurface(surface->m_RealObject);
        DeleteWithLabel(surface, kMemGfxThread);
        break;
    }
    case kGfxCmd_ReacquireDevice:
        // The counterpart of kGfxCmd_ReleaseDevice: the context and the ownership mark are back on
        // this thread before the client is told to go on.
        real.MakeContextCurrent();
        SetRealGfxDeviceThreadOwnership();
        m_SignalSemaphore.Signal();
        break;
    case kGfxCmd_ReleaseDevice:
        // Another thread can make the context current only after this one has let go, so the
        // signal follows. Commands that need the context have to wait until
        // kGfxCmd_ReacquireDevice has been performed.
        real.ReleaseContext();
        m_SignalSemaphore.Signal();
        break;
    case kGfxCmd_IssuePluginEvent: real.IssuePluginEvent(Read<int32_t>(stream)); break;
    case kGfxCmd_IssuePluginEventWithCallback:
    {
        const auto callback = Read<void (*)(void*)>(stream);
        real.IssuePluginEventWithCallback(callback, Read<void*>(stream));
        break;
    }
    case kGfxCmd_SetComputeBufferData:
    {
        const auto buffer = Read<ComputeBufferID>(stream);
        const auto size = size_t(Read<uint64_t>(stream));
        // Compute data goes through m_TempBuffer whatever its size, without the in-place choice of
        // ReadDataBlock, so the client has to write even a few bytes in the streamed form.
        m_TempBuffer.resize(size);
        ReadCommandStreamedData(stream, m_TempBuffer.data(), size);
        real.SetComputeBufferData(buffer, m_TempBuffer.data(), size);
        break;
    }
    case kGfxCmd_GetComputeBufferData:
    {
        const auto buffer = Read<ComputeBufferID>(stream);
        const auto size = size_t(Read<uint64_t>(stream));
        // The device writes into the client's memory, which has to stay valid until the signal.
        real.GetComputeBufferData(buffer, Read<void*>(stream), size);
        stream.ReadSubmitData();
        m_SignalSemaphore.Signal();
        break;
    }
    case kGfxCmd_CopyComputeBufferCount:
    {
        const auto p = Read<std::array<uint32_t, 3>>(stream);
        real.CopyComputeBufferCount(p[0], p[1], p[2]);
        break;
    }
    case kGfxCmd_SetRandomWriteTargetTexture:
    {
        const auto p = Read<std::array<int32_t, 2>>(stream);
        real.SetRandomWriteTargetTexture(p[0], p[1]);
        break;
    }
    case kGfxCmd_SetRandomWriteTargetBuffer:
    {
        const auto p = Read<std::array<int32_t, 2>>(stream);
        real.SetRandomWriteTargetBuffer(p[0], ComputeBufferID(p[1]));
        break;
    }
    case kGfxCmd_ClearRandomWriteTargets: real.ClearRandomWriteTargets(); break;
    case kGfxCmd_CreateComputeProgram:
    {
        auto* cell = Read<ThreadedComputeProgram*>(stream);
        const auto size = size_t(Read<uint64_t>(stream));
        m_TempBuffer.resize(size);
        ReadCommandStreamedData(stream, m_TempBuffer.data(), size);
        // The program's bytes stay in m_TempBuffer just until another command resizes or releases
        // it, so the pointer is good for this call alone.
        cell->m_RealObject = real.CreateComputeProgram(m_TempBuffer.data(), size);
        break;
    }
    case kGfxCmd_DestroyComputeProgram:
    {
        auto* cell = Read<ThreadedComputeProgram*>(stream);
        real.DestroyComputeProgram(cell->m_RealObject);
        DeleteWithLabel(cell, kMemGfxThread);
        break;
    }
    case kGfxCmd_ResolveComputeProgramResources:
    {
        const auto p = Read<ResolveComputeResourcesPayload>(stream);
        // The lists, blocks and samplers belong to the client, which has to leave them alone until
        // the signal.
        real.ResolveComputeProgramResources(RealComputeProgram(p.program), *p.lists, *p.blocks, *p.samplers, p.merge);
        m_SignalSemaphore.Signal();
        break;
    }
    case kGfxCmd_CreateComputeConstantBuffers:
    {
        const int count = std::max(Read<int32_t>(stream), 0);
        ComputeConstantBuffer* const* cells = ReadCommandArray<ComputeConstantBuffer*>(stream, size_t(count));
        // The tables below have kMaxComputeConstantBuffers entries, so a larger count is refused
        // whole, not cut short. The cells were read already, which keeps the stream in step.
        if (count > kMaxComputeConstantBuffers)
        {
            ReportTableOverflow("compute constant buffers", count, kMaxComputeConstantBuffers);
            break;
        }
        uint32_t sizes[kMaxComputeConstantBuffers] = {};
        ComputeConstantBuffer* made[kMaxComputeConstantBuffers] = {};
        // Sizes are gathered from the client's cells, the real buffers are made in one call, and
        // the second loop stores each in its cell. The table starts as nulls, so an entry the
        // device does not fill stays null.
        for (int i = 0; i < count; ++i)
            sizes[i] = AsThreaded(cells[i])->m_Size;
        real.CreateComputeConstantBuffers(count, sizes, made);
        for (int i = 0; i < count; ++i)
            AsThreaded(cells[i])->m_RealObject = made[i];
        break;
    }
    case kGfxCmd_DestroyComputeConstantBuffers:
    {
        const int count = std::max(Read<int32_t>(stream), 0);
        ComputeConstantBuffer* const* cells = ReadCommandArray<ComputeConstantBuffer*>(stream, size_t(count));
        if (count > kMaxComputeConstantBuffers)
        {
            ReportTableOverflow("compute constant buffers", count, kMaxComputeConstantBuffers);
            break;
        }
        ComputeConstantBuffer* buffers[kMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            // The real buffer is fetched before its cell is deleted, since the cell is what leads
            // to it. The device call after the loop uses just the real pointers.
            buffers[i] = RealConstantBuffer(cells[i]);
            if (cells[i] != nullptr)
                DeleteWithLabel(AsThreaded(cells[i]), kMemGfxThread);
        }
        real.DestroyComputeConstantBuffers(count, buffers);
        break;
    }
    case kGfxCmd_CreateComputeBuffer:
    {
        const auto buffer = Read<ComputeBufferID>(stream);
        const auto count = size_t(Read<uint64_t>(stream));
        const auto stride = size_t(Read<uint64_t>(stream));
        real.CreateComputeBuffer(buffer, count, stride, Read<uint32_t>(stream));
        break;
    }
    case kGfxCmd_DestroyComputeBuffer: real.DestroyComputeBuffer(Read<ComputeBufferID>(stream)); break;
    case kGfxCmd_UpdateComputeResources:
    {
        const auto header = Read<std::array<uint32_t, 2>>(stream);
        const int count = int(header[0]);
        const auto* updates = ReadCommandArray<ComputeResourceUpdate>(stream, size_t(count));
        const auto dataSize = size_t(Read<uint64_t>(stream));
        m_TempBuffer.resize(dataSize);
        // All updates share one data block, read before the count is tested so that a refusal
        // leaves nothing behind in the stream.
        ReadCommandStreamedData(stream, m_TempBuffer.data(), dataSize);
        if (count > kMaxComputeConstantBuffers)
        {
            ReportTableOverflow("compute constant buffers", count, kMaxComputeConstantBuffers);
            break;
        }
        ComputeConstantBuffer* buffers[kMaxComputeConstantBuffers] = {};
        uint32_t sizes[kMaxComputeConstantBuffers] = {};
        uint32_t offsets[kMaxComputeConstantBuffers] = {};
        int32_t bindPoints[kMaxComputeConstantBuffers] = {};
        // The device takes parallel arrays, so entry i of each table describes update i.
        for (int i = 0; i < count; ++i)
        {
            buffers[i] = RealConstantBuffer(updates[i].buffer);
            sizes[i] = updates[i].size;
            offsets[i] = updates[i].offset;
            bindPoints[i] = updates[i].bindPoint;
        }
        real.UpdateComputeResources(count, buffers, header[1], m_TempBuffer.data(), sizes, offsets, bindPoints);
        break;
    }
    case kGfxCmd_SetComputeProgramResourceHint:
        real.SetComputeProgramResourceHint(RealComputeProgram(Read<ComputeProgram*>(stream)));
        break;
    case kGfxCmd_SetComputeResources:
    {
        // Each list is read into a table before the next one follows it.
        ComputeShaderResources resources;
        const size_t textureCount = size_t(std::max(Read<int32_t>(stream), 0));
        // The dimension is set to 2 here and replaced from the next list, whose loop stops at the
        // shorter of the two: with 3 textures and 2 dimensions, the third texture keeps 2.
        if (const auto* textures = ReadCommandArray<ComputeTextureWire>(stream, textureCount))
            for (size_t i = 0; i < textureCount; ++i)
                resources.textures.push_back(
                    {GfxTextureID(textures[i].texture), textures[i].unit, 2, textures[i].samplerKind});
        const size_t dimensionCount = size_t(std::max(Read<int32_t>(stream), 0));
        if (const auto* dimensions = ReadCommandArray<int32_t>(stream, dimensionCount))
            for (size_t i = 0; i < std::min(dimensionCount, resources.textures.size()); ++i)
                resources.textures[i].dimension = dimensions[i];
        const size_t bufferCount = size_t(std::max(Read<int32_t>(stream), 0));
        if (const auto* buffers = ReadCommandArray<ComputeReadBufferWire>(stream, bufferCount))
            for (size_t i = 0; i < bufferCount; ++i)
                resources.readBuffers.push_back(
                    {buffers[i].buffer, buffers[i].binding, FromComputeCounterWire(buffers[i].counter)});
        const size_t writeCount = size_t(std::max(Read<int32_t>(stream), 0));
        // The counter's slot, offset and reset flag travel as separate fields and are put together
        // into one ComputeBufferCounter here.
        if (const auto* writes = ReadCommandArray<ComputeRandomWriteWire>(stream, writeCount))
            for (size_t i = 0; i < writeCount; ++i)
                resources.randomWrites.push_back(
                    {writes[i].binding, writes[i].id,
                     ComputeBufferCounter{writes[i].counterSlot, writes[i].counterOffset, writes[i].reset[0] != 0}});
        real.SetComputeResources(resources);
        break;
    }
    case kGfxCmd_DispatchComputeProgram:
    {
        ComputeProgram* program = RealComputeProgram(Read<ComputeProgram*>(stream));
        const auto groups = Read<std::array<int32_t, 3>>(stream);
        real.DispatchComputeProgram(program, groups[0], groups[1], groups[2]);
        break;
    }
    case kGfxCmd_DrawNullGeometry:
    {
        const auto p = Read<std::array<int32_t, 3>>(stream);
        real.DrawNullGeometry(GfxPrimitiveType(p[0]), p[1], p[2]);
        break;
    }
    case kGfxCmd_DrawNullGeometryIndirect:
    {
        const auto p = Read<std::array<uint32_t, 3>>(stream);
        real.DrawNullGeometryIndirect(GfxPrimitiveType(p[0]), p[1], p[2]);
        break;
    }
    case kGfxCmd_SetStereoTarget: real.SetStereoTarget(Read<int32_t>(stream)); break;
    case kGfxCmd_ExternalModuleEventA: real.ExternalModuleEventA(Read<int32_t>(stream)); break;
    case kGfxCmd_ExternalModuleEventB: real.ExternalModuleEventB(Read<int32_t>(stream)); break;
    case kGfxCmd_ExternalModuleEventC: real.ExternalModuleEventC(Read<int32_t>(stream)); break;
    case kGfxCmd_SetTextureLabel:
    {
        const auto texture = Read<GfxTextureID>(stream);
        real.SetTextureLabel(texture, ReadCommandName(stream));
        break;
    }
    case kGfxCmd_SetRenderSurfaceLabel:
    {
        // This label command and those below send the object as a const void pointer, and the cast
        // back is unchecked. The client must have sent it as a RenderSurfaceBase pointer, since a
        // cast from void makes no adjustment between base and derived types.
        auto* surface = static_cast<RenderSurfaceBase*>(const_cast<void*>(Read<const void*>(stream)));
        real.SetRenderSurfaceLabel(RealSurface(surface), ReadCommandName(stream));
        break;
    }
    case kGfxCmd_SetIndexBufferLabel:
    {
        auto* buffer = static_cast<IndexBuffer*>(const_cast<void*>(Read<const void*>(stream)));
        real.SetIndexBufferLabel(RealBuffer(buffer), ReadCommandName(stream));
        break;
    }
    case kGfxCmd_SetVertexBufferLabel:
    {
        auto* buffer = static_cast<VertexBuffer*>(const_cast<void*>(Read<const void*>(stream)));
        real.SetVertexBufferLabel(RealBuffer(buffer), ReadCommandName(stream));
        break;
    }
    case kGfxCmd_SetComputeProgramLabel:
    {
        auto* program = static_cast<ComputeProgram*>(const_cast<void*>(Read<const void*>(stream)));
        real.SetComputeProgramLabel(RealComputeProgram(program), ReadCommandName(stream));
        break;
    }
    case kGfxCmd_GetNativeResourceHandle: real.GetNativeResourceHandle(Read<int32_t>(stream)); break;
    // A number between kGfxCmd_First and kGfxCmd_Last that has no case would also land here, and
    // RunCommand would then still submit what was read.
    default: ReportUnhandledCommand(gLastGfxCommand.load(std::memory_order_relaxed), command); break;
    }
}
