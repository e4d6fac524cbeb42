/*
 * Turns boxed values into text by .NET-style format strings. FormatComposite walks a template such
 * as "{0,8:F2}", ParseItem splits each item, and FormatObject formats the argument or falls back
 * to its ToString. FormatValue handles booleans and characters itself; for numbers it has
 * ReadNumber load the value into a Number, and FormatNumber then picks a standard format by its
 * letter or treats the string as a custom pattern. Malformed templates raise FormatException.
 */
#include "Platform/Moxtar/Format.h"

#include "Platform/Moxtar/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Moxtar
{
namespace
{
// Yields exactly one char per UTF-16 unit, with '?' for anything outside ASCII, so the parsers can
// work on plain chars.
std::string Narrow(std::u16string_view text)
{
    std::string narrow;
    for (char16_t unit : text)
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return narrow;
}

// The format must take its precision through ".*" followed by one double. Callers pass exponent or
// general forms with at most two-digit precisions, which fit the buffer.
std::string Printf(const char* format, int precision, double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, precision, value);
    return buffer;
}

// Fixed-point text as the runtime's number formatting makes it: the value is
// first taken to 7 (single) or 15 (double) significant digits, then rounded
// half away from zero to `decimals` places, so 2.25 with one decimal is 2.3.
std::string Fixed(double value, bool isSingle, int decimals)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    // One digit precedes the point in exponent form, so 6 or 14 decimals make 7 or 15 significant
    // digits. The sign is dropped here and restored at the end.
    std::snprintf(buffer, sizeof(buffer), "%.*e", isSingle ? 6 : 14, std::fabs(value));
    std::string digits;
    const char* cursor = buffer;
    for (; *cursor != 'e'; ++cursor)
        if (*cursor != '.')
            digits.push_back(*cursor);
    // The exponent plus one is the number of digits before the point. For 0.05 it is -1, so two
    // zeros are put in front, giving "005..." with one integer digit.
    int integerDigits = std::atoi(cursor + 1) + 1;
    while (integerDigits < 1)
    {
        digits.insert(0, "0");
        ++integerDigits;
    }
    // Digits that stay in the result; the one after them decides the rounding, so zeros are
    // appended until it exists.
    size_t kept = static_cast<size_t>(integerDigits + decimals);
    if (digits.size() <= kept)
        digits.append(kept + 1 - digits.size(), '0');
    bool roundUp = digits[kept] >= '5';
    digits.resize(kept);
    // Carries the round-up leftwards for as long as it meets nines. 9.96 with one decimal keeps
    // "99", sees '6', and turns both nines into zeros with a carry left over.
    for (size_t i = kept; roundUp && i-- > 0;)
    {
        roundUp = digits[i] == '9';
        digits[i] = roundUp ? '0' : static_cast<char>(digits[i] + 1);
    }
    if (roundUp)
    {
        // The carry ran past the first digit, so the number gains an integer digit: "00" becomes
        // "100", read as 10.0.
        digits.insert(0, "1");
        ++integerDigits;
    }
    std::string integral = digits.substr(0, static_cast<size_t>(integerDigits));
    // Strips leading zeros but leaves the last integer digit, so 0.5 keeps its "0".
    integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size() - 1));
    std::string text = decimals > 0 ? integral + "." + digits.substr(static_cast<size_t>(integerDigits)) : integral;
    // A negative value that rounds to zero loses its sign: -0.001 with two decimals is "0.00".
    bool isZero = text.find_first_not_of("0.") == std::string::npos;
    return value < 0 && !isZero ? "-" + text : text;
}

// "1234567.5" -> "1,234,567.5"
std::string GroupThousands(const std::string& number)
{
    size_t begin = number[0] == '-' ? 1 : 0;
    size_t end = number.find('.');
    if (end == std::string::npos)
        end = number.size();
    std::string grouped = number.substr(0, begin);
    for (size_t i = begin; i < end; ++i)
    {
        grouped.push_back(number[i]);
        // Digits still to come before the point; a comma goes in wherever they form whole groups
        // of three. In "1234567.5" six remain after the 1.
        size_t remaining = end - i - 1;
        if (remaining > 0 && remaining % 3 == 0)
            grouped.push_back(',');
    }
    return grouped + number.substr(end);
}

