#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"
#include "Runtime/Text/FontFaces.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Texture;
class Texture2D;
struct RichTextTag;

// One glyph record of a font.
struct CharacterInfo
{
    // Character code minus the font's start offset; -1 means not set.
    int32_t index = -1;
    // Texture coordinates; dynamic glyphs have a negative height.
    Rectf uv;
    // The quad relative to the pen in pixels, y up, height negative.
    Rectf vert;
    // Advance in pixels.
    float width = 0.0f;
    // 0 is the font's own size.
    int32_t size = 0;
    int32_t style = 0;
    int32_t lastUsedFrame = 0;
    // Stored rotated: width and height exchanged.
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// What the layout draws a character with.
struct GlyphRenderInfo
{
    Rectf vert;
    Rectf uv;
    bool flipped = false;
};

// One rasterised glyph; the bytes stay valid until the next glyph is rendered.
struct GlyphBitmap
{
    // Null for a glyph without pixels (a space).
    const uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    Rectf vert;
    float advance = 0.0f;
};

// The font asset. A static font carries a prepared texture and a record per
// character; a dynamic font (m_ConvertCase -2) rasterises glyphs on demand
// from its faces and packs them into one alpha texture that it owns.
class Font : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(Font)
    DECLARE_OBJECT_SERIALIZE()

    static constexpr int kMaxFontSize = 500;
    static constexpr int kMaxDynamicTextureSize = 4096;
    // Values of m_ConvertCase.
    enum ConvertCase
    {
        kConvertToUpperCase = 1,
        kConvertToLowerCase = 2,
        kDynamicFont = -2,
    };
    typedef std::pair<uint16_t, uint16_t> KerningPair;
    typedef std::map<KerningPair, float> KerningValues;

