// The font's lookups and its stored forms.
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cstring>

namespace
{
TEST_F(TextTest, CharacterIndexFollowsCaseConversionAndOffset)
{
    Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
    font.SetAsciiStartOffset(32);
    struct Case
    {
        int convertCase;
        uint32_t character;
        int index;
    };
    // The index is the converted character less the start offset. Lower case turns 'A' into 97,
    // and 97 - 32 = 65; unconverted, 65 - 32 = 33; upper case turns 'a' into 65, which gives 33
    // again. The last case shows that characters beyond ASCII are shifted in the same way.
    const Case cases[] = {{Font::kConvertToLowerCase, 'A', 65},
                          {0, 'A', 33},
                          {Font::kConvertToUpperCase, 'a', 33},
                          {0, 0x20AC, 0x20AC - 32}};
    for (const Case& c : cases)
    {
        font.SetConvertCase(c.convertCase);
        EXPECT_EQ(font.CharacterToIndex(c.character), c.index) << c.convertCase << " " << c.character;
    }
    // A stored offset of any value wraps instead of overflowing.
    font.SetConvertCase(0);
    // 65 less INT32_MIN is 2^31 + 65, too large for an int; modulo 2^32 it is INT32_MIN + 65.
    font.SetAsciiStartOffset(INT32_MIN);
    EXPECT_EQ(font.CharacterToIndex('A'), INT32_MIN + 65);
}

TEST_F(TextTest, StaticFontRefusesSizeAndStyleOverrides)
{
    Font& font = MakeStaticFont();
    LogCapture log;
    // Size 24 differs from the font's own 16, so it counts as an override. The request is logged
    // but still answered with a glyph rectangle.
    const GlyphRenderInfo info = font.GetCharacterRenderInfo('a', 24, 0);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
    EXPECT_EQ(info.vert, Rectf(1.0f, 0.0f, 8.0f, -12.0f));
    // The font's own size is no override.
    log.Clear();
    EXPECT_EQ(font.GetCharacterAdvance('a', 16, 0), 10.0f);
    EXPECT_EQ(log.Lines().size(), 0u);
    // Kerning is a factor on the advance: 10 * 1.2 = 12. Size 0 asks for the font's own size.
    font.SetKerning(1.2f);
    EXPECT_FLOAT_EQ(font.GetCharacterAdvance('a', 0, 0), 12.0f);
    // The static font has no glyph for this character: touching it reports false and its advance
    // is 0.
    EXPECT_FALSE(font.TouchCharacter(0x20AC, 0, 0));
    EXPECT_EQ(font.GetCharacterAdvance(0x20AC, 0, 0), 0.0f);
}

TEST_F(TextTest, CountCharactersFittingWidth)
{
    Font& font = MakeStaticFont();
    // At an advance of 10 per character, two characters take 20 and a third would reach 30, past
    // the width of 25.
    EXPECT_EQ(font.CountCharactersFittingWidth(u"abcd", 0, 0, 25.0f), 2);
    EXPECT_EQ(font.CountCharactersFittingWidth(u"abcd", 0, 0, 100.0f), 4);
    // A character without a glyph.
    EXPECT_EQ(font.CountCharactersFittingWidth(u"a\x20AC", 0, 0, 100.0f), -1);
}

TEST_F(TextTest, SetFontNamesOnlyOnDynamicFontsAndOnlyWhenChanged)
{
    Font& font = MakeStaticFont();
    LogCapture log;
    font.SetFontNames({"Arial"});
    EXPECT_TRUE(log.Contains("Font.names can only be set for dynamic fonts."));
    EXPECT_TRUE(font.GetFontNames().empty());

    Font& dynamic = MakeDynamicFont(16);
    // Fills the font with two glyph records, whose number then shows whether a later call has
    // reset it.
    ASSERT_TRUE(dynamic.CacheCharactersForText(u"ab", 0, 0, 0, {}));
    const std::vector<std::string> names = dynamic.GetFontNames();
    // Setting equal names must keep the cached glyphs. This has to come before the real change,
    // which empties the records and would hide a needless reset.
    dynamic.SetFontNames(names);
    EXPECT_EQ(dynamic.GetCharacterRects().size(), 2u);
    dynamic.SetFontNames({"Other"});
    EXPECT_TRUE(dynamic.GetCharacterRects().empty());
}

// An old grid font as the first layouts stored it.
struct StoredGridFont
{
    static const char* GetTypeString() { return "Font"; }
    // The tests change this to pick the stored layout; the reader learns it from the type tree
    // built from this object.
    int version = 3;
    int columns = 16;
    int rows = 16;
    float lineSpacing = 12.0f;
    // Pairs of a character index and its advance as a fraction of a cell: 0.5 becomes 8 pixels in
    // a cell 16 pixels wide.
    std::vector<std::pair<int, float>> advances;

