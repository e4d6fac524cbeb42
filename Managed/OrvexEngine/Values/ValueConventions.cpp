/*
 * Implements the shared range error and text helpers of the value types. A ToString can box its
 * components for one composite format, or format each component alone first, and then pass the
 * array to StringUtil::Format.
 */
#include "Managed/OrvexEngine/Values/ValueConventions.h"

#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Format.h"
#include "Platform/Moxtar/Runtime.h"

namespace OrvexEngine
{
namespace Values
{
void ThrowIndexOutOfRange(System::String* message)
{
    Moxtar::Throw<System::IndexOutOfRangeException>(message);
}

System::String* FourComponentFormat()
{
    return u"({0:F1}, {1:F1}, {2:F1}, {3:F1})"_s;
}

// Reads count consecutive floats from the pointer, so the caller's components must lie next to
// each other in memory.
Moxtar::Array<System::Object*>* BoxComponents(const float* components, int32_t count)
{
    auto* boxed = Moxtar::Array<System::Object*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*boxed)[i] = Moxtar::Box(components[i]);
    return boxed;
}

Moxtar::Array<System::Object*>* FormatComponents(const float* components, int32_t count, System::String* format)
{
    auto* texts = Moxtar::Array<System::Object*>::New(count);
    // A null format becomes an empty one, so both take the same path in FormatValue.
    const std::u16string_view formatText = format != nullptr ? format->View() : std::u16string_view();
    for (int32_t i = 0; i < count; ++i)
        (*texts)[i] = Moxtar::FormatValue(Moxtar::TypeOf<float>(), &components[i], formatText);
    return texts;
}

} // namespace Values

System::String* StringUtil::Format(System::String* format, Moxtar::Array<System::Object*>* arguments)
{
    return Moxtar::FormatComposite(format, arguments);
}

// Registers Format by name so that the runtime can find it.
static const auto s_StringUtil = Moxtar::ClassBuilder<StringUtil>("OrvexEngine.dll", "OrvexEngine", "StringUtil")
                                     .Method<&StringUtil::Format>("Format");
} // namespace OrvexEngine
