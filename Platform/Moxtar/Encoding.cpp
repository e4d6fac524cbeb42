/*
 * Converts script strings to UTF-8 byte arrays and back through one shared encoder object, which
 * is created on first use. Both directions raise ArgumentNullException for null.
 */
#include "Platform/Moxtar/Encoding.h"

#include "Platform/Moxtar/Exception.h"

#include <cstring>
#include <string>

namespace System::Text
{
Encoding* Encoding::get_UTF8()
{
    static Encoding* s_UTF8 = Moxtar::New<Encoding>();
    return s_UTF8;
}

Moxtar::Array<uint8_t>* Encoding::GetBytes(String* s)
{
    if (s == nullptr)
        Moxtar::ThrowArgumentNull("s");
    const std::string utf8 = Moxtar::ToUTF8(s);
    // The length counts encoded bytes, not characters, and no terminator is stored: "é" gives two
    // bytes. An empty string gives an empty array.
    auto* bytes = Moxtar::Array<uint8_t>::New(static_cast<int32_t>(utf8.size()));
    if (!utf8.empty())
        std::memcpy(bytes->data(), utf8.data(), utf8.size());
    return bytes;
}

String* Encoding::GetString(Moxtar::Array<uint8_t>* bytes)
{
    if (bytes == nullptr)
        Moxtar::ThrowArgumentNull("bytes");
    // The length is passed along because the array has no terminator.
    return Moxtar::NewString(reinterpret_cast<const char*>(bytes->data()), bytes->get_Length());
}

namespace
{
const auto s_Encoding = Moxtar::ClassBuilder<Encoding>(Moxtar::kCoreLibraryName, "System.Text", "Encoding")
                            .Method<&Encoding::GetBytes>("GetBytes")
                            .Method<&Encoding::GetString>("GetString");
} // namespace
} // namespace System::Text
