/*
 * Runs text layouts in the engine's native generator and keeps enough of the last request to skip
 * a repeated one. Populate compares the string and settings with the stored ones and hands over to
 * PopulateAlways when they differ; that records the request, drops the cached results, adjusts the
 * settings to the font and calls the native layout. The record getters then fetch vertices,
 * characters and lines lazily into lists the object keeps. Measuring a preferred width or height
 * goes through the same path, so it replaces the current layout.
 */
#include "Managed/OrvexEngine/TextGenerator.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"

#include <algorithm>

namespace OrvexEngine
{
// Room is made for one character more than asked, at four vertices each: a capacity of 50 gives
// 204 vertices and 51 characters. The line list starts at 20 whatever the capacity.
void TextGenerator::_ctor(int32_t initialCapacity)
{
    m_Verts = List<UIVertex>::New((initialCapacity + 1) * 4);
    m_Characters = List<UICharInfo>::New(initialCapacity + 1);
    m_Lines = List<UILineInfo>::New(20);
    Init();
}

void TextGenerator::Init()
{
    InternalCall<"OrvexEngine.TextGenerator::Init()", void(TextGenerator*)>()(this);
}

void TextGenerator::Dispose()
{
    // The native is looked up by this exact text, whose name carries a suffix that the method's
    // own name lacks.
    InternalCall<"OrvexEngine.TextGenerator::Dispose_cpp()", void(TextGenerator*)>()(this);
}

void TextGenerator::Finalize()
{
    System::FinalizeAfter(this, [this] { Dispose(); });
}

// The string is compared by content, so another object with the same text also matches. A match
// returns the stored outcome even if that was false: a failed layout is not tried again until the
// string or settings change, Invalidate is called or PopulateAlways is used.
bool TextGenerator::Populate(System::String* str, TextGenerationSettings settings)
{
    // The flag is tested first because the stored string and settings describe a layout only once
    // one has been requested; without it a null string could match the initial null.
    if (m_HasGenerated && System::String::Equals(str, m_LastString) && settings.Equals(m_LastSettings))
        return m_LastValid;
    return PopulateAlways(str, settings);
}

bool TextGenerator::PopulateAlways(System::String* str, TextGenerationSettings settings)
{
    m_LastString = str;
    m_HasGenerated = true;
    // Dropping these flags leaves the lists themselves untouched: they hold the previous layout's
    // records until their getters are called again.
    m_CachedVerts = false;
    m_CachedCharacters = false;
    m_CachedLines = false;
    // The caller's settings are kept, not the validated ones. If size 20 on a font that is not
    // dynamic were stored as 0, the next identical request would differ from it, and each repeat
    // would lay out and warn again.
    m_LastSettings = settings;
    const TextGenerationSettings used = ValidatedSettings(settings);
    // The argument order differs from the field order of the struct, and neighbours often share a
    // type, such as scaleFactor and lineSpacing. The compiler would accept a swapped pair, so
    // check changes against the parameter list.
    m_LastValid = Populate_Internal(
        str, used.font, used.color, used.fontSize, used.scaleFactor, used.lineSpacing, used.fontStyle, used.richText,
        used.bestFit, used.bestFitMinSize, used.bestFitMaxSize, used.verticalOverflow, used.horizontalOverflow,
        used.updateBounds, used.textAnchor, used.generationExtents, used.pivot, used.generateOutOfBounds);
    return m_LastValid;
}

// Works on its own copy, so the caller's settings stay as they were. A missing font takes the same
// path as one that is not dynamic: size 14 in bold becomes size 0 in Normal style.
TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    // The font must pass the engine's existence test before it is asked whether it is dynamic.
    if (OrvexEngine::Object::op_Implicit(settings.font) && settings.font->get_dynamic())
        return settings;
    // Settings that already have size 0 and Normal style pass without a warning.
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        Debug::LogWarning(u"Font size and style can only be changed on a dynamic font: the text is generated at the "
                          u"font's own size and style."_s);
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    // Only the switch is cleared; the minimum and maximum sizes are still passed on.
    if (settings.bestFit)
    {
        Debug::LogWarning(u"Best fit needs a dynamic font: the text is generated without it."_s);
        settings.bestFit = false;
    }
    return settings;
}