    // Both the type tree and the bytes come from this one function, so they agree with each other.
    // The order of the calls is the order of the fields in the data.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        std::string name = "grid";
        transfer.Transfer(name, "m_Name");
        int zero = 0;
        float kerning = 1.0f;
        int convertCase = 0;
        transfer.Transfer(zero, "m_AsciiStartOffset");
        transfer.Transfer(kerning, "m_Kerning");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(zero, "m_CharacterSpacing");
        transfer.Transfer(zero, "m_CharacterPadding");
        transfer.Transfer(convertCase, "m_ConvertCase");
        bool gridFont = true;
        float pixelScale = 1.0f;
        transfer.Transfer(pixelScale, "m_PixelScale");
        transfer.Transfer(gridFont, "m_GridFont");
        // The bool before it takes one byte; the padding puts the column count back on a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(columns, "m_FontCountX");
        transfer.Transfer(rows, "m_FontCountY");
        transfer.Transfer(advances, "m_PerCharacterKerning");
        // A fraction this high tells truncation from rounding: the font reports 15, not 16.
        float fontSize = 15.9f;
        transfer.Transfer(fontSize, "m_FontSize");
    }
};

TEST_F(TextTest, OldGridFontBecomesRecords)
{
    StoredGridFont stored;
    stored.advances = {{17, 0.5f}};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
    ReadObjectMatching(tree, WriteToBytes(stored), font);
    // One record for each cell: 16 * 16 = 256.
    ASSERT_EQ(font.GetCharacterRects().size(), 256u);
    const CharacterInfo& record = font.GetCharacterRects()[17];
    EXPECT_EQ(record.index, 17);
    // Cell 17 lies in column 1 and row 1, both counted from 0. Its left edge is 1/16; rows count
    // from the top while v grows upwards, so its lower edge is 1 - 2/16 = 0.875.
    EXPECT_FLOAT_EQ(record.uv.x, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(record.uv.y, 0.875f);
    EXPECT_FLOAT_EQ(record.uv.width, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(record.uv.height, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(record.width, 0.5f);
    // A negative scale holds the 16 columns until the texture is known. AwakeAfterLoad replaces
    // it, as the checks below show, with 1 or with a scale taken from the texture's width.
    EXPECT_EQ(font.GetPixelScale(), -16.0f);
    EXPECT_EQ(font.GetFontSize(), 15);
    EXPECT_EQ(font.GetLineSpacing(), 12.0f);

    // Without a texture the scale is 1: one unit per pixel.
    font.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(font.GetPixelScale(), 1.0f);
    EXPECT_EQ(font.GetCharacterRenderInfo(17, 0, 0).vert, Rectf(0.0f, 0.0f, 1.0f, -1.0f));

    // 16 columns over a texture 256 texels wide: cells of 16 pixels.
    auto& texture = *static_cast<Texture2D*>(MakeObject(ClassID::Texture2D));
    ASSERT_TRUE(texture.InitTexture(256, 128, kTexFormatAlpha8, 0, 1, -1));
    Font& textured = *static_cast<Font*>(MakeObject(ClassID::Font));
    ReadObjectMatching(tree, WriteToBytes(stored), textured);
    // The texture must be set before AwakeAfterLoad, which works out the scale from it.
    textured.SetTexture(PPtr<Texture>(&texture));
    textured.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // 16 columns / 256 texels = 1/16. Cell units are divided by this scale: the cell becomes 16
    // pixels wide, the advance 0.5 becomes 8 and the line spacing 12 becomes 192.
    EXPECT_FLOAT_EQ(textured.GetPixelScale(), 1.0f / 16.0f);
    EXPECT_EQ(textured.GetCharacterRenderInfo(17, 0, 0).vert, Rectf(0.0f, 0.0f, 16.0f, -16.0f));
    EXPECT_FLOAT_EQ(textured.GetCharacterAdvance(17, 0, 0), 8.0f);
    EXPECT_FLOAT_EQ(textured.GetLineSpacing(), 192.0f);

    // The first layout's line spacing was one pixel short.
    stored.version = 1;
    stored.advances.clear();
    // The version is part of the tree, so the tree must be built again; with the old one the
    // reader would still take the data for version 3.
    BuildTypeTree(stored, tree);
    Font& first = *static_cast<Font*>(MakeObject(ClassID::Font));
    ReadObjectMatching(tree, WriteToBytes(stored), first);
    // The stored 12 plus the missing pixel.
    EXPECT_EQ(first.GetLineSpacing(), 13.0f);
}

TEST_F(TextTest, OversizedGridIsRefusedOnce)
{
    StoredGridFont stored;
    // 300 * 300 = 90000 cells exceed the limit of 65536, and the grid is refused as a whole
    // instead of being cut to the limit.
    stored.columns = 300;
    stored.rows = 300;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
    LogCapture log;
    ReadObjectMatching(tree, WriteToBytes(stored), font);
    EXPECT_TRUE(font.GetCharacterRects().empty());
    // The stored scale stays: the font is no grid font to convert.
    EXPECT_EQ(font.GetPixelScale(), 1.0f);
    EXPECT_EQ(log.Count("Font grid of 300 x 300 cells is larger than 65536 cells; it is not read."), 1);
}

// A glyph record of the first layout, without an advance of its own.
struct StoredCharacterInfo
{
    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // Version 1 tells the reader that no advance follows, so the record takes the width of
        // vert, here 9, in its place.
        transfer.SetVersion(1);
        uint32_t index = 5;
        Rectf uv(0, 0, 1, 1);
        Rectf vert(0, 0, 9, -10);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
    }
};

TEST_F(TextTest, FirstLayoutGlyphRecordTakesItsAdvanceFromItsWidth)
{
    StoredCharacterInfo stored;
    CharacterInfo record;
    ReadAs(stored, record);
    EXPECT_EQ(record.index, 5);
    EXPECT_EQ(record.width, 9.0f);
}

TEST_F(TextTest, StoredFormsRoundTrip)
{
    Font& font = MakeStaticFont();
    font.SetName("stored");
    font.GetKerningValues()[{'A', 'V'}] = -2.0f;
    // The font serves as its own fallback, which gives the list a reference with a known ID
    // without a second font.
    font.GetFallbackFonts().push_back(PPtr<Font>(&font));
    for (bool dynamic : {false, true})
    {
        font.SetConvertCase(dynamic ? Font::kDynamicFont : 0);
        const std::vector<uint8_t> bytes = WriteObjectToBytes(font);
        Font& read = *static_cast<Font*>(MakeObject(ClassID::Font));
        read.SetConvertCase(dynamic ? Font::kDynamicFont : 0);
        // The reader must consume exactly the bytes written; a difference would mean that reading
        // and writing disagree about a field.
        EXPECT_EQ(ReadObjectFromBytes(bytes, read), bytes.size());
        EXPECT_STREQ(read.GetName(), "stored");
        // A dynamic font comes back without glyph records, a static one with all 95. The kerning
        // values and references checked below survive in both cases.
        EXPECT_EQ(read.GetCharacterRects().size(), dynamic ? 0u : 95u) << dynamic;
        EXPECT_EQ(read.GetKerningValues().at({'A', 'V'}), -2.0f);
        EXPECT_EQ(read.GetFontSize(), 16);
        ASSERT_EQ(read.GetFallbackFonts().size(), 1u);
        EXPECT_EQ(read.GetFallbackFonts()[0].GetInstanceID(), font.GetInstanceID());

        // The type tree's reader reads what the writer wrote.
        TypeTree tree;
        BuildObjectTypeTree(font, sizeof(Font), tree);
        Font& matched = *static_cast<Font*>(MakeObject(ClassID::Font));
        // This font is not made dynamic beforehand, unlike the one above, yet dynamic data must
        // leave it without records too.
        ReadObjectMatching(tree, bytes, matched);
        EXPECT_EQ(matched.GetCharacterRects().size(), dynamic ? 0u : 95u) << dynamic;
        EXPECT_EQ(matched.GetLineSpacing(), 20.0f);
    }
}

// A stream laid out by hand, in either byte order, aligned from its start.
struct HandWrittenStream
{
    explicit HandWrittenStream(bool bigEndian) : big(bigEndian) {}

    void Value(const void* value, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(value);
        // The value's bytes lie in the host's order and are reversed for big, so the flag is true
        // to its name on a little-endian host: I32(1) gives 1, 0, 0, 0, or 0, 0, 0, 1 when big.
        for (size_t i = 0; i < size; ++i)
            data.push_back(bytes[big ? size - 1 - i : i]);
    }
    // Value returns nothing; the comma runs it first and then yields the stream, so calls can be
    // chained in field order.
    HandWrittenStream& I32(int32_t value) { return Value(&value, 4), *this; }
    HandWrittenStream& F32(float value) { return Value(&value, 4), *this; }
    HandWrittenStream& U16(uint16_t value) { return Value(&value, 2), *this; }
    HandWrittenStream& I64(int64_t value) { return Value(&value, 8), *this; }
    HandWrittenStream& Byte(uint8_t value) { return data.push_back(value), *this; }
    // Pads with zeros to the next multiple of four, counted from the start of the stream; adds
    // nothing when already there.
    HandWrittenStream& Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    // Writes the length and then the characters, without a final zero or padding. Callers add
    // Align: "ab" takes 4 + 2 bytes and 2 of padding.
    HandWrittenStream& Text(const char* text)
    {
        I32(int32_t(std::strlen(text)));
        for (const char* c = text; *c != 0; ++c)
            Byte(uint8_t(*c));
        return *this;
    }

    bool big;
    std::vector<uint8_t> data;
};

// A static font's stored form, field by field as the binary layout gives it.
std::vector<uint8_t> StoredFontBytes(bool bigEndian, InstanceID fallback)
{
    HandWrittenStream stream(bigEndian);
    stream.Text("ab").Align();
    // Start offset, kerning, line spacing, character spacing, character padding and convert case;
    // the last is 0, which makes the font static.
    stream.I32(32).F32(1.5f).F32(20.0f).I32(2).I32(3).I32(0);
    // The default material as a null reference. A reference takes 12 bytes: a four-byte number,
    // which holds the instance ID, and an eight-byte one.
    stream.I32(0).I64(0);
    // One glyph record: index, uv, vert, advance, flipped, padding.
    stream.I32(1).I32(33);
    for (float value : {0.25f, 0.5f, 0.125f, -0.25f, 1.0f, 2.0f, 8.0f, -12.0f, 10.0f})
        stream.F32(value);
    // The record is 4 + 16 + 16 + 4 + 1 = 41 bytes long, so three bytes of padding follow.
    stream.Byte(1).Align();
    // A null texture, then one kerning entry: the count, the two characters in 16 bits each and
    // the value.
    stream.I32(0).I64(0);
    stream.I32(1).U16('A').U16('V').F32(-2.0f);
    stream.F32(0.5f).Align();
    // The font data is a count and raw bytes; three bytes need one more to reach the boundary.
    stream.I32(3).Byte('x').Byte('y').Byte('z').Align();
    // Font size, ascent and default style, followed by the name list, the fallback list and the
    // rendering mode.
    stream.F32(16.0f).F32(12.0f).I32(1);
    stream.I32(1).Text("Arial").Align();
    stream.I32(1).I32(fallback).I64(0).Align();
    stream.I32(2);
    return stream.data;
}

TEST_F(TextTest, StoredFontMatchesItsHandWrittenLayout)
{
    Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
    const std::vector<uint8_t> native = StoredFontBytes(false, font.GetInstanceID());
    EXPECT_EQ(ReadObjectFromBytes(native, font), native.size());
    EXPECT_STREQ(font.GetName(), "ab");
    EXPECT_EQ(font.GetAsciiStartOffset(), 32);
    EXPECT_EQ(font.GetKerning(), 1.5f);
    EXPECT_EQ(font.GetLineSpacing(), 20.0f);
    ASSERT_EQ(font.GetCharacterRects().size(), 1u);
    const CharacterInfo& record = font.GetCharacterRects()[0];
    EXPECT_EQ(record.index, 33);
    EXPECT_EQ(record.uv, Rectf(0.25f, 0.5f, 0.125f, -0.25f));
    EXPECT_EQ(record.vert, Rectf(1.0f, 2.0f, 8.0f, -12.0f));
    EXPECT_EQ(record.width, 10.0f);
    EXPECT_TRUE(record.flipped);
    EXPECT_EQ(font.GetKerningValues().at({'A', 'V'}), -2.0f);
    EXPECT_EQ(font.GetPixelScale(), 0.5f);
    EXPECT_EQ(std::string(font.GetFontData().begin(), font.GetFontData().end()), "xyz");
    EXPECT_EQ(font.GetFontSize(), 16);
    EXPECT_EQ(font.GetAscent(), 12.0f);
    EXPECT_EQ(font.GetFontNames(), std::vector<std::string>{"Arial"});
    ASSERT_EQ(font.GetFallbackFonts().size(), 1u);
    EXPECT_EQ(font.GetFallbackFonts()[0].GetInstanceID(), font.GetInstanceID());
    EXPECT_EQ(font.GetFontRenderingMode(), 2);
    // The writer lays the same bytes down, spacing, padding and style included.
    EXPECT_EQ(WriteObjectToBytes(font), native);

    // The other byte order reads to the same font.
    Font& swapped = *static_cast<Font*>(MakeObject(ClassID::Font));
    // Keeps the first font's ID as the fallback, not that of the font being read, so that the
    // bytes written below can equal the native ones.
    const std::vector<uint8_t> big = StoredFontBytes(true, font.GetInstanceID());
    EXPECT_EQ(ReadObjectFromBytes<SwappedBinaryObjectReader>(big, swapped, kSerializeSwapBytes), big.size());
    // Writing uses the native order, whichever order the font was read from.
    EXPECT_EQ(WriteObjectToBytes(swapped), native);
}

TEST_F(TextTest, StoredFontDeclaresItsFieldsInOrder)
{
    TypeTree tree;
    BuildObjectTypeTree(MakeStaticFont(), sizeof(Font), tree);
    EXPECT_STREQ(tree.Root().Type(), "Font");
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_EQ(tree.Root().Node().m_Version, 4);
    // After the name: depth, type, name, byte size and meta flags (1: a later
    // field; 0x4000: aligned after; 0x8000: a child is aligned).
    std::string fields = DumpTypeTree(tree, 1);
    // Only the start of the name's line is checked; the line is then cut off so that the rest can
    // be compared as a whole.
    ASSERT_EQ(fields.rfind("1 string m_Name ", 0), 0u) << fields;
    fields.erase(0, fields.find('\n') + 1);
    // A size of -1 marks a field whose length depends on its content. The flags add up: 0x8001 on
    // m_FontNames is a later field (1) with an aligned child (0x8000).
    EXPECT_EQ(fields, "1 int m_AsciiStartOffset 4 0x0\n"
                      "1 float m_Kerning 4 0x0\n"
                      "1 float m_LineSpacing 4 0x0\n"
                      "1 int m_CharacterSpacing 4 0x0\n"
                      "1 int m_CharacterPadding 4 0x0\n"
                      "1 int m_ConvertCase 4 0x0\n"
                      "1 PPtr<Material> m_DefaultMaterial 12 0x0\n"
                      "1 vector m_CharacterRects -1 0x8000\n"
                      "1 PPtr<Texture> m_Texture 12 0x1\n"
                      "1 map m_KerningValues -1 0x1\n"
                      "1 float m_PixelScale 4 0x4001\n"
                      "1 vector m_FontData -1 0x4001\n"
                      "1 float m_FontSize 4 0x1\n"
                      "1 float m_Ascent 4 0x1\n"
                      "1 unsigned int m_DefaultStyle 4 0x1\n"
                      "1 vector m_FontNames -1 0x8001\n"
                      "1 vector m_FallbackFonts -1 0x4001\n"
                      "1 int m_FontRenderingMode 4 0x0\n");
    // The glyph record and the kerning pair inside their arrays.
    const std::string nodes = DumpTypeTree(tree, 5);
    // The 41 bytes leave out the padding after flipped. That field's own alignment is what sets
    // 0x8000 on the record.
    EXPECT_NE(nodes.find("3 CharacterInfo data 41 0x8000\n"
                         "4 unsigned int index 4 0x0\n"
                         "4 Rectf uv 16 0x0\n"),
              std::string::npos)
        << nodes;
    EXPECT_NE(nodes.find("4 bool flipped 1 0x4000\n"), std::string::npos) << nodes;
    EXPECT_NE(nodes.find("3 pair data 8 0x1\n"
                         "4 pair first 4 0x1\n"
                         "5 UInt16 first 2 0x1\n"
                         "5 UInt16 second 2 0x1\n"
                         "4 float second 4 0x1\n"),
              std::string::npos)
        << nodes;
}

// Answers each reference with its ID plus 1000 and keeps what it was asked.
class OffsetIDs final : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID old, uint32_t metaFlags) override
    {
        // Stores the ID as it was before the shift, so the list shows the original references in
        // the order of the visit.
        seen.push_back({old, metaFlags});
        return old + 1000;
    }
    std::vector<std::pair<InstanceID, uint32_t>> seen;
};

