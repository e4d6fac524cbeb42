/*
 * Builds and reads the tagged values of the property-list model. Each factory sets the type tag
 * and the member that belongs to it and leaves the others at their defaults; the accessors check
 * the tag, and for numbers the encoding, to know which member to read.
 */
#include "Platform/Host/HostValue.h"

HostValue::HostValue() = default;
HostValue::HostValue(const HostValue&) = default;
HostValue::HostValue(HostValue&&) noexcept = default;
HostValue& HostValue::operator=(const HostValue&) = default;
HostValue& HostValue::operator=(HostValue&&) noexcept = default;
HostValue::~HostValue() = default;

HostValue HostValue::Number(const char* encoding, int64_t value)
{
    HostValue result;
    result.type = Type::kNumber;
    result.encoding = encoding;
    result.integer = value;
    // Rounded for magnitudes beyond 2^53; the exact value stays in integer.
    result.real = double(value);
    return result;
}

HostValue HostValue::Number(const char* encoding, double value)
{
    HostValue result;
    result.type = Type::kNumber;
    result.encoding = encoding;
    // integer stays 0 here, so the encoding has to be "f" or "d" for the accessors to read real.
    result.real = value;
    return result;
}

HostValue HostValue::String(std::string text)
{
    HostValue result;
    result.type = Type::kString;
    result.text = std::move(text);
    return result;
}

HostValue HostValue::Data(std::vector<uint8_t> bytes)
{
    HostValue result;
    result.type = Type::kData;
    result.bytes = std::move(bytes);
    return result;
}

HostValue HostValue::Date(double secondsSinceReferenceDate)
{
    HostValue result;
    result.type = Type::kDate;
    result.secondsSinceReferenceDate = secondsSinceReferenceDate;
    return result;
}

HostValue HostValue::Array(std::vector<HostValue> elements)
{
    HostValue result;
    result.type = Type::kArray;
    result.array = std::move(elements);
    return result;
}

HostValue HostValue::Dictionary(std::vector<std::pair<HostValue, HostValue>> entries)
{
    HostValue result;
    result.type = Type::kDictionary;
    result.dictionary = std::move(entries);
    return result;
}

int32_t HostValue::IntValue() const
{
    if (type != Type::kNumber)
        return 0;
    if (IsFloatingNumber())
    {
        // Out-of-range floating values have no defined conversion: clamp.
        if (!(real > -2147483648.0))
            return real != real ? 0 : INT32_MIN;
        return real >= 2147483647.0 ? INT32_MAX : int32_t(real);
    }
    // Keeps the low 32 bits, so 4294967297 gives 1 and 4294967295 gives -1.
    return int32_t(uint32_t(uint64_t(integer)));
}

float HostValue::FloatValue() const
{
    if (type != Type::kNumber)
        return 0.0f;
    // An integer is converted straight from its exact value, not through the already rounded real.
    return IsFloatingNumber() ? float(real) : float(integer);
}

const HostValue* HostValue::Find(const std::string& key) const
{
    // With duplicate keys the first entry wins. The result points into this value and lasts only
    // while the dictionary is unchanged.
    for (const auto& [entryKey, value] : dictionary)
    {
        if (entryKey.type == Type::kString && entryKey.text == key)
            return &value;
    }
    return nullptr;
}