bool TextGenerator::Populate_Internal(System::String* str, Font* font, Color color, int32_t fontSize, float scaleFactor,
                                      float lineSpacing, FontStyle style, bool richText, bool resizeTextForBestFit,
                                      int32_t resizeTextMinSize, int32_t resizeTextMaxSize,
                                      VerticalTextOverflow verticalOverflow, HorizontalTextOverflow horizontalOverflow,
                                      bool updateBounds, TextAnchor anchor, Vector2 extents, Vector2 pivot,
                                      bool generateOutOfBounds)
{
    // The colour goes by address and both vectors are split into single floats, in the order the
    // signature text spells out. That text names the two overflow modes as System.Int32, which
    // fits their int32_t enums. Text, function type and arguments have to be changed together.
    return InternalCall<"OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(OrvexEngine.TextGenerator,"
                        "System.String,OrvexEngine.Font,OrvexEngine.Color&,System.Int32,System.Single,System.Single,"
                        "OrvexEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
                        "System.Int32,System.Boolean,OrvexEngine.TextAnchor,System.Single,System.Single,"
                        "System.Single,System.Single,System.Boolean)",
                        bool(TextGenerator*, System::String*, Font*, Color*, int32_t, float, float, FontStyle, bool,
                             bool, int32_t, int32_t, VerticalTextOverflow, HorizontalTextOverflow, bool, TextAnchor,
                             float, float, float, float, bool)>()(
        this, str, font, &color, fontSize, scaleFactor, lineSpacing, style, richText, resizeTextForBestFit,
        resizeTextMinSize, resizeTextMaxSize, verticalOverflow, horizontalOverflow, updateBounds, anchor, extents.x,
        extents.y, pivot.x, pivot.y, generateOutOfBounds);
}

// Lays the text out without wrapping or truncation and reads the resulting width. Afterwards the
// counts and record lists describe this measuring layout, so a caller that wants to draw with its
// own settings has to populate again.
float TextGenerator::GetPreferredWidth(System::String* str, TextGenerationSettings settings)
{
    settings.horizontalOverflow = HorizontalTextOverflow::Overflow;
    settings.verticalOverflow = VerticalTextOverflow::Overflow;
    settings.updateBounds = true;
    Populate(str, settings);
    return get_rectExtents().width;
}

// Horizontal overflow stays as given, so wrapped text is measured with its line breaks. With Wrap,
// asking for width and then height needs two layouts, as their settings differ; with horizontal
// Overflow the second request can reuse the first.
float TextGenerator::GetPreferredHeight(System::String* str, TextGenerationSettings settings)
{
    settings.verticalOverflow = VerticalTextOverflow::Overflow;
    settings.updateBounds = true;
    Populate(str, settings);
    return get_rectExtents().height;
}

Rect TextGenerator::get_rectExtents()
{
    Rect value{};
    InternalCall<"OrvexEngine.TextGenerator::INTERNAL_get_rectExtents(OrvexEngine.Rect&)",
                 void(TextGenerator*, Rect*)>()(this, &value);
    return value;
}

int32_t TextGenerator::get_vertexCount()
{
    return InternalCall<"OrvexEngine.TextGenerator::get_vertexCount()", int32_t(TextGenerator*)>()(this);
}

int32_t TextGenerator::get_characterCount()
{
    return InternalCall<"OrvexEngine.TextGenerator::get_characterCount()", int32_t(TextGenerator*)>()(this);
}

int32_t TextGenerator::get_lineCount()
{
    return InternalCall<"OrvexEngine.TextGenerator::get_lineCount()", int32_t(TextGenerator*)>()(this);
}

int32_t TextGenerator::get_fontSizeUsedForBestFit()
{
    return InternalCall<"OrvexEngine.TextGenerator::get_fontSizeUsedForBestFit()", int32_t(TextGenerator*)>()(this);
}

// Counts quads of four vertices and leaves one quad out: 16 vertices give (16 - 4) / 4 = 3
// characters. With no vertices the division gives -1, which the max raises to 0, and the string
// length caps the result from above.
int32_t TextGenerator::get_characterCountVisible()
{
    if (System::String::IsNullOrEmpty(m_LastString))
        return 0;
    return std::min(m_LastString->get_Length(), std::max(0, (get_vertexCount() - 4) / 4));
}

// Fills a list of the caller's choice on each call and leaves the cache flags alone, unlike
// get_verts.
void TextGenerator::GetVertices(List<UIVertex>* vertices)
{
    InternalCall<"OrvexEngine.TextGenerator::GetVerticesInternal(System.Object)",
                 void(TextGenerator*, System::Object*)>()(this, vertices);
}

void TextGenerator::GetCharacters(List<UICharInfo>* characters)
{
    InternalCall<"OrvexEngine.TextGenerator::GetCharactersInternal(System.Object)",
                 void(TextGenerator*, System::Object*)>()(this, characters);
}

