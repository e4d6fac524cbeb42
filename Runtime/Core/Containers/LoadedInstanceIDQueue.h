#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryLabels.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The instance IDs of the objects a load operation read on the loader thread,
// in the order they were read; the main thread takes them one by one. One
// thread pushes and one other thread takes. Values live in a linked list of
// blocks that never move: when a block fills, a new one as large as all
// blocks so far is linked behind it, so the writer never waits for the reader.
// Values that do not fit under the byte limit are dropped. The blocks are
// freed when the queue is destroyed.
class LoadedInstanceIDQueue
{
public:
    // The first block holds initialBlockSize bytes. Without initialStorage it
    // is allocated under label, its size rounded up to a power of two (at
    // least 4). With initialStorage (4-byte aligned), the storage serves as
    // the first block, its size rounded down to a power of two, and stays the
    // caller's; storage of fewer than 4 bytes is not used.
    LoadedInstanceIDQueue(MemoryLabel label, size_t initialBlockSize, size_t byteLimit, void* initialStorage = nullptr);
    ~LoadedInstanceIDQueue();
    LoadedInstanceIDQueue(const LoadedInstanceIDQueue&) = delete;
    LoadedInstanceIDQueue& operator=(const LoadedInstanceIDQueue&) = delete;

    // Writer thread.
    void Push(InstanceID instanceID);
    // Reader thread: the oldest value not taken yet; false while none is written.
    bool TryTake(InstanceID& instanceID);

    size_t GetByteLimit() const { return m_ByteLimit; }
    MemoryLabel GetLabel() const { return m_Label; }
    // Bytes of all blocks allocated so far.
    size_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    size_t GetBytesWritten() const { return m_BytesWritten.load(std::memory_order_acquire); }

private:
    static constexpr size_t kValueSize = sizeof(int32_t);

    struct Block
    {
        Block(int32_t* data, bool ownsData, MemoryLabel label, size_t size)
            : m_Data(data), m_OwnsData(ownsData), m_Label(label), m_Size(size)
        {
        }

        int32_t* m_Data;
        bool m_OwnsData;
        MemoryLabel m_Label;
        // A power of two, or 0 when the first block could not be allocated.
        size_t m_Size;
        // Touched by the reader only.
        size_t m_BytesRead = 0;
        // Published by the writer after the value is stored.
        std::atomic<size_t> m_BytesWritten{0};
        // Published by the writer after the block is filled.
        std::atomic<Block*> m_Next{nullptr};
    };

    static Block MakeFirstBlock(MemoryLabel label, size_t size, void* storage);
    // Null when the memory manager has no room.
    Block* AllocateBlock(size_t size);
    void AppendBlock();
    bool HasRoomUnderLimit(size_t bytesWritten) const { return m_ByteLimit - bytesWritten >= kValueSize; }

    const size_t m_ByteLimit;
    const MemoryLabel m_Label;
    std::atomic<size_t> m_Capacity{0};
    std::atomic<size_t> m_BytesWritten{0};
    Block m_FirstBlock;
    // The writer's block.
    Block* m_CurrentBlock;
    // The reader's block.
    Block* m_ReadBlock;
};
