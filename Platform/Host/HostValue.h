#pragma once

// A value of the host's property-list model: what the user-defaults store
// keeps and what notification payloads carry. Copies are deep.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HostValue
{
    enum class Type
    {
        kNumber,
        kString,
        kData,
        kDate,
        kArray,
        kDictionary,
        // A platform object of any other class.
        kOther,
    };

    Type type = Type::kOther;
    // Numbers: the type encoding ("c" Boolean, "i" int, "q" long long, "f"
    // float, "d" double, and the rest of the platform's encodings) and the
    // value, kept whole in the member that fits it.
    std::string encoding;
    int64_t integer = 0;
    double real = 0.0;
    // Strings (UTF-8) and data bytes.
    std::string text;
    std::vector<uint8_t> bytes;
    // Dates: seconds since 2001-01-01 00:00:00 UTC.
    double secondsSinceReferenceDate = 0.0;
    std::vector<HostValue> array;
    // Entries in enumeration order; keys are usually strings but need not be.
    std::vector<std::pair<HostValue, HostValue>> dictionary;

    // Defined with the functions, where the dictionary's entry type is
    // complete: a compiler may otherwise need the entries' members while the
    // struct itself is still being defined.
    HostValue();
    HostValue(const HostValue&);
    HostValue(HostValue&&) noexcept;
    HostValue& operator=(const HostValue&);
    HostValue& operator=(HostValue&&) noexcept;
    ~HostValue();

    static HostValue Number(const char* encoding, int64_t value);
    static HostValue Number(const char* encoding, double value);
    static HostValue String(std::string text);
    static HostValue Data(std::vector<uint8_t> bytes);
    static HostValue Date(double secondsSinceReferenceDate);
    static HostValue Array(std::vector<HostValue> elements);
    static HostValue Dictionary(std::vector<std::pair<HostValue, HostValue>> entries);

    bool IsFloatingNumber() const { return type == Type::kNumber && (encoding == "f" || encoding == "d"); }
    // The number converted as the platform's accessors convert it.
    int32_t IntValue() const;
    float FloatValue() const;
    bool BoolValue() const { return IntValue() != 0; }
    // The dictionary entry under a string key, or null.
    const HostValue* Find(const std::string& key) const;
};
