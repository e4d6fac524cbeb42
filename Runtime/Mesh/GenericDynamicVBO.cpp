/*
 * Hands out space in dynamic vertex and index buffers for geometry written by the CPU. GetChunk
 * maps the space and notes it in a chunk record, ReleaseChunk ends the writes and fixes the
 * chunk's offsets, DrawChunk draws from the record, and EndFrame rewinds the buffers and takes old
 * records back. Write offsets advance only on release and there is one quad scratch array, so a
 * chunk must be released before the next is requested. Buffers belong to one instance, while the
 * records come from a pool shared by all instances under one lock.
 */
#include "Runtime/Mesh/GenericDynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <vector>

namespace
{
constexpr uint32_t kIndexSize = sizeof(uint16_t);
constexpr uint32_t kQuadTriangleIndices = 6;
constexpr size_t kReservedBuffers = 8;

// The multiple need not be a power of two, as vertex strides often are not: 100 rounded to 24
// gives 120. A multiple of 0 leaves the value as it is.
uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// The divisor must not be 0; DrawChunk passes at least 1.
uint32_t DivideUp(uint32_t value, uint32_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// A lock for short sections: taking a free lock is one atomic increment; a
// taker that finds it held waits on the semaphore, which the holder signals
// on release when others wait.
class DynamicVBOStateLock
{
public:
    // The old count tells whether the lock was free: 0 means this thread now holds it, anything
    // higher means it must wait. The lock is not recursive, so a thread that takes it twice waits
    // for itself.
    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
            m_Waiters.WaitForSignal();
    }
    void Unlock()
    {
        // An old count above 1 means others wait, and one of them is woken. Its own increment
        // still stands in the count, so ownership passes to it directly. A signal sent before the
        // waiter reaches the semaphore is kept there and not lost.
        if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
            m_Waiters.Signal();
    }

private:
    // The holder plus the threads waiting.
    std::atomic<int> m_Count{0};
    Semaphore m_Waiters;
};

class DynamicVBOStateLockScope
{
public:
    explicit DynamicVBOStateLockScope(DynamicVBOStateLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~DynamicVBOStateLockScope() { m_Lock.Unlock(); }
    // A copy would unlock a second time.
    DynamicVBOStateLockScope(const DynamicVBOStateLockScope&) = delete;
    DynamicVBOStateLockScope& operator=(const DynamicVBOStateLockScope&) = delete;

private:
    DynamicVBOStateLock& m_Lock;
};

// Chunk records in fixed cells, in blocks of 255 that each thread a free list
// through their free cells. Blocks are freed only with the pool, so a request
// allocates nothing once the pool has grown to the frame's needs.
class DynamicVBOStatePool
{
public:
    // Cell numbers must fit 16 bits and stay clear of kNoCell.
    static constexpr uint16_t kCellsPerBlock = 255;

    ~DynamicVBOStatePool()
    {
        for (Block* block : m_Blocks)
            DeleteWithLabel(block, kMemGfxDevice);
    }

    // Takes the head cell of the first block that has one free and adds a block when none has. The
    // record still holds what its last user left in it, so AcquireChunkState resets it. Callers
    // hold the lock.
    DynamicVBOChunkState* Acquire()
    {
        Block* block = nullptr;
        for (Block* candidate : m_Blocks)
            if (candidate->freeHead != kNoCell)
            {
                block = candidate;
                break;
            }
        if (block == nullptr)
        {
            block = NewWithLabel<Block>(kMemGfxDevice);
            m_Blocks.push_back(block);
        }
        // Blocks are separate allocations, so growing m_Blocks moves only pointers and records
        // already handed out stay where they are.
        Cell& cell = block->cells[block->freeHead];
        block->freeHead = cell.nextFree;
        cell.nextFree = kNoCell;
        return &cell.state;
    }

