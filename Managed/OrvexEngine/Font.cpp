/*
 * Derives a glyph's integer metrics and texture corners from its stored rectangles, and forwards
 * font operations to native calls. The glyph accessors have no storage of their own: they share
 * the same few fields, so setting one edge or corner often rewrites a size to hold the opposite
 * one in place. Each font constructor runs the base constructor before it asks the native side to
 * create the font. When a font's texture is rebuilt, the handlers shared by all fonts run before
 * that font's own callback.
 */
#include "Managed/OrvexEngine/Font.h"

#include "Managed/OrvexEngine/InternalCall.h"
#include "Managed/OrvexEngine/Material.h"

// The glyph record's own members and its class registration read the
// fields that script code is told not to use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace OrvexEngine
{
int32_t CharacterInfo::get_advance() const
{
    // The cast drops the fraction toward zero, so a width of 7.9 reads as 7.
    return int32_t(width);
}

void CharacterInfo::set_advance(int32_t value)
{
    width = float(value);
}

int32_t CharacterInfo::get_glyphWidth() const
{
    return int32_t(vert.width);
}

void CharacterInfo::set_glyphWidth(int32_t value)
{
    vert.width = float(value);
}

int32_t CharacterInfo::get_glyphHeight() const
{
    // The height is stored negative, because the rectangle starts at the glyph's top and runs
    // down: -12 reads as 12.
    return int32_t(-vert.height);
}

void CharacterInfo::set_glyphHeight(int32_t value)
{
    // Holds the bottom edge, y plus height, and moves the top. With y 10 and height -8 the bottom
    // is 2; a new height of 12 stores -12 and raises y to 14, and the bottom is still 2.
    const float oldHeight = vert.height;
    vert.height = float(-value);
    vert.y += oldHeight - vert.height;
}

int32_t CharacterInfo::get_bearing() const
{
    return int32_t(vert.x);
}

void CharacterInfo::set_bearing(int32_t value)
{
    // Shifts the whole glyph, as the width is untouched. set_minX writes the same field but holds
    // the right edge instead.
    vert.x = float(value);
}

int32_t CharacterInfo::get_minY() const
{
    // The rectangle's y counts from the ascent. With ascent 20, y -4 and height -12, the bottom is
    // 20 - 16 = 4 and the top, from get_maxY, is 16.
    return ascent + int32_t(vert.y + vert.height);
}

void CharacterInfo::set_minY(int32_t value)
{
    // Holds the top edge: with ascent 20 and y -4, a value of 2 gives height -18 + 4 = -14.
    vert.height = float(value - ascent) - vert.y;
}

int32_t CharacterInfo::get_maxY() const
{
    return ascent + int32_t(vert.y);
}

void CharacterInfo::set_maxY(int32_t value)
{
    // The old top is needed after y is overwritten, to hold the bottom edge. With ascent 20, y -4
    // and height -12, a value of 18 gives y -2 and height -14; their sum stays -16.
    const float oldY = vert.y;
    vert.y = float(value - ascent);
    vert.height += oldY - vert.y;
}

int32_t CharacterInfo::get_minX() const
{
    return int32_t(vert.x);
}

void CharacterInfo::set_minX(int32_t value)
{
    // Holds the right edge: x 2 and width 10 with a value of 5 become x 5 and width 7, still
    // ending at 12.
    const float oldX = vert.x;
    vert.x = float(value);
    vert.width += oldX - vert.x;
}

int32_t CharacterInfo::get_maxX() const
{
    // The sum is cut to an integer, not its parts: 1.5 and 2.5 give 4.
    return int32_t(vert.x + vert.width);
}

void CharacterInfo::set_maxX(int32_t value)
{
    // Holds the left edge. As set_minX holds the right one, the two can be set in either order
    // with the same result.
    vert.width = float(value) - vert.x;
}

Vector2 CharacterInfo::get_uvBottomLeftUnFlipped() const
{
    return Vector2{uv.x, uv.y};
}

void CharacterInfo::set_uvBottomLeftUnFlipped(Vector2 value)
{
    // Read before x and y change, since it is computed from them. Moving x from 0.25 to 0 with
    // width 0.5 then gives width 0.75, and the top right corner stays put.
    const Vector2 topRight = get_uvTopRightUnFlipped();
    uv.x = value.x;
    uv.y = value.y;
    uv.width = topRight.x - uv.x;
    uv.height = topRight.y - uv.y;
}

Vector2 CharacterInfo::get_uvBottomRightUnFlipped() const
{
    return Vector2{uv.x + uv.width, uv.y};
}

void CharacterInfo::set_uvBottomRightUnFlipped(Vector2 value)
{
    // This corner owns the right and bottom edges, so the top is saved first and the height
    // recomputed from it; the left edge stays.
    const float top = uv.y + uv.height;
    uv.width = value.x - uv.x;
    uv.y = value.y;
    uv.height = top - uv.y;
}

Vector2 CharacterInfo::get_uvTopRightUnFlipped() const
{
    return Vector2{uv.x + uv.width, uv.y + uv.height};
}

void CharacterInfo::set_uvTopRightUnFlipped(Vector2 value)
{
    // The origin is the opposite corner and does not move, so only the size changes and nothing
    // has to be saved first.
    uv.width = value.x - uv.x;
    uv.height = value.y - uv.y;
}

Vector2 CharacterInfo::get_uvTopLeftUnFlipped() const
{
    return Vector2{uv.x, uv.y + uv.height};
}

void CharacterInfo::set_uvTopLeftUnFlipped(Vector2 value)
{
    // Saved before x moves, so that the width can be recomputed to keep the right edge; the bottom
    // edge stays as well.
    const float right = uv.x + uv.width;
    uv.x = value.x;
    uv.height = value.y - uv.y;
    uv.width = right - uv.x;
}

Vector2 CharacterInfo::get_uvBottomRight() const
{
    // A flipped glyph lies in the texture mirrored across the diagonal from bottom left to top
    // right, so the two corners off that diagonal trade places.
    return flipped ? get_uvTopLeftUnFlipped() : get_uvBottomRightUnFlipped();
}

void CharacterInfo::set_uvBottomRight(Vector2 value)
{
    // Must choose the same corner as the getter, or a value set here would be read back from
    // another corner.
    if (flipped)
        set_uvTopLeftUnFlipped(value);
    else
        set_uvBottomRightUnFlipped(value);
}

Vector2 CharacterInfo::get_uvTopLeft() const
{
    return flipped ? get_uvBottomRightUnFlipped() : get_uvTopLeftUnFlipped();
}

void CharacterInfo::set_uvTopLeft(Vector2 value)
{
    if (flipped)
        set_uvBottomRightUnFlipped(value);
    else
        set_uvTopLeftUnFlipped(value);
}

// One list for all fonts, null until a handler is added.
System::Action<Font*>* Font::textureRebuilt = nullptr;

Moxtar::Class* Font::TextureRebuildCallback::BuildClass()
{
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<TextureRebuildCallback>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "TextureRebuildCallback", 0));
    // Stores the function and not its result, so the class of Font is not asked for while this
    // nested class is being built.
    klass->m_DeclaringType = &Moxtar::TypeOf<Font>;
    return klass;
}

