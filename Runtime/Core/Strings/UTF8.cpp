/*
 * Converts text between UTF-8 and UTF-16 in buffers the caller sizes. The way to UTF-16 is strict:
 * the lead byte fixes the sequence length, each following byte is checked, and the first bad one
 * discards the whole result. The way back joins surrogate pairs and accepts everything else.
 * Neither direction writes a terminator, so callers must use the returned counts.
 */
#include "Runtime/Core/Strings/UTF8.h"

namespace
{
const uint16_t kReplacementCharacter = 0xFFFD;

bool IsContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// Number of continuation bytes after `lead`, or -1 when it cannot start a sequence.
int TrailingByteCount(uint8_t lead)
{
    if (lead < 0x80)
        return 0;
    if (lead < 0xC2) // continuation byte, or overlong two-byte lead
        return -1;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF5)
        return 3;
    return -1;
}

// The first continuation byte narrows the range for three- and four-byte
// leads: this rejects overlong forms and values above U+10FFFF.
bool IsLegalSecondByte(uint8_t lead, uint8_t second)
{
    // Examples: E0 80 would spell a value that fits in fewer bytes, and F4 90 would start at
    // 0x110000, so both are refused here.
    switch (lead)
    {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuation(second);
    }
}

uint16_t ToUnit(uint32_t codePoint)
{
    bool isSurrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint > 0xFFFF || isSurrogate)
        return kReplacementCharacter;
    return static_cast<uint16_t>(codePoint);
}

// Returns the number of bytes written, 1 to 4. Surrogates are not filtered: 0xD800 becomes ED A0
// 80.
int EncodeUTF8(uint32_t codePoint, char* out)
{
    if (codePoint < 0x80)
    {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}
} // namespace

bool ConvertUTF8ToUTF16(const char* source, int length, uint16_t* target, int& outCount)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source);
    int position = 0;
    int written = 0;
    while (position < length)
    {
        uint8_t lead = bytes[position];
        int trailing = TrailingByteCount(lead);
        if (trailing < 0)
        {
            outCount = 0;
            return false;
        }
        int available = length - position - 1;
        // The bytes present of a cut-off sequence are still checked: a final E2 82 just ends the
        // conversion, but a final E2 41 fails it.
        int checkable = trailing < available ? trailing : available;
        // Keeps the payload bits of the lead. For E2 82 AC, trailing is 2, the mask is 0x0F and
        // the start value 2; the loop then makes 0x82 and 0x20AC.
        uint32_t codePoint = trailing == 0 ? lead : lead & (0x3F >> trailing);
        for (int i = 1; i <= checkable; ++i)
        {
            uint8_t next = bytes[position + i];
            bool legal = i == 1 ? IsLegalSecondByte(lead, next) : IsContinuation(next);
            if (!legal)
            {
                outCount = 0;
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (checkable < trailing)
            break;
        target[written++] = ToUnit(codePoint);
        position += trailing + 1;
    }
    outCount = written;
    return true;
}

bool ConvertUTF16toUTF8(const uint16_t* source, int count, char* destination, int& outLength)
{
    int position = 0;
    int written = 0;
    while (position < count)
    {
        uint32_t codePoint = source[position++];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF)
        {
            if (position == count)
                break;
            uint32_t low = source[position];
            // Without a low surrogate here the unit is not consumed; the high one is encoded alone
            // and the next round reads this unit afresh.
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                ++position;
            }
        }
        written += EncodeUTF8(codePoint, destination + written);
    }
    outLength = written;
    return true;
}