    void Release(DynamicVBOChunkState* state)
    {
        // The record is the cell's first member.
        Cell* cell = reinterpret_cast<Cell*>(state);
        // The back pointer spares a search through the blocks. The record must have come from
        // Acquire and be released only once, or the free list would link a cell twice.
        Block* block = cell->block;
        cell->nextFree = block->freeHead;
        block->freeHead = uint16_t(cell - block->cells);
    }

private:
    static constexpr uint16_t kNoCell = 0xFFFF;
    struct Block;
    struct Cell
    {
        DynamicVBOChunkState state;
        Block* block = nullptr;
        uint16_t nextFree = kNoCell;
    };
    struct Block
    {
        // Links cell 0 to 1, 1 to 2 and so on up to 254, which ends the list.
        Block()
        {
            for (uint16_t i = 0; i < kCellsPerBlock; ++i)
            {
                cells[i].block = this;
                cells[i].nextFree = i + 1 < kCellsPerBlock ? uint16_t(i + 1) : kNoCell;
            }
        }
        Cell cells[kCellsPerBlock];
        uint16_t freeHead = 0;
    };
    // Release casts a record's address to its cell, which holds only while the record sits at
    // offset 0.
    static_assert(offsetof(Cell, state) == 0);

    std::vector<Block*> m_Blocks;
};

// Shared by every dynamic buffer. The pool lives while any buffer does.
DynamicVBOStateLock gDynamicVBOStateLock;
// The pool, the instance count and the live list are changed only with the lock held.
DynamicVBOStatePool* gDynamicVBOStatePool = nullptr;
int gDynamicVBOInstances = 0;
DynamicVBOChunkState* gDynamicVBOLiveStates = nullptr;
// Atomic because GetFrameCounter reads it without the lock.
std::atomic<int32_t> gDynamicVBOFrameCounter{0};

// The caller holds the lock. Walks the list by the address of the pointer that leads to each
// record, so the first record is unlinked like any other. In frame 10, records stamped 10 or less
// go back, including fresh ones at -1, while one stamped 11 stays.
void ReleaseLiveStatesLocked(bool all)
{
    const int32_t frame = gDynamicVBOFrameCounter.load(std::memory_order_relaxed);
    DynamicVBOChunkState** link = &gDynamicVBOLiveStates;
    while (*link != nullptr)
    {
        DynamicVBOChunkState* state = *link;
        if (all || state->frameStamp <= frame)
        {
            *link = state->nextLive;
            gDynamicVBOStatePool->Release(state);
        }
        else
            link = &state->nextLive;
    }
}
} // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, GfxBufferUsage usage, uint32_t minVertexBufferBytes,
                                     uint32_t minIndexBufferBytes)
    : m_Device(device), m_Usage(usage)
{
    m_VertexBuffers.minimumBytes = minVertexBufferBytes;
    m_IndexBuffers.minimumBytes = minIndexBufferBytes;
    m_VertexBuffers.buffers.reserve(kReservedBuffers);
    m_IndexBuffers.buffers.reserve(kReservedBuffers);
    DynamicVBOStateLockScope lock(gDynamicVBOStateLock);
    // The first instance creates the pool and the last one destroys it.
    if (gDynamicVBOStatePool == nullptr)
        gDynamicVBOStatePool = NewWithLabel<DynamicVBOStatePool>(kMemGfxDevice);
    ++gDynamicVBOInstances;
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (GfxBuffer* buffer : m_VertexBuffers.buffers)
        m_Device.DeleteVertexBuffer(static_cast<VertexBuffer*>(buffer));
    for (GfxBuffer* buffer : m_IndexBuffers.buffers)
        m_Device.DeleteIndexBuffer(static_cast<IndexBuffer*>(buffer));
    DynamicVBOStateLockScope lock(gDynamicVBOStateLock);
    // Another buffer's records stay valid until the last buffer goes.
    if (--gDynamicVBOInstances > 0)
        return;
    // Also empties the live list, whose head would otherwise point into the blocks deleted next.
    ReleaseLiveStatesLocked(true);
    DeleteWithLabel(gDynamicVBOStatePool, kMemGfxDevice);
    gDynamicVBOStatePool = nullptr;
}

int32_t GenericDynamicVBO::GetFrameCounter()
{
    return gDynamicVBOFrameCounter.load(std::memory_order_relaxed);
}

