/*
 * Pins down the bit encoding of view IDs and the way the allocator maps IDs to players. The
 * encoding tests write an ID, check its size and read it back, then feed streams that are too
 * short. The allocator tests treat batch n as the IDs from n * size up to (n + 1) * size - 1,
 * handed out by AddBatchOwner on a server and taken over by AddBatch on a client.
 */
#include "Platform/Net/BitStream.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <gtest/gtest.h>

namespace
{
TEST(NetworkViewID, EncodingsTakeTheSmallestFormThatHoldsTheID)
{
    struct Case
    {
        NetworkViewID id;
        size_t bits;
        std::vector<uint8_t> bytes;
    };
    // The cases sit on both sides of each limit. The short scene form has 4 bits of prefix and 10
    // of ID, so prefix 16 or ID 1024 needs the long one. A short allocated ID has 14 bits, up to
    // 16383. The long scene form holds 15 + 14 bits, which leaves 3 of the 32 for tags.
    const Case cases[] = {
        // Tags 00, prefix 1111, ID 1023 as bits 7..0 then 9..8.
        {NetworkViewID::SceneID(15, 1023), 16, {0x3F, 0xFF}},
        {NetworkViewID::SceneID(0, 1024), 32, {}},
        {NetworkViewID::SceneID(16, 5), 32, {}},
        {NetworkViewID::SceneID(32767, 16383), 32, {}},
        {NetworkViewID::AllocatedID(16383), 16, {}},
        {NetworkViewID::AllocatedID(16384), 32, {}},
        {NetworkViewID::AllocatedID(NetworkViewID::kMaxAllocatedID), 32, {}},
        // Outside the encodable ranges: nothing is written.
        {NetworkViewID::AllocatedID(NetworkViewID::kMaxAllocatedID + 1), 0, {}},
        {NetworkViewID::SceneID(32768, 1), 0, {}},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        c.id.Write(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.id.ToString();
        // An empty byte list means that only the size and the round trip are checked.
        if (!c.bytes.empty())
        {
            EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
                      c.bytes);
        }
        if (c.bits == 0)
            continue;
        NetworkViewID read;
        ASSERT_TRUE(read.Read(stream)) << c.id.ToString();
        EXPECT_EQ(read, c.id);
    }
}

TEST(NetworkViewID, ReadsWithTooFewBitsFailWithTheZeroID)
{
    BitStream fifteen;
    // One bit less than the shortest form. The ID starts as 7, so the zero check proves that a
    // failed read overwrites the old value.
    fifteen.WriteBits(0x1234, 15);
    NetworkViewID id = NetworkViewID::AllocatedID(7);
    EXPECT_FALSE(id.Read(fifteen));
    EXPECT_TRUE(id.IsZero());

    // The 32-bit form announced with only 16 bits behind it.
    BitStream shortLong;
    shortLong.WriteBits(0x8000, 16);
    EXPECT_FALSE(id.Read(shortLong));
    EXPECT_TRUE(id.IsZero());

    // The 64-bit form: only its kind is taken.
    BitStream wide;
    // The ones in the second word must not reach the ID, yet all 64 bits are consumed, so a field
    // that follows would be read from the right place.
    wide.WriteBits(0xE0000000u, 32);
    wide.WriteBits(0xFFFFFFFFu, 32);
    ASSERT_TRUE(id.Read(wide));
    EXPECT_EQ(id, NetworkViewID::AllocatedID(0));
    EXPECT_EQ(wide.GetNumberOfUnreadBits(), 0u);
    BitStream shortWide;
    shortWide.WriteBits(0xC0000000u, 32);
    EXPECT_FALSE(id.Read(shortWide));
}

TEST(NetworkViewID, TextFormNamesTheKind)
{
    EXPECT_EQ(NetworkViewID::SceneID(3, 12).ToString(), "SceneID: 12 Level Prefix: 3");
    EXPECT_EQ(NetworkViewID::AllocatedID(99).ToString(), "AllocatedID: 99");
}

TEST(NetworkViewIDAllocator, OwnersOnTheServerAndOnAClient)
{
    NetworkViewIDAllocator server;
    server.Reset(50, 100, 0, 0);
    EXPECT_EQ(server.AddBatchOwner(1), 0);
    EXPECT_EQ(server.AddBatchOwner(2), 1);
    // With 50 IDs in a batch, 49 falls in batch 0 and 50 in batch 1.
    EXPECT_EQ(server.FindOwner(NetworkViewID::AllocatedID(49)), 1);
    EXPECT_EQ(server.FindOwner(NetworkViewID::AllocatedID(50)), 2);
    // A batch never handed out.
    EXPECT_EQ(server.FindOwner(NetworkViewID::AllocatedID(100)), -1);
    // Scene IDs belong to no batch: 100 gives 0 here, while the allocated ID 100 gives -1.
    EXPECT_EQ(server.FindOwner(NetworkViewID::SceneID(0, 100)), 0);

    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 3);
    client.AddBatch(4);
    // Batch 4 starts at 4 * 50 = 200 and ends at 249. Past it a client answers 0, not -1 as the
    // server does.
    EXPECT_EQ(client.GetAvailableRanges(), (std::vector<std::pair<uint32_t, uint32_t>>{{200, 50}}));
    EXPECT_EQ(client.FindOwner(NetworkViewID::AllocatedID(249)), 3);
    EXPECT_EQ(client.FindOwner(NetworkViewID::AllocatedID(250)), 0);
    EXPECT_EQ(client.FindOwner(NetworkViewID::SceneID(0, 210)), 0);

    // With batch size 0 every allocated ID is in batch 0.
    NetworkViewIDAllocator empty;
    empty.Reset(0, 100, 0, 5);
    empty.AddBatch(0);
    EXPECT_EQ(empty.FindOwner(NetworkViewID::AllocatedID(12345)), 5);
}

TEST(NetworkViewIDAllocator, NoBatchReachesPastTheLargestEncodableID)
{
    // 536870912 IDs in batches of 2^28: two batches, then none.
    NetworkViewIDAllocator server;
    server.Reset(1u << 28, 100, 0, 0);
    EXPECT_EQ(server.AddBatchOwner(1), 0);
    EXPECT_EQ(server.AddBatchOwner(1), 1);
    EXPECT_EQ(server.AddBatchOwner(1), -1);
    // The refused third batch would start at 2 * 2^28 = 536870912; it must leave no owner entry
    // behind.
    EXPECT_EQ(server.GetBatchOwners().size(), 2u);
}
} // namespace
