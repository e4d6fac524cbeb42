#pragma once

// The platform's message digests.

#include <cstddef>
#include <cstdint>

// The MD5 digest (RFC 1321) of `length` bytes into 16 bytes; always true.
bool ComputeMD5(const void* data, size_t length, uint8_t digest[16]);