// Needs a living instance, since the pool exists only then. The record is reset before it joins
// the live list, as the reset would wipe its link.
DynamicVBOChunkState* GenericDynamicVBO::AcquireChunkState(int32_t frameStamp)
{
    DynamicVBOStateLockScope lock(gDynamicVBOStateLock);
    DynamicVBOChunkState* state = gDynamicVBOStatePool->Acquire();
    *state = DynamicVBOChunkState();
    state->frameStamp = frameStamp;
    state->nextLive = gDynamicVBOLiveStates;
    gDynamicVBOLiveStates = state;
    return state;
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                                 DynamicVBOChunkHandle& handle)
{
    // A handle that already has a record, such as one from AllocateChunkRecord, keeps it.
    if (handle.chunk == nullptr)
        handle.chunk = AcquireChunkState(DynamicVBOChunkState().frameStamp);
    DynamicVBOChunkState& state = *static_cast<DynamicVBOChunkState*>(handle.chunk);
    state.stride = stride;
    state.vertexCount = maxVertices;
    state.indexCount = maxIndices;
    state.topology = topology;
    state.indexed = maxIndices != 0;
    handle.vertices = nullptr;
    handle.indices = nullptr;

    // Computed in 64 bits so that an oversized request fails: a stride of 64 with 67108864
    // vertices is 4294967296 bytes, which would wrap to 0 in 32 bits.
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    uint64_t indexBytes = uint64_t(kIndexSize) * maxIndices;
    bool ok = vertexBytes <= UINT32_MAX && indexBytes <= UINT32_MAX;
    state.convertQuads = topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad;
    if (ok && state.convertQuads)
    {
        // The device gets triangle indices on release; callers write quad corners here.
        m_QuadScratch.resize(maxIndices);
        handle.indices = m_QuadScratch.data();
        // No index space is mapped yet; ConvertQuads does that on release, when the number of
        // quads is known.
        indexBytes = 0;
    }
    if (ok && vertexBytes != 0)
    {
        handle.vertices = MapVertexSpace(uint32_t(vertexBytes), state);
        ok = handle.vertices != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle.indices = static_cast<uint16_t*>(MapIndexSpace(uint32_t(indexBytes), state));
        ok = handle.indices != nullptr;
    }
    m_LastChunkSucceeded = ok;
    if (ok)
    {
        // Stamped with the running frame, so the EndFrame that closes this frame takes the record
        // back and the handle must not be used after it.
        state.frameStamp = GetFrameCounter();
        return true;
    }
    // With counts of zero DrawChunk skips the record. The unmap below ends a vertex write that had
    // begun before index space failed, and moves no offset forward.
    state.vertexCount = 0;
    state.indexCount = 0;
    if (state.convertQuads)
        FreeQuadScratch();
    UnmapChunk(state, 0, 0);
    handle.vertices = nullptr;
    handle.indices = nullptr;
    return false;
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (handle.chunk == nullptr)
        return;
    DynamicVBOChunkState& state = *static_cast<DynamicVBOChunkState*>(handle.chunk);
    // A caller never writes more than it asked room for.
    state.vertexCount = std::min(vertexCount, state.vertexCount);
    state.indexCount = std::min(indexCount, state.indexCount);
    // Must come before the unmap: the conversion maps the index space that UnmapChunk closes, and
    // replaces the index count passed to it.
    if (state.convertQuads)
        ConvertQuads(state, state.vertexCount, state.indexCount);
    UnmapChunk(state, state.vertexCount, state.indexCount);
}

void GenericDynamicVBO::ConvertQuads(DynamicVBOChunkState& state, uint32_t vertexCount, uint32_t indexCount)
{
    // An indexed chunk's corners are the caller's scratch indices, else the vertices in order.
    const bool cornersFromScratch = state.indexed;
    // Corners left over after the last whole quad are dropped. Ten vertices without indices make 2
    // quads, 12 indices and 24 bytes.
    const uint32_t quads = (cornersFromScratch ? indexCount : vertexCount) / 4;
    state.convertQuads = false;
    state.indexed = true;
    state.topology = kPrimitiveTriangles;
    // Stays 0 if there is no quad or the mapping fails, and DrawChunk then skips the chunk because
    // it is marked as indexed.
    state.indexCount = 0;
    uint16_t* triangles =
        quads == 0 ? nullptr : static_cast<uint16_t*>(MapIndexSpace(quads * kQuadTriangleIndices * kIndexSize, state));
    if (triangles != nullptr)
    {
        for (uint32_t quad = 0; quad < quads; ++quad)
        {
            uint16_t corner[4];
            for (uint32_t i = 0; i < 4; ++i)
                corner[i] = cornersFromScratch ? m_QuadScratch[4 * quad + i] : uint16_t(4 * quad + i);
            // Both triangles share the diagonal from corner 0 to corner 2 and keep the quad's
            // winding. The second quad without indices becomes 4, 5, 6 and 4, 6, 7.
            const uint16_t quadTriangles[kQuadTriangleIndices] = {corner[0], corner[1], corner[2],
                                                                  corner[0], corner[2], corner[3]};
            std::copy_n(quadTriangles, kQuadTriangleIndices, triangles + quad * kQuadTriangleIndices);
        }
        state.indexCount = quads * kQuadTriangleIndices;
    }
    FreeQuadScratch();
}

