#pragma once

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/String.h"

#include <string>

namespace Moxtar
{
// A value of a primitive class (or an enum, by its underlying value) in the
// given .NET format ("D4", "X", "F2", "N0", "G", "E3", "P1", "R", or a custom
// pattern such as "0.00" or "#,##0"); an empty format is "G". Other classes
// give null.
System::String* FormatValue(Class* valueClass, const void* value, std::u16string_view format);
// ToString of any object with a format: boxed primitives use FormatValue,
// others their ToString; null gives the empty string.
System::String* FormatObject(System::Object* object, std::u16string_view format);

// Composite formatting: "{index[,alignment][:format]}" items, "{{" and "}}"
// for braces. A malformed item or an index past the arguments raises
// FormatException.
System::String* FormatComposite(System::String* format, Array<System::Object*>* arguments);

namespace Detail
{
template<class A>
System::Object* FormatArgument(A value)
{
    if constexpr (std::is_pointer_v<A>)
        return ToObject(value);
    else
        return Box(value);
}
} // namespace Detail

// String.Format with C++ arguments: values are boxed, objects passed as they are.
template<class... A>
System::String* Format(System::String* format, A... arguments)
{
    auto* boxed = Array<System::Object*>::New(sizeof...(A));
    int32_t index = 0;
    (((*boxed)[index++] = Detail::FormatArgument(arguments)), ...);
    return FormatComposite(format, boxed);
}
} // namespace Moxtar
