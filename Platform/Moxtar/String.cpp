/*
 * Creates runtime strings from UTF-8 or UTF-16, converts them back and implements the operations
 * of System::String. AllocateString sets up the object and NewString fills in its units.
 * Operations that produce text work on views or std::u16string buffers and copy the result into a
 * new string through FromView, so no operand changes. Comparison and search go by code unit,
 * without culture rules.
 */
#include "Platform/Moxtar/String.h"

#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Core/Strings/UTF8.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace Moxtar
{
System::String* AllocateString(int32_t length)
{
    // Reserves one unit more than m_Length will count, so length 3 adds 8 bytes to the fixed part.
    // The cast to size_t keeps the sum from overflowing int32_t.
    void* memory = AllocateMemory(sizeof(System::String) + (static_cast<size_t>(length) + 1) * sizeof(char16_t), false);
    if (memory == nullptr)
        return nullptr;
    auto* string = new (memory) System::String;
    string->m_Class = TypeOf<System::String>();
    string->m_Length = length;
    return string;
}

System::String* NewString(std::u16string_view units)
{
    System::String* string = AllocateString(static_cast<int32_t>(units.size()));
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (string != nullptr && !units.empty())
        std::memcpy(string->GetChars(), units.data(), units.size() * sizeof(char16_t));
    return string;
}

System::String* NewString(const char* utf8, int byteCount)
{
    if (utf8 == nullptr)
        return nullptr;
    // A negative count becomes an empty string; cast to size_t as it is, it would ask for a huge
    // buffer.
    byteCount = std::max(byteCount, 0);
    // One unit per byte is enough: a two-byte sequence gives one unit and a four-byte sequence
    // gives two. `count` then cuts the view to what was written.
    std::u16string units(static_cast<size_t>(byteCount), u'\0');
    int count = 0;
    ConvertUTF8ToUTF16(utf8, byteCount, reinterpret_cast<uint16_t*>(units.data()), count);
    return NewString(std::u16string_view(units.data(), static_cast<size_t>(count)));
}

System::String* NewString(const char* utf8)
{
    return utf8 ? NewString(utf8, static_cast<int>(std::strlen(utf8))) : nullptr;
}

std::string ToUTF8(System::String* string)
{
    if (string == nullptr || string->m_Length == 0)
        return std::string();
    // A lone unit needs at most three bytes and a surrogate pair four for its two units, so this
    // cannot run short; the resize drops the rest.
    std::string bytes(static_cast<size_t>(string->m_Length) * 4, '\0');
    int length = 0;
    ConvertUTF16toUTF8(reinterpret_cast<const uint16_t*>(string->GetChars()), string->m_Length, bytes.data(), length);
    bytes.resize(static_cast<size_t>(length));
    return bytes;
}
} // namespace Moxtar

System::String* operator""_s(const char16_t* literal, size_t length)
{
    // The map lives in memory the collector does not scan: a handle, never
    // freed, keeps each string alive, and objects do not move.
    static std::mutex mutex;
    // Keyed by the literal's address, not its text: equal literals at different addresses get
    // separate strings, so compare with Equals and not by pointer.
    static std::map<const char16_t*, System::String*> strings;
    // Held over both lookup and creation, so two threads meeting a literal for the first time get
    // the same string.
    std::lock_guard<std::mutex> lock(mutex);
    // A new key inserts a null slot; the reference lets the code below fill it in place.
    System::String*& string = strings[literal];
    if (string == nullptr)
    {
        string = Moxtar::NewString(std::u16string_view(literal, length));
        Moxtar::NewStrongHandle(string);
    }
    return string;
}

