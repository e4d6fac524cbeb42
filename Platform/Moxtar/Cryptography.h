#pragma once

// The hash algorithms of the base class library.

#include "Platform/Moxtar/Array.h"

#include <cstdint>

namespace System::Security::Cryptography
{
// MD5 of RFC 1321. One instance may hash any number of inputs, one at a time.
class MD5 : public Object
{
public:
    static MD5* Create();
    // The 16 bytes of the digest of the whole array.
    Moxtar::Array<uint8_t>* ComputeHash(Moxtar::Array<uint8_t>* buffer);
};
} // namespace System::Security::Cryptography
