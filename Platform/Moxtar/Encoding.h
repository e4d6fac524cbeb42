#pragma once

// Text encodings of the base class library: UTF-8 without a byte-order mark.

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/String.h"

#include <cstdint>

namespace System::Text
{
class Encoding : public Object
{
public:
    static Encoding* get_UTF8();
    Moxtar::Array<uint8_t>* GetBytes(String* s);
    // Decoded as NewString decodes UTF-8.
    String* GetString(Moxtar::Array<uint8_t>* bytes);
};
} // namespace System::Text
