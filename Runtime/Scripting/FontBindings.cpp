/*
 * Lets scripts create fonts, read and replace their character tables, and ask for glyphs. Creation
 * natives make a native font and bind it to the script object that called; the others resolve that
 * binding through FontOf. Character data crosses in a struct laid out like the script's own, which
 * is copied field by field to and from the font's records. Because the setter writes into the
 * font's own record vector, it must finish by rebuilding the font's character tables.
 */
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichTextTags.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{
// The script CharacterInfo: fourteen words, the last the font's ascent. The
// flipped flag is the script's bool byte, read as a byte: any value but 0 is
// true, and the natives write 0 or 1.
struct ScriptCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    // Sits at byte 48 and is followed by three bytes of padding, which put ascent at byte 52 and
    // the end at 56.
    uint8_t flipped;
    int32_t ascent;
};
// Script arrays are stepped through in units of this size. If it differed from the script's
// struct, every element after the first would be read from the wrong place.
static_assert(sizeof(ScriptCharacterInfo) == 56);

// Works only once one of the create natives has bound a font to self; the result is dereferenced
// on the understanding that the conversion raises otherwise.
Font& FontOf(ScriptObject* self)
{
    return *ScriptingObjectToNativeOrThrow<Font>(self);
}

// The elements are references, hence the pointer size. Strings pass as C strings, so one with an
// embedded zero would be cut there; an empty vector gives an array of length 0.
ScriptArray* NewStringArray(const std::vector<std::string>& strings)
{
    ScriptArray* array = ScriptArrayNew(CommonClasses().systemString, sizeof(ScriptObject*), int(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i)
        ScriptArraySetReference(array, int(i), ScriptStringNew(strings[i].c_str()));
    return array;
}

// A null array is empty; a null element is an empty string.
std::vector<std::string> StringsOf(ScriptArray* array)
{
    std::vector<std::string> strings(size_t(ScriptArrayLength(array)));
    for (size_t i = 0; i < strings.size(); ++i)
    {
        auto* string = static_cast<ScriptString*>(ScriptArrayGetReference(array, int(i)));
        strings[i] = string != nullptr ? ScriptStringToUTF8(string) : std::string();
    }
    return strings;
}

ScriptArray* Font_GetOSInstalledFontNames()
{
    return NewStringArray(GetOSFontNames());
}

// Self has no native font yet, so it is not resolved. The font is awakened and named first and
// bound last, so the script object is never attached to a half-prepared one.
void Font_Internal_CreateFont(ScriptObject* self, ScriptString* name)
{
    Font* font = ConstructObjectForScript<Font>(kMemFont);
    font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The temporary UTF-8 string lives until the end of this statement, which keeps the pointer
    // valid for the whole call.
    font->SetName(ScriptStringRefToUTF8(&name).c_str());
    BindScriptObject(self, font);
}

void Font_Internal_CreateDynamicFont(ScriptObject* self, ScriptArray* names, int32_t size)
{
    BindScriptObject(self, CreateDynamicFont(StringsOf(names), size));
}

ScriptObject* Font_get_material(ScriptObject* self)
{
    return GetOrCreateScriptObject(static_cast<Material*>(FontOf(self).GetMaterial()));
}

void Font_set_material(ScriptObject* self, ScriptObject* material)
{
    // The material is handed over by instance ID and not by pointer, so its native object is not
    // looked up here.
    FontOf(self).SetMaterial(PPtr<Material>(ScriptObjectInstanceID(material)));
}

// Takes one UTF-16 unit, so a character above U+FFFF, which needs two, cannot be asked for in one
// call.
bool Font_HasCharacter(ScriptObject* self, char16_t character)
{
    return FontOf(self).HasCharacter(character);
}

ScriptArray* Font_get_fontNames(ScriptObject* self)
{
    return NewStringArray(FontOf(self).GetFontNames());
}

void Font_set_fontNames(ScriptObject* self, ScriptArray* names)
{
    FontOf(self).SetFontNames(StringsOf(names));
}

// Returns a copy: changing the array has no effect on the font until it is passed to the setter
// below.
ScriptArray* Font_get_characterInfo(ScriptObject* self)
{
    Font& font = FontOf(self);
    const std::vector<CharacterInfo>& records = font.GetCharacterRects();
    // Converted once, since the ascent belongs to the font and every element carries the same
    // value. The fraction is dropped: 18.75 becomes 18.
    const int32_t ascent = TruncateToInt32(font.GetAscent());
    ScriptArray* array =
        ScriptArrayNew(CommonClasses().characterInfo, sizeof(ScriptCharacterInfo), int(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
    {
        const CharacterInfo& r = records[i];
        *static_cast<ScriptCharacterInfo*>(ScriptArrayElementAddress(array, int(i), sizeof(ScriptCharacterInfo))) =
            ScriptCharacterInfo{r.index, r.uv, r.vert, r.width, r.size, r.style, uint8_t(r.flipped ? 1 : 0), ascent};
    }
    return array;
}

void Font_set_characterInfo(ScriptObject* self, ScriptArray* infos)
{
    Font& font = FontOf(self);
    // A reference to the font's own records, not a copy, so the resize and the writes below change
    // the font at once. A null or empty array clears them.
    std::vector<CharacterInfo>& records = font.GetCharacterRects();
    records.resize(size_t(ScriptArrayLength(infos)));
    for (size_t i = 0; i < records.size(); ++i)
    {
        const ScriptCharacterInfo& info =
            *static_cast<const ScriptCharacterInfo*>(ScriptArrayElementAddress(infos, int(i), sizeof(info)));
        CharacterInfo& record = records[i];
        record.index = info.index;
        record.uv = info.uv;
        record.vert = info.vert;
        record.width = info.width;
        record.size = info.size;
        record.style = info.style;
        // The script struct has no such field, so it is reset. The reverse also holds: the
        // incoming ascent has no place in a record and is ignored.
        record.lastUsedFrame = 0;
        record.flipped = info.flipped != 0;
    }
    // Has to come after the loop, because the tables must be built from the finished records.
    font.RebuildCharacterTables();
}

void Font_RequestCharactersInTexture(ScriptObject* self, ScriptString* characters, int32_t size, int32_t style)
{
    Font& font = FontOf(self);
    // Must stay a named local: the view below points into its buffer and needs it alive during the
    // call.
    const UTF16String text(ScriptStringRefToUTF8(&characters).c_str());
    font.CacheCharactersForText(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.GetText()), size_t(text.GetLength())), size, 1,
        style, {});
}

// On false, info is left unwritten, so the caller must test the result before reading it.
bool Font_GetCharacterInfo(ScriptObject* self, char16_t character, ScriptCharacterInfo* info, int32_t size,
                           int32_t style)
{
    Font& font = FontOf(self);
    // Comes first so that the render info and advance below are asked for only when the font can
    // supply the character at this size and style.
    if (!font.TouchCharacter(character, size, style))
        return false;
    // Size and style are echoed from the request, while the rectangles and the flipped flag come
    // from the glyph.
    const GlyphRenderInfo glyph = font.GetCharacterRenderInfo(character, size, style);
    *info = ScriptCharacterInfo{int32_t(character),
                                glyph.uv,
                                glyph.vert,
                                font.GetCharacterAdvance(character, size, style),
                                size,
                                style,
                                uint8_t(glyph.flipped ? 1 : 0),
                                TruncateToInt32(font.GetAscent())};
    return true;
}

bool Font_get_dynamic(ScriptObject* self)
{
    return FontOf(self).IsDynamic();
}

int32_t Font_get_ascent(ScriptObject* self)
{
    return TruncateToInt32(FontOf(self).GetAscent());
}

// The value behind lineHeight is the font's line spacing, cut to a whole number as the ascent is.
int32_t Font_get_lineHeight(ScriptObject* self)
{
    return TruncateToInt32(FontOf(self).GetLineSpacing());
}

int32_t Font_get_fontSize(ScriptObject* self)
{
    return FontOf(self).GetFontSize();
}
} // namespace