namespace System
{
namespace
{
String* FromView(std::u16string_view view)
{
    return Moxtar::NewString(view);
}

// Reads null as empty, which is how Concat and the new value of Replace accept null.
std::u16string_view ViewOf(String* string)
{
    return string ? string->View() : std::u16string_view();
}

bool IsWhiteSpace(char16_t unit)
{
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r') || unit == 0xa0 || unit == 0x2028 || unit == 0x2029;
}
} // namespace

bool String::Equals(Object* other)
{
    // The cast gives null for null and for objects of other types, and the static overload then
    // answers false.
    return Equals(this, dynamic_cast<String*>(other));
}

int32_t String::GetHashCode()
{
    // Each step computes hash * 33 + unit; unsigned arithmetic lets it wrap. "a" gives 5381 * 33 +
    // 97 = 177670.
    uint32_t hash = 5381;
    for (char16_t unit : View())
        hash = (hash << 5) + hash + unit;
    return static_cast<int32_t>(hash);
}

char16_t String::get_Chars(int32_t index) const
{
    if (index < 0 || index >= m_Length)
        Moxtar::ThrowIndexOutOfRange();
    return GetChars()[index];
}

String* String::Substring(int32_t start) const
{
    // A start past the end makes the length negative, which the other overload refuses; a start
    // equal to the length gives an empty string.
    return Substring(start, m_Length - start);
}

String* String::Substring(int32_t start, int32_t length) const
{
    // Subtracting avoids the overflow that start + length could have. In a string of 5 units with
    // start 3, length 2 passes and length 3 fails, as 3 > 2.
    if (start < 0 || length < 0 || start > m_Length - length)
        Moxtar::Throw<ArgumentOutOfRangeException>(u"Index and length must refer to a location within the string."_s);
    return FromView(View().substr(static_cast<size_t>(start), static_cast<size_t>(length)));
}

int32_t String::IndexOf(String* value) const
{
    size_t position = View().find(ViewOf(Moxtar::NotNull(value)));
    return position == std::u16string_view::npos ? -1 : static_cast<int32_t>(position);
}

int32_t String::IndexOf(char16_t value) const
{
    size_t position = View().find(value);
    return position == std::u16string_view::npos ? -1 : static_cast<int32_t>(position);
}

bool String::StartsWith(String* value) const
{
    return View().starts_with(ViewOf(Moxtar::NotNull(value)));
}

bool String::EndsWith(String* value) const
{
    return View().ends_with(ViewOf(Moxtar::NotNull(value)));
}

String* String::Replace(String* oldValue, String* newValue) const
{
    std::u16string_view from = ViewOf(Moxtar::NotNull(oldValue));
    // An empty search text would match at 0 without shortening `rest`, and the loop would never
    // end.
    if (from.empty())
        Moxtar::ThrowArgument("String cannot be of zero length.");
    std::u16string result;
    std::u16string_view rest = View();
    // The search goes on behind each match, so inserted text is not searched again: replacing "aa"
    // by "b" in "aaa" gives "ba".
    for (size_t position; (position = rest.find(from)) != std::u16string_view::npos;)
    {
        result.append(rest.substr(0, position)).append(ViewOf(newValue));
        rest.remove_prefix(position + from.size());
    }
    result.append(rest);
    return FromView(result);
}

String* String::Trim() const
{
    std::u16string_view view = View();
    while (!view.empty() && IsWhiteSpace(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && IsWhiteSpace(view.back()))
        view.remove_suffix(1);
    return FromView(view);
}

String* String::ToLowerInvariant() const
{
    std::u16string units(View());
    // Only ASCII letters change; other units are copied as they are.
    for (char16_t& unit : units)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + 32);
    return FromView(units);
}

String* String::ToUpperInvariant() const
{
    std::u16string units(View());
    for (char16_t& unit : units)
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - 32);
    return FromView(units);
}

bool String::Equals(String* a, String* b)
{
    if (a == b)
        return true;
    return a != nullptr && b != nullptr && a->View() == b->View();
}

int32_t String::CompareOrdinal(String* a, String* b)
{
    if (a == b)
        return 0;
    // Null sorts before every string, the empty one included.
    if (a == nullptr || b == nullptr)
        return a == nullptr ? -1 : 1;
    return a->View().compare(b->View());
}

String* String::Concat(String* a, String* b)
{
    std::u16string result(ViewOf(a));
    result.append(ViewOf(b));
    return FromView(result);
}

String* String::Concat(String* a, String* b, String* c)
{
    std::u16string result(ViewOf(a));
    result.append(ViewOf(b)).append(ViewOf(c));
    return FromView(result);
}
} // namespace System