// printf writes at least two exponent digits; .NET's E format writes three.
std::string WidenExponent(std::string text, size_t digits)
{
    size_t e = text.find_first_of("eE");
    if (e == std::string::npos || e + 2 > text.size())
        return text;
    // Skips the letter and the sign, so zeros are inserted before the exponent's digits: "1.5E+07"
    // becomes "1.5E+007". Text without an exponent was returned unchanged above.
    size_t start = e + 2;
    while (text.size() - start < digits)
        text.insert(start, "0");
    return text;
}

// A numeric value of whatever width in one shape. Integers sit in m_Signed or m_Unsigned according
// to m_IsSigned, and ReadNumber also fills m_Double for them, so formats that work on doubles
// accept integers too. m_Bytes has a meaning only for integers, where Hex needs it.
struct Number
{
    bool m_IsInteger;
    bool m_IsSigned;
    int m_Bytes;
    long long m_Signed;
    unsigned long long m_Unsigned;
    double m_Double;
    bool m_IsSingle;
};

// Loads the value behind `value`, which must point to raw data of `valueClass`. Answers false for
// a class that is not one of the listed numeric types. Enums are read as their underlying integer.
bool ReadNumber(Class* valueClass, const void* value, Number& number)
{
    Class* klass = valueClass->HasFlag(kClassEnum) ? valueClass->GetEnumUnderlyingClass() : valueClass;
    // These defaults describe a signed four-byte integer, so each case changes only what differs.
    number = Number{true, true, 4, 0, 0, 0.0, false};
    switch (klass->GetTypeCode())
    {
    case kTypeSByte:
        number.m_Signed = *static_cast<const int8_t*>(value);
        number.m_Bytes = 1;
        break;
    case kTypeInt16:
        number.m_Signed = *static_cast<const int16_t*>(value);
        number.m_Bytes = 2;
        break;
    case kTypeInt32: number.m_Signed = *static_cast<const int32_t*>(value); break;
    case kTypeInt64:
        number.m_Signed = *static_cast<const int64_t*>(value);
        number.m_Bytes = 8;
        break;
    case kTypeByte:
        number.m_Unsigned = *static_cast<const uint8_t*>(value);
        number.m_Bytes = 1;
        number.m_IsSigned = false;
        break;
    case kTypeUInt16:
        number.m_Unsigned = *static_cast<const uint16_t*>(value);
        number.m_Bytes = 2;
        number.m_IsSigned = false;
        break;
    case kTypeUInt32:
        number.m_Unsigned = *static_cast<const uint32_t*>(value);
        number.m_IsSigned = false;
        break;
    case kTypeUInt64:
        number.m_Unsigned = *static_cast<const uint64_t*>(value);
        number.m_Bytes = 8;
        number.m_IsSigned = false;
        break;
    case kTypeSingle:
        number.m_Double = *static_cast<const float*>(value);
        number.m_IsInteger = false;
        number.m_IsSingle = true;
        break;
    case kTypeDouble:
        number.m_Double = *static_cast<const double*>(value);
        number.m_IsInteger = false;
        break;
    default: return false;
    }
    if (number.m_IsInteger)
        number.m_Double =
            number.m_IsSigned ? static_cast<double>(number.m_Signed) : static_cast<double>(number.m_Unsigned);
    return true;
}

