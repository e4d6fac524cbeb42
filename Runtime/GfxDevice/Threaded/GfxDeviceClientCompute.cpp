/*
 * Carries compute calls from the client side of a threaded graphics device to the real one, either
 * by calling it directly or by writing a command into the current stream. m_RecordCommands picks
 * the path, except in the calls that hand back a result, which ask SendsToWorker() and then wait
 * for the worker. Compute programs and constant buffers are given to the caller as client cells
 * that hold the real object in m_RealObject: the direct paths translate a cell before the call,
 * while the recorded paths send its address as it stands. Compute buffers are named by ID and need
 * no cell. The order in which a command's values are written is its format, so it can change only
 * together with the code that plays the command.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <array>

namespace
{
// The direct paths translate at most this many handles at once.
bool WithinDirectTable(int count)
{
    // A count equal to the limit still passes, because the tables have exactly that many slots;
    // one more is logged and refused.
    if (count <= GfxDeviceClient::kMaxComputeConstantBuffers)
        return true;
    ErrorString(Format("GfxDevice: %d compute constant buffers in one call; at most %d are handled", count,
                       GfxDeviceClient::kMaxComputeConstantBuffers)
                    .c_str());
    return false;
}
} // namespace

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    // ID 0 names no buffer, so the call ends before a command is written or the device is touched.
    if (buffer == 0)
        return;
    if (!m_RecordCommands)
        return GetRealDevice().SetComputeBufferData(buffer, data, size);
    // A recording that takes in an upload is marked invalid before the command is written;
    // CreateComputeProgram() does the same.
    MarkRecordingInvalid();
    // Null data counts as zero bytes, so the size recorded below agrees with the data that follows
    // it.
    size = data != nullptr ? size : 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_SetComputeBufferData);
    WriteCommandValue(*m_CurrentStream, buffer);
    WriteCommandValue(*m_CurrentStream, uint64_t(size));
    WriteCommandStreamedData(*m_CurrentStream, data, size);
}

// Has to fill the caller's memory before it returns, so the recorded path is a synchronous command
// followed by a wait.
void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (buffer == 0)
        return;
    if (!SendsToWorker())
        return GetRealDevice().GetComputeBufferData(buffer, destination, size);
    CommandStreamBuffer& stream = BeginSynchronousCommand(kGfxCmd_GetComputeBufferData);
    WriteCommandValue(stream, buffer);
    WriteCommandValue(stream, uint64_t(size));
    // The caller's own pointer is sent. It stays usable because the wait below keeps this call
    // from returning before the worker has answered.
    WriteCommandValue(stream, destination);
    WaitForWorker();
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    if (!m_RecordCommands)
        return GetRealDevice().CopyComputeBufferCount(source, destination, offset);
    WriteCommand(*m_CurrentStream, kGfxCmd_CopyComputeBufferCount);
    WriteCommandValue(*m_CurrentStream, std::array<uint32_t, 3>{source, destination, offset});
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, GfxTextureID texture)
{
    // Set on both paths at the time of the call, so HasRandomWriteTargets() can answer without
    // asking the device. It is a flag and not a count: one ClearRandomWriteTargets() lowers it,
    // however many targets were set.
    m_RandomWriteTargets = true;
    if (!m_RecordCommands)
        return GetRealDevice().SetRandomWriteTargetTexture(index, texture);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetRandomWriteTargetTexture);
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 2>{index, texture});
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTargets = true;
    if (!m_RecordCommands)
        return GetRealDevice().SetRandomWriteTargetBuffer(index, buffer);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetRandomWriteTargetBuffer);
    // Brace initialisation rejects narrowing, so the ID is cast explicitly to share an array with
    // the signed index.
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 2>{index, int32_t(buffer)});
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargets = false;
    if (!m_RecordCommands)
        return GetRealDevice().ClearRandomWriteTargets();
    WriteCommand(*m_CurrentStream, kGfxCmd_ClearRandomWriteTargets);
}

bool GfxDeviceClient::HasRandomWriteTargets() const
{
    // Follows the order of the client's calls, which may be ahead of the commands played so far.
    return GetGraphicsCaps().hasComputeShader && m_RandomWriteTargets;
}

// Returns the address of a client cell, never the real program. On the recorded path the caller
// therefore has a handle before a real program exists.
ComputeProgram* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    auto* cell = NewWithLabel<ThreadedComputeProgram>(kMemGfxThread);
    if (!m_RecordCommands)
    {
        cell->m_RealObject = GetRealDevice().CreateComputeProgram(code, size);
        // The cast only disguises the cell. The pointer must go back through AsThreaded() or
        // RealComputeProgram() before anything is read from it.
        return reinterpret_cast<ComputeProgram*>(cell);
    }
    MarkRecordingInvalid();
    size = code != nullptr ? size : 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_CreateComputeProgram);
    // The cell travels with the command so that the program made from the code can be tied to the
    // handle the caller already holds.
    WriteCommandValue(*m_CurrentStream, cell);
    WriteCommandValue(*m_CurrentStream, uint64_t(size));
    WriteCommandStreamedData(*m_CurrentStream, code, size);
    return reinterpret_cast<ComputeProgram*>(cell);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgram*& program)
{
    if (program == nullptr)
        return;
    ThreadedComputeProgram* cell = AsThreaded(program);
    // Cleared on both paths, so the caller is not left with a handle to a cell that is about to
    // go.
    program = nullptr;
    if (!m_RecordCommands)
    {
        // The real program goes first, since its address is kept in the cell that the next line
        // frees.
        GetRealDevice().DestroyComputeProgram(cell->m_RealObject);
        DeleteWithLabel(cell, kMemGfxThread);
        return;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_DestroyComputeProgram);
    // The cell is not freed here, because commands written earlier may still name it; it is handed
    // over with this command.
    WriteCommandValue(*m_CurrentStream, cell);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramResourceLists& lists,
                                                     std::vector<ComputeUniformBlock>& blocks,
                                                     std::vector<ComputeSamplerEntry>& samplers, bool merge)
{
    if (program == nullptr)
        return;
    if (!SendsToWorker())
        return GetRealDevice().ResolveComputeProgramResources(RealComputeProgram(program), lists, blocks, samplers,
                                                              merge);
    // The payload points at the caller's own containers, so there is nothing to copy back
    // afterwards. Returning before the worker is done would leave it writing into containers the
    // caller may already be reading or destroying.
    WriteCommandValue(BeginSynchronousCommand(kGfxCmd_ResolveComputeProgramResources),
                      ResolveComputeResourcesPayload{program, &lists, &blocks, &samplers, merge});
    WaitForWorker();
}

// Makes the cells first on both paths, so the recorded array already holds the handles the caller
// will use.
void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** buffers)
{
    // A negative count becomes 0; otherwise the conversion to size_t below would turn it into a
    // huge length.
    count = std::max(count, 0);
    for (int i = 0; i < count; ++i)
    {
        auto* cell = NewWithLabel<ThreadedComputeConstantBuffer>(kMemGfxThread);
        cell->m_Size = sizes[i];
        buffers[i] = reinterpret_cast<ComputeConstantBuffer*>(cell);
    }
    if (count == 0)
        return;
    if (m_RecordCommands)
    {
        WriteCommand(*m_CurrentStream, kGfxCmd_CreateComputeConstantBuffers);
        WriteCommandValue(*m_CurrentStream, int32_t(count));
        // The sizes are not written separately, because each cell carries its own in m_Size.
        WriteCommandArray(*m_CurrentStream, buffers, size_t(count));
        return;
    }
    if (!WithinDirectTable(count))
        return;
    // The real device returns its handles in a table of their own, so they do not overwrite the
    // cells in the caller's array.
    ComputeConstantBuffer* real[kMaxComputeConstantBuffers] = {};
    GetRealDevice().CreateComputeConstantBuffers(count, sizes, real);
    for (int i = 0; i < count; ++i)
        AsThreaded(buffers[i])->m_RealObject = real[i];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** buffers)
{
    count = std::max(count, 0);
    if (count == 0)
        return;
    if (m_RecordCommands)
    {
        WriteCommand(*m_CurrentStream, kGfxCmd_DestroyComputeConstantBuffers);
        WriteCommandValue(*m_CurrentStream, int32_t(count));
        WriteCommandArray(*m_CurrentStream, buffers, size_t(count));
    }
    else if (WithinDirectTable(count))
    {
        ComputeConstantBuffer* real[kMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            // The real pointer must be read out before the cell that holds it is deleted below.
            real[i] = RealConstantBuffer(buffers[i]);
            if (buffers[i] != nullptr)
                DeleteWithLabel(AsThreaded(buffers[i]), kMemGfxThread);
        }
        GetRealDevice().DestroyComputeConstantBuffers(count, real);
    }
    // Comes last because both branches read the handles from this same array.
    std::fill(buffers, buffers + count, nullptr);
}

// The caller supplies the ID, so no cell is made and nothing has to be returned on either path.
void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!m_RecordCommands)
        return GetRealDevice().CreateComputeBuffer(buffer, count, stride, flags);
    WriteCommand(*m_CurrentStream, kGfxCmd_CreateComputeBuffer);
    WriteCommandValue(*m_CurrentStream, buffer);
    WriteCommandValue(*m_CurrentStream, uint64_t(count));
    WriteCommandValue(*m_CurrentStream, uint64_t(stride));
    WriteCommandValue(*m_CurrentStream, flags);
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (buffer == 0)
        return;
    if (!m_RecordCommands)
        return GetRealDevice().DestroyComputeBuffer(buffer);
    WriteCommand(*m_CurrentStream, kGfxCmd_DestroyComputeBuffer);
    WriteCommandValue(*m_CurrentStream, buffer);
}

// Sends one record per buffer, dirty or not, then a single block with the values. The mask tells
// which buffers take new values from that block.
void GfxDeviceClient::UpdateComputeResources(int count, ComputeConstantBuffer** buffers, uint32_t dirtyMask,
                                             const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                             const int32_t* bindPoints)
{
    if (count <= 0)
        return;
    if (!m_RecordCommands)
    {
        if (!WithinDirectTable(count))
            return;
        // Translated into a separate table so that the caller's array keeps its client handles.
        ComputeConstantBuffer* real[kMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
            real[i] = RealConstantBuffer(buffers[i]);
        return GetRealDevice().UpdateComputeResources(count, real, dirtyMask, data, sizes, offsets, bindPoints);
    }
    // The values the dirty buffers read: up to the end of the last range.
    uint64_t dataSize = 0;
    // Gathers the parallel arrays into one record per buffer, so a single array is written.
    std::vector<ComputeResourceUpdate> updates(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        updates[size_t(i)] = {buffers[i], sizes[i], offsets[i], bindPoints[i]};
        // The mask has 32 bits and a longer shift is undefined, so buffers from index 32 on add
        // nothing to the size. With mask 5, offsets 0, 64, 128 and sizes 64, 64, 32, buffers 0 and
        // 2 count: dataSize becomes 64, then 160. The bytes of buffer 1 lie inside that range and
        // travel too. The sum is made in 64 bits so that it cannot wrap.
        if (i < 32 && (dirtyMask >> i & 1) != 0)
            dataSize = std::max(dataSize, uint64_t(offsets[i]) + sizes[i]);
    }
    // Without data the recorded size has to be 0, or a reader would expect values that were never
    // written.
    if (data == nullptr)
        dataSize = 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_UpdateComputeResources);
    WriteCommandValue(*m_CurrentStream, std::array<uint32_t, 2>{uint32_t(count), dirtyMask});
    WriteCommandArray(*m_CurrentStream, updates.data(), updates.size());
    WriteCommandValue(*m_CurrentStream, dataSize);
    WriteCommandStreamedData(*m_CurrentStream, data, size_t(dataSize));
}

// Writes the lists one after another, each behind its own count, so that a reader can tell where
// one ends and the next begins.
void GfxDeviceClient::SetComputeResources(const ComputeShaderResources& resources)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetComputeResources(resources);
    CommandStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(stream, kGfxCmd_SetComputeResources);
    WriteCommandValue(stream, int32_t(resources.textures.size()));
    for (const ComputeTextureBinding& texture : resources.textures)
        WriteCommandValue(stream, ComputeTextureWire{uint32_t(texture.texture), texture.unit, texture.samplerKind});
    // The dimensions form a second list in the same order as the first, so entry i here belongs to
    // texture i above.
    WriteCommandValue(stream, int32_t(resources.textures.size()));
    for (const ComputeTextureBinding& texture : resources.textures)
        WriteCommandValue(stream, int32_t(texture.dimension));
    WriteCommandValue(stream, int32_t(resources.readBuffers.size()));
    for (const ComputeBufferBinding& buffer : resources.readBuffers)
        WriteCommandValue(stream,
                          ComputeReadBufferWire{buffer.buffer, buffer.binding, ToComputeCounterWire(buffer.counter)});
    WriteCommandValue(stream, int32_t(resources.randomWrites.size()));
    for (const ComputeRandomWrite& target : resources.randomWrites)
        WriteCommandValue(stream, ComputeRandomWriteWire{target.binding,
                                                         target.id,
                                                         target.counter.slot,
                                                         target.counter.offset,
                                                         {target.counter.reset ? 1u : 0u, 0}});
}

void GfxDeviceClient::SetComputeProgramResourceHint(ComputeProgram* program)
{
    if (program == nullptr)
        return;
    if (!m_RecordCommands)
        return GetRealDevice().SetComputeProgramResourceHint(RealComputeProgram(program));
    WriteCommand(*m_CurrentStream, kGfxCmd_SetComputeProgramResourceHint);
    // The cell itself is recorded, since at this point it may not hold a real program yet.
    WriteCommandValue(*m_CurrentStream, program);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
{
    if (program == nullptr)
        return;
    if (!m_RecordCommands)
        return GetRealDevice().DispatchComputeProgram(RealComputeProgram(program), x, y, z);
    WriteCommand(*m_CurrentStream, kGfxCmd_DispatchComputeProgram);
    WriteCommandValue(*m_CurrentStream, program);
    // The group counts pass through unchecked, zero and negative values included.
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 3>{x, y, z});
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_RecordCommands)
        return GetRealDevice().DrawNullGeometry(topology, vertexCount, instanceCount);
    WriteCommand(*m_CurrentStream, kGfxCmd_DrawNullGeometry);
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 3>{topology, vertexCount, instanceCount});
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    if (!m_RecordCommands)
        return GetRealDevice().DrawNullGeometryIndirect(topology, arguments, offset);
    WriteCommand(*m_CurrentStream, kGfxCmd_DrawNullGeometryIndirect);
    // No vertex or instance count is recorded: an indirect draw takes them from the arguments
    // buffer, starting at the offset.
    WriteCommandValue(*m_CurrentStream, std::array<uint32_t, 3>{uint32_t(topology), arguments, offset});
}
