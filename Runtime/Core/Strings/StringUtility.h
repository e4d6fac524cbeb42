#pragma once

#include "Runtime/Core/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// --- Numbers and text ---

// "%i".
EngineString IntToString(int value);

// The C library's atol.
long StringToInt(const char* text);
// An optional sign, decimal digits and an optional '.' with more digits (no
// exponent), accumulated in double precision. `consumed`, when given,
// receives the number of characters used ('.' counts even without digits).
float StringToFloat(const char* text, int* consumed = nullptr);

// --- Hexadecimal ---

// `count` bytes from 2 x count characters, high nibble first. The text is not
// validated: only '0'-'9', 'A'-'F' and 'a'-'f' give meaningful nibbles.
void HexToBytes(const char* text, size_t count, uint8_t* out);
// Two lowercase digits per byte, high nibble first; no terminator is written.
void BytesToHex(const uint8_t* data, size_t count, char* out);
EngineString BytesToHexString(const uint8_t* data, size_t count);

// --- Comparison ---

bool BeginsWith(const char* text, const char* prefix);
// Byte-wise: the difference of the first differing bytes as unsigned values.
int StrCmp(const char* a, const char* b);
// StrCmp after mapping 'A'-'Z' to 'a'-'z'; no other case folding.
int StrICmp(const char* a, const char* b);
// Maps 'A'-'Z' to 'a'-'z' in place; every other byte, UTF-8 sequences
// included, stays.
template<class String>
void ToLowerASCIIInPlace(String& text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}
// A copy lowered by ToLowerASCIIInPlace.
template<class String>
String ToLower(String text)
{
    ToLowerASCIIInPlace(text);
    return text;
}

// --- Building ---

// a + b in one allocation (C strings and engine strings alike).
EngineString Concat(std::string_view a, std::string_view b);
// a, the separator only when both a and b are non-empty, then b.
TempString Join(std::string_view a, std::string_view separator, std::string_view b);
// The text without leading and trailing bytes that occur in `characters`.
EngineString TrimBothChars(std::string_view text, std::string_view characters);
// Appends the non-empty pieces between separators. With limit n > 1 at most
// n - 1 pieces are cut off and the (non-empty) rest becomes the last piece;
// n == 1 appends the whole (non-empty) text; n <= 0 means no limit.
void SplitStringLimited(std::string_view text, char separator, std::vector<EngineString>& pieces, int limit);

// --- Version texts ---

// Packs "major.minor.fix<letter><number>" (such as "7.1.4f3") into 32 bits,
// most significant first: major tens and units, minor, fix, release type
// (d 2, a 4, b 6, f/r/none 8, p 10, other letters 0), and the hundreds, tens
// and units of the release number, one nibble each.
uint32_t ParseVersionNumber(const char* text);
