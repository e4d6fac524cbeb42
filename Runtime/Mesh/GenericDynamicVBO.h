#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/DynamicVBO.h"

#include <deque>

class GfxBuffer;
class GfxDevice;
class IndexBuffer;

// The dynamic buffer over a device's own vertex and index buffers. Usage mode
// 2 sub-allocates chunks from buffers that only grow, in powers of two; the
// other modes (1 and 4) give every chunk of a frame a buffer of its own, sized
// exactly to it. Buffers are reused from the start of their lists each frame.
class GenericDynamicVBO final : public DynamicVBO
{
public:
    static constexpr GfxBufferUsage kUsageSubAllocate = 2;

    GenericDynamicVBO(GfxDevice& device, GfxBufferUsage usage, uint32_t minVertexBufferBytes,
                      uint32_t minIndexBufferBytes);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration) override;
    void EndFrame() override;

private:
    struct ChunkState
    {
        bool indexed = false;
        // Quads handed out with scratch indices, turned into triangles on release.
        bool convertQuads = false;
        uint32_t stride = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        VertexBuffer* vertexBuffer = nullptr;
        IndexBuffer* indexBuffer = nullptr;
        uint32_t vertexOffset = 0;
        uint32_t indexOffset = 0;
    };

    // The buffers of one kind and where the next chunk is written.
    struct BufferList
    {
        dynamic_array<GfxBuffer*> buffers{kMemGfxDevice};
        uint32_t writeOffset = 0;
        int64_t current = -1;
        uint32_t minimumBytes = 0;
    };

    ChunkState* AcquireChunkState();
    void* MapVertexSpace(uint32_t bytes, ChunkState& state);
    void* MapIndexSpace(uint32_t bytes, ChunkState& state);
    GfxBuffer* ChooseBuffer(BufferList& list, uint32_t bytes, uint32_t stride, bool vertices);
    void UnmapChunk(ChunkState& state, uint32_t vertexCount, uint32_t indexCount);
    void ConvertQuads(ChunkState& state, uint32_t vertexCount, uint32_t indexCount);

    GfxDevice& m_Device;
    GfxBufferUsage m_Usage;
    BufferList m_VertexBuffers;
    BufferList m_IndexBuffers;
    // Chunk states keep their addresses: handles point at them.
    std::deque<ChunkState> m_States;
    dynamic_array<ChunkState*> m_FreeStates{kMemGfxDevice};
    dynamic_array<ChunkState*> m_LiveStates{kMemGfxDevice};
    dynamic_array<uint16_t> m_QuadScratch{kMemTempAlloc};
};
