/*
 * Rebuilds a canvas's batches and geometry in jobs and manages the buffers they are drawn from.
 * BuildBatches sizes the buffers on the calling thread and then chains the work: ranges of nodes
 * become draw items in parallel, the kept items are packed and sorted, and batches and draw
 * records are built from them. A geometry job waits for the records and writes vertices and
 * indices into the mapped buffers. The steps share one CanvasBatchBuild, so WaitForJobs has to
 * come before the batches or bounds are read and before the next rebuild starts.
 */
#include "Runtime/Canvas/CanvasBatching.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <algorithm>

namespace
{
constexpr int kMinNodesPerItemJob = 1024;
// ConfigureBlockRanges makes at most this many ranges.
constexpr int kMaxItemJobs = 16;
// Written by the worker that maps the buffers; read only by the device.
constexpr GfxBufferUsage kCanvasBufferUsage = 1;

LazyVertexFormat gUIVertexFormat{kUIVertexChannels};

} // namespace

// What one rebuild of a canvas hands from job to job. The batch data keeps it
// with its arrays for the next rebuild, so that a warm canvas rebuilds
// without allocating.
struct CanvasBatchBuild
{
    CanvasBatchData* batchData = nullptr;
    // Borrowed from the caller of BuildBatches, not copied: the array has to stay alive and
    // unchanged until the item jobs are done.
    const CanvasRenderNode* nodes = nullptr;
    float canvasAlpha = 1.0f;
    bool linearColorSpace = false;
    // Decides who releases the records: WriteGeometry when true, BuildBatchesOfItems when false.
    bool writesGeometry = false;
    BlockRange ranges[kMaxItemJobs];
    int rangeCount = 0;
    int keptPerRange[kMaxItemJobs] = {};
    // Room for every draw slot of every node; each range fills its own part.
    dynamic_array<CanvasDrawItem> slots{kMemRenderer};
    dynamic_array<CanvasDrawItem> items{kMemRenderer};
    dynamic_array<CanvasDrawItem> sorted{kMemRenderer};
    dynamic_array<CanvasDrawRecord> records{kMemRenderer};
    // A copy of the batch data's fence, so that the geometry job and WaitForJobs each sync an
    // object of their own.
    JobFence batchFence;
    GeometryJobOutput output;
};

namespace
{
// Ranges can run side by side because each writes only its own part of the slots: one that starts
// at node 1024 writes from slot 1024 * kMaxCanvasNodeDraws on. The vertex and index counts are
// dropped here, as BuildBatches gets its totals from its caller.
void MakeItemsOfRange(void* userData, unsigned index)
{
    auto& job = *static_cast<CanvasBatchBuild*>(userData);
    const BlockRange& range = job.ranges[index];
    uint32_t vertices = 0;
    uint32_t indices = 0;
    job.keptPerRange[index] =
        MakeCanvasDrawItems(job.nodes, range.startIndex, range.rangeSize,
                            job.slots.data() + size_t(range.startIndex) * kMaxCanvasNodeDraws, vertices, indices);
}

// Packs the kept items of every range, in range order, renumbered.
void PackItems(void* userData)
{
    auto& job = *static_cast<CanvasBatchBuild*>(userData);
    for (int r = 0; r < job.rangeCount; ++r)
    {
        const CanvasDrawItem* kept = job.slots.data() + size_t(job.ranges[r].startIndex) * kMaxCanvasNodeDraws;
        for (int i = 0; i < job.keptPerRange[r]; ++i)
        {
            CanvasDrawItem& item = job.items.emplace_back(kept[i]);
            // Each range numbered its items from 0. If the first range kept 10 items, the first
            // item of the second becomes 10, so numbers are unique and follow node order, which
            // the sort needs to break ties.
            item.itemIndex = int32_t(job.items.size() - 1);
        }
    }
}

void SortItems(void* userData)
{
    auto& job = *static_cast<CanvasBatchBuild*>(userData);
    job.sorted.resize(job.items.size());
    SortCanvasDrawItems(job.items.data(), int(job.items.size()), job.sorted.data());
}

void BuildBatchesOfItems(void* userData)
{
    auto* job = static_cast<CanvasBatchBuild*>(userData);
    BuildCanvasBatches(*job->batchData, job->sorted.data(), int(job->sorted.size()), job->canvasAlpha, job->records);
    if (!job->writesGeometry)
        ReleaseCanvasDrawRecords(job->records);
}

// Runs while the device holds both buffers mapped for it.
void WriteGeometry(void* userData, const GeometryJobOutput& output)
{
    auto* job = static_cast<CanvasBatchBuild*>(userData);
    // Nothing in the scheduled geometry data refers to the batch job, so this wait is what
    // guarantees complete records before they are read.
    SyncJobFence(job->batchFence);
    if (output.vertices != nullptr && output.indices != nullptr)
        WriteCanvasGeometry(job->records.data(), int(job->records.size()), job->linearColorSpace,
                            static_cast<UIVertex*>(output.vertices), output.vertexBytes / uint32_t(sizeof(UIVertex)),
                            output.indices, output.indexBytes / uint32_t(sizeof(uint16_t)));
    // Runs even when a buffer could not be mapped, because the records still hold references to
    // mesh data.
    ReleaseCanvasDrawRecords(job->records);
}
} // namespace

