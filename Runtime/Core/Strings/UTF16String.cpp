/*
 * Fills a UTF-16 string either with a buffer it allocates, by copying or by converting UTF-8, or
 * with a pointer to a script string's characters. Paths that replace the contents first drop the
 * old ones, and the ownership flag decides whether that frees memory.
 */
#include "Runtime/Core/Strings/UTF16String.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Strings/UTF8.h"

#include <cstring>

namespace
{
uint16_t* AllocateUnits(size_t count)
{
    return static_cast<uint16_t*>(AllocateWithLabel(count * sizeof(uint16_t), 16, kMemUTF16String));
}
} // namespace

UTF16String::UTF16String(const UTF16String& other)
{
    CopyFrom(other);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
    {
        FreeOwnedBuffer();
        CopyFrom(other);
    }
    return *this;
}

// Leaves the fields alone for an empty source, so they must already be in the empty state. A copy
// of a borrowed string is owned.
void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.m_Length == 0)
        return;
    uint16_t* units = AllocateUnits(other.m_Length);
    std::memcpy(units, other.m_Text, other.m_Length * sizeof(uint16_t));
    m_Text = units;
    m_Length = other.m_Length;
    m_Owns = true;
}

void UTF16String::InitFromUTF8(const char* utf8)
{
    FreeOwnedBuffer();
    size_t byteCount = utf8 ? std::strlen(utf8) : 0;
    if (byteCount == 0)
        return;
    // One unit per byte is enough, since a sequence of one to four bytes yields a single unit.
    uint16_t* units = AllocateUnits(byteCount);
    int count = 0;
    ConvertUTF8ToUTF16(utf8, static_cast<int>(byteCount), units, count);
    m_Text = units;
    m_Length = count;
    m_Owns = true;
}

void UTF16String::SetFromScriptString(const uint16_t* characters, int count)
{
    FreeOwnedBuffer();
    if (characters == nullptr || count <= 0)
        return;
    m_Text = characters;
    m_Length = count;
}

void UTF16String::FreeOwnedBuffer()
{
    if (m_Owns)
        FreeWithLabel(const_cast<uint16_t*>(m_Text), kMemUTF16String);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}
