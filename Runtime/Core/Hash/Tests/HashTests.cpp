/*
 * Checks CRC-32 against zlib, and the string, Murmur and Spooky hashes against fixed values,
 * recomputed mixes and properties such as independence from alignment. PatternBytes supplies
 * repeatable input, so the reference tables hold only as long as its formula stays the same.
 * Lengths are chosen around the points where the hash code changes path.
 */
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/HashFunctions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace
{
uint32_t CRC32Of(const void* data, size_t length)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), data, length));
}

// Values wrap modulo 256: 3, 10, 17 and so on, with index 36 giving 255 and index 37 giving 6. As
// 7 is odd, any 256 consecutive bytes contain each value once.
std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// The verification scheme of the common hash test suites: hash keys
// {}, {0}, {0,1}, ... with seed 256 - length, then hash the concatenated
// results with seed 0 and read the first four bytes.
template<typename HashFunction>
uint32_t VerificationValue(size_t hashBytes, HashFunction hash)
{
    uint8_t key[256];
    std::vector<uint8_t> hashes(hashBytes * 256);
    for (int i = 0; i < 256; ++i)
    {
        // Round i hashes only the first i bytes, so the byte written here first counts in the next
        // round, and round 0 hashes an empty key.
        key[i] = static_cast<uint8_t>(i);
        hash(key, i, 256 - i, &hashes[i * hashBytes]);
    }
    // Room for the widest hash tested, 8 bytes; a larger hashBytes would overflow it.
    uint8_t final[8];
    hash(hashes.data(), hashes.size(), 0, final);
    uint32_t value;
    std::memcpy(&value, final, sizeof(value));
    return value;
}
} // namespace

TEST(CRC32, MatchesZlibOnKnownAndPatternedInput)
{
    EXPECT_EQ(0x352441C2u, CRC32Of("abc", 3));
    // With no bytes fed, Finish just inverts the all-ones start value, which gives zero.
    EXPECT_EQ(0u, CRC32Of("", 0));
    std::vector<uint8_t> bytes = PatternBytes(4099);
    for (size_t length : {1u, 3u, 255u, 4099u})
        EXPECT_EQ(crc32(0, bytes.data(), length), CRC32Of(bytes.data(), length)) << length;
}

TEST(CRC32, UpdatingInPiecesEqualsOneUpdate)
{
    std::vector<uint8_t> bytes = PatternBytes(1000);
    uint32_t crc = CRC32Begin();
    // The pieces of 1, 600 and 399 bytes add up to the 1000 hashed in one call; the running value
    // must stay unfinished between them.
    crc = CRC32Update(crc, bytes.data(), 1);
    crc = CRC32Update(crc, bytes.data() + 1, 600);
    crc = CRC32Update(crc, bytes.data() + 601, 399);
    EXPECT_EQ(CRC32Of(bytes.data(), bytes.size()), CRC32Finish(crc));
}

TEST(HashStringFNV1aMixed, KnownValuesAndSignExtension)
{
    EXPECT_EQ(0x02062503u, HashStringFNV1aMixed("abc"));

    // The empty string is the mix of the offset basis alone.
    uint32_t h = 0x811C9DC5u;
    // These steps repeat the final mix of HashStringFNV1aMixed by hand, so a change there has to
    // be made here too.
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    EXPECT_EQ(h, HashStringFNV1aMixed(""));

    // A byte of 0xE9 enters as 0xFFFFFFE9.
    uint32_t signExtended = (0x811C9DC5u ^ 0xFFFFFFE9u) * 16777619u;
    signExtended += signExtended << 13;
    signExtended ^= signExtended >> 7;
    signExtended += signExtended << 3;
    signExtended ^= signExtended >> 17;
    signExtended += signExtended << 5;
    EXPECT_EQ(signExtended, HashStringFNV1aMixed("\xE9"));
}

TEST(MurmurHash, VerificationValuesOfThePublishedAlgorithms)
{
    // The lambda adapts the typed result to the raw bytes that VerificationValue collects.
    EXPECT_EQ(0x7FBD4396u, VerificationValue(4, [](const void* key, size_t length, uint32_t seed, void* out) {
                  uint32_t hash = MurmurHash2A(key, length, seed);
                  std::memcpy(out, &hash, sizeof(hash));
              }));
    EXPECT_EQ(0x1F0D3804u, VerificationValue(8, [](const void* key, size_t length, uint32_t seed, void* out) {
                  uint64_t hash = MurmurHash64A(key, length, seed);
                  std::memcpy(out, &hash, sizeof(hash));
              }));
}

TEST(MurmurHash, EmptyInputDependsOnTheSeedAlone)
{
    // With seed 0 both mixed words, the empty tail and the length, are zero, and multiplying,
    // shifting and xoring zero leaves zero.
    EXPECT_EQ(0u, MurmurHash2A("", 0, 0));
    EXPECT_NE(MurmurHash2A("", 0, 0xD00DD00D), MurmurHash2A("", 0, 0x9747B28C));
}

