/*
 * Compares the name hash with zlib's CRC-32, and the built-in table with that hash and with a few
 * fixed places. The expected IDs come from zlib rather than HashName, so an error in the hash
 * cannot agree with itself. The last test asks for the table from eight threads at once.
 */
#include "Runtime/Motrix/Values/BuiltinValueNames.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <thread>
#include <vector>

namespace motrix
{

namespace
{
// zlib's own CRC-32 of the name's bytes, the oracle of our hash.
uint32_t ZlibCRC(const char* name)
{
    // Given a null buffer, zlib's crc32 returns the starting value for the next call.
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}
} // namespace

TEST(NameHash, IsTheCRC32OfTheBytesAndZeroForNoName)
{
    // The last name has bytes above 0x7F, which would expose a hash that sign-extends char.
    for (const char* name : {"T", "Speed", "Base Layer.Run", "root/Hips/Spine", "\xC3\xA9l\xC3\xA8ve"})
        EXPECT_EQ(HashName(name), ZlibCRC(name)) << name;
    EXPECT_EQ(HashName(nullptr), 0u);
    EXPECT_EQ(HashName(""), 0u);
}

TEST(BuiltinValueNames, EveryEntryIsTheHashOfItsNameAtItsFixedIndex)
{
    const BuiltinValueName* table = GetBuiltinValueNames();
    for (int i = 0; i < kBuiltinValueNameCount; ++i)
    {
        EXPECT_EQ(table[i].m_ID, ZlibCRC(table[i].m_Name)) << i;
        EXPECT_EQ(GetBuiltinValueID(i), table[i].m_ID) << i;
    }
    struct Fixed
    {
        int index;
        const char* name;
    };
    // Both ends of the table and each enumerator: two names swapped in the list would pass the
    // hash check above but fail here.
    for (const Fixed& fixed : {Fixed{0, "T"}, Fixed{11, "W"}, Fixed{kBuiltinGravityWeight, "GravityWeight"},
                               Fixed{kBuiltinPositionX, "PositionX"}, Fixed{kBuiltinQuaternionX, "QuaternionX"},
                               Fixed{kBuiltinScaleX, "ScaleX"}, Fixed{102, "DynamicCurve"}})
        EXPECT_STREQ(table[fixed.index].m_Name, fixed.name) << fixed.index;
    EXPECT_EQ(GetBuiltinValueID(kBuiltinPositionX), 0xF8D29E9Fu);
}

TEST(BuiltinValueNames, ThreadsCallingAtOnceSeeOneCompleteTable)
{
    // Sized before the threads start, so the elements do not move; each thread writes its own
    // element and needs no lock.
    std::vector<const BuiltinValueName*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetBuiltinValueNames(); });
    // Reading seen is only sound once all the threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    for (const BuiltinValueName* table : seen)
    {
        EXPECT_EQ(table, seen[0]);
        EXPECT_EQ(table[kBuiltinValueNameCount - 1].m_ID, ZlibCRC("DynamicCurve"));
    }
}
} // namespace motrix
