// The font's lookups and its stored forms.
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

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
    font.SetAsciiStartOffset(INT32_MIN);
    EXPECT_EQ(font.CharacterToIndex('A'), INT32_MIN + 65);
}

TEST_F(TextTest, StaticFontRefusesSizeAndStyleOverrides)
{
    Font& font = MakeStaticFont();
    LogCapture log;
    const GlyphRenderInfo info = font.GetCharacterRenderInfo('a', 24, 0);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
    EXPECT_EQ(info.vert, Rectf(1.0f, 0.0f, 8.0f, -12.0f));
    // The font's own size is no override.
    log.Clear();
    EXPECT_EQ(font.GetCharacterAdvance('a', 16, 0), 10.0f);
    EXPECT_EQ(log.Lines().size(), 0u);
    font.SetKerning(1.2f);
    EXPECT_FLOAT_EQ(font.GetCharacterAdvance('a', 0, 0), 12.0f);
    EXPECT_FALSE(font.TouchCharacter(0x20AC, 0, 0));
    EXPECT_EQ(font.GetCharacterAdvance(0x20AC, 0, 0), 0.0f);
}

TEST_F(TextTest, CountCharactersFittingWidth)
{
    Font& font = MakeStaticFont();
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
    ASSERT_TRUE(dynamic.CacheCharactersForText(u"ab", 0, 0, 0, {}));
    const std::vector<std::string> names = dynamic.GetFontNames();
    dynamic.SetFontNames(names);
    EXPECT_EQ(dynamic.GetCharacterRects().size(), 2u);
    dynamic.SetFontNames({"Other"});
    EXPECT_TRUE(dynamic.GetCharacterRects().empty());
}

// An old grid font as the first layouts stored it.
struct StoredGridFont
{
    static const char* GetTypeString() { return "Font"; }
    int version = 3;
    int columns = 16;
    int rows = 16;
    float lineSpacing = 12.0f;
    std::vector<std::pair<int, float>> advances;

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
        transfer.Align();
        transfer.Transfer(columns, "m_FontCountX");
        transfer.Transfer(rows, "m_FontCountY");
        transfer.Transfer(advances, "m_PerCharacterKerning");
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
    ASSERT_EQ(font.GetCharacterRects().size(), 256u);
    const CharacterInfo& record = font.GetCharacterRects()[17];
    EXPECT_EQ(record.index, 17);
    EXPECT_FLOAT_EQ(record.uv.x, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(record.uv.y, 0.875f);
    EXPECT_FLOAT_EQ(record.uv.width, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(record.uv.height, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(record.width, 0.5f);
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
    textured.SetTexture(PPtr<Texture>(&texture));
    textured.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_FLOAT_EQ(textured.GetPixelScale(), 1.0f / 16.0f);
    EXPECT_EQ(textured.GetCharacterRenderInfo(17, 0, 0).vert, Rectf(0.0f, 0.0f, 16.0f, -16.0f));
    EXPECT_FLOAT_EQ(textured.GetCharacterAdvance(17, 0, 0), 8.0f);
    EXPECT_FLOAT_EQ(textured.GetLineSpacing(), 192.0f);

    // The first layout's line spacing was one pixel short.
    stored.version = 1;
    stored.advances.clear();
    BuildTypeTree(stored, tree);
    Font& first = *static_cast<Font*>(MakeObject(ClassID::Font));
    ReadObjectMatching(tree, WriteToBytes(stored), first);
    EXPECT_EQ(first.GetLineSpacing(), 13.0f);
}

TEST_F(TextTest, OversizedGridIsRefusedOnce)
{
    StoredGridFont stored;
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
    font.GetFallbackFonts().push_back(PPtr<Font>(&font));
    for (bool dynamic : {false, true})
    {
        font.SetConvertCase(dynamic ? Font::kDynamicFont : 0);
        const std::vector<uint8_t> bytes = WriteObjectToBytes(font);
        Font& read = *static_cast<Font*>(MakeObject(ClassID::Font));
        read.SetConvertCase(dynamic ? Font::kDynamicFont : 0);
        EXPECT_EQ(ReadObjectFromBytes(bytes, read), bytes.size());
        EXPECT_STREQ(read.GetName(), "stored");
        EXPECT_EQ(read.GetCharacterRects().size(), dynamic ? 0u : 95u) << dynamic;
        EXPECT_EQ(read.GetKerningValues().at({'A', 'V'}), -2.0f);
        EXPECT_EQ(read.GetFontSize(), 16);
        ASSERT_EQ(read.GetFallbackFonts().size(), 1u);
        EXPECT_EQ(read.GetFallbackFonts()[0].GetInstanceID(), font.GetInstanceID());

        // The type tree's reader reads what the writer wrote.
        TypeTree tree;
        BuildObjectTypeTree(font, sizeof(Font), tree);
        Font& matched = *static_cast<Font*>(MakeObject(ClassID::Font));
        ReadObjectMatching(tree, bytes, matched);
        EXPECT_EQ(matched.GetCharacterRects().size(), dynamic ? 0u : 95u) << dynamic;
        EXPECT_EQ(matched.GetLineSpacing(), 20.0f);
    }
}

TEST_F(TextTest, TruncatedStoredFontReadsWithoutItsData)
{
    Font& font = MakeStaticFont();
    std::vector<uint8_t> bytes = WriteObjectToBytes(font);
    bytes.resize(60);
    Font& read = *static_cast<Font*>(MakeObject(ClassID::Font));
    LogCapture log;
    ReadObjectFromBytes(bytes, read);
    EXPECT_TRUE(read.GetCharacterRects().empty());
    EXPECT_EQ(log.Count("is corrupted!"), 1);
}
} // namespace