void TextGenerator::GetLines(List<UILineInfo>* lines)
{
    InternalCall<"OrvexEngine.TextGenerator::GetLinesInternal(System.Object)", void(TextGenerator*, System::Object*)>()(
        this, lines);
}

// Asks the native on each call; the cached lists are neither read nor changed.
Moxtar::Array<UIVertex>* TextGenerator::GetVerticesArray()
{
    return InternalCall<"OrvexEngine.TextGenerator::GetVerticesArray()", Moxtar::Array<UIVertex>*(TextGenerator*)>()(
        this);
}

Moxtar::Array<UICharInfo>* TextGenerator::GetCharactersArray()
{
    return InternalCall<"OrvexEngine.TextGenerator::GetCharactersArray()",
                        Moxtar::Array<UICharInfo>*(TextGenerator*)>()(this);
}

Moxtar::Array<UILineInfo>* TextGenerator::GetLinesArray()
{
    return InternalCall<"OrvexEngine.TextGenerator::GetLinesArray()", Moxtar::Array<UILineInfo>*(TextGenerator*)>()(
        this);
}

// The returned list belongs to the generator. A caller that keeps it sees its contents replaced
// when this getter is next called after a new layout, so copy the records to hold on to them.
TextGenerator::List<UIVertex>* TextGenerator::get_verts()
{
    if (!m_CachedVerts)
    {
        GetVertices(m_Verts);
        // Set after the fetch, so a fetch that raises is tried again on the next call.
        m_CachedVerts = true;
    }
    return m_Verts;
}

// Each kind of record has its own flag, so reading the vertices alone does not fetch characters or
// lines.
TextGenerator::List<UICharInfo>* TextGenerator::get_characters()
{
    if (!m_CachedCharacters)
    {
        GetCharacters(m_Characters);
        m_CachedCharacters = true;
    }
    return m_Characters;
}

TextGenerator::List<UILineInfo>* TextGenerator::get_lines()
{
    if (!m_CachedLines)
    {
        GetLines(m_Lines);
        m_CachedLines = true;
    }
    return m_Lines;
}

namespace
{
const auto s_UICharInfo = Moxtar::ClassBuilder<UICharInfo>("OrvexEngine.dll", "OrvexEngine", "UICharInfo")
                              .Field("cursorPos", &UICharInfo::cursorPos)
                              .Field("charWidth", &UICharInfo::charWidth);
const auto s_UILineInfo = Moxtar::ClassBuilder<UILineInfo>("OrvexEngine.dll", "OrvexEngine", "UILineInfo")
                              .Field("startCharIdx", &UILineInfo::startCharIdx)
                              .Field("height", &UILineInfo::height);
// The name texts follow the members one to one; renaming a member here does not rename what the
// runtime sees.
const auto s_TextGenerator = Moxtar::ClassBuilder<TextGenerator>("OrvexEngine.dll", "OrvexEngine", "TextGenerator")
                                 .Field("m_Ptr", &TextGenerator::m_Ptr, Moxtar::kFieldPrivate)
                                 .Field("m_LastString", &TextGenerator::m_LastString, Moxtar::kFieldPrivate)
                                 .Field("m_LastSettings", &TextGenerator::m_LastSettings, Moxtar::kFieldPrivate)
                                 .Field("m_HasGenerated", &TextGenerator::m_HasGenerated, Moxtar::kFieldPrivate)
                                 .Field("m_LastValid", &TextGenerator::m_LastValid, Moxtar::kFieldPrivate)
                                 .Field("m_Verts", &TextGenerator::m_Verts, Moxtar::kFieldPrivate)
                                 .Field("m_Characters", &TextGenerator::m_Characters, Moxtar::kFieldPrivate)
                                 .Field("m_Lines", &TextGenerator::m_Lines, Moxtar::kFieldPrivate)
                                 .Field("m_CachedVerts", &TextGenerator::m_CachedVerts, Moxtar::kFieldPrivate)
                                 .Field("m_CachedCharacters", &TextGenerator::m_CachedCharacters, Moxtar::kFieldPrivate)
                                 .Field("m_CachedLines", &TextGenerator::m_CachedLines, Moxtar::kFieldPrivate);
// The arrays of records that the natives make are built as these C++ types.
const auto s_UICharInfoArray = Moxtar::TypeOf<Moxtar::Array<UICharInfo>>();
const auto s_UILineInfoArray = Moxtar::TypeOf<Moxtar::Array<UILineInfo>>();
} // namespace
} // namespace OrvexEngine
