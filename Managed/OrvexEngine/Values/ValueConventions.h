#pragma once

// What every value type of the script API has in common: float equality that
// counts two NaNs as equal, hashes from the float bits, the component
// indexers' range errors and the text forms.

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/String.h"

#include <bit>
#include <cstdint>

namespace OrvexEngine
{
namespace Values
{
inline bool FloatEquals(float a, float b)
{
    return a == b || (a != a && b != b);
}

inline int32_t FloatHash(float value)
{
    return std::bit_cast<int32_t>(value);
}

// Left shifts of a signed hash drop the high bits; right shifts stay arithmetic.
inline int32_t ShiftLeft(int32_t hash, int bits)
{
    return static_cast<int32_t>(static_cast<uint32_t>(hash) << bits);
}

// True when `other` is a boxed value of exactly the class of T.
template<class T>
bool IsBoxed(System::Object* other)
{
    return other != nullptr && other->GetClass() == Moxtar::TypeOf<T>();
}

[[noreturn]] void ThrowIndexOutOfRange(System::String* message);

// The text form shared by the four-float types (Vector4, Quaternion).
System::String* FourComponentFormat();

// The components boxed as floats, in field order: the arguments of the
// ToString() forms.
Moxtar::Array<System::Object*>* BoxComponents(const float* components, int32_t count);

// Each component formatted alone under `format`, for the ToString(format) forms.
Moxtar::Array<System::Object*>* FormatComponents(const float* components, int32_t count, System::String* format);
} // namespace Values

// The composite formatting every ToString of the value types goes through.
class StringUtil : public System::Object
{
public:
    static System::String* Format(System::String* format, Moxtar::Array<System::Object*>* arguments);
};
} // namespace OrvexEngine
