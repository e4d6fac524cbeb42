#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryLabels.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The instance IDs of the objects a load operation read on the loader thread,
// in the order they were read; the main thread takes them one by one. One
// thread pushes and one other thread takes. Values live in a chain of ring
// blocks that never move: the writer fills its block round and round while
// the reader keeps up, and when the block is full a new one as large as all
// blocks in the chain is linked behind it, so the writer never waits for the
// reader. The reader frees each block it has drained once the writer has
// moved past it. Values that do not fit under the byte limit of queued bytes
// are dropped.
class LoadedInstanceIDQueue
{
public:
    // The first block holds initialBlockSize bytes. Without initialStorage it
    // is allocated under label, its size rounded up to a power of two (at
    // least 4), 16-byte aligned. With initialStorage (4-byte aligned), the
    // storage serves as the first block, its size rounded down to a power of
    // two, and stays the caller's; storage of fewer than 4 bytes is not used.
    LoadedInstanceIDQueue(MemoryLabel label, size_t initialBlockSize, size_t byteLimit, void* initialStorage = nullptr);
    ~LoadedInstanceIDQueue();
    LoadedInstanceIDQueue(const LoadedInstanceIDQueue&) = delete;
    LoadedInstanceIDQueue& operator=(const LoadedInstanceIDQueue&) = delete;

    // Writer thread.
    void Push(InstanceID instanceID);
    // Reader thread: the oldest value not taken yet, left in the queue; false
    // while none is written.
    bool Peek(InstanceID& instanceID);
    // Reader thread: takes the value Peek answered.
    void Pop();
    // Reader thread: Peek, then Pop.
    bool TryTake(InstanceID& instanceID);

    size_t GetByteLimit() const { return m_ByteLimit; }
    MemoryLabel GetLabel() const { return m_Label; }
    // Bytes of the blocks in the chain.
    size_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    // Bytes written and not taken yet.
    size_t GetQueuedBytes() const { return m_QueuedBytes.load(std::memory_order_acquire); }

private:
    static constexpr size_t kValueSize = sizeof(int32_t);
    static constexpr int kBufferAlignment = 16;

    struct Block
    {
        Block(int32_t* data, bool ownsData, MemoryLabel label, size_t size)
            : m_Data(data), m_OwnsData(ownsData), m_Label(label), m_Size(size)
        {
        }

        // The slot of a byte count: counts only grow, positions wrap.
        int32_t& Slot(size_t count) { return m_Data[(count & (m_Size - 1)) / kValueSize]; }

        int32_t* m_Data;
        bool m_OwnsData;
        MemoryLabel m_Label;
        // A power of two, or 0 when the first block could not be allocated.
        size_t m_Size;
        // Moved by the reader after it took the value.
        std::atomic<size_t> m_BytesRead{0};
        // Moved by the writer after the value is stored.
        std::atomic<size_t> m_BytesWritten{0};
        // Linked by the writer after its last value in this block.
        std::atomic<Block*> m_Next{nullptr};
    };

    static Block MakeFirstBlock(MemoryLabel label, size_t size, void* storage);
    // Null when the memory manager has no room.
    Block* AllocateBlock(size_t size);
    void AppendBlock();
    // Reader: frees the drained read block, whose successor is next.
    void RetireReadBlock(Block* next);
    bool HasRoomUnderLimit(size_t queuedBytes) const { return m_ByteLimit - queuedBytes >= kValueSize; }

    const size_t m_ByteLimit;
    const MemoryLabel m_Label;
    std::atomic<size_t> m_Capacity{0};
    std::atomic<size_t> m_QueuedBytes{0};
    Block m_FirstBlock;
    // The writer's block.
    Block* m_WriteBlock;
    // The reader's block, the oldest in the chain.
    Block* m_ReadBlock;
};
