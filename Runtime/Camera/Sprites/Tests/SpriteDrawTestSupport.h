/*
 * Lets sprite tests inspect what a draw would have sent to the graphics device. The device
 * installs itself as the current one and supplies a dynamic buffer that keeps its chunks in
 * ordinary memory. A chunk is handed out, filled by the caller, trimmed on release and copied into
 * a record when drawn, so the records outlive the frame. A helper builds the quad whose corners
 * and indices the tests look for in those records.
 */
#pragma once

#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

// A dynamic buffer that keeps the bytes of every chunk and records each draw
// with what was released into it.
class CapturingDynamicVBO final : public DynamicVBO
{
public:
    struct Draw
    {
        uint32_t stride;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint32_t channelMask;
        VertexDeclaration* declaration;

        template<class T>
        T Read(uint32_t vertex, uint32_t offset) const
        {
            // Copied bytewise because a byte offset need not be aligned for T. Nothing checks the
            // range, so the value has to lie within the released vertices.
            T value;
            std::memcpy(&value, vertices.data() + vertex * stride + offset, sizeof(T));
            return value;
        }
    };

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        // Reset before the refusal, so a caller that is turned down gets an empty handle and not
        // an old chunk.
        handle = DynamicVBOChunkHandle();
        if (refuseChunks)
            return false;
        Chunk& chunk = m_Chunks.emplace_back();
        chunk.stride = stride;
        // The fill values differ from zero, so a vertex byte or index that the caller left
        // unwritten does not pass for a written 0.
        chunk.vertices.assign(size_t(stride) * maxVertices, 0xAB);
        chunk.indices.assign(maxIndices, 0xFFFF);
        handle.vertices = chunk.vertices.data();
        handle.indices = chunk.indices.data();
        handle.chunk = &chunk;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override
    {
        Chunk& chunk = *static_cast<Chunk*>(handle.chunk);
        // Drops the unused tail, so the sizes in a later Draw are the counts really written and
        // not the maximum asked for.
        chunk.vertices.resize(size_t(chunk.stride) * vertexCount);
        chunk.indices.resize(indexCount);
    }
    using DynamicVBO::DrawChunk;
    // Sprites draw whole chunks: the draw overrides stay at 0.
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex, uint32_t vertexCount,
                   uint32_t firstIndex, uint32_t indexCount) override
    {
        EXPECT_EQ(stride + firstVertex + vertexCount + firstIndex + indexCount, 0u);
        const Chunk& chunk = *static_cast<const Chunk*>(handle.chunk);
        draws.push_back({chunk.stride, chunk.vertices, chunk.indices, bindings.channelMask, declaration});
    }
    // Handles from this frame dangle afterwards; draws holds copies and stays.
    void EndFrame() override { m_Chunks.clear(); }

    bool refuseChunks = false;
    std::vector<Draw> draws;

private:
    struct Chunk
    {
        uint32_t stride = 0;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    // Handles point at chunks: a deque keeps their addresses.
    std::deque<Chunk> m_Chunks;
};

// A recording null device over a capturing dynamic buffer, installed while
// it lives, that also lists the property blocks handed to it and the CPU
// fences taken.
class SpriteDrawDevice final : public NullGfxDevice
{
public:
    static constexpr uint32_t kFence = 7;

    // The caps are copied in the initialiser, before the body changes them, so the destructor can
    // put them back.
    SpriteDrawDevice() : m_SavedCaps(GetGraphicsCaps())
    {
        SetRecording(true);
        SetGfxDevice(this);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
        // The cast relies on the buffer coming from the CreateDynamicVBO override below.
        m_VBO = static_cast<CapturingDynamicVBO*>(&GetDynamicVBO());
    }
    ~SpriteDrawDevice() override
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    DynamicVBO* CreateDynamicVBO() override { return new CapturingDynamicVBO(); }
    // Only the address is kept: tests compare which block was set, not what it held at the time.
    void SetShaderProperties(const ShaderPropertyBlock& properties) override { propertyBlocks.push_back(&properties); }
    // Both fence calls return the same constant, so a test can compare a sprite's fence with
    // kFence; only insertions are counted.
    uint32_t GetNextCPUFence() override { return kFence; }
    uint32_t InsertCPUFence() override
    {
        ++insertedFences;
        return kFence;
    }

    CapturingDynamicVBO& VBO() { return *m_VBO; }

    std::vector<const ShaderPropertyBlock*> propertyBlocks;
    int insertedFences = 0;

private:
    GraphicsCaps m_SavedCaps;
    CapturingDynamicVBO* m_VBO;
};

// Fills a sprite with a unit quad, centred on its pivot, over the whole of
// the texture: corners (-0.5, -0.5), (0.5, -0.5), (-0.5, 0.5), (0.5, 0.5)
// with texture coordinates (0, 0) to (1, 1).
inline void MakeUnitQuadSprite(Sprite& sprite, Texture2D* texture)
{
    sprite.SetRect(Rectf(0, 0, 100, 100));
    SpriteRenderData& rd = sprite.GetWritableRenderData();
    rd.texture = texture;
    rd.textureRect = Rectf(0, 0, 100, 100);
    // Corner 3 is the top right one, with texture coordinates (1, 1). The lists are appended to,
    // so the sprite has to start empty for the indices below to fit.
    const Vector2f corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    for (Vector2f corner : corners)
        rd.vertices.push_back(
            SpriteVertex{Vector3f(corner.x, corner.y, 0), Vector2f(corner.x + 0.5f, corner.y + 0.5f)});
    // Two triangles that share the edge between corners 1 and 2, both clockwise with x to the
    // right and y up.
    for (uint16_t index : {0, 2, 1, 1, 2, 3})
        rd.indices.push_back(index);
    rd.textureChanged = false;
}
