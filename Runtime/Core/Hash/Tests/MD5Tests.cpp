/*
 * Checks the MD5 code in two ways: one-shot digests against known hexadecimal answers, and the
 * incremental update and finish calls against the one-shot result for the same bytes.
 */
#include "Runtime/Core/Hash/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
std::string Hex(const MD5Digest& digest)
{
    std::string text;
    // Two hex digits and the terminating null that snprintf writes.
    char pair[3];
    for (uint8_t byte : digest)
    {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(MD5, DigestsOfTheReferenceSuite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Hex(ComputeMD5(text, std::char_traits<char>::length(text))), expected) << '"' << text << '"';
}

// Pieces that straddle the 64-byte blocks and the padding boundary at 56
// give the digest of the whole.
TEST(MD5, PiecesGiveTheDigestOfTheWhole)
{
    // The fill pattern does not repeat within a 64-byte block, so swapped or dropped bytes would
    // change the digest.
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += char(i * 31 + 7);
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u})
    {
        MD5State state;
        // Piece sizes run 1, 3, 7, 15, 31, 63, so updates start at 0, 1, 4, 11, 26, 57 and 120;
        // the minimum cuts the last piece to what is left.
        for (size_t at = 0, piece = 1; at < length; at += piece, piece = piece * 2 + 1)
            MD5Update(state, bytes.data() + at, std::min(piece, length - at));
        EXPECT_EQ(Hex(MD5Finish(state)), Hex(ComputeMD5(bytes.data(), length))) << length;
    }
}
} // namespace
