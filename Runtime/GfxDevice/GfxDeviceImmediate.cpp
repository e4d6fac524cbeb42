/*
 * Draws vertices that are handed over one at a time, by collecting them in batches of fixed size.
 * A begin opens write memory, either a chunk of the dynamic buffer or a vertex buffer of its own;
 * attribute calls change the current vertex, and each position call copies that vertex into the
 * batch. A full batch or the end call closes the memory and draws it. The write pointer in the
 * shared state tells whether a batch is open: while it is null, positions and the end call do
 * nothing. The cube and sphere shapes are built on the same calls.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"

#include <cstring>
#include <iterator>

namespace
{
// Byte offsets in a vertex: position takes 0 to 11, normal 12 to 23 and the four-float colour 24
// to 39, so the first set starts at 40 and each set of three floats adds 12.
constexpr uint8_t kImmediateTexCoordOffsets[ImmediateVertex::kTexCoordUnitCount] = {40, 52, 64, 76};

// Shape vertices: signs of the offsets from the centre, one quad per face.
constexpr int8_t kCubeCorners[24][3] = {
    {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}, {+1, +1, -1}, {-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1},
    {-1, +1, -1}, {-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1}, {+1, -1, -1}, {+1, +1, -1}, {+1, +1, +1}, {+1, -1, +1},
    {-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1}, {+1, +1, -1}, {-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1},
};

// The sphere is a dodecahedron whose inscribed sphere has the requested
// radius: its corners lie on a sphere this much larger.
constexpr float kDodecahedronCircumradius = 1.258408f;

constexpr float kDodecahedronPoints[20][3] = {
    {0.607f, 0, 0.795f},         {0.188f, 0.577f, 0.795f},  {-0.491f, 0.357f, 0.795f},   {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f},   {0.982f, 0, 0.188f},       {0.795f, 0.577f, -0.188f},   {0.304f, 0.934f, 0.188f},
    {-0.304f, 0.934f, -0.188f},  {-0.795f, 0.577f, 0.188f}, {-0.982f, 0, -0.188f},       {-0.795f, -0.577f, 0.188f},
    {-0.304f, -0.934f, -0.188f}, {0.304f, -0.934f, 0.188f}, {0.795f, -0.577f, -0.188f},  {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f},  {-0.607f, 0, -0.795f},     {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};

// Each pentagon as a fan of three triangles.
constexpr uint8_t kDodecahedronTriangles[36][3] = {
    {0, 1, 2},    {0, 2, 3},    {0, 3, 4},    {0, 5, 6},    {0, 6, 7},    {0, 7, 1},    {1, 7, 8},   {1, 8, 9},
    {1, 9, 2},    {2, 9, 10},   {2, 10, 11},  {2, 11, 3},   {3, 11, 12},  {3, 12, 13},  {3, 13, 4},  {4, 13, 14},
    {4, 14, 5},   {4, 5, 0},    {15, 16, 8},  {15, 8, 7},   {15, 7, 6},   {16, 17, 10}, {16, 10, 9}, {16, 9, 8},
    {17, 18, 12}, {17, 12, 11}, {17, 11, 10}, {18, 19, 14}, {18, 14, 13}, {18, 13, 12}, {19, 15, 6}, {19, 6, 5},
    {19, 5, 14},  {15, 19, 18}, {15, 18, 17}, {15, 17, 16},
};

} // namespace

// Describes the one interleaved vertex format and the bindings used when a caller passes none. The
// offsets must match the memory layout of the vertex record, because vertices are copied into the
// batch as raw bytes.
ImmediateModeState::ImmediateModeState(bool drawFromDynamicVBO, bool useGenericAttributes)
    : useDynamicVBO(drawFromDynamicVBO)
{
    const auto channel = [](uint8_t offset, uint8_t dimension) {
        return VertexChannelInfo{0, offset, kVertexFormatFloat, dimension};
    };
    layout.channels[kShaderChannelVertex] = channel(0, 3);
    layout.channels[kShaderChannelNormal] = channel(12, 3);
    layout.channels[kShaderChannelColor] = channel(24, 4);
    for (int unit = 0; unit < ImmediateVertex::kTexCoordUnitCount; ++unit)
        layout.channels[kShaderChannelTexCoord0 + unit] = channel(kImmediateTexCoordOffsets[unit], 3);

    // Fixed inputs: position 0, colour 1, normal 2, texture coordinates 4 to 7.
    const int fixedInputs[kShaderChannelTangent] = {0, 2, 1, 4, 5, 6, 7};
    // Generic attributes follow the channel order, while the fixed inputs swap two: channel 1, the
    // normal, goes to input 2 and channel 2, the colour, to input 1.
    for (int c = 0; c < kShaderChannelTangent; ++c)
        defaultBindings.Bind(c, useGenericAttributes ? kFirstGenericVertexInput + c : fixedInputs[c]);
}

// A begin while a batch is open is ignored, and the open batch goes on with its own topology and
// bindings. If no memory can be opened, the vertices up to the next begin are dropped.
void GfxDevice::ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings)
{
    ImmediateModeState* state = m_Immediate.get();
    if (state == nullptr || state->writePointer != nullptr)
        return;
    // The own buffer is made at the first begin that needs it and then kept; without initial data
    // this just gives it room for one full batch.
    if (!state->useDynamicVBO && state->vertexBuffer == nullptr)
    {
        state->vertexBuffer = CreateVertexBuffer();
        if (state->vertexBuffer != nullptr)
            UpdateVertexBuffer(state->vertexBuffer, 1, ImmediateModeState::kBatchVertices * ImmediateModeState::kStride,
                               nullptr, 0);
    }
    // Copied, so the caller's bindings need not outlive this call although later flushes use them.
    state->bindings = bindings != nullptr ? *bindings : state->defaultBindings;
    state->topology = topology;
    OpenImmediateWrite();
    state->ResetCurrentVertex();
}

// Starts an empty batch with the topology already stored in the state, which the dynamic buffer
// needs for its chunk. On failure the write pointer is null, which also counts as no open batch.
bool GfxDevice::OpenImmediateWrite()
{
    ImmediateModeState& state = *m_Immediate;
    constexpr uint32_t kBytes = ImmediateModeState::kBatchVertices * ImmediateModeState::kStride;
    void* memory = nullptr;
    if (state.useDynamicVBO)
    {
        if (GetDynamicVBO().GetChunk(ImmediateModeState::kStride, ImmediateModeState::kBatchVertices, 0, state.topology,
                                     state.chunk))
            memory = state.chunk.vertices;
    }
    else if (state.vertexBuffer != nullptr)
    {
        memory = BeginVertexBufferWrite(state.vertexBuffer, 0, kBytes);
    }
    state.writePointer = static_cast<uint8_t*>(memory);
    state.count = 0;
    return memory != nullptr;
}

// Completes the current vertex with a position and appends it. Normal, colour and texture
// coordinates stay in the current vertex, so they apply to the following vertices until changed.
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeState* state = m_Immediate.get();
    if (state == nullptr || state->writePointer == nullptr)
        return;
    state->current.position[0] = x;
    state->current.position[1] = y;
    state->current.position[2] = z;
    std::memcpy(state->writePointer, &state->current, ImmediateModeState::kStride);
    state->writePointer += ImmediateModeState::kStride;
    ++state->count;
    const bool strip = state->topology == kPrimitiveTriangleStrip;
    // The count already includes this vertex, so this is the last but one of the batch; the last
    // one is still in the current vertex when the batch is flushed.
    if (strip && state->count == ImmediateModeState::kBatchVertices - 1)
        state->savedStripVertex = state->current;
    if (state->count < ImmediateModeState::kBatchVertices)
        return;
    // The batch is full: draw it and go on in a new one; a strip carries its
    // last two vertices over so that it continues unbroken.
    FlushImmediate();
    if (!OpenImmediateWrite() || !strip)
        return;
    // The leading colons name the vertex type, since the plain name would find this method. The
    // older vertex goes first to keep the strip's order.
    for (const ::ImmediateVertex* carried : {&state->savedStripVertex, &state->current})
    {
        std::memcpy(state->writePointer, carried, ImmediateModeState::kStride);
        state->writePointer += ImmediateModeState::kStride;
    }
    // If the strip ends right here, two vertices make no triangle and the end call draws nothing
    // more.
    state->count = 2;
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_Immediate == nullptr)
        return;
    float* normal = m_Immediate->current.normal;
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_Immediate == nullptr)
        return;
    float* color = m_Immediate->current.color;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < ImmediateVertex::kTexCoordUnitCount; ++unit)
        ImmediateTexCoord(unit, x, y, z);
}

// A unit out of range is ignored, which keeps the write inside the texture coordinate array.
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (m_Immediate == nullptr || unit < 0 || unit >= ImmediateVertex::kTexCoordUnitCount)
        return;
    float* texCoord = m_Immediate->current.texCoords[unit];
    texCoord[0] = x;
    texCoord[1] = y;
    texCoord[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    if (m_Immediate != nullptr && m_Immediate->writePointer != nullptr)
        FlushImmediate();
}

// Closes the write memory before drawing from it, and does so even if there are too few vertices
// for a primitive. The current vertex is left alone, as a continued strip still needs it.
void GfxDevice::FlushImmediate()
{
    ImmediateModeState& state = *m_Immediate;
    const int32_t primitives = GetPrimitiveCount(state.topology, int32_t(state.count));
    VertexChannelLayout used;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        // Channels that the bindings do not use are left out of the declaration, though their
        // bytes stay in each vertex.
        if ((state.bindings.channelMask & (1u << c)) != 0)
            used.channels[c] = state.layout.channels[c];
    }
    VertexDeclaration* declaration = GetVertexDeclaration(used);

    if (state.useDynamicVBO)
    {
        DynamicVBO& vbo = GetDynamicVBO();
        // Passes the number of vertices written, which may be far below the full batch that was
        // asked for.
        vbo.ReleaseChunk(state.chunk, state.count, 0);
        if (primitives > 0)
            vbo.DrawChunk(state.chunk, state.bindings, declaration);
        state.chunk = DynamicVBOChunkHandle();
    }
    else
    {
        EndVertexBufferWrite(state.vertexBuffer, size_t(state.count) * ImmediateModeState::kStride);
        IndexBuffer* indices = nullptr;
        bool drawable = primitives > 0;
        DrawBuffersRange range;
        range.topology = state.topology;
        range.vertexCount = state.count;
        // Without native quads each group of four vertices is drawn as two triangles through an
        // index buffer. Ten vertices give 10 / 4 * 6 = 12 indices, and the last two vertices are
        // not drawn.
        if (state.topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad)
        {
            indices = GetImmediateQuadIndices();
            range.topology = kPrimitiveTriangles;
            range.indexCount = state.count / 4 * 6;
            drawable = drawable && indices != nullptr;
        }
        const VertexStreamSource stream{state.vertexBuffer, ImmediateModeState::kStride};
        if (drawable)
            DrawBuffers(indices, &stream, 1, &range, 1, declaration, state.bindings);
    }
    // Marks the batch as closed, so that the next begin is accepted and a second end does nothing.
    state.writePointer = nullptr;
    state.count = 0;
}

// Built once for the largest batch and reused for shorter ones, which draw just the front part.
// The indices count from vertex 0, where each batch starts in the buffer.
IndexBuffer* GfxDevice::GetImmediateQuadIndices()
{
    ImmediateModeState& state = *m_Immediate;
    if (state.quadIndexBuffer != nullptr)
        return state.quadIndexBuffer;
    state.quadIndexBuffer = CreateIndexBuffer();
    if (state.quadIndexBuffer == nullptr)
        return nullptr;
    uint16_t indices[ImmediateModeState::kQuadIndexCount];
    for (uint32_t quad = 0; quad < ImmediateModeState::kBatchVertices / 4; ++quad)
    {
        const uint16_t f = uint16_t(4 * quad);
        // Both triangles share the diagonal from f to f + 2 and turn the same way as the quad;
        // quad 1 gives 5, 6, 4 and 6, 7, 4.
        const uint16_t triangles[6] = {uint16_t(f + 1), uint16_t(f + 2), f, uint16_t(f + 2), uint16_t(f + 3), f};
        std::memcpy(indices + 6 * quad, triangles, sizeof(triangles));
    }
    UpdateIndexBuffer(state.quadIndexBuffer, kGfxBufferStatic, sizeof(indices), indices, 0);
    return state.quadIndexBuffer;
}

// Opens and ends a batch of its own, so no batch may be open: the begin would be ignored, the
// corners would join the caller's batch, and the end would close it.
void GfxDevice::ImmediateShape(ImmediateShapeType shape, float x, float y, float z, float size)
{
    if (shape == kImmediateShapeCube)
    {
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0, 0, 0);
        // The signs are scaled by size itself, so size is half the edge: 0.5 gives a cube with
        // edges of length 1.
        for (const int8_t* sign : kCubeCorners)
            ImmediateVertex(x + sign[0] * size, y + sign[1] * size, z + sign[2] * size);
        ImmediateEnd();
    }
    else if (shape == kImmediateShapeSphere)
    {
        // A size of 1 puts the corners about 1.258 from the centre, while the middles of the faces
        // are at 1.
        const float radius = kDodecahedronCircumradius * size;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        ImmediateNormal(0, 0, 0);
        for (const uint8_t* triangle : kDodecahedronTriangles)
        {
            for (int corner = 0; corner < 3; ++corner)
            {
                const float* point = kDodecahedronPoints[triangle[corner]];
                ImmediateVertex(x + radius * point[0], y + radius * point[1], z + radius * point[2]);
            }
        }
        ImmediateEnd();
    }
    else
    {
        ErrorString("Unknown ImmediateShape");
    }
}
