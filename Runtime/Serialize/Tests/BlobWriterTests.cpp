/*
 * Checks the byte layout of written blobs by transferring small structures and reading values back
 * out of the raw buffer. An offset pointer holds the distance from its own position to its target,
 * which is appended behind the structure holding the pointer. The first tests cover the two
 * pointer widths and null; the later ones go through WriteNarrow, which turns copy reduction on or
 * off, so that equal pointed structures either share one copy or stay apart. Expected positions
 * are worked out by hand, so a change in field order, padding or pointer width shifts them.
 */
#include "Runtime/Serialize/BlobWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Copies the bytes out instead of casting the address, so the position need not be aligned. The
// caller must make sure that 8 bytes exist from there on.
int64_t StoredOffset(const dynamic_array<uint8_t>& buffer, size_t position)
{
    int64_t value;
    memcpy(&value, buffer.data() + position, 8);
    return value;
}

// Drives the writer by hand: the block comes first, then the members in order, then the pointer's
// target. The head fills bytes 0 to 8 and the pointer 8 to 24, so the target lands at 24 and the
// stored distance is 24 - 8 = 16. The pointer's second 8 bytes stay zero.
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
    template<class TransferFunction>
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
    // The pointer field starts at 8 and takes 16 bytes, which gives 24 in total. A null pointer
    // stores distance 0.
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

// Copy reduction. The pointers are 4 bytes wide (target 9) so that the
// layouts stay small: each structure below is its members, in order.
constexpr int kNarrowTarget = 9;

struct Pair
{
    int32_t m_First = 0;
    int32_t m_Second = 0;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
    }
};

struct TwoPairs
{
    Pair* m_A = nullptr;
    Pair* m_B = nullptr;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.TransferOffsetPointer(m_A, "m_A");
        transfer.TransferOffsetPointer(m_B, "m_B");
    }
};

int32_t NarrowAt(const dynamic_array<uint8_t>& buffer, size_t position)
{
    int32_t value;
    memcpy(&value, buffer.data() + position, 4);
    return value;
}

// Where the 4-byte offset pointer at `position` lands.
size_t NarrowTarget(const dynamic_array<uint8_t>& buffer, size_t position)
{
    // The sum is made in signed 64-bit arithmetic because a shared target may lie before its
    // pointer, which makes the stored distance negative.
    return size_t(int64_t(position) + NarrowAt(buffer, position));
}

// Reduction takes place while the root is transferred, so the flag has to be set before that call.
template<class T>
dynamic_array<uint8_t> WriteNarrow(T& root, bool reduceCopies)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    BlobWriter writer(buffer, 0, kNarrowTarget);
    writer.SetReduceCopies(reduceCopies);
    writer.Transfer(root, "root");
    return buffer;
}

void ExpectPairAt(const dynamic_array<uint8_t>& buffer, size_t position, const Pair& expected)
{
    // Stops this helper before it reads past the buffer; the calling test goes on.
    ASSERT_LE(position + 8, buffer.size());
    EXPECT_EQ(NarrowAt(buffer, position), expected.m_First) << "at " << position;
    EXPECT_EQ(NarrowAt(buffer, position + 4), expected.m_Second) << "at " << position;
}

TEST(BlobWriterTest, IdenticalPointedStructuresAreStoredOnceWhenReducing)
{
    struct Case
    {
        const char* name;
        Pair a, b;
        bool reduce;
        size_t size;
        size_t targetOfB;
    };
    // The root holds the pointers at 0 and 4; A's copy starts at 8, B's at 16 unless it is shared.
    const Case cases[] = {
        {"identical", {5, 6}, {5, 6}, true, 16, 8},
        {"different", {5, 6}, {5, 7}, true, 24, 16},
        // {2, 2} appears at 12, but only by running into B's own copy, which is cut.
        {"only across the new copy", {1, 2}, {2, 2}, true, 24, 16},
        {"flag off", {5, 6}, {5, 6}, false, 24, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The root needs pointers to non-const pairs, hence the local copies. They have two
        // addresses even when their values are equal, so sharing can come only from comparing the
        // written bytes.
        Pair a = c.a, b = c.b;
        TwoPairs root{&a, &b};
        const dynamic_array<uint8_t> buffer = WriteNarrow(root, c.reduce);
        ASSERT_EQ(buffer.size(), c.size);
        EXPECT_EQ(NarrowTarget(buffer, 0), 8u);
        EXPECT_EQ(NarrowTarget(buffer, 4), c.targetOfB);
        ExpectPairAt(buffer, NarrowTarget(buffer, 0), c.a);
        ExpectPairAt(buffer, NarrowTarget(buffer, 4), c.b);
    }
}

// Bytes equal to the new copy that will not stay equal must not be taken as
// an earlier copy.
struct ValueThenPointer
{
    int32_t m_Head = 0;
    Pair* m_Pair = nullptr;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Head, "m_Head");
        transfer.TransferOffsetPointer(m_Pair, "m_Pair");
    }
};

struct PointerThenTwoValues
{
    Pair* m_Pair = nullptr;
    int32_t m_Later = 0;
    int32_t m_Last = 0;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.TransferOffsetPointer(m_Pair, "m_Pair");
        transfer.Transfer(m_Later, "m_Later");
        transfer.Transfer(m_Last, "m_Last");
    }
};

TEST(BlobWriterTest, ReductionSkipsBytesThatWillStillChange)
{
    {
        SCOPED_TRACE("a match holding the pointer being rewritten");
        // The pointer at 4 stores 4, so the root's bytes read {3, 4} like the pair.
        Pair pair{3, 4};
        // If the pair were shared with the root at 0, the pointer at 4 would be rewritten to 0 - 4
        // = -4 and the pair would then read {3, -4}.
        ValueThenPointer root{3, &pair};
        const dynamic_array<uint8_t> buffer = WriteNarrow(root, true);
        ASSERT_EQ(buffer.size(), 16u);
        ExpectPairAt(buffer, NarrowTarget(buffer, 4), pair);
    }
    {
        SCOPED_TRACE("a match over members not written yet");
        Pair pair{0, 0};
        // The zero pair could match the room kept for m_Later and m_Last while these are still
        // unwritten. Sharing those bytes would turn the pair into {1, 2} as soon as both members
        // are stored.
        PointerThenTwoValues root{&pair, 1, 2};
        const dynamic_array<uint8_t> buffer = WriteNarrow(root, true);
        ASSERT_EQ(buffer.size(), 24u);
        ExpectPairAt(buffer, NarrowTarget(buffer, 0), pair);
        EXPECT_EQ(NarrowAt(buffer, 4), 1);
    }
}

TEST(BlobWriterTest, NullRecordReducesNothing)
{
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    BlobWriter writer(buffer, 0, kNarrowTarget);
    writer.SetReduceCopies(true);
    writer.PushBlock(12, nullptr, 4);
    BlobWriter::ReduceCopyRecord record;
    writer.TransferOffsetPtr(false, record, 4);
    writer.PopBlock();
    // One record comes from a null transfer, the other is built by hand with a first member far
    // larger than the 12-byte buffer. Neither may change the size.
    const BlobWriter::ReduceCopyRecord cases[] = {record, {0xFFFFF, 4, 4}};
    for (const BlobWriter::ReduceCopyRecord& c : cases)
    {
        writer.ReduceCopy(c, 4);
        EXPECT_EQ(buffer.size(), 12u);
    }
}
} // namespace
