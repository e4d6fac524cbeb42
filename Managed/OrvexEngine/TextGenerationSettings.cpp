/*
 * Decides whether two sets of text layout settings count as the same request, and registers the
 * settings struct and its enums with the script runtime. TextGenerator::Populate uses Equals to
 * choose between its last result and a new layout, so a field left out of the comparison cannot
 * trigger a new layout by itself. Floats, colours and vectors match within the float
 * near-equality, integers, flags and enums match exactly, and the font goes through the engine's
 * own object equality.
 */
#include "Managed/OrvexEngine/TextGenerationSettings.h"

#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

namespace OrvexEngine
{
// Alpha counts like the other channels, so a text that only fades still asks for a new layout.
bool TextGenerationSettings::CompareColors(Color left, Color right) const
{
    return Mathf::Approximately(left.r, right.r) && Mathf::Approximately(left.g, right.g) &&
           Mathf::Approximately(left.b, right.b) && Mathf::Approximately(left.a, right.a);
}

bool TextGenerationSettings::CompareVector2(Vector2 left, Vector2 right) const
{
    return Mathf::Approximately(left.x, right.x) && Mathf::Approximately(left.y, right.y);
}

// The chain stops at the first difference. Populate compares against the settings of the last real
// layout and leaves those alone on a match, so a value that drifts in tiny steps is measured from
// that layout, not from the previous request.
bool TextGenerationSettings::Equals(const TextGenerationSettings& other) const
{
    return CompareColors(color, other.color) && fontSize == other.fontSize &&
           Mathf::Approximately(scaleFactor, other.scaleFactor) &&
           Mathf::Approximately(lineSpacing, other.lineSpacing) && fontStyle == other.fontStyle &&
           richText == other.richText && textAnchor == other.textAnchor && bestFit == other.bestFit &&
           bestFitMinSize == other.bestFitMinSize && bestFitMaxSize == other.bestFitMaxSize &&
           updateBounds == other.updateBounds && OrvexEngine::Object::op_Equality(font, other.font) &&
           CompareVector2(generationExtents, other.generationExtents) && CompareVector2(pivot, other.pivot) &&
           verticalOverflow == other.verticalOverflow && horizontalOverflow == other.horizontalOverflow;
}

namespace
{
// Fixes the assembly and namespace, so that a registration below gives just its type and name.
template<class T>
Moxtar::ClassBuilder<T> EngineValue(const char* name)
{
    return Moxtar::ClassBuilder<T>("OrvexEngine.dll", "OrvexEngine", name);
}

const auto s_FontStyle = EngineValue<FontStyle>("FontStyle");
const auto s_TextAnchor = EngineValue<TextAnchor>("TextAnchor");
const auto s_HorizontalTextOverflow = EngineValue<HorizontalTextOverflow>("HorizontalTextOverflow");
const auto s_VerticalTextOverflow = EngineValue<VerticalTextOverflow>("VerticalTextOverflow");
// The fields are listed in the struct's declaration order, each under the spelling of its member.
const auto s_TextGenerationSettings = EngineValue<TextGenerationSettings>("TextGenerationSettings")
                                          .Field("font", &TextGenerationSettings::font)
                                          .Field("color", &TextGenerationSettings::color)
                                          .Field("fontSize", &TextGenerationSettings::fontSize)
                                          .Field("lineSpacing", &TextGenerationSettings::lineSpacing)
                                          .Field("richText", &TextGenerationSettings::richText)
                                          .Field("scaleFactor", &TextGenerationSettings::scaleFactor)
                                          .Field("fontStyle", &TextGenerationSettings::fontStyle)
                                          .Field("textAnchor", &TextGenerationSettings::textAnchor)
                                          .Field("bestFit", &TextGenerationSettings::bestFit)
                                          .Field("bestFitMinSize", &TextGenerationSettings::bestFitMinSize)
                                          .Field("bestFitMaxSize", &TextGenerationSettings::bestFitMaxSize)
                                          .Field("updateBounds", &TextGenerationSettings::updateBounds)
                                          .Field("verticalOverflow", &TextGenerationSettings::verticalOverflow)
                                          .Field("horizontalOverflow", &TextGenerationSettings::horizontalOverflow)
                                          .Field("generationExtents", &TextGenerationSettings::generationExtents)
                                          .Field("pivot", &TextGenerationSettings::pivot)
                                          .Field("generateOutOfBounds", &TextGenerationSettings::generateOutOfBounds);
} // namespace
} // namespace OrvexEngine