// Buffers only grow: 300 indices need 600 bytes, so an index buffer of 800 bytes is kept as it is.
// Zero counts still create the buffer objects but give them no storage.
void CanvasBatchData::EnsureBuffers(uint32_t vertexCount, uint32_t indexCount)
{
    GfxDevice& device = GetGfxDevice();
    if (vertexDeclaration == nullptr)
        vertexDeclaration = gUIVertexFormat.Get()->GetVertexDeclaration(kUIVertexChannels);
    if (vertexBuffer == nullptr)
        vertexBuffer = device.CreateVertexBuffer();
    const size_t vertexBytes = size_t(vertexCount) * sizeof(UIVertex);
    if (vertexBuffer != nullptr && vertexBuffer->GetBufferSize() < vertexBytes)
        device.UpdateVertexBuffer(vertexBuffer, kCanvasBufferUsage, vertexBytes, nullptr, 0);
    if (indexBuffer == nullptr)
        indexBuffer = device.CreateIndexBuffer();
    const size_t indexBytes = size_t(indexCount) * sizeof(uint16_t);
    if (indexBuffer != nullptr && indexBuffer->GetBufferSize() < indexBytes)
        device.UpdateIndexBuffer(indexBuffer, kCanvasBufferUsage, indexBytes, nullptr, 0);
}

void CanvasBatchData::BuildBatches(int nodeCount, const CanvasRenderNode* nodes, uint32_t vertexTotal,
                                   uint32_t indexTotal, float canvasAlpha)
{
    // Cleared before the early return below, so that a canvas without nodes ends up with no
    // batches and empty bounds.
    ClearBatches();
    EnsureBuffers(vertexTotal, indexTotal);
    if (nodeCount <= 0)
        return;
    // Creates the shared property names on the calling thread, before a job asks for them.
    GetCanvasShaderProperties();

    if (m_Build == nullptr)
        m_Build = new CanvasBatchBuild;
    CanvasBatchBuild* job = m_Build;
    job->batchData = this;
    job->nodes = nodes;
    job->canvasAlpha = canvasAlpha;
    // Read here once and handed over, so that the geometry job works with the value from the time
    // of scheduling.
    job->linearColorSpace = IsLinearColorSpaceActive();
    job->rangeCount = ConfigureBlockRanges(job->ranges, nodeCount, kMinNodesPerItemJob);
    job->slots.resize(size_t(nodeCount) * kMaxCanvasNodeDraws);
    job->items.clear();
    // With nothing to write or no buffer to write to, the batches are still built but no geometry
    // job is scheduled.
    job->writesGeometry = vertexTotal > 0 && indexTotal > 0 && vertexBuffer != nullptr && indexBuffer != nullptr;

    JobFence itemsDone;
    ScheduleJobForEach(itemsDone, MakeItemsOfRange, job, job->rangeCount, PackItems);
    JobFence sortDone;
    ScheduleJob(sortDone, SortItems, job, itemsDone);
    ScheduleJob(batchFence, BuildBatchesOfItems, job, sortDone);
    if (!job->writesGeometry)
        return;

    GfxDevice& device = GetGfxDevice();
    job->batchFence = batchFence;
    geometryJob = device.GetGeometryJobHandles().Allocate();
    GeometryJobData data;
    data.handle = geometryJob;
    data.output = &job->output;
    data.userData = job;
    data.vertexStride = uint32_t(sizeof(UIVertex));
    data.vertexCount = vertexTotal;
    data.indexCount = indexTotal;
    data.vertexBuffer = vertexBuffer;
    data.vertexBytes = vertexTotal * uint32_t(sizeof(UIVertex));
    data.indexBuffer = indexBuffer;
    data.indexBytes = indexTotal * uint32_t(sizeof(uint16_t));
    device.ScheduleGeometryJobs(WriteGeometry, &data, 1);
}

// The batch job is synced first, then the geometry job, if one was scheduled, is ended. Clearing
// the handle makes a repeated call harmless.
void CanvasBatchData::WaitForJobs()
{
    SyncJobFence(batchFence);
    if (geometryJob == 0)
        return;
    GetGfxDevice().EndGeometryJob(geometryJob);
    geometryJob = 0;
}

// Grows the array only when all its entries are in use, so property blocks are reused from rebuild
// to rebuild. The reference holds only until the next call, which may move the array.
CanvasSubBatch& CanvasBatchData::TakeSubBatch()
{
    if (size_t(subBatchesInUse) == subBatches.size())
        subBatches.emplace_back().properties = new ShaderPropertyBlock;
    return subBatches[size_t(subBatchesInUse++)];
}

void CanvasBatchData::ClearBatches()
{
    batches.clear();
    // The sub-batches themselves stay, with their property blocks, for TakeSubBatch to hand out
    // again.
    subBatchesInUse = 0;
    bounds = EmptyCanvasBounds();
}

void CanvasBatchData::Reset()
{
    // The jobs use m_Build, the sub-batches and both buffers, so they have to finish before any of
    // these is deleted.
    WaitForJobs();
    for (CanvasSubBatch& subBatch : subBatches)
        delete subBatch.properties;
    GfxDevice& device = GetGfxDevice();
    if (vertexBuffer != nullptr)
        device.DeleteVertexBuffer(vertexBuffer);
    if (indexBuffer != nullptr)
        device.DeleteIndexBuffer(indexBuffer);
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    batches = dynamic_array<CanvasBatch>(kMemRenderer);
    subBatches = dynamic_array<CanvasSubBatch>(kMemRenderer);
    subBatchesInUse = 0;
    bounds = EmptyCanvasBounds();
    delete m_Build;
    m_Build = nullptr;
}