std::string IntegerDigits(const Number& number, int minimumDigits)
{
    bool negative = number.m_IsSigned && number.m_Signed < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude does
    // not fit a signed one.
    unsigned long long magnitude = number.m_IsSigned
                                       ? (negative ? 0ull - static_cast<unsigned long long>(number.m_Signed)
                                                   : static_cast<unsigned long long>(number.m_Signed))
                                       : number.m_Unsigned;
    std::string digits = std::to_string(magnitude);
    // Compared as int because the minimum may be -1, meaning no padding; as an unsigned number it
    // would be huge. The zeros go between sign and digits: -5 with three digits is "-005".
    if (static_cast<int>(digits.size()) < minimumDigits)
        digits.insert(0, static_cast<size_t>(minimumDigits) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

std::string Hex(const Number& number, bool upper, int minimumDigits)
{
    unsigned long long bits = number.m_IsSigned ? static_cast<unsigned long long>(number.m_Signed) : number.m_Unsigned;
    // Sign extension filled the upper bits, so they are cut back to the value's own width: an
    // int8_t of -1 gives FF. Eight-byte values are left out because a shift by 64 is undefined.
    if (number.m_Bytes < 8)
        bits &= (1ull << (number.m_Bytes * 8)) - 1;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), upper ? "%0*llX" : "%0*llx", minimumDigits, bits);
    return buffer;
}

std::string General(const Number& number, int precision)
{
    // Without a precision, integers are written from their exact digits and never pass through a
    // double.
    if (number.m_IsInteger && precision <= 0)
        return IntegerDigits(number, 0);
    if (!number.m_IsInteger && std::isnan(number.m_Double))
        return "NaN";
    if (!number.m_IsInteger && std::isinf(number.m_Double))
        return number.m_Double > 0 ? "Infinity" : "-Infinity";
    if (precision <= 0)
        precision = number.m_IsSingle ? 7 : 15;
    return Printf("%.*G", precision, number.m_Double);
}

// The shortest of G7..G9 (single) or G15..G17 (double) that reads back exactly.
std::string RoundTrip(const Number& number)
{
    int first = number.m_IsSingle ? 7 : 15;
    // Tries the first two precisions; if neither reads back equal, the third is used without a
    // check. Singles are compared as float, since the text need only identify the float.
    for (int precision = first; precision < first + 2; ++precision)
    {
        std::string text = General(number, precision);
        double back = std::strtod(text.c_str(), nullptr);
        if (number.m_IsSingle ? static_cast<float>(back) == static_cast<float>(number.m_Double)
                              : back == number.m_Double)
            return text;
    }
    return General(number, first + 2);
}