void Font::_ctor()
{
    Object::_ctor();
    Internal_CreateFont(this, nullptr);
}

void Font::_ctor(System::String* name)
{
    Object::_ctor();
    Internal_CreateFont(this, name);
}

void Font::_ctor(StringArray* names, int32_t size)
{
    Object::_ctor();
    Internal_CreateDynamicFont(this, names, size);
}

void Font::Internal_CreateFont(Font* font, System::String* name)
{
    // The text names the native function by its managed signature. The C++ function type beside it
    // must describe the same parameters, as the call is made through that type.
    InternalCall<"OrvexEngine.Font::Internal_CreateFont(OrvexEngine.Font,System.String)",
                 void(Font*, System::String*)>()(font, name);
}

void Font::Internal_CreateDynamicFont(Font* font, StringArray* names, int32_t size)
{
    InternalCall<"OrvexEngine.Font::Internal_CreateDynamicFont(OrvexEngine.Font,System.String[],System.Int32)",
                 void(Font*, StringArray*, int32_t)>()(font, names, size);
}

Font* Font::CreateDynamicFontFromOSFont(System::String* fontname, int32_t size)
{
    // Wraps the single name in an array of one, so that both forms end in the same constructor.
    StringArray* names = StringArray::New(1);
    (*names)[0] = fontname;
    return Moxtar::New<Font>(names, size);
}

Font* Font::CreateDynamicFontFromOSFont(StringArray* fontnames, int32_t size)
{
    return Moxtar::New<Font>(fontnames, size);
}

Font::StringArray* Font::GetOSInstalledFontNames()
{
    return InternalCall<"OrvexEngine.Font::GetOSInstalledFontNames()", StringArray*()>()();
}

Material* Font::get_material()
{
    // For an instance method the font is the first C++ argument, although the signature text does
    // not list it.
    return InternalCall<"OrvexEngine.Font::get_material()", Material*(Font*)>()(this);
}

void Font::set_material(Material* value)
{
    InternalCall<"OrvexEngine.Font::set_material(OrvexEngine.Material)", void(Font*, Material*)>()(this, value);
}

Font::StringArray* Font::get_fontNames()
{
    return InternalCall<"OrvexEngine.Font::get_fontNames()", StringArray*(Font*)>()(this);
}

void Font::set_fontNames(StringArray* value)
{
    InternalCall<"OrvexEngine.Font::set_fontNames(System.String[])", void(Font*, StringArray*)>()(this, value);
}

