/*
 * Compares MD5 digests, written out as lowercase hexadecimal, with known results for an empty, a
 * short and an 80-character text.
 */
#include "Platform/Host/Services/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
TEST(Digest, MD5OfTheStandardsTestSuite)
{
    const struct
    {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
    {
        uint8_t digest[16] = {};
        EXPECT_TRUE(ComputeMD5(c.text.data(), c.text.size(), digest));
        // Two digits for each of the 16 bytes plus the terminator; each snprintf overwrites the
        // terminator of the one before.
        char hex[33] = {};
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, c.hex) << c.text;
    }
}
} // namespace