TEST(MurmurHash, UnalignedInputHashesAsAligned)
{
    std::vector<uint8_t> bytes = PatternBytes(64);
    std::vector<uint8_t> shifted(65);
    // Offset by one byte, the same data sits at a different alignment from the original.
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    // 61 bytes leave a tail in both functions: 15 words of 4 and 1 byte, or 7 words of 8 and 5
    // bytes.
    EXPECT_EQ(MurmurHash2A(bytes.data(), 61, 7), MurmurHash2A(shifted.data() + 1, 61, 7));
    EXPECT_EQ(MurmurHash64A(bytes.data(), 61, 7), MurmurHash64A(shifted.data() + 1, 61, 7));
}

TEST(SpookyHash128, PublishedShortMessageValues)
{
    // The design's published 32-bit results (the low half of hash1, both seeds
    // 0) for messages of the bytes i + 128, lengths 0 to 5.
    const uint32_t expected[] = {0x6BF50919u, 0x70DE1D26u, 0xA2B37298u, 0x35BC5FBFu, 0x8223B279u, 0x5BCB315Eu};
    uint8_t message[6];
    for (int i = 0; i < 6; ++i)
        message[i] = static_cast<uint8_t>(i + 128);
    for (size_t length = 0; length < std::size(expected); ++length)
    {
        // Seeds are set anew each time, because the call overwrites them with its result.
        uint64_t hash1 = 0, hash2 = 0;
        SpookyHash128(message, length, &hash1, &hash2);
        EXPECT_EQ(expected[length], static_cast<uint32_t>(hash1)) << length;
    }
}

TEST(SpookyHash128, MatchesReferenceOnShortAndLongForms)
{
    // Reference values for bytes i * 7 + 3 with seeds (0x1234, 0x5678);
    // 191 bytes is the last short-form length, 192 the first long-form one.
    struct Case
    {
        size_t length;
        uint64_t hash1, hash2;
    };
    // Lengths 15 and 16, then 31 and 32, straddle the short form's steps. In the long form 287 is
    // two blocks plus the largest remainder, 95, while 288 is three blocks with none.
    const Case cases[] = {
        {0, 0x9B99BA8821B57F57ull, 0xF44BD8A86F4B9045ull},   {1, 0xABC68BAFD81BEDDDull, 0x1D2B2DA1D24DAA85ull},
        {15, 0x5C0C96E653E11A0Eull, 0xD8DA6724E4BE4438ull},  {16, 0x13E819C96AA6B074ull, 0x94FE65AF008BEC8Bull},
        {31, 0x43B2FF3781502528ull, 0x87BACF29835CF32Cull},  {32, 0x8F1F5DBAD0445DD2ull, 0xDE8466FF86607FC6ull},
        {100, 0xC6DB97426475C6CBull, 0x052917411842F2A0ull}, {191, 0xF29CB894BBD8F981ull, 0xC81AED78F1B45B1Dull},
        {192, 0xAE90D086C11A6C97ull, 0x16B087D800FFD9CAull}, {193, 0x4B93B7946047035Aull, 0x114FACC6A1DD49ECull},
        {287, 0x82D141D1AC371AD2ull, 0x2B9B81FE3000A49Bull}, {288, 0xD51C30D6DFDD9A3Cull, 0xDCFDC7EEA176796Dull},
        {300, 0xD81FBFADB0AD3ED0ull, 0x79371DC52AFBFDE2ull}, {1000, 0xABC2386C100208BBull, 0x94FCBCF24999A4AAull},
    };
    std::vector<uint8_t> bytes = PatternBytes(1000);
    for (const Case& c : cases)
    {
        uint64_t hash1 = 0x1234, hash2 = 0x5678;
        SpookyHash128(bytes.data(), c.length, &hash1, &hash2);
        EXPECT_EQ(c.hash1, hash1) << c.length;
        EXPECT_EQ(c.hash2, hash2) << c.length;
    }
}

// Each call adds its own length and runs the closing mix, so hashing 4 + 4 bytes isn't the same as
// hashing 8. Callers must keep the same split to get the same running hash.
TEST(SpookyHash128, RunningHashDiffersFromOneCall)
{
    const uint32_t values[2] = {0x11111111u, 0x22222222u};
    uint64_t running1 = 0, running2 = 0;
    SpookyHash128(&values[0], 4, &running1, &running2);
    SpookyHash128(&values[1], 4, &running1, &running2);
    uint64_t once1 = 0, once2 = 0;
    SpookyHash128(values, 8, &once1, &once2);
    // One differing half is enough to pass.
    EXPECT_FALSE(running1 == once1 && running2 == once2);
}
