/*
 * Lets the client fill vertex and index chunks without waiting for the real device. GetChunk hands
 * out staging memory, ReleaseChunk copies the used part into the command stream, and DrawChunk
 * sends draws that name the same chunk record. When the client is not sending commands, each call
 * goes straight to the real buffer. That mode must not change between getting a chunk and its last
 * draw, since the two modes hand out different memory.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"

#include <algorithm>

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& device) : m_Device(device) {}

DynamicVBO& ThreadedDynamicVBO::RealVBO()
{
    return m_Device.GetRealDevice().GetDynamicVBO();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                                  DynamicVBOChunkHandle& handle)
{
    if (!m_Device.IsSendingCommands())
        return RealVBO().GetChunk(stride, maxVertices, maxIndices, topology, handle);
    // Kept because ReleaseChunk is given neither, yet must send both.
    m_ChunkStride = stride;
    m_ChunkRenderMode = topology;
    bool ok = true;
    if (maxVertices != 0)
    {
        // Widened before multiplying: a stride of 32 with 200 million vertices is 6.4 billion
        // bytes, more than 32 bits hold.
        m_VertexStaging.resize(size_t(stride) * maxVertices);
        handle.vertices = m_VertexStaging.data();
        ok = handle.vertices != nullptr;
    }
    if (maxIndices != 0)
    {
        m_IndexStaging.resize(maxIndices);
        handle.indices = m_IndexStaging.data();
        ok = ok && handle.indices != nullptr;
    }
    // The record comes from the real buffer although the bytes are staged here, so the chunk and
    // draw commands can both refer to it.
    handle.chunk = RealVBO().AllocateChunkRecord();
    return ok && handle.chunk != nullptr;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Device.IsSendingCommands())
    {
        RealVBO().ReleaseChunk(handle, vertexCount, indexCount);
        return;
    }
    // Counts beyond what was taken are cut to it: only staged bytes are sent.
    const size_t stagedVertices = m_ChunkStride != 0 ? m_VertexStaging.size() / m_ChunkStride : 0;
    // With a stride of 16 and 100 vertices taken, staging holds 1600 bytes; a release of 120
    // vertices is cut to 1600 / 16 = 100.
    const uint32_t vertices = uint32_t(std::min<size_t>(vertexCount, stagedVertices));
    const uint32_t indices = uint32_t(std::min<size_t>(indexCount, m_IndexStaging.size()));
    m_ReleasedVertexCount = vertices;
    m_ReleasedIndexCount = indices;
    // A chunk taken with indices draws nothing without them.
    const bool indexed = !m_IndexStaging.empty();
    // Four vertices released with no indices from a chunk taken with six are not sent, and later
    // draws of it do nothing.
    m_ChunkHasData = vertices != 0 && !(indexed && indices == 0);
    if (m_ChunkHasData)
    {
        CommandStreamBuffer& stream = m_Device.GetCurrentStream();
        WriteCommand(stream, kGfxCmd_DynamicVBOChunk);
        WriteCommandValue(stream, DynamicVBOChunkPayload{int32_t(m_ChunkStride), int32_t(vertices), int32_t(indices),
                                                         int32_t(m_ChunkRenderMode), handle.chunk});
        WriteCommandStreamedData(stream, m_VertexStaging.data(), size_t(vertices) * m_ChunkStride);
        // The index block is left out when empty; the count in the payload tells the reader
        // whether to expect it.
        if (indices != 0)
            WriteCommandStreamedData(stream, m_IndexStaging.data(), size_t(indices) * sizeof(uint16_t));
        stream.WriteSubmitData();
    }
    // Nothing stays allocated between chunks.
    m_VertexStaging = dynamic_array<uint8_t>(kMemTempAlloc);
    // Also resets the test for an indexed chunk: left-over indices would make a following chunk
    // without indices look indexed and be dropped.
    m_IndexStaging = dynamic_array<uint16_t>(kMemTempAlloc);
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                   VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex,
                                   uint32_t vertexCount, uint32_t firstIndex, uint32_t indexCount)
{
    if (!m_Device.IsSendingCommands())
    {
        // The real buffer needs the real declaration. The command below carries the client's
        // record instead, as the real object may not exist yet.
        RealVBO().DrawChunk(handle, bindings, RealDeclaration(declaration), stride, firstVertex, vertexCount,
                            firstIndex, indexCount);
        return;
    }
    if (!m_ChunkHasData)
        return;
    // Comes before the draw command is written, so anything it adds to the stream precedes the
    // draw.
    m_Device.BeforeDrawCall();
    // A count of 0 means the whole released chunk: after releasing 100 vertices, 0 is sent as 100.
    DynamicVBODrawChunkPayload payload{bindings,    declaration,
                                       handle,      stride,
                                       firstVertex, vertexCount != 0 ? vertexCount : m_ReleasedVertexCount,
                                       firstIndex,  indexCount != 0 ? indexCount : m_ReleasedIndexCount};
    CommandStreamBuffer& stream = m_Device.GetCurrentStream();
    WriteCommand(stream, kGfxCmd_DynamicVBODrawChunk);
    WriteCommandValue(stream, payload);
    stream.WriteSubmitData();
}
