/*
 * Hashes C strings and byte ranges with no state kept between calls; a caller carries a result
 * forward only by passing it in as a seed. SpookyHash128 chooses between two forms by length:
 * below 192 bytes SpookyShort runs on four words, from 192 on SpookyLongState runs on twelve. The
 * two Murmur functions consume whole words, then gather the leftover bytes into one last word.
 * Changing a constant, a rotation or the order of steps changes the resulting hashes.
 */
#include "Runtime/Core/Hash/HashFunctions.h"

#include <cstring>

namespace
{
// Input is read in little-endian words as it lies, aligned or not.
uint32_t Load32(const uint8_t* p)
{
    // Copying through memcpy allows any alignment, where dereferencing a cast pointer would be
    // undefined behaviour.
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

uint64_t Load64(const uint8_t* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// k must lie in 1 to 63, since a shift by 64 is undefined.
uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// --- SpookyHash V2 ---

const uint64_t kSpookyConst = 0xDEADBEEFDEADBEEFull;
const size_t kSpookyNumVars = 12;
const size_t kSpookyBlockSize = kSpookyNumVars * 8;
const size_t kSpookyBufSize = 2 * kSpookyBlockSize;

// h0 and h1 start as the caller's seeds and end as the result; h2 and h3 start at the constant.
struct SpookyShortState
{
    uint64_t h0, h1, h2, h3;

    void Mix()
    {
        h2 = Rot64(h2, 50);
        h2 += h3;
        h0 ^= h2;
        h3 = Rot64(h3, 52);
        h3 += h0;
        h1 ^= h3;
        h0 = Rot64(h0, 30);
        h0 += h1;
        h2 ^= h0;
        h1 = Rot64(h1, 41);
        h1 += h2;
        h3 ^= h1;
        h2 = Rot64(h2, 54);
        h2 += h3;
        h0 ^= h2;
        h3 = Rot64(h3, 48);
        h3 += h0;
        h1 ^= h3;
        h0 = Rot64(h0, 38);
        h0 += h1;
        h2 ^= h0;
        h1 = Rot64(h1, 37);
        h1 += h2;
        h3 ^= h1;
        h2 = Rot64(h2, 62);
        h2 += h3;
        h0 ^= h2;
        h3 = Rot64(h3, 34);
        h3 += h0;
        h1 ^= h3;
        h0 = Rot64(h0, 5);
        h0 += h1;
        h2 ^= h0;
        h1 = Rot64(h1, 36);
        h1 += h2;
        h3 ^= h1;
    }

    // Takes no input: it spreads what was added last, the tail and the length, into h0 and h1.
    void End()
    {
        h3 ^= h2;
        h2 = Rot64(h2, 15);
        h3 += h2;
        h0 ^= h3;
        h3 = Rot64(h3, 52);
        h0 += h3;
        h1 ^= h0;
        h0 = Rot64(h0, 26);
        h1 += h0;
        h2 ^= h1;
        h1 = Rot64(h1, 51);
        h2 += h1;
        h3 ^= h2;
        h2 = Rot64(h2, 28);
        h3 += h2;
        h0 ^= h3;
        h3 = Rot64(h3, 9);
        h0 += h3;
        h1 ^= h0;
        h0 = Rot64(h0, 47);
        h1 += h0;
        h2 ^= h1;
        h1 = Rot64(h1, 54);
        h2 += h1;
        h3 ^= h2;
        h2 = Rot64(h2, 32);
        h3 += h2;
        h0 ^= h3;
        h3 = Rot64(h3, 25);
        h0 += h3;
        h1 ^= h0;
        h0 = Rot64(h0, 63);
        h1 += h0;
    }
};

void SpookyShort(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    SpookyShortState s{*hash1, *hash2, kSpookyConst, kSpookyConst};
    size_t remainder = length % 32;
    // Below 16 bytes the remainder already equals the length, so everything goes to the tail.
    if (length > 15)
    {
        // 60 bytes make one 32-byte round with 28 left; the 16-byte step below takes 16 of those
        // and leaves 12 for the tail.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            s.h2 += Load64(p);
            s.h3 += Load64(p + 8);
            s.Mix();
            // These two words go in after Mix, so the next Mix or End is what scatters them.
            s.h0 += Load64(p + 16);
            s.h1 += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            s.h2 += Load64(p);
            s.h3 += Load64(p + 8);
            s.Mix();
            p += 16;
            remainder -= 16;
        }
    }

    // The tail of up to 15 bytes, with the total length in the top byte.
    s.h3 += static_cast<uint64_t>(length) << 56;
    // No tail is left when the length is a multiple of 16, zero included; the constant then stands
    // in for the missing words.
    if (remainder == 0)
    {
        s.h2 += kSpookyConst;
        s.h3 += kSpookyConst;
    }
    else
    {
        // The zeroed copy lets Load64 read full words without running past the end of the message.
        uint8_t tail[16] = {};
        std::memcpy(tail, p, remainder);
        s.h2 += Load64(tail);
        if (remainder > 8)
            s.h3 += Load64(tail + 8);
    }
    s.End();
    *hash1 = s.h0;
    *hash2 = s.h1;
}

struct SpookyLongState
{
    uint64_t h[kSpookyNumVars];

    // Absorbs one 96-byte block. Indices wrap modulo 12, so (i + 11) is the word before i: step 0
    // changes h[0], h[2] and h[11]. Each step uses words the earlier ones changed, so the steps
    // can't be reordered.
    void Mix(const uint8_t* data)
    {
        static const int kRotations[kSpookyNumVars] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
        for (size_t i = 0; i < kSpookyNumVars; ++i)
        {
            h[i] += Load64(data + i * 8);
            h[(i + 2) % kSpookyNumVars] ^= h[(i + 10) % kSpookyNumVars];
            h[(i + 11) % kSpookyNumVars] ^= h[i];
            h[i] = Rot64(h[i], kRotations[i]);
            h[(i + 11) % kSpookyNumVars] += h[(i + 1) % kSpookyNumVars];
        }
    }

    void EndPartial()
    {
        static const int kRotations[kSpookyNumVars] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
        for (size_t i = 0; i < kSpookyNumVars; ++i)
        {
            h[(i + 11) % kSpookyNumVars] += h[(i + 1) % kSpookyNumVars];
            h[(i + 2) % kSpookyNumVars] ^= h[(i + 11) % kSpookyNumVars];
            h[(i + 1) % kSpookyNumVars] = Rot64(h[(i + 1) % kSpookyNumVars], kRotations[i]);
        }
    }

    void End(const uint8_t* data)
    {
        for (size_t i = 0; i < kSpookyNumVars; ++i)
            h[i] += Load64(data + i * 8);
        // A single pass carries a change only part of the way through the twelve words, hence
        // three.
        EndPartial();
        EndPartial();
        EndPartial();
    }
};
} // namespace

uint32_t HashStringFNV1aMixed(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    // Reading through signed char gives the same hash whether plain char is signed or not. The
    // loop stops at the terminator, so text must not be null.
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c; ++c)
        h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(*c))) * 16777619u;
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    return h;
}