// Custom patterns: '0' and '#' digit places, one '.', ',' between digit
// places for grouping, '%' scales by 100; other characters are copied.
std::string Custom(const Number& number, const std::string& pattern)
{
    size_t firstDigit = pattern.find_first_of("0#");
    size_t lastDigit = pattern.find_last_of("0#");
    // A pattern without digit places shows no number at all, only its own text.
    if (firstDigit == std::string::npos)
        return pattern;
    std::string prefix = pattern.substr(0, firstDigit);
    std::string suffix = pattern.substr(lastDigit + 1);
    // Everything between the first and last digit place steers the number; what lies outside is
    // copied around it. For "#,##0.00" the body is the whole pattern.
    std::string body = pattern.substr(firstDigit, lastDigit - firstDigit + 1);
    size_t point = body.find('.');
    std::string integral = body.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : body.substr(point + 1);
    int minimumIntegral = static_cast<int>(std::count(integral.begin(), integral.end(), '0'));
    int maximumFraction = static_cast<int>(std::count(fraction.begin(), fraction.end(), '0') +
                                           std::count(fraction.begin(), fraction.end(), '#'));
    // Decimals that must be shown: the zeros before the first '#', or all places if there is no
    // '#'. "0.0##" shows at least one and at most three.
    int minimumFraction =
        static_cast<int>(fraction.find('#') == std::string::npos
                             ? maximumFraction
                             : std::count(fraction.begin(), fraction.begin() + fraction.find('#'), '0'));
    double value = number.m_Double;
    // The sign itself stays in the prefix or suffix, so 0.25 with "0%" gives "25%".
    if (pattern.find('%') != std::string::npos)
        value *= 100.0;
    std::string text = Fixed(value, number.m_IsSingle, maximumFraction);
    size_t dot = text.find('.');
    if (dot != std::string::npos)
    {
        size_t keep = text.size();
        // Drops trailing zeros that only '#' places asked for, and the point too when no decimal
        // is left: with "0.##", "2.50" becomes "2.5" and "2.00" becomes "2".
        while (keep > dot + 1 + static_cast<size_t>(minimumFraction) && text[keep - 1] == '0')
            --keep;
        text.resize(keep == dot + 1 ? dot : keep);
    }
    bool negative = !text.empty() && text[0] == '-';
    // The sign is set aside so that the length checks and zero padding below see digits only.
    if (negative)
        text.erase(0, 1);
    size_t integralLength = text.find('.') == std::string::npos ? text.size() : text.find('.');
    // Without a '0' place before the point, a lone integer zero is not shown: 0.5 with "#.##" is
    // ".5".
    if (integralLength == 1 && text[0] == '0' && minimumIntegral == 0)
    {
        text.erase(0, 1);
        integralLength = 0;
    }
    if (static_cast<int>(integralLength) < minimumIntegral)
        text.insert(0, static_cast<size_t>(minimumIntegral) - integralLength, '0');
    // Grouping follows the padding, so padded zeros are grouped as well: 7 with "0,000" gives
    // "0,007".
    if (integral.find(',') != std::string::npos)
        text = GroupThousands(text.empty() ? "0" : text);
    // The sign comes back only if a nonzero digit is still visible.
    if (negative && text.find_first_not_of("0.,") != std::string::npos)
        text.insert(0, "-");
    return prefix + text + suffix;
}

std::string FormatNumber(const Number& number, const std::string& format)
{
    if (format.empty())
        return General(number, 0);
    char kind = format[0];
    // A standard format is one known letter with at most two digits after it. Anything else, such
    // as "0.0" or "D100", is taken as a custom pattern.
    bool standard = std::strchr("DdXxFfNnGgEePpRr", kind) != nullptr &&
                    format.find_first_not_of("0123456789", 1) == std::string::npos && format.size() <= 3;
    if (!standard)
        return Custom(number, format);
    // -1 stands for no precision given, which lets each format below choose its own default.
    int precision = format.size() > 1 ? std::atoi(format.c_str() + 1) : -1;
    switch (kind)
    {
    case 'D':
    case 'd':
        if (!number.m_IsInteger)
            Throw<System::FormatException>(u"Format specifier was invalid."_s);
        return IntegerDigits(number, precision);
    case 'X':
    case 'x':
        if (!number.m_IsInteger)
            Throw<System::FormatException>(u"Format specifier was invalid."_s);
        return Hex(number, kind == 'X', precision < 0 ? 0 : precision);
    case 'F':
    case 'f': return Fixed(number.m_Double, number.m_IsSingle, precision < 0 ? 2 : precision);
    case 'N':
    case 'n': return GroupThousands(Fixed(number.m_Double, number.m_IsSingle, precision < 0 ? 2 : precision));
    case 'P':
    case 'p':
        // The value is scaled before rounding, so 0.125 with "P1" gives "12.5 %".
        return GroupThousands(Fixed(number.m_Double * 100.0, number.m_IsSingle, precision < 0 ? 2 : precision)) + " %";
    case 'E':
    case 'e':
        return WidenExponent(Printf(kind == 'E' ? "%.*E" : "%.*e", precision < 0 ? 6 : precision, number.m_Double), 3);
    case 'R':
    case 'r': return number.m_IsInteger ? IntegerDigits(number, 0) : RoundTrip(number);
    default: return General(number, precision);
    }
}

[[noreturn]] void ThrowBadFormat()
{
    Throw<System::FormatException>(u"Input string was not in a correct format."_s);
}

