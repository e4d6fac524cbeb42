/*
 * Fills vertex and index memory from jobs while the device remembers what has to be closed
 * afterwards. One path opens a write into the buffers of each job and schedules a job per entry;
 * the other lays several jobs out in one chunk of the dynamic buffer and runs them as a single
 * job. Both keep the fence and the opened memory in the list entry that the handle's index bits
 * select. Ending a handle waits for that fence first, so no memory is closed while a job still
 * writes to it.
 */
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
constexpr int kDispatchKickEvery = 64;
constexpr size_t kReservedEntries = 128;
// Larger lists are laid out in the order given.
constexpr int kMaxSortedJobs = 127;

// The argument is the list entry itself, read when the job runs and not when it is scheduled. Its
// function, user data and output must stay as they are until its fence has been synced.
void RunGeometryJob(void* data)
{
    const auto& entry = *static_cast<const GeometryJobEntry*>(data);
    entry.function(entry.userData, *entry.output);
}

// The jobs that share a dynamic-buffer chunk run as one job; this record
// belongs to it and is freed when it has run.
struct SharedChunkJobs
{
    GeometryJobFunc function;
    std::vector<std::pair<void*, GeometryJobOutput*>> calls;
};

void RunSharedChunkJobs(void* data)
{
    auto* jobs = static_cast<SharedChunkJobs*>(data);
    for (const auto& [userData, output] : jobs->calls)
        jobs->function(userData, *output);
    delete jobs;
}

// Picks the entry by the index bits alone and grows the list if it is too short. The version bits
// are not checked here; EndGeometryJob does that.
GeometryJobEntry& EntryFor(GeometryJobList& list, uint32_t handle)
{
    const size_t index = handle & kGeometryJobIndexMask;
    if (list.entries.size() <= index)
        list.entries.resize(index + 1);
    return list.entries[index];
}
} // namespace

VersionedIndexPool& GfxDevice::GetGeometryJobHandles()
{
    return m_GeometryJobs->handles;
}

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobData* jobs, int count)
{
    JobBatchDispatcher dispatcher(0, kDispatchKickEvery);
    GeometryJobList& list = *m_GeometryJobs;
    if (list.entries.size() < kReservedEntries)
        list.entries.resize(kReservedEntries);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobData& job = jobs[i];
        GeometryJobEntry& entry = EntryFor(list, job.handle);
        GeometryJobOutput& output = *job.output;
        // The byte sizes are set even if no write gets opened. A missing buffer or a refused write
        // leaves the pointer null and the job runs all the same, so the job function has to test
        // the pointers.
        output = GeometryJobOutput{nullptr, nullptr, job.vertexBytes, job.indexBytes};
        if (job.vertexBuffer != nullptr)
        {
            output.vertices = BeginVertexBufferWrite(job.vertexBuffer, job.vertexOffset, job.vertexBytes);
            if (output.vertices != nullptr)
            {
                // Noted only for a write that did open, so that EndGeometryJobEntry closes exactly
                // those.
                entry.mappedVertexBuffer = job.vertexBuffer;
                entry.mappedVertexBytes = job.vertexBytes;
            }
        }
        if (job.indexBuffer != nullptr)
        {
            output.indices =
                static_cast<uint16_t*>(BeginIndexBufferWrite(job.indexBuffer, job.indexOffset, job.indexBytes));
            if (output.indices != nullptr)
            {
                entry.mappedIndexBuffer = job.indexBuffer;
                entry.mappedIndexBytes = job.indexBytes;
            }
        }
        // The entry is filled in before it is scheduled because the job may read it from then on.
        entry.function = function;
        entry.userData = job.userData;
        entry.output = job.output;
        dispatcher.ScheduleJob(entry.fence, RunGeometryJob, &entry);
    }
    dispatcher.Kick();
}

