#pragma once

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace Game
{
// MD5 digests written as lower-case hexadecimal text. One hasher serves every
// call; all callers run on the main thread.
class DigestHelper : public System::Object
{
public:
    // The digest of the UTF-8 bytes of `text` followed by those of `key`.
    static System::String* KeyedHexDigest(System::String* text, System::String* key);
    static Moxtar::Array<uint8_t>* Md5OfConcatenation(Moxtar::Array<uint8_t>* a, Moxtar::Array<uint8_t>* b);
    static System::String* HexMd5(Moxtar::Array<uint8_t>* data);
    static System::String* HexMd5OfText(System::String* text);
    // False when either is null or the lengths differ.
    static bool BytesEqual(Moxtar::Array<uint8_t>* a, Moxtar::Array<uint8_t>* b);
};
} // namespace Game
