#include "Runtime/Mesh/GenericDynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <bit>

namespace
{
constexpr uint32_t kIndexSize = sizeof(uint16_t);
constexpr uint32_t kQuadTriangleIndices = 6;

uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

uint32_t DivideUp(uint32_t value, uint32_t divisor)
{
    return (value + divisor - 1) / divisor;
}
} // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, GfxBufferUsage usage, uint32_t minVertexBufferBytes,
                                     uint32_t minIndexBufferBytes)
    : m_Device(device), m_Usage(usage)
{
    m_VertexBuffers.minimumBytes = minVertexBufferBytes;
    m_IndexBuffers.minimumBytes = minIndexBufferBytes;
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (GfxBuffer* buffer : m_VertexBuffers.buffers)
        m_Device.DeleteVertexBuffer(static_cast<VertexBuffer*>(buffer));
    for (GfxBuffer* buffer : m_IndexBuffers.buffers)
        m_Device.DeleteIndexBuffer(static_cast<IndexBuffer*>(buffer));
}

GenericDynamicVBO::ChunkState* GenericDynamicVBO::AcquireChunkState()
{
    ChunkState* state;
    if (m_FreeStates.empty())
    {
        state = &m_States.emplace_back();
    }
    else
    {
        state = m_FreeStates.back();
        m_FreeStates.pop_back();
        *state = ChunkState();
    }
    m_LiveStates.push_back(state);
    return state;
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                                 DynamicVBOChunkHandle& handle)
{
    if (handle.chunk == nullptr)
        handle.chunk = AcquireChunkState();
    ChunkState& state = *static_cast<ChunkState*>(handle.chunk);
    state.stride = stride;
    state.vertexCount = maxVertices;
    state.indexCount = maxIndices;
    state.topology = topology;
    state.indexed = maxIndices != 0;
    handle.vertices = nullptr;
    handle.indices = nullptr;

    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    uint64_t indexBytes = uint64_t(kIndexSize) * maxIndices;
    bool ok = vertexBytes <= UINT32_MAX && indexBytes <= UINT32_MAX;
    state.convertQuads = topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad;
    if (ok && state.convertQuads)
    {
        // The device gets triangle indices on release; callers write quad corners here.
        m_QuadScratch.resize(maxIndices);
        handle.indices = m_QuadScratch.data();
        indexBytes = 0;
    }
    if (ok && vertexBytes != 0)
    {
        handle.vertices = MapVertexSpace(uint32_t(vertexBytes), state);
        ok = handle.vertices != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle.indices = static_cast<uint16_t*>(MapIndexSpace(uint32_t(indexBytes), state));
        ok = handle.indices != nullptr;
    }
    if (ok)
        return true;
    state.vertexCount = 0;
    state.indexCount = 0;
    UnmapChunk(state, 0, 0);
    handle.vertices = nullptr;
    handle.indices = nullptr;
    return false;
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (handle.chunk == nullptr)
        return;
    ChunkState& state = *static_cast<ChunkState*>(handle.chunk);
    // A caller never writes more than it asked room for.
    state.vertexCount = std::min(vertexCount, state.vertexCount);
    state.indexCount = std::min(indexCount, state.indexCount);
    if (state.convertQuads)
        ConvertQuads(state, state.vertexCount, state.indexCount);
    UnmapChunk(state, state.vertexCount, state.indexCount);
}

void GenericDynamicVBO::ConvertQuads(ChunkState& state, uint32_t vertexCount, uint32_t indexCount)
{
    // An indexed chunk's corners are the caller's scratch indices, else the vertices in order.
    const bool cornersFromScratch = state.indexed;
    const uint32_t quads = (cornersFromScratch ? indexCount : vertexCount) / 4;
    state.convertQuads = false;
    state.indexed = true;
    state.topology = kPrimitiveTriangles;
    state.indexCount = 0;
    uint16_t* triangles =
        quads == 0 ? nullptr : static_cast<uint16_t*>(MapIndexSpace(quads * kQuadTriangleIndices * kIndexSize, state));
    if (triangles != nullptr)
    {
        for (uint32_t quad = 0; quad < quads; ++quad)
        {
            uint16_t corner[4];
            for (uint32_t i = 0; i < 4; ++i)
                corner[i] = cornersFromScratch ? m_QuadScratch[4 * quad + i] : uint16_t(4 * quad + i);
            const uint16_t quadTriangles[kQuadTriangleIndices] = {corner[0], corner[1], corner[2],
                                                                  corner[0], corner[2], corner[3]};
            std::copy_n(quadTriangles, kQuadTriangleIndices, triangles + quad * kQuadTriangleIndices);
        }
        state.indexCount = quads * kQuadTriangleIndices;
    }
    m_QuadScratch.clear();
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                  VertexDeclaration* declaration)
{
    if (handle.chunk == nullptr)
        return;
    const ChunkState& state = *static_cast<const ChunkState*>(handle.chunk);
    if ((state.indexed && state.indexCount == 0) || state.vertexCount == 0 || state.vertexBuffer == nullptr)
        return;
    const VertexStreamSource stream{state.vertexBuffer, state.stride};
    DrawBuffersRange range;
    range.topology = state.topology;
    range.vertexCount = state.vertexCount;
    const uint32_t firstVertex = DivideUp(state.vertexOffset, std::max(state.stride, 1u));
    if (state.indexed)
    {
        range.firstIndexByte = state.indexOffset;
        range.indexCount = state.indexCount;
        range.baseVertex = firstVertex;
    }
    else
    {
        range.firstVertex = firstVertex;
    }
    m_Device.DrawBuffers(state.indexed ? state.indexBuffer : nullptr, &stream, 1, &range, 1, declaration, bindings);
}