// Lays all jobs out in one chunk, vertices padded and indices packed. The fence and the chunk
// belong to the entry of jobs[0] in the caller's order, so ending that handle waits for the whole
// group and gives the chunk back.
void GfxDevice::ScheduleGeometryJobsWithDependency(GeometryJobFunc function, const GeometryJobData* jobs, int count,
                                                   GfxPrimitiveType topology, DynamicVBOChunkHandle& chunk)
{
    if (count <= 0)
        return;
    GeometryJobList& list = *m_GeometryJobs;
    if (list.entries.size() < kReservedEntries)
        list.entries.resize(kReservedEntries);

    std::vector<const GeometryJobData*> order;
    order.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        order.push_back(&jobs[i]);
    // Largest first keeps the padding between differently strided jobs small.
    if (count <= kMaxSortedJobs)
    {
        std::stable_sort(order.begin(), order.end(), [](const GeometryJobData* a, const GeometryJobData* b) {
            // Compared in 64 bits so that a large count times its stride cannot wrap; jobs of
            // equal size keep the caller's order.
            return uint64_t(a->vertexCount) * a->vertexStride > uint64_t(b->vertexCount) * b->vertexStride;
        });
    }
    const uint64_t stride = jobs[0].vertexStride;
    std::vector<uint64_t> vertexOffsets;
    vertexOffsets.reserve(size_t(count));
    uint64_t vertexBytes = 0;
    uint64_t indexCount = 0;
    for (const GeometryJobData* job : order)
    {
        // Each job starts at a multiple of the first job's stride. With stride 32, a job of 320
        // bytes starts at 0 and a following one of 120 bytes at 320, which ends the data at byte
        // 440.
        if (stride != 0)
            vertexBytes = (vertexBytes + stride - 1) / stride * stride;
        vertexOffsets.push_back(vertexBytes);
        vertexBytes += uint64_t(job->vertexCount) * job->vertexStride;
        indexCount += job->indexCount;
    }
    // Rounded up to whole vertices of that stride: 440 bytes at stride 32 take 14 vertices, or 448
    // bytes.
    const uint64_t vertexCount = stride == 0 ? 0 : (vertexBytes + stride - 1) / stride;

    bool granted = false;
    // The totals are summed in 64 bits and checked here because GetChunk is given 32-bit counts.
    // An empty group asks for no chunk.
    if ((vertexCount != 0 || indexCount != 0) && vertexCount <= UINT32_MAX && indexCount <= UINT32_MAX)
        granted =
            GetDynamicVBO().GetChunk(uint32_t(stride), uint32_t(vertexCount), uint32_t(indexCount), topology, chunk);
    GeometryJobEntry& first = EntryFor(list, jobs[0].handle);
    if (granted)
    {
        // The list holds a single shared chunk, so a group has to be ended before another one
        // takes its chunk.
        list.sharedChunk = chunk;
        first.chunkVertices = uint32_t(vertexCount);
        first.chunkIndices = uint32_t(indexCount);
        first.tookChunk = true;
    }

    auto* shared = new SharedChunkJobs{function, {}};
    shared->calls.reserve(size_t(count));
    uint64_t indicesBefore = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const GeometryJobData& job = *order[i];
        GeometryJobOutput& output = *job.output;
        // Without a chunk both pointers stay null, yet the functions are still called.
        output = GeometryJobOutput{nullptr, nullptr, job.vertexCount * job.vertexStride,
                                   uint32_t(job.indexCount * sizeof(uint16_t))};
        if (granted && job.vertexCount != 0)
            output.vertices = static_cast<uint8_t*>(chunk.vertices) + vertexOffsets[i];
        if (granted && job.indexCount != 0)
            output.indices = chunk.indices + indicesBefore;
        indicesBefore += job.indexCount;
        shared->calls.emplace_back(job.userData, job.output);
    }
    ScheduleJobNoDepends(first.fence, RunSharedChunkJobs, shared);
}

// A handle that is no longer valid is ignored, so ending the same job twice does nothing the
// second time.
void GfxDevice::EndGeometryJob(uint32_t handle)
{
    VersionedIndexPool& handles = m_GeometryJobs->handles;
    if (!handles.IsValid(handle))
        return;
    handles.Free(handle);
    EndGeometryJobEntry(handle & kGeometryJobIndexMask);
}

void GfxDevice::EndGeometryJobEntry(uint32_t index)
{
    GeometryJobList& list = *m_GeometryJobs;
    if (index >= list.entries.size())
        return;
    GeometryJobEntry& entry = list.entries[index];
    // Must come before the writes are ended or the chunk is released, since the job writes to that
    // memory until the fence is done.
    SyncJobFence(entry.fence);
    if (entry.mappedVertexBuffer != nullptr || entry.mappedIndexBuffer != nullptr)
    {
        if (entry.mappedVertexBuffer != nullptr)
            EndVertexBufferWrite(entry.mappedVertexBuffer, entry.mappedVertexBytes);
        if (entry.mappedIndexBuffer != nullptr)
            EndIndexBufferWrite(entry.mappedIndexBuffer, entry.mappedIndexBytes);
        // Cleared so that a later end of the same entry, for instance from EndAllGeometryJobs,
        // does not close the write again.
        entry.mappedVertexBuffer = nullptr;
        entry.mappedIndexBuffer = nullptr;
    }
    else if (entry.tookChunk)
    {
        // The device's destructor may end jobs after its buffer is gone.
        if (m_DynamicVBO)
            m_DynamicVBO->ReleaseChunk(list.sharedChunk, entry.chunkVertices, entry.chunkIndices);
        list.sharedChunk = DynamicVBOChunkHandle();
        entry.tookChunk = false;
    }
}

// Walks the entries rather than the handles, so it needs no valid handle; entries with nothing
// open just have their fence synced.
void GfxDevice::EndAllGeometryJobs()
{
    for (size_t index = 0; index < m_GeometryJobs->entries.size(); ++index)
        EndGeometryJobEntry(uint32_t(index));
    m_GeometryJobs->handles.FreeAll();
}