TEST_F(TextTest, RemappingVisitsTheMaterialThenTheLaterReferences)
{
    Font& font = MakeStaticFont();
    font.SetMaterial(PPtr<Material>(10));
    font.SetTexture(PPtr<Texture>(20));
    font.GetFallbackFonts() = {PPtr<Font>(30), PPtr<Font>(40)};
    OffsetIDs functor;
    PPtrRemapper remapper(kSerializeClone, false);
    remapper.SetGenerateIDFunctor(&functor);
    font.VirtualSerialize(remapper);
    // The order is that of the stored fields: material, texture, then the fallbacks one by one.
    // The material has flag 0; the others belong to later fields and have 1.
    const std::vector<std::pair<InstanceID, uint32_t>> seen = {{10, 0}, {20, 1}, {30, 1}, {40, 1}};
    EXPECT_EQ(functor.seen, seen);
    // The answers must be written back into the font, not just asked for: 10 + 1000 = 1010.
    EXPECT_EQ(font.GetMaterial().GetInstanceID(), 1010);
    EXPECT_EQ(font.GetTexture().GetInstanceID(), 1020);
    EXPECT_EQ(font.GetFallbackFonts()[1].GetInstanceID(), 1040);
    // Remapping touches references only; the glyph records stay.
    EXPECT_EQ(font.GetCharacterRects().size(), 95u);
}

TEST_F(TextTest, TruncatedStoredFontReadsWithoutItsData)
{
    Font& font = MakeStaticFont();
    std::vector<uint8_t> bytes = WriteObjectToBytes(font);
    // The 95 glyph records take 44 bytes each with padding, over 4000 in all, so 60 bytes end long
    // before the last of them.
    bytes.resize(60);
    Font& read = *static_cast<Font*>(MakeObject(ClassID::Font));
    LogCapture log;
    ReadObjectFromBytes(bytes, read);
    // No partly read list may remain, and the damage is logged once, not for each field that can
    // no longer be read.
    EXPECT_TRUE(read.GetCharacterRects().empty());
    EXPECT_EQ(log.Count("is corrupted!"), 1);
}
} // namespace