void SpookyHash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    if (length < kSpookyBufSize)
    {
        SpookyShort(p, length, hash1, hash2);
        return;
    }

    SpookyLongState s;
    // The pattern hash1, hash2, constant repeats four times to fill all twelve words.
    for (size_t i = 0; i < kSpookyNumVars; i += 3)
    {
        s.h[i] = *hash1;
        s.h[i + 1] = *hash2;
        s.h[i + 2] = kSpookyConst;
    }
    const uint8_t* end = p + (length / kSpookyBlockSize) * kSpookyBlockSize;
    for (; p < end; p += kSpookyBlockSize)
        s.Mix(p);

    // The remainder is 0 to 95, so the last byte of the zeroed block is free to hold it. For 300
    // bytes, three blocks cover 288 and last[95] becomes 12.
    size_t remainder = length - (end - static_cast<const uint8_t*>(message));
    uint8_t last[kSpookyBlockSize] = {};
    std::memcpy(last, end, remainder);
    last[kSpookyBlockSize - 1] = static_cast<uint8_t>(remainder);
    s.End(last);
    *hash1 = s.h[0];
    *hash2 = s.h[1];
}

uint32_t MurmurHash2A(const void* data, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5BD1E995u;
    const int r = 24;
    auto mix = [&](uint32_t& h, uint32_t k) {
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    };

    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed;
    size_t remaining = length;
    for (; remaining >= 4; remaining -= 4, p += 4)
        mix(h, Load32(p));

    // Bytes are gathered from the end so the first lands lowest: 01 02 03 gives 0x00030201. An
    // empty tail is still mixed in, as zero.
    uint32_t tail = 0;
    for (size_t i = remaining; i > 0; --i)
        tail = (tail << 8) | p[i - 1];
    mix(h, tail);
    // The length is mixed in last, so inputs differing only in trailing zero bytes don't share the
    // same steps. Only its low 32 bits count.
    mix(h, static_cast<uint32_t>(length));

    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed)
{
    const uint64_t m = 0xC6A4A7935BD1E995ull;
    const int r = 47;

    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The length enters here with the seed, so no length word follows the data.
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
    size_t remaining = length;
    for (; remaining >= 8; remaining -= 8, p += 8)
    {
        uint64_t k = Load64(p);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // Unlike in MurmurHash2A, an empty tail is skipped altogether.
    if (remaining > 0)
    {
        uint64_t tail = 0;
        for (size_t i = remaining; i > 0; --i)
            tail = (tail << 8) | p[i - 1];
        h ^= tail;
        h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
