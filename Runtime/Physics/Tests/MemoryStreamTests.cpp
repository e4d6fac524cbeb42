#include "Runtime/Physics/MemoryStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
TEST(MemoryStreamTest, GrowsByAPageOrTwiceTheWrite)
{
    struct Case
    {
        uint32_t writeSize;
        uint32_t capacity;
    };
    const Case cases[] = {{5000, 10000}, {100, 4096}, {4096, 4096}};
    for (const Case& test : cases)
    {
        MemoryStream stream(nullptr, 0);
        std::vector<uint8_t> bytes(test.writeSize);
        std::iota(bytes.begin(), bytes.end(), uint8_t(0));
        EXPECT_EQ(stream.Write(bytes.data(), test.writeSize), test.writeSize);
        EXPECT_EQ(stream.GetCapacity(), test.capacity) << test.writeSize << " bytes";
        EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetWrittenLength()), bytes);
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

    uint8_t callers[6] = {9, 8, 7, 6, 5, 4};
    MemoryStream wrapped(callers, sizeof(callers));
    EXPECT_EQ(wrapped.Read(out, 4), 4u);
    EXPECT_EQ(wrapped.Read(out, 4), 2u);
    EXPECT_EQ(out[1], 4);
}
} // namespace
