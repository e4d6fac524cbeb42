#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class VertexDeclaration;
struct VertexChannelBindings;

// The chunk a caller writes: its vertex and index memory and the buffer's own
// record of it. The record lives until the frame ends; the caller clears the
// handle after drawing.
struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    void* chunk = nullptr;
};

// The device's shared per-frame vertex and index buffer: callers take a chunk,
// write it, release it with the counts they used and draw it. Chunks live
// until the frame ends.
class DynamicVBO
{
public:
    DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;
    virtual ~DynamicVBO() = default;

    // False when no chunk of that size can be had; the handle's memory is
    // then null.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                          DynamicVBOChunkHandle& handle) = 0;
    // Ends the writing with the counts really written.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) = 0;
    // Draws what the release kept; any number of times within the frame. A
    // zero stride, vertex count or index count means the chunk's own; the
    // first vertex and first index (an index number, not bytes) start the
    // draw that far into the chunk.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                           VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex, uint32_t vertexCount,
                           uint32_t firstIndex, uint32_t indexCount) = 0;
    // The whole chunk as it was released.
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration)
    {
        DrawChunk(handle, bindings, declaration, 0, 0, 0, 0, 0);
    }
    virtual void EndFrame() = 0;
    // A fresh chunk record for a later GetChunk (the handle's chunk), taken
    // on any thread; null where chunks keep no record.
    virtual void* AllocateChunkRecord() { return nullptr; }
};

// The buffer of a device that draws nothing: no chunk is ever handed out.
class NullDynamicVBO final : public DynamicVBO
{
public:
    bool GetChunk(uint32_t, uint32_t, uint32_t, GfxPrimitiveType, DynamicVBOChunkHandle& handle) override
    {
        handle = DynamicVBOChunkHandle();
        return false;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    using DynamicVBO::DrawChunk;
    void DrawChunk(const DynamicVBOChunkHandle&, const VertexChannelBindings&, VertexDeclaration*, uint32_t, uint32_t,
                   uint32_t, uint32_t, uint32_t) override
    {
    }
    void EndFrame() override {}
};
