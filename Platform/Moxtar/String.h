#pragma once

#include "Platform/Moxtar/Object.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace System
{
// An immutable string of UTF-16 code units with its length; the units follow
// the fixed part of the object.
class String final : public Object
{
public:
    String* ToString() override { return this; }
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;

    int32_t get_Length() const { return m_Length; }
    char16_t* GetChars() { return reinterpret_cast<char16_t*>(this + 1); }
    const char16_t* GetChars() const { return reinterpret_cast<const char16_t*>(this + 1); }
    std::u16string_view View() const { return {GetChars(), static_cast<size_t>(m_Length)}; }
    // Bounds-checked: raises IndexOutOfRangeException.
    char16_t get_Chars(int32_t index) const;

    String* Substring(int32_t start) const;
    String* Substring(int32_t start, int32_t length) const;
    int32_t IndexOf(String* value) const;
    int32_t IndexOf(char16_t value) const;
    bool Contains(String* value) const { return IndexOf(value) >= 0; }
    bool StartsWith(String* value) const;
    bool EndsWith(String* value) const;
    String* Replace(String* oldValue, String* newValue) const;
    String* Trim() const;
    String* ToLowerInvariant() const;
    String* ToUpperInvariant() const;

    static bool IsNullOrEmpty(String* value) { return value == nullptr || value->m_Length == 0; }
    static bool Equals(String* a, String* b);
    // Ordinal comparison: negative, zero or positive.
    static int32_t CompareOrdinal(String* a, String* b);
    // A null operand counts as empty.
    static String* Concat(String* a, String* b);
    static String* Concat(String* a, String* b, String* c);

    int32_t m_Length;
    int32_t m_Reserved;
};
} // namespace System

namespace Moxtar
{
// From UTF-8, cut at the first NUL. Null text gives null.
System::String* NewString(const char* utf8);
// From `byteCount` bytes of UTF-8 (a NUL inside is kept).
System::String* NewString(const char* utf8, int byteCount);
System::String* NewString(std::u16string_view units);
// An uninitialised string of `length` units for the caller to fill.
System::String* AllocateString(int32_t length);
// Lenient: an unpaired surrogate is written in its own three-byte form. Null gives "".
std::string ToUTF8(System::String* string);
} // namespace Moxtar

// u"text"_s: the runtime string of a literal, made once and kept alive.
System::String* operator""_s(const char16_t* literal, size_t length);
