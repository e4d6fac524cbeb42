/*
 * Implements the native calls of the script class TextGenerator. Init allocates a
 * TextGeneratorData and stores its pointer in the script object, Populate_Internal fills that
 * block from the layout settings, the getters read it, and Dispose_cpp frees it and clears the
 * pointer. Every call between those two goes through DataOf, which raises when there is no block.
 * Results come out either as new script arrays, empty while the block is not valid, or copied into
 * a list the script supplies.
 */
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Graphics/Image/ImageReading.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGeneratorData.h"

#include <string>

namespace
{
// The block a text generator's script object owns; a generator without one
// (never initialised or disposed) is refused as a null reference.
TextGeneratorData& DataOf(ScriptObject* self)
{
    // The object is tested first because the record is read out of it.
    TextGeneratorData* data = self != nullptr ? NativeRecordOf<TextGeneratorData>(self) : nullptr;
    // The raise has to leave this function, since the next line dereferences the pointer.
    if (data == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *data;
}

// The first `count` entries of the array as a new script array, none when
// the block is not valid.
template<class T>
ScriptArray* ValidEntries(const TextGeneratorData& data, const dynamic_array<T>& entries, ScriptClass* elementClass,
                          size_t count)
{
    // An invalid block gives an array of length zero, not null. Elements are taken sizeof(T) bytes
    // apart, so T must have the layout of elementClass, and count must not exceed the number of
    // entries.
    return NewScriptValueArray(elementClass, sizeof(T), data.valid ? int(count) : 0, entries.data());
}

template<class T>
void FillEntries(ScriptObject* list, const dynamic_array<T>& entries)
{
    // Unlike ValidEntries this does not look at the valid flag: the list receives whatever entries
    // the block holds.
    FillScriptValueList(list, sizeof(T), int(entries.size()), entries.data());
}

void TextGenerator_Init(ScriptObject* self)
{
    // The slot is overwritten without a look at its old value, so this must run once per object or
    // after Dispose_cpp. The label has to match the one used for deleting.
    NativeRecordOf<TextGeneratorData>(self) = NewWithLabel<TextGeneratorData>(kMemFont);
}

void TextGenerator_Dispose_cpp(ScriptObject* self)
{
    // Disposing a null object is quietly accepted, while the other calls on one raise.
    if (self == nullptr)
        return;
    // Taken by reference so that the null below lands in the script object. Later calls are then
    // refused by DataOf instead of reading freed memory.
    TextGeneratorData*& data = NativeRecordOf<TextGeneratorData>(self);
    DeleteWithLabel(data, kMemFont);
    data = nullptr;
}

// The color arrives by pointer and the two vectors as separate floats; they are packed back into
// one settings record, and the script gets the result of Populate.
bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(ScriptObject* self, ScriptString* text, ScriptObject* font,
                                                       const ColorRGBAf* color, int32_t fontSize, float scaleFactor,
                                                       float lineSpacing, int32_t style, bool richText, bool bestFit,
                                                       int32_t minSize, int32_t maxSize, int32_t verticalOverflow,
                                                       int32_t horizontalOverflow, bool updateBounds, int32_t anchor,
                                                       float extentsX, float extentsY, float pivotX, float pivotY,
                                                       bool generateOutOfBounds)
{
    TextGeneratorData& data = DataOf(self);
    // The settings keep a bare pointer into this string, so it has to stay alive until Populate
    // returns.
    const std::string utf8 = ScriptStringRefToUTF8(&text);
    TextGeneratorData::Settings settings;
    settings.text = utf8.c_str();
    // The cast checks nothing at run time; it relies on the script side passing a Font here.
    settings.font = static_cast<Font*>(ScriptObjectCachedPtr(font));
    // The script's float channels are converted to the 8-bit color that the settings hold.
    settings.color = ToColorRGBA32(*color);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = style;
    settings.richText = richText;
    settings.bestFit = bestFit;
    settings.bestFitMinSize = minSize;
    settings.bestFitMaxSize = maxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = generateOutOfBounds;
    return data.Populate(settings);
}

void TextGenerator_INTERNAL_get_rectExtents(ScriptObject* self, Rectf* extents)
{
    // The rect has its corner at zero, so extents of 200 by 100 give (0, 0, 200, 100).
    const TextGeneratorData& data = DataOf(self);
    *extents = Rectf(0.0f, 0.0f, data.extents.x, data.extents.y);
}

int32_t TextGenerator_get_vertexCount(ScriptObject* self)
{
    const TextGeneratorData& data = DataOf(self);
    // The block keeps this count apart from the size of its vertex array.
    return data.valid ? data.vertexCount : 0;
}

void TextGenerator_GetVerticesInternal(ScriptObject* self, ScriptObject* vertices)
{
    // Fills the caller's list, which lets a script use the same list for one text after another.
    FillEntries(vertices, DataOf(self).vertices);
}

ScriptArray* TextGenerator_GetVerticesArray(ScriptObject* self)
{
    const TextGeneratorData& data = DataOf(self);
    // The length is vertexCount, so the array agrees with get_vertexCount even where the stored
    // array has another size.
    return ValidEntries(data, data.vertices, CommonClasses().uiVertex, size_t(data.vertexCount));
}

int32_t TextGenerator_get_characterCount(ScriptObject* self)
{
    const TextGeneratorData& data = DataOf(self);
    return data.valid ? int32_t(data.characters.size()) : 0;
}

void TextGenerator_GetCharactersInternal(ScriptObject* self, ScriptObject* characters)
{
    FillEntries(characters, DataOf(self).characters);
}

ScriptArray* TextGenerator_GetCharactersArray(ScriptObject* self)
{
    const TextGeneratorData& data = DataOf(self);
    // Uses the size that get_characterCount reports, so count and array agree for a valid and an
    // invalid block alike.
    return ValidEntries(data, data.characters, CommonClasses().uiCharInfo, data.characters.size());
}

int32_t TextGenerator_get_lineCount(ScriptObject* self)
{
    const TextGeneratorData& data = DataOf(self);
    return data.valid ? int32_t(data.lines.size()) : 0;
}

void TextGenerator_GetLinesInternal(ScriptObject* self, ScriptObject* lines)
{
    FillEntries(lines, DataOf(self).lines);
}

ScriptArray* TextGenerator_GetLinesArray(ScriptObject* self)
{
    const TextGeneratorData& data = DataOf(self);
    // As with characters, the length equals get_lineCount, which is zero for an invalid block.
    return ValidEntries(data, data.lines, CommonClasses().uiLineInfo, data.lines.size());
}

int32_t TextGenerator_get_fontSizeUsedForBestFit(ScriptObject* self)
{
    // The stored size is returned whether or not the block is valid; a missing block still raises.
    return DataOf(self).fontSizeUsedForBestFit;
}
} // namespace

void RegisterTextGeneratorBindings()
{
    // Each key joins the script class's full name and the method name with two colons. A key must
    // match the script declaration exactly, and its function the parameters declared there.
    RegisterInternalCalls({
        {"OrvexEngine.TextGenerator::Init", &TextGenerator_Init},
        {"OrvexEngine.TextGenerator::Dispose_cpp", &TextGenerator_Dispose_cpp},
        {"OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
         &TextGenerator_INTERNAL_CALL_Populate_Internal_cpp},
        {"OrvexEngine.TextGenerator::INTERNAL_get_rectExtents", &TextGenerator_INTERNAL_get_rectExtents},
        {"OrvexEngine.TextGenerator::get_vertexCount", &TextGenerator_get_vertexCount},
        {"OrvexEngine.TextGenerator::GetVerticesInternal", &TextGenerator_GetVerticesInternal},
        {"OrvexEngine.TextGenerator::GetVerticesArray", &TextGenerator_GetVerticesArray},
        {"OrvexEngine.TextGenerator::get_characterCount", &TextGenerator_get_characterCount},
        {"OrvexEngine.TextGenerator::GetCharactersInternal", &TextGenerator_GetCharactersInternal},
        {"OrvexEngine.TextGenerator::GetCharactersArray", &TextGenerator_GetCharactersArray},
        {"OrvexEngine.TextGenerator::get_lineCount", &TextGenerator_get_lineCount},
        {"OrvexEngine.TextGenerator::GetLinesInternal", &TextGenerator_GetLinesInternal},
        {"OrvexEngine.TextGenerator::GetLinesArray", &TextGenerator_GetLinesArray},
        {"OrvexEngine.TextGenerator::get_fontSizeUsedForBestFit", &TextGenerator_get_fontSizeUsedForBestFit},
    });
}
