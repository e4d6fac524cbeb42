/*
 * Builds one-frame canvas batch renderers in pooled memory, lists them for culling and draws their
 * ranges; it also issues draws that need no vertex buffers. CreateCanvasBatchIntermediateRenderer
 * constructs the renderer in a pool block, initializes it and adds it to a camera's or the scene's
 * list, which owns it from then on. Clearing that list deletes the renderer, and the class's
 * operator delete returns the block to the pool. The pools therefore have to exist before the
 * first creation and outlive the last list that holds a renderer.
 */
#include "Runtime/Camera/Renderer/IntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <new>

namespace
{
constexpr int kIntermediatePoolBubbleSize = 64 * 1024;
constexpr int kIntermediatePoolAlignment = 16;
constexpr float kIntermediateTransformTolerance = 1e-5f;

// Blocks follow each other in a bubble, so each block size keeps the next
// block aligned.
constexpr int IntermediatePoolBlockSize(size_t size)
{
    // Rounds up to a multiple of 16: for 100, (100 + 15) / 16 is 7 in integer division, which
    // gives 112, while 112 itself stays 112.
    return int((size + kIntermediatePoolAlignment - 1) / kIntermediatePoolAlignment * kIntermediatePoolAlignment);
}

// Only the canvas-batch pool is used: no mesh or sprite intermediate
// renderer is ever submitted, but their pools exist like the canvas one.
struct IntermediateRendererPools
{
    MemoryPool* mesh = nullptr;
    MemoryPool* canvasBatch = nullptr;
    MemoryPool* sprite = nullptr;
};
IntermediateRendererPools gIntermediatePools;

MemoryPool* NewIntermediatePool(const char* name)
{
    // The block size comes from the canvas batch class whatever the pool's name, so a larger class
    // would need a size of its own here.
    return new MemoryPool(false, name, IntermediatePoolBlockSize(sizeof(CanvasBatchIntermediateRenderer)),
                          kIntermediatePoolBubbleSize, kMemRenderer, kIntermediatePoolAlignment);
}

void CreateIntermediateRendererPools(void*)
{
    gIntermediatePools.mesh = NewIntermediatePool("MeshIntermediateRenderer");
    gIntermediatePools.canvasBatch = NewIntermediatePool("CanvasBatchIntermediateRenderer");
    gIntermediatePools.sprite = NewIntermediatePool("SpriteIntermediateRenderer");
}

void DestroyIntermediateRendererPools(void*)
{
    delete gIntermediatePools.mesh;
    delete gIntermediatePools.canvasBatch;
    delete gIntermediatePools.sprite;
    // With the pointers back to null, a later creation returns null instead of reaching into a
    // deleted pool.
    gIntermediatePools = {};
}

// Added to every draw-statistics counter a procedural draw touches.
void AddProceduralDrawStats(int drawCalls, int vertices)
{
    GfxFrameCounters& counters = GetGfxDevice().GetFrameStats().counters;
    counters.drawCalls += drawCalls;
    counters.batches += drawCalls;
    counters.primitives += vertices;
    counters.primitivesCounted += vertices;
    counters.vertices += vertices;
}
} // namespace

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localAABB, InstanceID material, int layer,
                                      uint8_t castShadows, bool receiveShadows)
{
    m_Material = material;
    // A negative layer becomes 0 as well. GetLayerMask shifts 1u by this value, and a shift by a
    // negative amount or by 32 and more is undefined.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = uint32_t(ClassifyScale(matrix, kIntermediateTransformTolerance));
    m_TransformInfo.localAABB = localAABB;
    // The world box has to be computed here, because UpdateTransformInfo is empty for these
    // renderers and would never fill it in.
    m_TransformInfo.worldAABB = TransformAABB(localAABB, matrix);
    RendererBecameVisible();
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    // IntermediateRendererList deletes through a base class pointer; the virtual destructor makes
    // that delete end up in this operator, so the block returns to the pool it came from and not
    // to the global heap.
    gIntermediatePools.canvasBatch->Deallocate(block);
}

void CanvasBatchIntermediateRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    GfxDevice& device = GetGfxDevice();
    const VertexStreamSource stream{m_VertexBuffer, uint32_t(m_VertexStride)};
    for (const DrawRangeEntry& entry : m_DrawRanges)
    {
        if (entry.properties != nullptr)
            device.SetShaderProperties(*entry.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &entry.range, 1, m_VertexDeclaration, channels);
    }
}

