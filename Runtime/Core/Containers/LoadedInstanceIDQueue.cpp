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
    void* data = AllocateWithLabel(size, int(alignof(int32_t)), label);
    return Block(static_cast<int32_t*>(data), true, label, data != nullptr ? size : 0);
}

LoadedInstanceIDQueue::LoadedInstanceIDQueue(MemoryLabel label, size_t initialBlockSize, size_t byteLimit,
                                             void* initialStorage)
    : m_ByteLimit(byteLimit), m_Label(label), m_FirstBlock(MakeFirstBlock(label, initialBlockSize, initialStorage)),
      m_CurrentBlock(&m_FirstBlock), m_ReadBlock(&m_FirstBlock)
{
    m_Capacity.store(m_FirstBlock.m_Size, std::memory_order_relaxed);
}

LoadedInstanceIDQueue::~LoadedInstanceIDQueue()
{
    Block* block = &m_FirstBlock;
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
    void* data = AllocateWithLabel(size, int(alignof(int32_t)), m_Label);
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
    // The capacity is a sum of doubling powers of two, so this equals it.
    const size_t capacity = m_Capacity.load(std::memory_order_relaxed);
    Block* block = AllocateBlock(std::bit_floor(2 * capacity - 1));
    // Without a new block the full one stays current and later values are dropped.
    if (block == nullptr)
        return;
    m_CurrentBlock->m_Next.store(block, std::memory_order_release);
    m_CurrentBlock = block;
    m_Capacity.fetch_add(block->m_Size, std::memory_order_release);
}

void LoadedInstanceIDQueue::Push(InstanceID instanceID)
{
    const size_t written = m_BytesWritten.load(std::memory_order_relaxed);
    Block& block = *m_CurrentBlock;
    const size_t blockWritten = block.m_BytesWritten.load(std::memory_order_relaxed);
    if (!HasRoomUnderLimit(written) || block.m_Size - blockWritten < kValueSize)
        return;
    block.m_Data[(blockWritten & (block.m_Size - 1)) / kValueSize] = instanceID;
    // Release: a reader that sees the new count also sees the value.
    block.m_BytesWritten.fetch_add(kValueSize, std::memory_order_release);
    m_BytesWritten.fetch_add(kValueSize, std::memory_order_release);
    if (blockWritten + kValueSize == block.m_Size && HasRoomUnderLimit(written + kValueSize))
        AppendBlock();
}

bool LoadedInstanceIDQueue::TryTake(InstanceID& instanceID)
{
    Block* block = m_ReadBlock;
    if (block->m_BytesRead == block->m_Size)
    {
        Block* next = block->m_Next.load(std::memory_order_acquire);
        if (next == nullptr)
            return false;
        m_ReadBlock = block = next;
    }
    if (block->m_BytesRead == block->m_BytesWritten.load(std::memory_order_acquire))
        return false;
    instanceID = block->m_Data[(block->m_BytesRead & (block->m_Size - 1)) / kValueSize];
    block->m_BytesRead += kValueSize;
    return true;
}
