#pragma once

// How UI property setters decide that a new value is a change: each operation
// stores the value and returns true only when it differs from the stored one.

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

#include <type_traits>

namespace OrvexEngine::UI
{
class SetPropertyUtility
{
public:
    // Plain float comparison of the channels: a NaN channel is always a change.
    static bool SetColor(Color& currentValue, Color newValue)
    {
        if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b &&
            currentValue.a == newValue.a)
            return false;
        currentValue = newValue;
        return true;
    }

    // The value type's own equality: two NaN floats are equal, structures
    // compare member by member through their Equals.
    template<class T>
    static bool SetStruct(T& currentValue, T newValue)
    {
        if (ValueEquals(currentValue, newValue))
            return false;
        currentValue = newValue;
        return true;
    }

    // Two null references are equal; otherwise the stored object's Equals
    // decides. Engine objects compare as engine objects throughout: a
    // destroyed one counts as null, so two destroyed objects, or null and a
    // destroyed one, are no change.
    template<class T>
    static bool SetClass(T*& currentValue, T* newValue)
    {
        if (IsNull(currentValue) && IsNull(newValue))
            return false;
        if (!IsNull(currentValue) && Moxtar::ToObject(currentValue)->Equals(Moxtar::ToObject(newValue)))
            return false;
        currentValue = newValue;
        return true;
    }

private:
    template<class T>
    static bool IsNull(T* value)
    {
        if constexpr (std::is_base_of_v<Object, T>)
            return Object::op_Equality(value, nullptr);
        else
            return value == nullptr;
    }

    template<class T>
    static bool ValueEquals(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return Values::FloatEquals(a, b);
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return a == b;
        else
            return a.Equals(b);
    }
};
} // namespace OrvexEngine::UI
