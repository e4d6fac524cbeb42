/*
 * Supplies the default tint colours of selectable controls, compares two colour blocks, and
 * registers the block's fields with the runtime for serialization. The default block is what
 * DefaultControls gives to each selectable it sets up.
 */
#include "Managed/OrvexEngine.UI/Controls/ColorBlock.h"

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/FieldRange.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"

namespace OrvexEngine::UI
{
namespace
{
// Maps 0..255 to 0..1 by dividing by 255, so 200 becomes about 0.784 and 128 about 0.502. Values
// outside the byte range are not clamped.
Color ColorOfBytes(int r, int g, int b, int a)
{
    return Color{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
}

// Compares channel by channel through FloatEquals instead of ==, which would make a colour holding
// a NaN differ from itself.
bool ColorEquals(Color a, Color b)
{
    return Values::FloatEquals(a.r, b.r) && Values::FloatEquals(a.g, b.g) && Values::FloatEquals(a.b, b.b) &&
           Values::FloatEquals(a.a, b.a);
}

// The range of 1 to 5 on the multiplier is only an attribute of the field; set_colorMultiplier
// stores its argument without applying it.
const auto s_ColorBlock = Moxtar::ClassBuilder<ColorBlock>(kUIAssemblyName, kUINamespace, "ColorBlock")
                              .Flags(Moxtar::kClassSerializable)
                              .Field("m_NormalColor", &ColorBlock::m_NormalColor, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_HighlightedColor", &ColorBlock::m_HighlightedColor, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_PressedColor", &ColorBlock::m_PressedColor, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_DisabledColor", &ColorBlock::m_DisabledColor, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .Field("m_ColorMultiplier", &ColorBlock::m_ColorMultiplier, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>()
                              .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<1, 5>)
                              .Field("m_FadeDuration", &ColorBlock::m_FadeDuration, Moxtar::kFieldPrivate)
                              .FieldAttribute<SerializeField>();
// Needs s_ColorBlock to be initialised first, which its place above ensures. The highlighted
// colour has two former names, and the multiplier has none.
const bool s_ColorBlockFormerNames = AddFormerName<"normalColor">(s_ColorBlock.Get(), "m_NormalColor") &&
                                     AddFormerName<"m_SelectedColor">(s_ColorBlock.Get(), "m_HighlightedColor") &&
                                     AddFormerName<"highlightedColor">(s_ColorBlock.Get(), "m_HighlightedColor") &&
                                     AddFormerName<"pressedColor">(s_ColorBlock.Get(), "m_PressedColor") &&
                                     AddFormerName<"disabledColor">(s_ColorBlock.Get(), "m_DisabledColor") &&
                                     AddFormerName<"fadeDuration">(s_ColorBlock.Get(), "m_FadeDuration");
} // namespace

ColorBlock ColorBlock::get_defaultColorBlock()
{
    // The values are matched to the fields by position, so their order must follow the
    // declaration: normal, highlighted, pressed, disabled, multiplier, fade time. Reordering the
    // colour fields would still compile but swap the tints. Disabled uses the same grey as pressed
    // and differs only in its alpha of 128.
    return ColorBlock{ColorOfBytes(255, 255, 255, 255),
                      ColorOfBytes(245, 245, 245, 255),
                      ColorOfBytes(200, 200, 200, 255),
                      ColorOfBytes(200, 200, 200, 128),
                      1.0f,
                      0.1f};
}

// A new field has to be added here as well, or blocks that differ only in it would compare equal.
// The && chain stops at the first difference.
bool ColorBlock::Equals(const ColorBlock& other) const
{
    return ColorEquals(m_NormalColor, other.m_NormalColor) &&
           ColorEquals(m_HighlightedColor, other.m_HighlightedColor) &&
           ColorEquals(m_PressedColor, other.m_PressedColor) && ColorEquals(m_DisabledColor, other.m_DisabledColor) &&
           Values::FloatEquals(m_ColorMultiplier, other.m_ColorMultiplier) &&
           Values::FloatEquals(m_FadeDuration, other.m_FadeDuration);
}
} // namespace OrvexEngine::UI
