#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/SerializeFlags.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>

// Lays nested structures out in one growing byte buffer whose internal
// pointers are offsets relative to the pointer's own position, so that the
// result can be copied with one memory copy and used without fix-ups. Each
// structure and each pointed-to block gets a block of its own, appended at the
// end of the buffer; positions are kept as offsets because the buffer moves
// while it grows.
class BlobWriter
{
public:
    static constexpr int kTargetUnspecified = -2;

    // Where an offset pointer and its target landed; all 0xFFFFF for null.
    struct ReduceCopyRecord
    {
        size_t pointerPosition;
        size_t targetPosition;
        size_t sizeBeforeTarget;
    };

    BlobWriter(dynamic_array<uint8_t>& buffer, uint32_t flags, int targetPlatform);

    bool IsTargetUnspecified() const { return m_TargetPlatform == kTargetUnspecified; }
    // Off unless a tool asks for it: identical pointed-to blocks are then stored once.
    void SetReduceCopies(bool reduceCopies) { m_ReduceCopies = reduceCopies; }
    size_t PointerWidth() const { return m_PointerWidth; }

    void PushBlock(size_t size, const void* data, size_t alignment);
    void PopBlock() { m_Blocks.pop_back(); }
    void BeginElement(const char*) {}
    void WritePointerValue(size_t position, int64_t value);
    // Writes the offset from the pointer to where its target will start and
    // makes the next structure visit open the target's block.
    void TransferOffsetPtr(bool hasTarget, ReduceCopyRecord& record, size_t alignment);
    // With copy reduction on: when the bytes written since the record's target
    // already lie, whole, before it at a multiple of `stride`, points the
    // pointer at that copy and drops the new one.
    void ReduceCopy(const ReduceCopyRecord& record, size_t stride);

    // A member: primitives are stored, structures visit their members.
    template<class T>
    void Transfer(T& data, const char* name)
    {
        const bool pushed = m_NewBlock;
        if (pushed)
            PushBlock(TargetSize(data), &data, alignof(T));
        AlignCursor(alignof(T));
        BeginElement(name);
        if constexpr (std::is_arithmetic_v<T>)
            WriteValue(&data, sizeof(T));
        else
            data.Serialize(*this);
        if (pushed)
            PopBlock();
    }

    // An offset-pointer member and the one structure it points to (null for none).
    template<class T>
    void TransferOffsetPointer(T* target, const char* name)
    {
        const bool pushed = m_NewBlock;
        if (pushed)
            PushBlock(PointerSlotSize(), nullptr, m_PointerWidth);
        AlignCursor(m_PointerWidth);
        BeginElement(name);
        ReduceCopyRecord record;
        TransferOffsetPtr(target != nullptr, record, alignof(T));
        if (target != nullptr)
        {
            Transfer(*target, "data");
            ReduceCopy(record, alignof(T));
        }
        if (pushed)
            PopBlock();
    }

private:
    // Measures a structure as it is laid out for the target: offset pointers
    // take their target width, their targets are not counted.
    class TargetSizeCounter
    {
    public:
        TargetSizeCounter(size_t pointerWidth, size_t pointerSlotSize)
            : m_PointerWidth(pointerWidth), m_PointerSlotSize(pointerSlotSize)
        {
        }
        template<class T>
        void Transfer(T& data, const char*)
        {
            m_Size = AlignUp(m_Size, alignof(T));
            if constexpr (std::is_arithmetic_v<T>)
                m_Size += sizeof(T);
            else
                data.Serialize(*this);
        }
        template<class T>
        void TransferOffsetPointer(T*, const char*)
        {
            m_Size = AlignUp(m_Size, m_PointerWidth) + m_PointerSlotSize;
        }
        size_t Size() const { return m_Size; }

    private:
        size_t m_PointerWidth;
        size_t m_PointerSlotSize;
        size_t m_Size = 0;
    };

    template<class T>
    size_t TargetSize(T& data) const
    {
        TargetSizeCounter counter(m_PointerWidth, PointerSlotSize());
        counter.Transfer(data, "");
        return AlignUp(counter.Size(), alignof(T));
    }

    struct BlockContext
    {
        size_t offset;
        size_t cursor;
        const void* data;
        size_t size;
    };

    static size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
    // With the target unspecified an offset pointer is followed by a second 8-byte word.
    size_t PointerSlotSize() const { return m_PointerWidth + (IsTargetUnspecified() ? 8 : 0); }
    void AlignCursor(size_t alignment);
    // Stores the bytes at the current block's cursor, reversed under swap.
    void WriteValue(const void* data, size_t size);
    void StoreAt(size_t position, const void* data, size_t size);
    // Whether bytes in [begin, end) can still be written: an earlier copy there
    // would not stay a copy.
    bool MayStillChange(size_t begin, size_t end, size_t pointerPosition) const;

    dynamic_array<uint8_t>& m_Buffer;
    int m_TargetPlatform;
    bool m_NewBlock = true;
    bool m_ReduceCopies = false;
    size_t m_PointerWidth;
    bool m_Swap;
    // The open blocks, innermost last.
    std::deque<BlockContext> m_Blocks;
};
