#include "Runtime/Serialize/BlobWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int64_t StoredOffset(const dynamic_array<uint8_t>& buffer, size_t position)
{
    int64_t value;
    memcpy(&value, buffer.data() + position, 8);
    return value;
}

TEST(BlobWriterTest, OffsetPointerStoresTheDistanceToItsAppendedTarget)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    BlobWriter writer(buffer, 0, BlobWriter::kTargetUnspecified);
    // A 24-byte root with an offset pointer at position 8.
    uint64_t head = 0x1111111111111111ull;
    writer.PushBlock(24, nullptr, 8);
    writer.Transfer(head, "m_Head");
    BlobWriter::ReduceCopyRecord record;
    writer.TransferOffsetPtr(true, record, 4);
    int32_t target = 0x22222222;
    writer.Transfer(target, "data");
    writer.PopBlock();

    ASSERT_EQ(buffer.size(), 28u);
    EXPECT_EQ(StoredOffset(buffer, 8), 16);
    EXPECT_EQ(StoredOffset(buffer, 16), 0);
    EXPECT_EQ(record.pointerPosition, 8u);
    EXPECT_EQ(record.targetPosition, 24u);
    int32_t stored;
    memcpy(&stored, buffer.data() + 24, 4);
    EXPECT_EQ(stored, target);
}

struct Node
{
    int32_t m_Value = 0;
    Node* m_Next = nullptr;
    template <class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.TransferOffsetPointer(m_Next, "m_Next");
    }
};

TEST(BlobWriterTest, NullPointerIsZeroAndAddsNoBlock)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    BlobWriter writer(buffer, 0, BlobWriter::kTargetUnspecified);
    Node last{7, nullptr};
    writer.Transfer(last, "root");
    // Value, padding to the pointer's 8, then 16 bytes of pointer: nothing appended.
    ASSERT_EQ(buffer.size(), sizeof(Node) + 8);
    EXPECT_EQ(StoredOffset(buffer, 8), 0);
}

TEST(BlobWriterTest, PointerWidthFollowsTheTarget)
{
    Node second{2, nullptr};
    Node first{1, &second};
    dynamic_array<uint8_t> wide(kMemDynamicArray), narrow(kMemDynamicArray);
    BlobWriter unspecified(wide, 0, BlobWriter::kTargetUnspecified);
    BlobWriter small(narrow, kSerializeSwapBytes, 9);
    EXPECT_EQ(unspecified.PointerWidth(), 8u);
    EXPECT_EQ(small.PointerWidth(), 4u);
    unspecified.Transfer(first, "root");
    small.Transfer(first, "root");

    // 16-byte pointers: the second node starts after the first's 24 bytes.
    EXPECT_EQ(StoredOffset(wide, 8), 16);
    int32_t value;
    memcpy(&value, wide.data() + 24, 4);
    EXPECT_EQ(value, 2);
    // 4-byte pointers, big-endian: each node is value + pointer.
    ASSERT_EQ(narrow.size(), 16u);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(narrow[3], 1);
    EXPECT_EQ(narrow[7], 4);
    EXPECT_EQ(narrow[11], 2);
}
} // namespace