void GenericDynamicVBO::FreeQuadScratch()
{
    m_QuadScratch = dynamic_array<uint16_t>(kMemTempAlloc);
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                  VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex,
                                  uint32_t vertexCount, uint32_t firstIndex, uint32_t indexCount)
{
    if (handle.chunk == nullptr)
        return;
    const DynamicVBOChunkState& state = *static_cast<const DynamicVBOChunkState*>(handle.chunk);
    if ((state.indexed && state.indexCount == 0) || state.vertexCount == 0 || state.vertexBuffer == nullptr)
        return;
    // For the stride and both counts, 0 means the value held in the record.
    stride = stride != 0 ? stride : state.stride;
    const VertexStreamSource stream{state.vertexBuffer, stride};
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(state.topology);
    range.vertexCount = vertexCount != 0 ? vertexCount : state.vertexCount;
    // The chunk's vertices start this many vertices into the shared buffer.
    const uint32_t chunkFirstVertex = DivideUp(state.vertexOffset, std::max(stride, 1u));
    if (state.indexed)
    {
        // The index offset is in bytes, while firstIndex counts indices from the start of the
        // chunk.
        range.firstIndexByte = state.indexOffset + firstIndex * kIndexSize;
        range.indexCount = indexCount != 0 ? indexCount : state.indexCount;
        // The device adds this to each index, so callers number vertices from 0 within their chunk
        // wherever it lies in the buffer.
        range.baseVertex = chunkFirstVertex + firstVertex;
    }
    else
    {
        range.firstVertex = chunkFirstVertex + firstVertex;
    }
    m_Device.DrawBuffers(state.indexed ? state.indexBuffer : nullptr, &stream, 1, &range, 1, declaration, bindings);
}

void* GenericDynamicVBO::AllocateChunkRecord()
{
    // A fresh record's stamp would let the end of the running frame take it
    // back before its chunk is filled; the next frame's keeps it one frame.
    const int32_t next = int32_t(uint32_t(GetFrameCounter()) + 1u);
    // Skips -1 just as EndFrame does, so the stamp equals the value the counter takes next. The
    // addition is unsigned because signed overflow is undefined.
    return AcquireChunkState(next == -1 ? 0 : next);
}

void GenericDynamicVBO::EndFrame()
{
    {
        DynamicVBOStateLockScope lock(gDynamicVBOStateLock);
        // Runs before the counter moves on, so stamps are compared with the frame that is ending.
        ReleaseLiveStatesLocked(false);
        // -1 is the stamp of a fresh record, so the counter never takes it.
        const int32_t next = int32_t(uint32_t(GetFrameCounter()) + 1u);
        gDynamicVBOFrameCounter.store(next == -1 ? 0 : next, std::memory_order_relaxed);
    }
    for (BufferList* list : {&m_VertexBuffers, &m_IndexBuffers})
    {
        // The buffers themselves are kept; the next chunk starts again at the first one.
        list->current = -1;
        list->writeOffset = 0;
    }
}
void* GenericDynamicVBO::MapVertexSpace(uint32_t bytes, DynamicVBOChunkState& state)
{
    auto* buffer = static_cast<VertexBuffer*>(ChooseBuffer(m_VertexBuffers, bytes, state.stride, true));
    // ChooseBuffer has to run first, as it may move writeOffset, which is read below. The buffer
    // is stored in the record so that UnmapChunk can end the write.
    state.vertexBuffer = buffer;
    return buffer != nullptr ? m_Device.BeginVertexBufferWrite(buffer, m_VertexBuffers.writeOffset, bytes) : nullptr;
}

