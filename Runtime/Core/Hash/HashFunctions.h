#pragma once

#include <cstddef>
#include <cstdint>

// String hash of the engine's name tables: FNV-1a over the sign-extended
// bytes of a C string, followed by an avalanche mix.
uint32_t HashStringFNV1aMixed(const char* text);

// SpookyHash V2, 128-bit form. hash1 and hash2 are the two seeds on input and
// the two halves of the hash on output, so a running hash can be continued by
// passing its current halves back in.
void SpookyHash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

// MurmurHash2A, the incremental ("mix") form of MurmurHash2.
uint32_t MurmurHash2A(const void* data, size_t length, uint32_t seed);

// MurmurHash64A, the 64-bit MurmurHash2 for 64-bit machines.
uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed);
