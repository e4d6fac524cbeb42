#pragma once

#include "Runtime/Canvas/CanvasRenderData.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class IndexBuffer;
struct CanvasBatchBuild;
class ShaderPropertyBlock;
class VertexBuffer;
class VertexDeclaration;

// The UI vertex as the canvas's device buffers hold it (channels 159:
// position, normal, colour, uv0, uv1, tangent).
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60);

constexpr uint32_t kUIVertexChannels = 159;
// A sub-batch draws at most this many vertices: its indices are 16-bit.
constexpr uint32_t kMaxSubBatchVertices = 65535;

// One draw slot of a node, as the sort and the batching see it.
struct CanvasDrawItem
{
    int32_t material;
    int32_t texture;
    SharedMeshData* meshData;
    SubMesh subMesh;
    int32_t itemIndex;
    Matrix4x4f matrix;
    Vector4f overlapMin;
    Vector4f overlapMax;
    MinMaxAABB canvasBounds;
    ColorRGBAf color;
    float groupAlpha;
    Rectf clipRect;
    uint8_t alphaTexture;
    uint8_t clipEnabled;
    uint8_t nestedCanvas;
    uint8_t flat;
    uint8_t cull;
    uint8_t valid;
};

// A run of sorted items of one material, or the place of a nested canvas.
struct CanvasBatch
{
    int32_t nested = 0;
    int32_t material = 0;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

// One draw call: a range of the canvas's buffers and the properties it draws
// with. The block belongs to the sub-batch and is reused by later builds.
struct CanvasSubBatch
{
    ShaderPropertyBlock* properties = nullptr;
    DrawBuffersRange range;
    // Its items are clipped to their rectangle ("_UseClipRect" 1 in the block).
    bool clipEnabled = false;
};

// What the geometry job writes for one sorted item.
struct CanvasDrawRecord
{
    // One counted reference while valid.
    SharedMeshData* meshData = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f matrix;
    ColorRGBAf color;
    uint32_t subBatchFirstVertex = 0;
    uint8_t valid = 0;
};

// The shader properties the canvas sets. Named on first use, which the main
// thread makes before any job reads them.
struct CanvasShaderProperties
{
    FastPropertyName mainTex;
    FastPropertyName textureSampleAdd;
    FastPropertyName useClipRect;
    FastPropertyName clipRect;
    // The material's alpha-clip switch, which the stencil masks' copies set.
    FastPropertyName useAlphaClip;
    // The depth comparison of the UI shaders: 8 always, 4 less-or-equal.
    FastPropertyName guiZTestMode;
};
const CanvasShaderProperties& GetCanvasShaderProperties();

// The steps of a canvas rebuild, each usable on its own; the batch data
// schedules them as jobs.

// Fills the items of nodes [first, first + count) into out (room for
// kMaxCanvasNodeDraws per node), keeps only the valid ones, each with one
// mesh reference taken, and adds their vertex and index counts. Returns how
// many were kept. Reads the instance-ID map under its lock.
int MakeCanvasDrawItems(const CanvasRenderNode* nodes, int first, int count, CanvasDrawItem* out, uint32_t& vertices,
                        uint32_t& indices);
// Draw order: overlap depth, then material, texture and hierarchy position.
void SortCanvasDrawItems(const CanvasDrawItem* items, int count, CanvasDrawItem* sorted);
class CanvasBatchData;
// Groups sorted items into the batch data's batches and sub-batches and
// appends one draw record per item, handing each item's mesh reference on.
void BuildCanvasBatches(CanvasBatchData& data, const CanvasDrawItem* sorted, int count, float canvasAlpha,
                        dynamic_array<CanvasDrawRecord>& records);
// Writes the records' vertices and indices in order; stops before anything
// that would not fit the given counts.
void WriteCanvasGeometry(const CanvasDrawRecord* records, int count, bool linearColorSpace, UIVertex* vertices,
                         uint32_t vertexCapacity, uint16_t* indices, uint32_t indexCapacity);
// Releases the mesh reference of every valid record.
void ReleaseCanvasDrawRecords(dynamic_array<CanvasDrawRecord>& records);

// A canvas's batches and the device buffers they draw from, with the fences
// of the jobs building them. Between BuildBatches and WaitForJobs the jobs
// own everything here and the nodes they were given.
class CanvasBatchData
{
public:
    CanvasBatchData() = default;
    ~CanvasBatchData() { Reset(); }
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;

    // Schedules the item, sort, batch and geometry jobs over the nodes and
    // returns at once; no node means no batch.
    void BuildBatches(int nodeCount, const CanvasRenderNode* nodes, uint32_t vertexTotal, uint32_t indexTotal,
                      float canvasAlpha);
    // Buffers grow to exactly the totals and never shrink.
    void EnsureBuffers(uint32_t vertexCount, uint32_t indexCount);
    void WaitForJobs();
    // Waits, then frees the property blocks, the buffers and the arrays.
    void Reset();

    // The next unused sub-batch, made with a new property block when every one is in use.
    CanvasSubBatch& TakeSubBatch();
    void ClearBatches();

    dynamic_array<CanvasBatch> batches{kMemRenderer};
    dynamic_array<CanvasSubBatch> subBatches{kMemRenderer};
    int32_t subBatchesInUse = 0;
    // In root canvas space.
    MinMaxAABB bounds = EmptyCanvasBounds();
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    int32_t stride = int32_t(sizeof(UIVertex));
    VertexDeclaration* vertexDeclaration = nullptr;
    JobFence batchFence;
    // The device's handle of the running geometry job; 0 for none.
    uint32_t geometryJob = 0;

private:
    // The rebuild's arrays, kept from one rebuild to the next.
    CanvasBatchBuild* m_Build = nullptr;
};
