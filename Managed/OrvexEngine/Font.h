#pragma once

// Fonts for scripts: the glyph record with its metrics, the font object with
// its texture-rebuilt notifications.

#include "Managed/OrvexEngine/TextGenerationSettings.h"
#include "Managed/OrvexEngine/Values/Rect.h"
#include "Platform/Moxtar/Delegate.h"

namespace OrvexEngine
{
class Material;

// One glyph as the font natives write it: fourteen words. The metrics are
// whole pixels, truncated toward zero; the ascent moves the vertical ones
// from the pen's baseline to the line's top.
struct CharacterInfo
{
    int32_t index;
    [[deprecated("CharacterInfo.uv is deprecated. Use uvBottomLeft, uvBottomRight, uvTopRight or uvTopLeft "
                 "instead.")]] Rect uv;
    [[deprecated("CharacterInfo.vert is deprecated. Use minX, maxX, minY, maxY instead.")]] Rect vert;
    [[deprecated("CharacterInfo.width is deprecated. Use advance instead.")]] float width;
    int32_t size;
    int32_t style;
    [[deprecated("CharacterInfo.flipped is deprecated. Use uvBottomLeft, uvBottomRight, uvTopRight or uvTopLeft "
                 "instead, which will be correct regardless of orientation.")]] bool flipped;
    int32_t ascent;

    int32_t get_advance() const;
    void set_advance(int32_t value);
    int32_t get_glyphWidth() const;
    void set_glyphWidth(int32_t value);
    int32_t get_glyphHeight() const;
    void set_glyphHeight(int32_t value);
    int32_t get_bearing() const;
    void set_bearing(int32_t value);
    int32_t get_minY() const;
    void set_minY(int32_t value);
    int32_t get_maxY() const;
    void set_maxY(int32_t value);
    int32_t get_minX() const;
    void set_minX(int32_t value);
    int32_t get_maxX() const;
    void set_maxX(int32_t value);

    // The texture corners as stored; each setter keeps the opposite corner
    // or edge in place.
    Vector2 get_uvBottomLeftUnFlipped() const;
    void set_uvBottomLeftUnFlipped(Vector2 value);
    Vector2 get_uvBottomRightUnFlipped() const;
    void set_uvBottomRightUnFlipped(Vector2 value);
    Vector2 get_uvTopRightUnFlipped() const;
    void set_uvTopRightUnFlipped(Vector2 value);
    Vector2 get_uvTopLeftUnFlipped() const;
    void set_uvTopLeftUnFlipped(Vector2 value);
    // The corners of the glyph as drawn: a flipped glyph's texture has its
    // axes swapped, which exchanges the bottom-right and top-left corners.
    Vector2 get_uvBottomLeft() const { return get_uvBottomLeftUnFlipped(); }
    void set_uvBottomLeft(Vector2 value) { set_uvBottomLeftUnFlipped(value); }
    Vector2 get_uvBottomRight() const;
    void set_uvBottomRight(Vector2 value);
    Vector2 get_uvTopRight() const { return get_uvTopRightUnFlipped(); }
    void set_uvTopRight(Vector2 value) { set_uvTopRightUnFlipped(value); }
    Vector2 get_uvTopLeft() const;
    void set_uvTopLeft(Vector2 value);
};
static_assert(sizeof(CharacterInfo) == 56, "the font natives write 56-byte glyph records");

class Font : public Object
{
public:
    class TextureRebuildCallback : public Moxtar::TypedDelegate<TextureRebuildCallback, void()>
    {
    public:
        static Moxtar::Class* BuildClass();
    };
    using StringArray = Moxtar::Array<System::String*>;

    void _ctor();
    void _ctor(System::String* name);
    void _ctor(StringArray* names, int32_t size);
    static void Internal_CreateFont(Font* font, System::String* name);
    static void Internal_CreateDynamicFont(Font* font, StringArray* names, int32_t size);
    static Font* CreateDynamicFontFromOSFont(System::String* fontname, int32_t size);
    static Font* CreateDynamicFontFromOSFont(StringArray* fontnames, int32_t size);
    static StringArray* GetOSInstalledFontNames();

    Material* get_material();
    void set_material(Material* value);
    StringArray* get_fontNames();
    void set_fontNames(StringArray* value);
    Moxtar::Array<CharacterInfo>* get_characterInfo();
    void set_characterInfo(Moxtar::Array<CharacterInfo>* value);
    bool HasCharacter(char16_t c);
    void RequestCharactersInTexture(System::String* characters, int32_t size = 0, FontStyle style = FontStyle::Normal);
    bool GetCharacterInfo(char16_t ch, CharacterInfo& info, int32_t size = 0, FontStyle style = FontStyle::Normal);
    static int32_t GetMaxVertsForString(System::String* str) { return Moxtar::NotNull(str)->get_Length() * 4 + 4; }
    bool get_dynamic();
    int32_t get_ascent();
    int32_t get_lineHeight();
    int32_t get_fontSize();

    static void add_textureRebuilt(System::Action<Font*>* value);
    static void remove_textureRebuilt(System::Action<Font*>* value);
    void add_textureRebuildCallback(TextureRebuildCallback* value);
    void remove_textureRebuildCallback(TextureRebuildCallback* value);
    [[deprecated(
        "Font.textureRebuildCallback has been deprecated. Use Font.textureRebuilt instead.")]] TextureRebuildCallback*
    get_textureRebuildCallback()
    {
        return textureRebuildCallback;
    }
    [[deprecated("Font.textureRebuildCallback has been deprecated. Use Font.textureRebuilt instead.")]] void
    set_textureRebuildCallback(TextureRebuildCallback* value)
    {
        textureRebuildCallback = value;
    }
    // The text system calls this by name when the font's glyph texture was
    // rebuilt: the static handlers first, then the font's own callback.
    static void InvokeTextureRebuilt_Internal(Font* font);

    TextureRebuildCallback* textureRebuildCallback;
    static System::Action<Font*>* textureRebuilt;
};
} // namespace OrvexEngine
