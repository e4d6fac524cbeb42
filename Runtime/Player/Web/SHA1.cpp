/*
 * Computes the SHA-1 digest of a memory block in one call, as 40 lowercase hex digits. Whole
 * 64-byte chunks are hashed straight from the caller's memory; only the remainder is copied and
 * padded. The five state words carry the result from chunk to chunk, so order matters.
 */
#include "Runtime/Player/Web/SHA1.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The bit count must stay within 1 to 31, since a shift by 32 is undefined.
uint32_t Rotate(uint32_t value, int bits)
{
    return value << bits | value >> (32 - bits);
}

void ProcessChunk(uint32_t state[5], const uint8_t* chunk)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(chunk[4 * i]) << 24 | uint32_t(chunk[4 * i + 1]) << 16 | uint32_t(chunk[4 * i + 2]) << 8 |
               chunk[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        uint32_t f, k;
        if (i < 20)
            f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40)
            f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60)
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else
            f = b ^ c ^ d, k = 0xCA62C1D6;
        // Computed before the moves below, which overwrite the a and e it reads.
        uint32_t next = Rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
} // namespace

std::string ComputeSHA1Hex(const void* data, size_t length)
{
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t whole = length / 64 * 64;
    for (size_t at = 0; at < whole; at += 64)
        ProcessChunk(state, bytes + at);

    // The tail, the 0x80 marker, zero padding and the length in bits.
    std::vector<uint8_t> tail(bytes + whole, bytes + length);
    tail.push_back(0x80);
    // Stopping at 56 leaves eight bytes for the length: a 60-byte tail is 61 with the marker, pads
    // to 120 and ends as two chunks.
    while (tail.size() % 64 != 56)
        tail.push_back(0);
    uint64_t bits = uint64_t(length) * 8;
    for (int shift = 56; shift >= 0; shift -= 8)
        tail.push_back(uint8_t(bits >> shift));
    for (size_t at = 0; at < tail.size(); at += 64)
        ProcessChunk(state, tail.data() + at);

    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // High nibble first, with leading zeros kept, so each word gives eight digits.
    for (uint32_t word : state)
        for (int shift = 28; shift >= 0; shift -= 4)
            hex += kDigits[(word >> shift) & 0xF];
    return hex;
}
