/*
 * Converts colours between float and byte channels, and compares, blends and prints them. Float to
 * byte goes through ChannelToByte one channel at a time, which bounds the value before the cast.
 */
#include "Managed/OrvexEngine/Values/Color.h"

#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine
{
namespace
{
uint8_t ChannelToByte(float channel)
{
    if (channel < 0.0f)
        return 0;
    if (channel > 1.0f)
        return 255;
    // A NaN fails both tests above and must not reach the conversion.
    if (channel != channel)
        return 0;
    // Only values from 0 to 1 get here, which matters because casting a float outside the byte
    // range is undefined in C++. The cast drops the fraction: 0.5 gives 127.5, stored as 127.
    return static_cast<uint8_t>(channel * 255.0f);
}
} // namespace

System::String* Color::ToString() const
{
    // Three decimals for each channel, so opaque red prints as Color(1.000, 0.000, 0.000, 1.000).
    return Moxtar::Format(u"Color({0:F3}, {1:F3}, {2:F3}, {3:F3})"_s, r, g, b, a);
}

bool Color::Equals(System::Object* other) const
{
    if (!Values::IsBoxed<Color>(other))
        return false;
    const Color c = Moxtar::Unbox<Color>(other);
    return Values::FloatEquals(r, c.r) && Values::FloatEquals(g, c.g) && Values::FloatEquals(b, c.b) &&
           Values::FloatEquals(a, c.a);
}

Color Color::Lerp(Color a, Color b, float t)
{
    // Clamping first prevents extrapolation: t = 3 acts as 1. With t = 0.5, channels 0.2 and 0.6
    // blend to 0.4.
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

System::String* Color32::ToString() const
{
    return Moxtar::Format(u"Color32({0}, {1}, {2}, {3})"_s, r, g, b, a);
}

Color32 Color32::op_Implicit(Color c)
{
    return {ChannelToByte(c.r), ChannelToByte(c.g), ChannelToByte(c.b), ChannelToByte(c.a)};
}

Color Color32::op_Implicit(Color32 c)
{
    // The float divisor keeps this from being integer division, which would turn each value below
    // 255 into 0. A channel of 0.5 stored as 127 comes back as about 0.498.
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

static const auto s_ColorClass = Moxtar::ClassBuilder<Color>("OrvexEngine.dll", "OrvexEngine", "Color")
                                     .Field("r", &Color::r)
                                     .Field("g", &Color::g)
                                     .Field("b", &Color::b)
                                     .Field("a", &Color::a);
static const auto s_Color32Class = Moxtar::ClassBuilder<Color32>("OrvexEngine.dll", "OrvexEngine", "Color32")
                                       .Field("r", &Color32::r)
                                       .Field("g", &Color32::g)
                                       .Field("b", &Color32::b)
                                       .Field("a", &Color32::a);
} // namespace OrvexEngine
