/*
 * Turns colour text into four bytes. A leading '#' sends the text to the hex parser, and other
 * text is compared with each name in a table until one matches.
 */
#include "Runtime/Core/Math/HtmlColor.h"

#include <strings.h>

#include <cstring>

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// Some names share a value, such as cyan and aqua, or fuchsia and magenta.
const NamedColor kNamedColors[] = {
    {"red", {255, 0, 0, 255}},       {"cyan", {0, 255, 255, 255}},        {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},  {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},  {"lime", {0, 255, 0, 255}},          {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}}, {"silver", {192, 192, 192, 255}},    {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},      {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},    {"green", {0, 128, 0, 255}},         {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},      {"teal", {0, 128, 128, 255}},        {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
};

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHexColor(const char* digits, size_t count, ColorRGBA32& color)
{
    // Checking every digit before writing means a bad digit leaves the caller's colour untouched.
    for (size_t i = 0; i < count; ++i)
        if (HexDigitValue(digits[i]) < 0)
            return false;

    // Components are filled in the order r, g, b, a. With 3 or 6 digits a is not written and keeps
    // the caller's 255.
    uint8_t* components = &color.r;
    if (count == 3 || count == 4)
    {
        // Multiplying by 17 repeats the digit in both halves of the byte: F gives 255 and 8 gives
        // 136, or 0x88.
        for (size_t i = 0; i < count; ++i)
            components[i] = static_cast<uint8_t>(HexDigitValue(digits[i]) * 17);
        return true;
    }
    if (count == 6 || count == 8)
    {
        for (size_t i = 0; i < count / 2; ++i)
            components[i] = static_cast<uint8_t>(HexDigitValue(digits[2 * i]) * 16 + HexDigitValue(digits[2 * i + 1]));
        return true;
    }
    return false;
}
} // namespace

bool ParseHtmlColor(const char* text, ColorRGBA32& color)
{
    color = ColorRGBA32(255, 255, 255, 255);
    if (text[0] == '#')
    {
        size_t length = std::strlen(text);
        // Nine characters are '#' and eight digits. A lone "#" passes the digit check with count 0
        // but matches no accepted length, so it fails.
        return length <= 9 && ParseHexColor(text + 1, length - 1, color);
    }
    for (const NamedColor& named : kNamedColors)
    {
        if (strcasecmp(text, named.name) == 0)
        {
            color = named.color;
            return true;
        }
    }
    return false;
}