void CanvasBatchIntermediateRenderer::AddDrawRange(const DrawBuffersRange& range, const ShaderPropertyBlock* properties)
{
    // Only the pointer to the property block is stored, so the block must stay alive until the
    // range has drawn or the ranges are cleared.
    m_DrawRanges.push_back({range, properties});
}

CanvasBatchIntermediateRenderer*
CreateCanvasBatchIntermediateRenderer(VertexBuffer* vertexBuffer, VertexDeclaration* vertexDeclaration, int stride,
                                      IndexBuffer* indexBuffer, const Matrix4x4f& matrix, int subSortOrder,
                                      const AABB& localAABB, InstanceID material, int layer, uint8_t castShadows,
                                      bool receiveShadows, Camera* camera)
{
    // The pool pointer is null before start-up and after clean-up; creation then ends like a
    // failed allocation, with nothing added to a list.
    void* block = gIntermediatePools.canvasBatch != nullptr
                      ? gIntermediatePools.canvasBatch->Allocate(sizeof(CanvasBatchIntermediateRenderer))
                      : nullptr;
    if (block == nullptr)
        return nullptr;
    CanvasBatchIntermediateRenderer* renderer = new (block) CanvasBatchIntermediateRenderer();
    renderer->m_VertexBuffer = vertexBuffer;
    renderer->m_IndexBuffer = indexBuffer;
    renderer->m_VertexStride = stride;
    renderer->m_VertexDeclaration = vertexDeclaration;
    // Kept in 16 bits, so only 0 to 65535 come back unchanged from GetSubSortOrder: 65536 would
    // turn into 0 and -1 into 65535.
    renderer->m_SubSortOrder = uint16_t(subSortOrder);
    // This must come before the list's Add, which copies the layer and the world bounds at that
    // moment; a later change to the renderer would not reach the list.
    renderer->Initialize(matrix, localAABB, material, layer, castShadows, receiveShadows);
    IntermediateRendererList& list =
        camera != nullptr ? camera->GetIntermediateRenderers() : GetRendererScene().GetGlobalIntermediateRenderers();
    list.Add(*renderer);
    return renderer;
}

RendererListView IntermediateRendererList::GetListView() const
{
    // One count serves both arrays. That holds because Add appends to both and Clear cuts both to
    // the same length, so an index means the same renderer in each.
    return {m_Bounds.data(), m_Nodes.data(), m_Nodes.size()};
}

void IntermediateRendererList::Add(IntermediateRenderer& renderer)
{
    RendererSlot& node = m_Nodes.emplace_back();
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    m_Bounds.push_back(renderer.GetWorldAABB());
}

void IntermediateRendererList::Clear(size_t first)
{
    for (size_t i = first; i < m_Nodes.size(); ++i)
        delete m_Nodes[i].renderer;
    // Without this test, a first beyond the count would make resize lengthen the arrays. With five
    // renderers and first 3, those at 3 and 4 are deleted above and both arrays keep three
    // entries.
    if (first < m_Nodes.size())
    {
        m_Nodes.resize(first);
        m_Bounds.resize(first);
    }
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A single instance needs no instancing support, so only larger counts are refused.
    if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GetGfxDevice().DrawNullGeometry(topology, vertexCount, instanceCount);
    // One call is counted, with the vertices of all its instances: 6 vertices in 10 instances add
    // 60.
    AddProceduralDrawStats(1, vertexCount * instanceCount);
}

void DrawProceduralIndirect(GfxPrimitiveType topology, uint32_t argumentsBuffer, uint32_t argumentsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasInstancing || !caps.gles.hasDrawIndirect)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argumentsBuffer == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GetGfxDevice().DrawNullGeometryIndirect(topology, argumentsBuffer, argumentsOffset);
    // The vertex count lives in the GPU buffer: each counter takes one.
    AddProceduralDrawStats(1, 1);
}

void RegisterIntermediateRendererStartup()
{
    // Before the renderer scene (order 0), so that the pools outlive the
    // scene's list at clean-up.
    RegisterStartupCleanupCallbacks(&CreateIntermediateRendererPools, &DestroyIntermediateRendererPools, -1, nullptr);
}
