/*
 * Drives a byte stream that either grows its own buffer from nothing or lies over the caller's
 * array, and checks the capacity after a run of writes, the order of the bytes, and where reads
 * stop.
 */
#include "Runtime/Physics/MemoryStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
TEST(MemoryStreamTest, GrowsByAPageOrTwiceTheWrite)
{
    // Each case starts from an empty stream: 5000 bytes exceed a page, so the capacity becomes
    // twice that, while 100 and 3996 add up to 4096 and bring a second page.
    struct Case
    {
        std::vector<uint32_t> writeSizes;
        uint32_t capacity;
    };
    // A write that would fill the buffer exactly grows it too.
    const Case cases[] = {{{5000}, 10000}, {{100}, 4096}, {{4096}, 4096}, {{100, 3995}, 4096}, {{100, 3996}, 8192}};
    for (const Case& test : cases)
    {
        MemoryStream stream(nullptr, 0);
        std::vector<uint8_t> written;
        for (uint32_t size : test.writeSizes)
        {
            std::vector<uint8_t> bytes(size);
            // Each write goes on counting where the last one ended, modulo 256, so a misplaced
            // second block would show.
            std::iota(bytes.begin(), bytes.end(), uint8_t(written.size()));
            EXPECT_EQ(stream.Write(bytes.data(), size), size);
            written.insert(written.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(stream.GetCapacity(), test.capacity) << written.size() << " bytes";
        EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetWrittenLength()), written);
    }
}

TEST(MemoryStreamTest, ReadsStopAtWhatWasWrittenOrAtTheCallersSize)
{
    MemoryStream written(nullptr, 0);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    written.Write(bytes, 3);
    written.Write(bytes + 3, 2);
    uint8_t out[16] = {};
    EXPECT_EQ(written.Read(out, 4), 4u);
    EXPECT_EQ(written.Read(out + 4, 10), 1u) << "no unwritten bytes of the 4096 go out";
    EXPECT_EQ(written.Read(out, 1), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), std::vector<uint8_t>(bytes, bytes + 5));

    // No write comes first here: the six bytes count as readable at once, so the second read gets
    // the last two, 5 and 4.
    uint8_t callers[6] = {9, 8, 7, 6, 5, 4};
    MemoryStream wrapped(callers, sizeof(callers));
    EXPECT_EQ(wrapped.Read(out, 4), 4u);
    EXPECT_EQ(wrapped.Read(out, 4), 2u);
    EXPECT_EQ(out[1], 4);
}
} // namespace
