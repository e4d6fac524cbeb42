/*
 * Formats a screen mode as text and registers the Resolution record, with its three private fields
 * and a struct option attribute that a function supplies.
 */
#include "Managed/OrvexEngine/Resolution.h"

#include "Managed/OrvexEngine/Attributes.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine
{
System::String* Resolution::ToString() const
{
    // A mode of 1920, 1080 and 60 gives "1920 x 1080 @ 60Hz".
    return Moxtar::Format(u"{0} x {1} @ {2}Hz"_s, m_Width, m_Height, m_RefreshRate);
}

namespace
{
// The record's struct option: 4, where other classes keep the default 1.
System::Object* FourByteStructOption()
{
    auto* option = Moxtar::New<StructOptionAttribute>();
    option->set_Option(4);
    return option;
}

// The attribute is given as the address of its factory, not as a finished object.
const auto s_Resolution = Moxtar::ClassBuilder<Resolution>("OrvexEngine.dll", "OrvexEngine", "Resolution")
                              .Attribute<StructOptionAttribute>(&FourByteStructOption)
                              .Field("m_Width", &Resolution::m_Width, Moxtar::kFieldPrivate)
                              .Field("m_Height", &Resolution::m_Height, Moxtar::kFieldPrivate)
                              .Field("m_RefreshRate", &Resolution::m_RefreshRate, Moxtar::kFieldPrivate);
} // namespace
} // namespace OrvexEngine
