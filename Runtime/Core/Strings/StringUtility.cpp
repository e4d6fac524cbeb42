/*
 * Converts numbers, hex digits and version texts, compares C strings byte by byte, and joins,
 * trims and splits strings. The parsers have no error return: they work with what they read, and
 * StringToFloat can also tell how far it got. ParseVersionNumber fills a VersionParts from left to
 * right and packs it wherever the text ends, so its defaults stand for the parts not given.
 */
#include "Runtime/Core/Strings/StringUtility.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char ToLowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexNibble(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

// The codes rise from d to p, so with equal major, minor and fix a 'p' release packs to a greater
// number than an 'f' release.
uint32_t ReleaseTypeCode(char letter)
{
    switch (ToLowerASCII(letter))
    {
    case 'd': return 2;
    case 'a': return 4;
    case 'b': return 6;
    case 'f':
    case 'r': return 8;
    case 'p': return 10;
    default: return 0;
    }
}

struct VersionParts
{
    // Type starts at 8, the code of 'f', so '7.1' packs like a final release.
    uint32_t major = 0, minor = 0, fix = 0, type = 8, number = 0;

    uint32_t Pack() const
    {
        // The remainder keeps each of the two decimal digits within its nibble: 10 splits into 1
        // and 0, and '10.1.0b12' packs to 0x10106012.
        uint32_t majorPart = major % 100;
        return (majorPart / 10) << 28 | (majorPart % 10) << 24 | (minor & 0xF) << 20 | (fix & 0xF) << 16 |
               (type & 0xF) << 12 | (number / 100 % 10) << 8 | (number / 10 % 10) << 4 | (number % 10);
    }
};
} // namespace

EngineString IntToString(int value)
{
    // Large enough for the longest 32-bit value, '-2147483648', which takes 11 characters and a
    // terminator.
    char buffer[16];
    int length = std::snprintf(buffer, sizeof(buffer), "%i", value);
    return EngineString(buffer, length);
}

long StringToInt(const char* text)
{
    return std::atol(text);
}

float StringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = *p == '-';
    // The sign counts as consumed even when no digit follows it.
    if (*p == '+' || *p == '-')
        ++p;
    double value = 0.0;
    for (; IsDigit(*p); ++p)
        value = value * 10.0 + (*p - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        for (; IsDigit(*p); ++p, weight *= 0.1)
            value += (*p - '0') * weight;
    }
    // Parsing stops at the first character that does not fit, so '-1.5e3' gives -1.5 with 4
    // characters consumed.
    if (consumed)
        *consumed = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}

void HexToBytes(const char* text, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((HexNibble(text[2 * i]) << 4) + HexNibble(text[2 * i + 1]));
}

void BytesToHex(const uint8_t* data, size_t count, char* out)
{
    static const char kHexDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kHexDigits[data[i] >> 4];
        out[2 * i + 1] = kHexDigits[data[i] & 0xF];
    }
}

EngineString BytesToHexString(const uint8_t* data, size_t count)
{
    // Sized before the call because BytesToHex writes straight into the storage, exactly two
    // characters per byte.
    EngineString text(count * 2, '0');
    BytesToHex(data, count, text.data());
    return text;
}

bool BeginsWith(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its terminator, before anything behind it is read.
    // An empty prefix matches every text.
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

int StrCmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Testing only x for the end is enough: if y ends first, the bytes differ and the loop stops.
    for (; *x && *x == *y; ++x, ++y)
    {
    }
    return *x - *y;
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char x = static_cast<unsigned char>(ToLowerASCII(*a));
        unsigned char y = static_cast<unsigned char>(ToLowerASCII(*b));
        // Equal bytes that are zero mean both texts ended together, and the difference is then 0.
        if (x != y || x == 0)
            return x - y;
    }
}

EngineString Concat(std::string_view a, std::string_view b)
{
    EngineString result;
    result.reserve(a.size() + b.size());
    result.append(a);
    result.append(b);
    return result;
}

TempString Join(std::string_view a, std::string_view separator, std::string_view b)
{
    TempString result;
    result.reserve(a.size() + separator.size() + b.size());
    result.append(a);
    if (!a.empty() && !b.empty())
        result.append(separator);
    result.append(b);
    return result;
}

EngineString TrimBothChars(std::string_view text, std::string_view characters)
{
    size_t first = text.find_first_not_of(characters);
    // Covers an empty text as well as one made up entirely of trimmed characters.
    if (first == std::string_view::npos)
        return EngineString();
    size_t last = text.find_last_not_of(characters);
    return EngineString(text.substr(first, last - first + 1));
}

void SplitStringLimited(std::string_view text, char separator, std::vector<EngineString>& pieces, int limit)
{
    // Without a limit the counter starts at -1 and only falls, so it never meets the zero test
    // below.
    int cutsLeft = limit > 0 ? limit - 1 : -1;
    size_t start = 0;
    while (start < text.size())
    {
        // Checked before the next search so that the rest keeps its separators: 'a,,b,' with limit
        // 2 cuts 'a' and then appends ',b,'.
        if (cutsLeft == 0)
        {
            pieces.emplace_back(text.substr(start));
            return;
        }
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        // Empty pieces are skipped without using up a cut, so ',,a,b' with limit 2 still gives 'a'
        // and 'b'.
        if (end > start)
        {
            pieces.emplace_back(text.substr(start, end - start));
            --cutsLeft;
        }
        start = end + 1;
    }
}

uint32_t ParseVersionNumber(const char* text)
{
    if (text[0] == '\0')
        return 0;

    VersionParts parts;
    // In '7.1.4f3' position goes from 1 to 3 after the minor, to 5 after the fix and to 6 after
    // the letter. Minor and fix take one character each; only the major may have two digits.
    size_t position = 1;
    parts.major = static_cast<uint32_t>(text[0] - '0');
    if (IsDigit(text[1]))
    {
        parts.major = parts.major * 10 + static_cast<uint32_t>(text[1] - '0');
        position = 2;
    }

    // A text that ends after a '.' or before the release letter is a final
    // release with number 0.
    for (uint32_t* digit : {&parts.minor, &parts.fix})
    {
        if (text[position] != '.')
            break;
        // Returning here keeps the step of two characters below from jumping over the terminator.
        if (text[position + 1] == '\0')
            return parts.Pack();
        *digit = static_cast<uint32_t>(text[position + 1] - '0');
        position += 2;
    }
    if (text[position] == '\0')
        return parts.Pack();

    parts.type = ReleaseTypeCode(text[position++]);
    // Stops after three digits because Pack has three nibbles for the number: 'f1234' is stored as
    // 123.
    for (int digits = 0; digits < 3 && IsDigit(text[position]); ++digits, ++position)
        parts.number = parts.number * 10 + static_cast<uint32_t>(text[position] - '0');
    return parts.Pack();
}