Moxtar::Array<CharacterInfo>* Font::get_characterInfo()
{
    return InternalCall<"OrvexEngine.Font::get_characterInfo()", Moxtar::Array<CharacterInfo>*(Font*)>()(this);
}

void Font::set_characterInfo(Moxtar::Array<CharacterInfo>* value)
{
    InternalCall<"OrvexEngine.Font::set_characterInfo(OrvexEngine.CharacterInfo[])",
                 void(Font*, Moxtar::Array<CharacterInfo>*)>()(this, value);
}

bool Font::HasCharacter(char16_t c)
{
    return InternalCall<"OrvexEngine.Font::HasCharacter(System.Char)", bool(Font*, char16_t)>()(this, c);
}

void Font::RequestCharactersInTexture(System::String* characters, int32_t size, FontStyle style)
{
    InternalCall<"OrvexEngine.Font::RequestCharactersInTexture(System.String,System.Int32,OrvexEngine.FontStyle)",
                 void(Font*, System::String*, int32_t, FontStyle)>()(this, characters, size, style);
}

bool Font::GetCharacterInfo(char16_t ch, CharacterInfo& info, int32_t size, FontStyle style)
{
    // The by-reference parameter, written with & in the signature text, is passed as a pointer to
    // the caller's record.
    return InternalCall<"OrvexEngine.Font::GetCharacterInfo(System.Char,OrvexEngine.CharacterInfo&,System.Int32,"
                        "OrvexEngine.FontStyle)",
                        bool(Font*, char16_t, CharacterInfo*, int32_t, FontStyle)>()(this, ch, &info, size, style);
}

bool Font::get_dynamic()
{
    return InternalCall<"OrvexEngine.Font::get_dynamic()", bool(Font*)>()(this);
}

int32_t Font::get_ascent()
{
    return InternalCall<"OrvexEngine.Font::get_ascent()", int32_t(Font*)>()(this);
}

int32_t Font::get_lineHeight()
{
    return InternalCall<"OrvexEngine.Font::get_lineHeight()", int32_t(Font*)>()(this);
}

int32_t Font::get_fontSize()
{
    return InternalCall<"OrvexEngine.Font::get_fontSize()", int32_t(Font*)>()(this);
}

void Font::add_textureRebuilt(System::Action<Font*>* value)
{
    // A handler added here hears of every font's rebuild and tells them apart by the font it is
    // passed. It stays in the static list until it is removed.
    Moxtar::AddHandler(textureRebuilt, value);
}

void Font::remove_textureRebuilt(System::Action<Font*>* value)
{
    Moxtar::RemoveHandler(textureRebuilt, value);
}

void Font::add_textureRebuildCallback(TextureRebuildCallback* value)
{
    // Kept per font and called without arguments, unlike the shared handlers.
    Moxtar::AddHandler(textureRebuildCallback, value);
}

void Font::remove_textureRebuildCallback(TextureRebuildCallback* value)
{
    Moxtar::RemoveHandler(textureRebuildCallback, value);
}

void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    // With no handlers the list is null and not empty, hence the test before the call.
    if (textureRebuilt != nullptr)
        textureRebuilt->Invoke(font);
    // Read only after the shared handlers have run, so one that adds or removes a callback on this
    // font already affects this rebuild.
    TextureRebuildCallback* callback = Moxtar::NotNull(font)->textureRebuildCallback;
    if (callback != nullptr)
        callback->Invoke();
}

namespace
{
// The ascent is registered as private, unlike the other fields; the vertical edge accessors add or
// subtract it.
const auto s_CharacterInfo = Moxtar::ClassBuilder<CharacterInfo>("OrvexEngine.dll", "OrvexEngine", "CharacterInfo")
                                 .Field("index", &CharacterInfo::index)
                                 .Field("uv", &CharacterInfo::uv)
                                 .Field("vert", &CharacterInfo::vert)
                                 .Field("width", &CharacterInfo::width)
                                 .Field("size", &CharacterInfo::size)
                                 .Field("style", &CharacterInfo::style)
                                 .Field("flipped", &CharacterInfo::flipped)
                                 .Field("ascent", &CharacterInfo::ascent, Moxtar::kFieldPrivate);
// The rebuild notification is registered by name, since no C++ code here calls it.
const auto s_Font = Moxtar::ClassBuilder<Font>("OrvexEngine.dll", "OrvexEngine", "Font")
                        .Parent<Object>()
                        .StaticField("textureRebuilt", &Font::textureRebuilt, Moxtar::kFieldPrivate)
                        .Field("textureRebuildCallback", &Font::textureRebuildCallback, Moxtar::kFieldPrivate)
                        .Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal");
// Glyph arrays that the natives make are built as this C++ type.
const auto s_CharacterInfoArray = Moxtar::TypeOf<Moxtar::Array<CharacterInfo>>();
} // namespace
} // namespace OrvexEngine
#pragma GCC diagnostic pop
