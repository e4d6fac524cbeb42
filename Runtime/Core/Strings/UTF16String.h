#pragma once

#include <cstdint>

// A UTF-16 copy of UTF-8 text for the font and text-rendering code. It owns
// its buffer (label UTF16String) unless it borrows a script string's characters.
class UTF16String
{
public:
    UTF16String() = default;
    explicit UTF16String(const char* utf8) { InitFromUTF8(utf8); }
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String() { FreeOwnedBuffer(); }

    // Ill-formed UTF-8 gives an empty (but owned) string; empty input a null one.
    void InitFromUTF8(const char* utf8);
    // Borrows the characters of a script string, which the caller keeps alive;
    // null or empty gives an empty string.
    void SetFromScriptString(const uint16_t* characters, int length);

    const uint16_t* GetText() const { return m_Text; }
    int GetLength() const { return m_Length; }
    bool OwnsBuffer() const { return m_Owns; }

private:
    void FreeOwnedBuffer();
    void CopyFrom(const UTF16String& other);

    const uint16_t* m_Text = nullptr;
    int m_Length = 0;
    bool m_Owns = false;
};
