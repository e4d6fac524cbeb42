#pragma once

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <cstdint>

class IndexBuffer;
class VertexBuffer;

// The one vertex format of immediate mode.
struct ImmediateVertex
{
    static constexpr int kTexCoordUnitCount = 4;

    float position[3] = {};
    float normal[3] = {};
    float color[4] = {1, 1, 1, 1};
    float texCoords[kTexCoordUnitCount][3] = {};
};
static_assert(sizeof(ImmediateVertex) == 88);

// The primitive under construction and the buffers immediate mode draws from.
// Vertices are written straight into mapped memory and flushed as a draw
// whenever a batch of kBatchVertices is full.
struct ImmediateModeState
{
    static constexpr uint32_t kBatchVertices = 768;
    static constexpr uint32_t kStride = sizeof(ImmediateVertex);
    // 192 quads drawn as two triangles each.
    static constexpr uint32_t kQuadIndexCount = kBatchVertices / 4 * 6;

    ImmediateModeState(bool drawFromDynamicVBO, bool useGenericAttributes);

    VertexChannelBindings bindings;
    VertexChannelBindings defaultBindings;
    VertexChannelLayout layout;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* quadIndexBuffer = nullptr;
    uint8_t* writePointer = nullptr;
    DynamicVBOChunkHandle chunk;
    ImmediateVertex current;
    ImmediateVertex savedStripVertex;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t count = 0;
    bool useDynamicVBO = false;

    void ResetCurrentVertex() { current = ImmediateVertex(); }
};
