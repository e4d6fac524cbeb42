#pragma once

#include <cstddef>
#include <string>

// The SHA-1 digest of [data, data + length) as 40 lower-case hexadecimal digits.
std::string ComputeSHA1Hex(const void* data, size_t length);
