#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <cstdint>

class GfxDeviceClient;

// The threaded client's dynamic buffer. While the client sends commands a
// chunk is client memory: releasing it sends its bytes, which the worker
// writes into a chunk of the real device's buffer, and drawing it sends a
// draw of that chunk. Otherwise every operation goes to the real device's
// buffer. One chunk at a time: get, write, release, then draw it any number
// of times until the next get.
class ThreadedDynamicVBO final : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& device);

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    using DynamicVBO::DrawChunk;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex, uint32_t vertexCount,
                   uint32_t firstIndex, uint32_t indexCount) override;
    // The real buffer's frames end on the device that owns it.
    void EndFrame() override {}

private:
    DynamicVBO& RealVBO();

    GfxDeviceClient& m_Device;
    dynamic_array<uint8_t> m_VertexStaging{kMemTempAlloc};
    dynamic_array<uint16_t> m_IndexStaging{kMemTempAlloc};
    uint32_t m_ReleasedVertexCount = 0;
    uint32_t m_ReleasedIndexCount = 0;
    uint32_t m_ChunkStride = 0;
    GfxPrimitiveType m_ChunkRenderMode = kPrimitiveTriangles;
    // The last released chunk was sent and can be drawn.
    bool m_ChunkHasData = false;
};