    explicit Font(MemoryLabel label);
    ~Font() override;

    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Reset() override;

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    int CharacterToIndex(uint32_t character) const;
    GlyphRenderInfo GetCharacterRenderInfo(uint32_t character, int size, int style);
    // True when the record exists; stamps its last used frame.
    bool TouchCharacter(uint32_t character, int size, int style);
    bool HasCharacter(uint32_t character);
    float GetCharacterAdvance(uint32_t character, int size, int style);
    float LineHeightToFontSize(float ratio) const;
    // How many leading characters fit the width; -1 when one has no glyph.
    int CountCharactersFittingWidth(std::u16string_view text, int size, int style, float width);
    // m_Texture when it names a live texture, else the default material's
    // "_MainTex", else 0.
    InstanceID GetTextureInstanceID() const;
    // Dynamic fonts only; a changed list clears the texture.
    void SetFontNames(const std::vector<std::string>& names);
    void RebuildCharacterTables();
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int size, int style,
                          float advance);
    void IndexCharacterInfo(const CharacterInfo& record);
    // Tells scripts that the texture was rebuilt.
    void InvokeTextureRebuiltCallback();

    // The glyph texture (FontTexture.cpp). False when the glyphs could not
    // all be placed; the integer is not used.
    bool CacheCharactersForText(std::u16string_view text, int size, int unused, int style,
                                const std::vector<RichTextTag>& tags);
    bool CacheCharacter(uint32_t character, int size, int unused, int style);
    // Clears the texture and every glyph record.
    bool ResetDynamicTexture();
    void GrowTexture(int largestSize);

    // Faces (FontFaces.cpp).
    bool RenderGlyphBitmap(uint32_t character, int size, int style, GlyphBitmap& glyph);
    // Opens the faces of the font's own data and computes missing metrics.
    void LoadFaces();
    FontFaceCache& GetFaceCache() { return m_FaceCache; }

    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetAscent() const { return m_Ascent; }
    float GetKerning() const { return m_Kerning; }
    void SetKerning(float kerning) { m_Kerning = kerning; }
    int GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int convertCase) { m_ConvertCase = convertCase; }
    int GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int offset) { m_AsciiStartOffset = offset; }
    int GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int mode) { m_FontRenderingMode = mode; }
    void SetCharacterSpacing(int spacing) { m_CharacterSpacing = spacing; }
    void SetCharacterPadding(int padding) { m_CharacterPadding = padding; }
    float GetPixelScale() const { return m_PixelScale; }
    const KerningValues& GetKerningValues() const { return m_KerningValues; }
    KerningValues& GetKerningValues() { return m_KerningValues; }
    std::vector<CharacterInfo>& GetCharacterRects() { return m_CharacterRects; }
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }
    std::vector<PPtr<Font>>& GetFallbackFonts() { return m_FallbackFonts; }
    const dynamic_array<char>& GetFontData() const { return m_FontData; }
    void SetFontData(const char* bytes, size_t size);
    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    PPtr<Texture> GetTexture() const { return m_Texture; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    // The packing state, for tests and diagnostics.
    int GetTextureWidth() const { return m_TexWidth; }
    int GetTextureHeight() const { return m_TexHeight; }
    int GetCellSide() const { return m_CellSide; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // An integer rectangle of the packer, cell-local.
    struct PackRect
    {
        int x, y, width, height;
    };
    // A corner where the next rectangle may go; ordered by x + y, then x.
    struct PackPoint
    {
        int x, y;
        bool operator<(const PackPoint& other) const
        {
            return x + y != other.x + other.y ? x + y < other.x + other.y : x < other.x;
        }
    };

    // Size 0 for the font's own size, at most 500; sizes and styles on a
    // static font are reported and dropped.
    void NormalizeRequest(int& size, int& style) const;
    // A character code minus the start offset.
    int IndexFromCode(int code) const;
    // The record of (index, size, style), or null.
    CharacterInfo* FindRecord(int index, int size, int style);
    void ConvertGridFont();
    Texture2D* GetDynamicTexture() const;
    // The request's characters followed by every glyph used this frame, with
    // per-character size and style overrides (-1 for the request's own).
    std::u16string CollectUsedCharacters(std::u16string_view text, std::vector<int>& sizes,
                                         std::vector<int>& styles) const;
    void ResetPackingCell();
    bool IsRectFree(const PackRect& rect) const;
    // Finds a place for a rectangle of the size, moving to the next cell
    // when needed; false when the last cell is full.
    bool PlaceRect(int width, int height, PackRect& placed);
    void UploadGlyph(const uint8_t* bytes, int x, int y, int width, int height);
    template<class TransferFunction>
    void TransferGridFont(TransferFunction& transfer);

    float m_LineSpacing = 0.1f;
    int m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    float m_Kerning = 1.0f;
    int m_CharacterSpacing = 1;
    int m_CharacterPadding = 0;
    int m_AsciiStartOffset = 0;
    int m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    std::vector<CharacterInfo> m_CharacterRects;
    // Records with an index of 256 or more (as unsigned) or with a size or
    // style, sorted by (index as unsigned, size, style).
    std::vector<CharacterInfo> m_GlyphTable;
    // Records below 256 at size 0 and style 0, one slot per index.
    std::vector<CharacterInfo> m_AsciiTable;
    dynamic_array<char> m_FontData;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;

    std::vector<PackRect> m_PlacedRects;
    std::set<PackPoint> m_Candidates;
    std::set<PackPoint>::iterator m_Cursor;
    int m_TexWidth = 256;
    int m_TexHeight = 256;
    int m_CellSide = 1;
    int m_CellIndex = 0;

    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    int m_FontRenderingMode = 0;
    FontFaceCache m_FaceCache;
};

// A dynamic font over operating-system fonts, with its own texture and a
// material of the built-in "Font.shader".
Font* CreateDynamicFont(const std::vector<std::string>& names, int size);
// Drops every cached text layout so that it is regenerated.
void FlushTextCaches();
// Clears the textures of all dynamic fonts.
void RebuildAllFontTextures();