void* GenericDynamicVBO::MapIndexSpace(uint32_t bytes, DynamicVBOChunkState& state)
{
    auto* buffer = static_cast<IndexBuffer*>(ChooseBuffer(m_IndexBuffers, bytes, state.stride, false));
    state.indexBuffer = buffer;
    return buffer != nullptr ? m_Device.BeginIndexBufferWrite(buffer, m_IndexBuffers.writeOffset, bytes) : nullptr;
}

GfxBuffer* GenericDynamicVBO::ChooseBuffer(BufferList& list, uint32_t bytes, uint32_t stride, bool vertices)
{
    // Without sub-allocation each chunk gets a buffer to itself. The same branch starts the first
    // chunk after EndFrame.
    if (m_Usage != kUsageSubAllocate || list.current < 0)
    {
        ++list.current;
        list.writeOffset = 0;
    }
    else
    {
        // Aligns to whole vertices, because DrawChunk turns the byte offset into a vertex number:
        // offset 100 with stride 24 becomes 120, which is vertex 5.
        list.writeOffset = RoundUp(list.writeOffset, stride);
        const GfxBuffer* current = list.buffers[size_t(list.current)];
        // A chunk that would exactly fill the buffer also moves on to the next one.
        if (uint64_t(list.writeOffset) + bytes >= current->GetBufferSize())
        {
            ++list.current;
            list.writeOffset = 0;
        }
    }
    if (size_t(list.current) == list.buffers.size())
    {
        GfxBuffer* created = vertices ? static_cast<GfxBuffer*>(m_Device.CreateVertexBuffer())
                                      : static_cast<GfxBuffer*>(m_Device.CreateIndexBuffer());
        if (created == nullptr)
        {
            // Steps back so that a later call does not index past the end of the list.
            --list.current;
            return nullptr;
        }
        list.buffers.push_back(created);
    }
    GfxBuffer* buffer = list.buffers[size_t(list.current)];

    const uint32_t needed = std::max(bytes, list.minimumBytes);
    constexpr uint32_t kLargestPowerOfTwo = 0x80000000u;
    // The next power of two above this does not fit 32 bits, and std::bit_ceil is undefined there.
    if (m_Usage == kUsageSubAllocate && needed > kLargestPowerOfTwo)
        return nullptr;
    size_t size = buffer->GetBufferSize();
    // A buffer of its own is made to fit exactly, while a shared one only grows, to a power of
    // two: 5000 bytes give 8192.
    if (m_Usage != kUsageSubAllocate ? size != needed : size < needed)
    {
        size = m_Usage != kUsageSubAllocate ? needed : std::bit_ceil(needed);
        if (vertices)
            m_Device.UpdateVertexBuffer(static_cast<VertexBuffer*>(buffer), m_Usage, size, nullptr, 0);
        else
            m_Device.UpdateIndexBuffer(static_cast<IndexBuffer*>(buffer), m_Usage, size, nullptr, 0);
    }
    // The size is read again because a failed update shows only there.
    return buffer->GetBufferSize() >= needed ? buffer : nullptr;
}

// Records where the chunk starts, then advances by what was used and not by what was reserved: 10
// vertices of stride 24 out of 1000 requested move the offset by 240 bytes, and the next chunk can
// use the rest.
void GenericDynamicVBO::UnmapChunk(DynamicVBOChunkState& state, uint32_t vertexCount, uint32_t indexCount)
{
    const uint32_t vertexBytes = vertexCount * state.stride;
    const uint32_t indexBytes = indexCount * kIndexSize;
    state.vertexOffset = m_VertexBuffers.writeOffset;
    m_VertexBuffers.writeOffset += vertexBytes;
    state.indexOffset = m_IndexBuffers.writeOffset;
    m_IndexBuffers.writeOffset += indexBytes;
    if (state.vertexBuffer != nullptr)
        m_Device.EndVertexBufferWrite(state.vertexBuffer, vertexBytes);
    if (state.indexBuffer != nullptr)
        m_Device.EndIndexBufferWrite(state.indexBuffer, indexBytes);
}