// Parses "index[,alignment][:format]" between the braces.
void ParseItem(std::u16string_view item, int& index, int& alignment, std::u16string_view& format)
{
    // The colon is looked for first, so that commas inside the format, as in "0:#,##0", are not
    // taken for an alignment. The format remains a view into the caller's text.
    size_t colon = item.find(u':');
    format = colon == std::u16string_view::npos ? std::u16string_view() : item.substr(colon + 1);
    std::string head = Narrow(item.substr(0, colon));
    size_t comma = head.find(',');
    std::string indexText = head.substr(0, comma);
    // Only digits and spaces pass, so a minus sign is refused and the index cannot be negative.
    if (indexText.empty() || indexText.find_first_not_of("0123456789 ") != std::string::npos)
        ThrowBadFormat();
    index = std::atoi(indexText.c_str());
    alignment = 0;
    if (comma != std::string::npos)
    {
        std::string alignmentText = head.substr(comma + 1);
        char* end = nullptr;
        alignment = static_cast<int>(std::strtol(alignmentText.c_str(), &end, 10));
        // The alignment needs at least one digit and may be followed by spaces only.
        if (end == alignmentText.c_str() || std::string(end).find_first_not_of(' ') != std::string::npos)
            ThrowBadFormat();
    }
}
} // namespace

System::String* FormatValue(Class* valueClass, const void* value, std::u16string_view format)
{
    switch (valueClass->GetTypeCode())
    {
    // Booleans and characters ignore the format string.
    case kTypeBoolean: return *static_cast<const bool*>(value) ? u"True"_s : u"False"_s;
    case kTypeChar: return NewString(std::u16string_view(static_cast<const char16_t*>(value), 1));
    default: break;
    }
    Number number;
    if (!ReadNumber(valueClass, value, number))
        return nullptr;
    return NewString(FormatNumber(number, Narrow(format)).c_str());
}

System::String* FormatObject(System::Object* object, std::u16string_view format)
{
    if (object == nullptr)
        return u""_s;
    Class* klass = object->GetClass();
    // Only a value type with a nonempty format goes through FormatValue; other objects give their
    // own ToString text. Null formats as empty text.
    if (klass->IsValueType() && !format.empty())
        if (System::String* text = FormatValue(klass, UnboxValue(object), format))
            return text;
    return object->ToString();
}

System::String* FormatComposite(System::String* format, Array<System::Object*>* arguments)
{
    std::u16string_view text = NotNull(format)->View();
    std::u16string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char16_t unit = text[i];
        if (unit == u'}')
        {
            // A closing brace outside an item must be doubled; a single one is an error.
            if (i + 1 >= text.size() || text[i + 1] != u'}')
                ThrowBadFormat();
            result.push_back(u'}');
            ++i;
            continue;
        }
        if (unit != u'{')
        {
            result.push_back(unit);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'{')
        {
            result.push_back(u'{');
            ++i;
            continue;
        }
        // The item ends at the first closing brace, so an item's format cannot contain one.
        size_t close = text.find(u'}', i);
        if (close == std::u16string_view::npos)
            ThrowBadFormat();
        int index = 0, alignment = 0;
        std::u16string_view itemFormat;
        ParseItem(text.substr(i + 1, close - i - 1), index, alignment, itemFormat);
        if (arguments == nullptr || index >= arguments->get_Length())
            ThrowBadFormat();
        std::u16string_view piece = FormatObject((*arguments)[index], itemFormat)->View();
        // The alignment's size is the minimum width and its sign the side: positive pads on the
        // left, negative on the right. "{0,6:F1}" with 2.25 gives three spaces and "2.3". Longer
        // text is never cut.
        size_t width = static_cast<size_t>(std::abs(alignment));
        size_t padding = piece.size() < width ? width - piece.size() : 0;
        if (alignment > 0)
            result.append(padding, u' ');
        result.append(piece);
        if (alignment < 0)
            result.append(padding, u' ');
        // Continues after the item, as the loop's increment steps over the closing brace.
        i = close;
    }
    return NewString(result);
}
} // namespace Moxtar
