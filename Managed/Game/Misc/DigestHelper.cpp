/*
 * Turns text or bytes into MD5 digests in hexadecimal form. The text entry points first encode to
 * UTF-8, the hashing goes through one shared hasher, and HexText writes the result.
 * Md5OfConcatenation and BytesEqual work on raw bytes, for callers that need no text.
 */
#include "Managed/Game/Misc/DigestHelper.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Platform/Moxtar/Cryptography.h"
#include "Platform/Moxtar/Encoding.h"

#include <cstring>

namespace Game
{
namespace
{
// Created on the first call and then reused. The hasher is shared state, so calls must not
// overlap.
System::Security::Cryptography::MD5* SharedHasher()
{
    static System::Security::Cryptography::MD5* s_Hasher = System::Security::Cryptography::MD5::Create();
    return s_Hasher;
}

// Two lower-case digits a byte, left-padded with zeros to 32 digits.
System::String* HexText(Moxtar::Array<uint8_t>* digest)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // MD5 gives 16 bytes, which fill exactly 32 digits, so padding is 0; only a shorter digest
    // would get leading zeros.
    const int32_t length = std::max(digest->get_Length() * 2, 32);
    System::String* text = Moxtar::AllocateString(length);
    char16_t* out = text->GetChars();
    const int32_t padding = length - digest->get_Length() * 2;
    for (int32_t i = 0; i < padding; ++i)
        *out++ = u'0';
    // The high four bits come first: byte 0x0A is written as "0a".
    for (uint8_t byte : *digest)
    {
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 15];
    }
    return text;
}
} // namespace

// Text comes first and key second, with nothing between them. Swapping them changes the digest, so
// whatever compares against it must join them in the same order.
System::String* DigestHelper::KeyedHexDigest(System::String* text, System::String* key)
{
    System::Text::Encoding* utf8 = System::Text::Encoding::get_UTF8();
    return HexText(Md5OfConcatenation(utf8->GetBytes(text), utf8->GetBytes(key)));
}

Moxtar::Array<uint8_t>* DigestHelper::Md5OfConcatenation(Moxtar::Array<uint8_t>* a, Moxtar::Array<uint8_t>* b)
{
    const int32_t lengthA = Moxtar::NotNull(a)->get_Length();
    const int32_t lengthB = Moxtar::NotNull(b)->get_Length();
    // The hasher takes a single array, so both inputs are copied into one; neither input is
    // changed.
    auto* joined = Moxtar::Array<uint8_t>::New(lengthA + lengthB);
    if (joined == nullptr)
        Moxtar::ThrowInvalidOperation("Out of memory");
    std::memcpy(joined->data(), a->data(), size_t(lengthA));
    std::memcpy(joined->data() + lengthA, b->data(), size_t(lengthB));
    return SharedHasher()->ComputeHash(joined);
}

System::String* DigestHelper::HexMd5(Moxtar::Array<uint8_t>* data)
{
    return HexText(SharedHasher()->ComputeHash(data));
}

System::String* DigestHelper::HexMd5OfText(System::String* text)
{
    return HexMd5(System::Text::Encoding::get_UTF8()->GetBytes(text));
}

// Two nulls also compare as unequal, while two empty arrays are equal.
bool DigestHelper::BytesEqual(Moxtar::Array<uint8_t>* a, Moxtar::Array<uint8_t>* b)
{
    if (a == nullptr || b == nullptr || a->get_Length() != b->get_Length())
        return false;
    return std::memcmp(a->data(), b->data(), size_t(a->get_Length())) == 0;
}

namespace
{
const auto s_DigestHelper = Moxtar::ClassBuilder<DigestHelper>(kGameAssemblyName, "", "DigestHelper")
                                .Method<&DigestHelper::KeyedHexDigest>("KeyedHexDigest")
                                .Method<&DigestHelper::Md5OfConcatenation>("Md5OfConcatenation")
                                .Method<&DigestHelper::HexMd5>("HexMd5")
                                .Method<&DigestHelper::HexMd5OfText>("HexMd5OfText")
                                .Method<&DigestHelper::BytesEqual>("BytesEqual");
} // namespace
} // namespace Game