// Ascent, line height, font size and the dynamic flag have no setters here; material, font names
// and character info can be both read and replaced.
void RegisterFontBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Font::GetOSInstalledFontNames", &Font_GetOSInstalledFontNames},
        {"OrvexEngine.Font::Internal_CreateFont", &Font_Internal_CreateFont},
        {"OrvexEngine.Font::Internal_CreateDynamicFont", &Font_Internal_CreateDynamicFont},
        {"OrvexEngine.Font::get_material", &Font_get_material},
        {"OrvexEngine.Font::set_material", &Font_set_material},
        {"OrvexEngine.Font::HasCharacter", &Font_HasCharacter},
        {"OrvexEngine.Font::get_fontNames", &Font_get_fontNames},
        {"OrvexEngine.Font::set_fontNames", &Font_set_fontNames},
        {"OrvexEngine.Font::get_characterInfo", &Font_get_characterInfo},
        {"OrvexEngine.Font::set_characterInfo", &Font_set_characterInfo},
        {"OrvexEngine.Font::RequestCharactersInTexture", &Font_RequestCharactersInTexture},
        {"OrvexEngine.Font::GetCharacterInfo", &Font_GetCharacterInfo},
        {"OrvexEngine.Font::get_dynamic", &Font_get_dynamic},
        {"OrvexEngine.Font::get_ascent", &Font_get_ascent},
        {"OrvexEngine.Font::get_lineHeight", &Font_get_lineHeight},
        {"OrvexEngine.Font::get_fontSize", &Font_get_fontSize},
    });
}
