#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The MD5 message digest of RFC 1321. Begin with a fresh state, feed any
// number of byte ranges through Update, then Finish for the 16 bytes.
struct MD5State
{
    uint32_t m_Words[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    uint64_t m_Length = 0;
    uint8_t m_Block[64];
};

typedef std::array<uint8_t, 16> MD5Digest;

void MD5Update(MD5State& state, const void* data, size_t length);
MD5Digest MD5Finish(MD5State& state);
MD5Digest ComputeMD5(const void* data, size_t length);