void GenericDynamicVBO::EndFrame()
{
    for (ChunkState* state : m_LiveStates)
        m_FreeStates.push_back(state);
    m_LiveStates.clear();
    for (BufferList* list : {&m_VertexBuffers, &m_IndexBuffers})
    {
        list->current = -1;
        list->writeOffset = 0;
    }
}

void* GenericDynamicVBO::MapVertexSpace(uint32_t bytes, ChunkState& state)
{
    auto* buffer = static_cast<VertexBuffer*>(ChooseBuffer(m_VertexBuffers, bytes, state.stride, true));
    state.vertexBuffer = buffer;
    return buffer != nullptr ? m_Device.BeginVertexBufferWrite(buffer, m_VertexBuffers.writeOffset, bytes) : nullptr;
}

void* GenericDynamicVBO::MapIndexSpace(uint32_t bytes, ChunkState& state)
{
    auto* buffer = static_cast<IndexBuffer*>(ChooseBuffer(m_IndexBuffers, bytes, state.stride, false));
    state.indexBuffer = buffer;
    return buffer != nullptr ? m_Device.BeginIndexBufferWrite(buffer, m_IndexBuffers.writeOffset, bytes) : nullptr;
}

GfxBuffer* GenericDynamicVBO::ChooseBuffer(BufferList& list, uint32_t bytes, uint32_t stride, bool vertices)
{
    if (m_Usage != kUsageSubAllocate || list.current < 0)
    {
        ++list.current;
        list.writeOffset = 0;
    }
    else
    {
        list.writeOffset = RoundUp(list.writeOffset, stride);
        const GfxBuffer* current = list.buffers[size_t(list.current)];
        if (uint64_t(list.writeOffset) + bytes >= current->GetBufferSize())
        {
            ++list.current;
            list.writeOffset = 0;
        }
    }
    if (size_t(list.current) == list.buffers.size())
    {
        GfxBuffer* created = vertices ? static_cast<GfxBuffer*>(m_Device.CreateVertexBuffer())
                                      : static_cast<GfxBuffer*>(m_Device.CreateIndexBuffer());
        if (created == nullptr)
        {
            --list.current;
            return nullptr;
        }
        list.buffers.push_back(created);
    }
    GfxBuffer* buffer = list.buffers[size_t(list.current)];

    const uint32_t needed = std::max(bytes, list.minimumBytes);
    constexpr uint32_t kLargestPowerOfTwo = 0x80000000u;
    if (m_Usage == kUsageSubAllocate && needed > kLargestPowerOfTwo)
        return nullptr;
    size_t size = buffer->GetBufferSize();
    if (m_Usage != kUsageSubAllocate ? size != needed : size < needed)
    {
        size = m_Usage != kUsageSubAllocate ? needed : std::bit_ceil(needed);
        if (vertices)
            m_Device.UpdateVertexBuffer(static_cast<VertexBuffer*>(buffer), m_Usage, size, nullptr, 0);
        else
            m_Device.UpdateIndexBuffer(static_cast<IndexBuffer*>(buffer), m_Usage, size, nullptr, 0);
    }
    return buffer->GetBufferSize() >= needed ? buffer : nullptr;
}

void GenericDynamicVBO::UnmapChunk(ChunkState& state, uint32_t vertexCount, uint32_t indexCount)
{
    const uint32_t vertexBytes = vertexCount * state.stride;
    const uint32_t indexBytes = indexCount * kIndexSize;
    state.vertexOffset = m_VertexBuffers.writeOffset;
    m_VertexBuffers.writeOffset += vertexBytes;
    state.indexOffset = m_IndexBuffers.writeOffset;
    m_IndexBuffers.writeOffset += indexBytes;
    if (state.vertexBuffer != nullptr)
        m_Device.EndVertexBufferWrite(state.vertexBuffer, vertexBytes);
    if (state.indexBuffer != nullptr)
        m_Device.EndIndexBufferWrite(state.indexBuffer, indexBytes);
}
