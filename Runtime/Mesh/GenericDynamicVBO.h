#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class GfxDevice;
class IndexBuffer;

// The dynamic buffer over a device's own vertex and index buffers. Usage mode
// 2 sub-allocates chunks from buffers that only grow, in powers of two; the
// other modes (1 and 4) give every chunk of a frame a buffer of its own, sized
// exactly to it. Buffers are reused from the start of their lists each frame.
// The record of one requested chunk. Records come from a pool shared by every
// dynamic buffer and live until the end of the frame they were stamped in.
struct DynamicVBOChunkState
{
    bool indexed = false;
    // Quads handed out with scratch indices, turned into triangles on release.
    bool convertQuads = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // -1 until the first request.
    int32_t topology = -1;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    // The frame counter when the chunk was handed out; -1 until then.
    int32_t frameStamp = -1;
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    DynamicVBOChunkState* nextLive = nullptr;
};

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
    using DynamicVBO::DrawChunk;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex, uint32_t vertexCount,
                   uint32_t firstIndex, uint32_t indexCount) override;
    // Gives back the chunk records of frames that have passed, restarts the
    // buffers from the beginning and advances the shared frame counter.
    void EndFrame() override;
    // Kept through the end of the frame that is running: the record is for a
    // chunk the threaded client hands out now and the worker gets later.
    void* AllocateChunkRecord() override;

    // The frame counter shared by every dynamic buffer; it skips -1, the
    // stamp of a fresh record.
    static int32_t GetFrameCounter();
    // Whether the latest GetChunk handed out a chunk.
    bool LastChunkSucceeded() const { return m_LastChunkSucceeded; }

private:
    // The buffers of one kind and where the next chunk is written.
    struct BufferList
    {
        dynamic_array<GfxBuffer*> buffers{kMemDefault};
        uint32_t writeOffset = 0;
        int64_t current = -1;
        uint32_t minimumBytes = 0;
    };

    // The record's frame stamp tells the end of which frame gives it back.
    static DynamicVBOChunkState* AcquireChunkState(int32_t frameStamp);
    void* MapVertexSpace(uint32_t bytes, DynamicVBOChunkState& state);
    void* MapIndexSpace(uint32_t bytes, DynamicVBOChunkState& state);
    GfxBuffer* ChooseBuffer(BufferList& list, uint32_t bytes, uint32_t stride, bool vertices);
    void UnmapChunk(DynamicVBOChunkState& state, uint32_t vertexCount, uint32_t indexCount);
    void ConvertQuads(DynamicVBOChunkState& state, uint32_t vertexCount, uint32_t indexCount);
    // Gives the quad scratch's temporary memory back: it must not stay taken past the chunk.
    void FreeQuadScratch();

    GfxDevice& m_Device;
    GfxBufferUsage m_Usage;
    BufferList m_VertexBuffers;
    BufferList m_IndexBuffers;
    // Only while a quad chunk is open: freed when it is released.
    dynamic_array<uint16_t> m_QuadScratch{kMemTempAlloc};
    bool m_LastChunkSucceeded = false;
};
