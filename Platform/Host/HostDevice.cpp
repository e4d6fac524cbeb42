/*
 * Holds the device profile and answers questions about version and identifier texts.
 * CompareVersions walks two texts side by side, with TakeNumber cutting a whole digit run off
 * each. IsSystemVersionAtLeast reads the profile on each call, so a changed version takes effect
 * at once.
 */
#include "Platform/Host/HostDevice.h"

#include <cctype>

HostDeviceProfile& GetDeviceProfile()
{
    static HostDeviceProfile profile;
    return profile;
}

namespace
{
bool IsDigit(char character)
{
    return std::isdigit(static_cast<unsigned char>(character)) != 0;
}

// The digit run at the front, without leading zeros; removed from the text.
std::string_view TakeNumber(std::string_view& text)
{
    size_t end = 0;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    std::string_view number = text.substr(0, end);
    text.remove_prefix(end);
    // Keeps the last digit, so "00" becomes "0" and not an empty run.
    while (number.size() > 1 && number.front() == '0')
        number.remove_prefix(1);
    return number;
}
} // namespace

int CompareVersions(std::string_view left, std::string_view right)
{
    while (!left.empty() && !right.empty())
    {
        if (IsDigit(left.front()) && IsDigit(right.front()))
        {
            const std::string_view a = TakeNumber(left), b = TakeNumber(right);
            // With leading zeros gone, the longer run is the larger number ("10" over "9"), and
            // runs of equal length compare as text. Nothing is converted, so long runs cannot
            // overflow.
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            if (const int order = a.compare(b); order != 0)
                return order;
            continue;
        }
        if (left.front() != right.front())
            return left.front() < right.front() ? -1 : 1;
        left.remove_prefix(1);
        right.remove_prefix(1);
    }
    // The text with something left over is greater, so "9" ranks below "9.0".
    return left.empty() ? (right.empty() ? 0 : -1) : 1;
}

bool IsSystemVersionAtLeast(std::string_view version)
{
    return CompareVersions(GetDeviceProfile().systemVersion, version) >= 0;
}

bool IsUuidText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters because std::isxdigit is undefined for negative char values.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}
