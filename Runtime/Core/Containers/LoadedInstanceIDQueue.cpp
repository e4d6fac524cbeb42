#include "Runtime/Core/Containers/LoadedInstanceIDQueue.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>
#include <bit>
#include <new>

LoadedInstanceIDQueue::Block LoadedInstanceIDQueue::MakeFirstBlock(MemoryLabel label, size_t size, void* storage)
{
    if (storage != nullptr && size >= kValueSize)
        return Block(static_cast<int32_t*>(storage), false, label, std::bit_floor(size));
    size = std::bit_ceil(std::max(size, kValueSize));
    void* data = AllocateWithLabel(size, kBufferAlignment, label);
    return Block(static_cast<int32_t*>(data), true, label, data != nullptr ? size : 0);
}

LoadedInstanceIDQueue::LoadedInstanceIDQueue(MemoryLabel label, size_t initialBlockSize, size_t byteLimit,
                                             void* initialStorage)
    : m_ByteLimit(byteLimit), m_Label(label), m_FirstBlock(MakeFirstBlock(label, initialBlockSize, initialStorage)),
      m_WriteBlock(&m_FirstBlock), m_ReadBlock(&m_FirstBlock)
{
    m_Capacity.store(m_FirstBlock.m_Size, std::memory_order_relaxed);
}

LoadedInstanceIDQueue::~LoadedInstanceIDQueue()
{
    // The blocks before the read block were freed as they drained.
    Block* block = m_ReadBlock;
    while (block != nullptr)
    {
        Block* next = block->m_Next.load(std::memory_order_acquire);
        if (block->m_OwnsData)
            FreeWithLabel(block->m_Data, block->m_Label);
        if (block != &m_FirstBlock)
        {
            const MemoryLabel label = block->m_Label;
            block->~Block();
            FreeWithLabel(block, label);
        }
        block = next;
    }
}

LoadedInstanceIDQueue::Block* LoadedInstanceIDQueue::AllocateBlock(size_t size)
{
    void* data = AllocateWithLabel(size, kBufferAlignment, m_Label);
    if (data == nullptr)
        return nullptr;
    void* header = AllocateWithLabel(sizeof(Block), int(alignof(Block)), m_Label);
    if (header == nullptr)
    {
        FreeWithLabel(data, m_Label);
        return nullptr;
    }
    return ::new (header) Block(static_cast<int32_t*>(data), true, m_Label, size);
}

void LoadedInstanceIDQueue::AppendBlock()
{
    // As large as the chain's capacity: the largest power of two not above twice it, less one.
    const size_t capacity = m_Capacity.load(std::memory_order_acquire);
    Block* block = AllocateBlock(std::bit_floor(2 * capacity - 1));
    // Without a new block the full one stays the writer's and later values are
    // dropped until the reader makes room in it.
    if (block == nullptr)
        return;
    m_WriteBlock->m_Next.store(block, std::memory_order_release);
    m_WriteBlock = block;
    m_Capacity.fetch_add(block->m_Size, std::memory_order_acq_rel);
}

void LoadedInstanceIDQueue::Push(InstanceID instanceID)
{
    const size_t queued = m_QueuedBytes.load(std::memory_order_acquire);
    Block& block = *m_WriteBlock;
    const size_t written = block.m_BytesWritten.load(std::memory_order_relaxed);
    // Acquire: the reader is done with the slots it has counted as read.
    const size_t read = block.m_BytesRead.load(std::memory_order_acquire);
    const size_t freeBytes = block.m_Size - (written - read);
    if (!HasRoomUnderLimit(queued) || freeBytes < kValueSize)
        return;
    block.Slot(written) = instanceID;
    // Release: a reader that sees the new count also sees the value.
    block.m_BytesWritten.fetch_add(kValueSize, std::memory_order_release);
    m_QueuedBytes.fetch_add(kValueSize, std::memory_order_acq_rel);
    const bool full = written + kValueSize - block.m_BytesRead.load(std::memory_order_acquire) == block.m_Size;
    if (full && HasRoomUnderLimit(queued + kValueSize))
        AppendBlock();
}

void LoadedInstanceIDQueue::RetireReadBlock(Block* next)
{
    Block* block = m_ReadBlock;
    m_ReadBlock = next;
    m_Capacity.fetch_sub(block->m_Size, std::memory_order_acq_rel);
    if (block->m_OwnsData)
        FreeWithLabel(block->m_Data, block->m_Label);
    if (block == &m_FirstBlock)
    {
        // Its header is part of the queue.
        block->m_Data = nullptr;
        block->m_OwnsData = false;
        return;
    }
    const MemoryLabel label = block->m_Label;
    block->~Block();
    FreeWithLabel(block, label);
}

bool LoadedInstanceIDQueue::Peek(InstanceID& instanceID)
{
    for (;;)
    {
        Block& block = *m_ReadBlock;
        const size_t read = block.m_BytesRead.load(std::memory_order_relaxed);
        if (block.m_BytesWritten.load(std::memory_order_acquire) != read)
        {
            instanceID = block.Slot(read);
            return true;
        }
        // A drained block whose successor exists gets no more values: the
        // writer links the successor after its last value here. The value
        // count is looked at again, as that last value may have come after
        // the first look. Moving on here, and not only after a take, keeps the
        // reader from stopping for good at a block it drained before the
        // writer had linked the next one.
        Block* next = block.m_Next.load(std::memory_order_acquire);
        if (next == nullptr)
            return false;
        if (block.m_BytesWritten.load(std::memory_order_acquire) != read)
            continue;
        RetireReadBlock(next);
    }
}

void LoadedInstanceIDQueue::Pop()
{
    Block& block = *m_ReadBlock;
    const size_t read = block.m_BytesRead.load(std::memory_order_relaxed) + kValueSize;
    // Release: the writer may use the slot again once it sees the count.
    block.m_BytesRead.store(read, std::memory_order_release);
    m_QueuedBytes.fetch_sub(kValueSize, std::memory_order_acq_rel);
    Block* next = block.m_Next.load(std::memory_order_acquire);
    if (next != nullptr && block.m_BytesWritten.load(std::memory_order_acquire) == read)
        RetireReadBlock(next);
}

bool LoadedInstanceIDQueue::TryTake(InstanceID& instanceID)
{
    if (!Peek(instanceID))
        return false;
    Pop();
    return true;
}
