/*
 * Pins how two 128-bit identifiers turn into text, and that two GUIDs generated in a row are valid
 * and unequal.
 */
#include "Runtime/Core/Hash/GUID.h"
#include "Runtime/Core/Hash/Hash128.h"

#include <gtest/gtest.h>

TEST(GUID, TextFormReadsEachWordLeastSignificantNibbleFirst)
{
    GUID guid;
    guid.data[0] = 0x12345678;
    guid.data[3] = 0xFFFFFFFF;
    EXPECT_EQ("87654321"
              "0000000000000000"
              "ffffffff",
              GUIDToString(guid));
}

TEST(GUID, GeneratedIdentifiersAreDistinct)
{
    GUID a = GenerateGUID();
    GUID b = GenerateGUID();
    EXPECT_TRUE(a.IsValid());
    EXPECT_FALSE(a == b);
}

TEST(Hash128, TextFormIsBytesInOrder)
{
    Hash128 hash;
    EXPECT_EQ(EngineString(32, '0'), Hash128ToString(hash));
    // Multiples of 17 run 0x00, 0x11 up to 0xff, so each byte prints as one doubled digit and its
    // position is easy to read.
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ("00112233445566778899aabbccddeeff", Hash128ToString(hash));
}
