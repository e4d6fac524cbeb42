/*
 * Checks and splits URL text in one pass from left to right: characters first, then the scheme,
 * and for file URLs the host and the path. Any failed check gives up with an empty result, so a
 * caller never sees a half-filled HostURL. Other schemes are accepted as soon as the scheme is
 * valid, with the rest left uninterpreted.
 */
#include "Platform/Host/HostURL.h"

#include <cctype>

namespace
{
bool IsSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Nothing for a broken escape or one that decodes to NUL.
std::optional<std::string> DecodePercentEscapes(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end is broken, "%41" is not.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // For "%2F" this is 2 * 16 + 15 = 47, a slash.
        decoded += char(high * 16 + low);
        i += 2;
    }
    return decoded;
}
} // namespace

std::optional<HostURL> HostURL::Parse(std::string_view text)
{
    for (const char c : text)
    {
        // Bytes from 0x80 up are refused whether char is signed (negative, so below the space) or
        // unsigned (above 0x7f).
        if (c <= ' ' || c >= 0x7f)
            return std::nullopt;
    }
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    HostURL url;
    for (size_t i = 0; i < colon; ++i)
    {
        if (!IsSchemeCharacter(text[i], i == 0))
            return std::nullopt;
        // Lowered here so that IsFileURL can compare exactly and "FILE:" counts as a file URL.
        url.scheme += char(std::tolower(static_cast<unsigned char>(text[i])));
    }
    url.text = text;
    if (!url.IsFileURL())
        return url;
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return std::nullopt;
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    // A query or fragment is not part of the path.
    std::string_view encodedPath = rest.substr(slash);
    // Cut before decoding, so an escaped "%3F" stays in the path as a question mark: "/a%3Fb?c"
    // becomes "/a?b". Without either character, find_first_of gives npos and the whole path is
    // kept.
    encodedPath = encodedPath.substr(0, encodedPath.find_first_of("?#"));
    std::optional<std::string> path = DecodePercentEscapes(encodedPath);
    if (!path)
        return std::nullopt;
    url.path = std::move(*path);
    return url;
}
