// Faces over FreeType and the dynamic glyph texture, with DejaVu Sans.
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "TestSupport/FakeScriptingBridge.h"

#include <algorithm>

namespace
{
// Only the first name is compared, because the face's own name goes in front of whatever names the
// font was given.
TEST_F(TextTest, FontDataNamesTheFaceAndGivesMetrics)
{
    Font& font = MakeDynamicFont(16);
    ASSERT_FALSE(font.GetFontNames().empty());
    EXPECT_EQ(font.GetFontNames().front(), "DejaVu Sans");
    EXPECT_GT(font.GetAscent(), 10.0f);
    EXPECT_GT(font.GetLineSpacing(), 16.0f);
    // The first rebuild sizes the cells: 8 x 16 = 128, so 4 cells in 256 x 256.
    EXPECT_EQ(font.GetCellSide(), 128);
    // 8 x 20 = 160 lies between two powers of two and gives 256, while 8 x 16 hits 128 exactly.
    EXPECT_EQ(MakeDynamicFont(20).GetCellSide(), 256);
}

// The font is put together by hand so that it reaches its awake with font data but an empty name
// list.
TEST_F(TextTest, DynamicFontWithoutNamesSearchesArial)
{
    Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
    font.SetConvertCase(Font::kDynamicFont);
    font.SetFontSize(16);
    const std::string data = ReadTestFontFile("DejaVuSans.ttf");
    font.SetFontData(data.data(), data.size());
    LogCapture log;
    // The capture above has to exist before this call, since the message is logged during the
    // awake.
    font.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(log.Count("Font does not contain font names!"), 1);
    // Arial is filled in for the empty list, and the name read from the face then goes in front of
    // it.
    EXPECT_EQ(font.GetFontNames(), (std::vector<std::string>{"DejaVu Sans", "Arial"}));
}

// The built-in resources as the dynamic font asks for its shader.
Shader* gBuiltinFontShader = nullptr;

// Any other class or name gets null. The name is compared by content, and the shader is passed
// through a global because the finder is a plain function without state.
Object* FindBuiltinFontShader(int classID, const char* name)
{
    return classID == ClassID::Shader && std::string_view(name) == "Font.shader" ? gBuiltinFontShader : nullptr;
}

TEST_F(TextTest, CreateDynamicFontOverOperatingSystemFonts)
{
    // One installed font: file name, family, style, path, then the bold and italic flags. No font
    // data is given in this test, so this entry is the only source of a face.
    m_OSFonts.fonts = {{"DejaVuSans", "DejaVu Sans", "Book", TestFontPath("DejaVuSans.ttf"), false, false}};
    gBuiltinFontShader = static_cast<Shader*>(MakeObject(ClassID::Shader));
    std::ifstream source(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Font.shader");
    gBuiltinFontShader->SetScript(std::string(std::istreambuf_iterator<char>(source), {}));
    SetBuiltinObjectFinder(&FindBuiltinFontShader);
    // A failed ASSERT returns from the test body at once. The destructor still takes the finder
    // out then, so later tests do not reach this test's shader through it.
    struct RestoreFinder
    {
        ~RestoreFinder()
        {
            SetBuiltinObjectFinder(nullptr);
            gBuiltinFontShader = nullptr;
        }
    } restoreFinder;

    // A size of 800 is above the limit and is cut to kMaxFontSize, which is checked below.
    Font* font = CreateDynamicFont({"DejaVu Sans"}, 800);
    ASSERT_NE(font, nullptr);
    auto* texture = static_cast<Texture2D*>(PPtrToObject(font->GetTexture().GetInstanceID()));
    auto* material = static_cast<Material*>(PPtrToObject(font->GetMaterial().GetInstanceID()));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(material, nullptr);
    // CreateDynamicFont made these three objects itself, so they are added to the fixture's list
    // by hand. This comes after the asserts so that no null pointer gets into the list.
    m_Objects.insert(m_Objects.end(), {material, texture, font});
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(font->GetFontSize(), Font::kMaxFontSize);
    for (const Object* object :
         {static_cast<const Object*>(font), static_cast<const Object*>(texture), static_cast<const Object*>(material)})
        EXPECT_STREQ(object->GetName(), "DejaVu Sans");
    EXPECT_EQ(material->GetShader(), gBuiltinFontShader);
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    // The material has to sample the very texture the font packs its glyphs into, or the text
    // would show nothing of them.
    EXPECT_EQ(material->GetTexture(mainTexture), texture);
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetDataHeight(), 256);
    // Metrics and glyphs come from the operating system's face.
    EXPECT_GT(font->GetAscent(), 0.0f);
    ASSERT_TRUE(font->CacheCharactersForText(u"A", 0, 0, 0, {}));
    EXPECT_GT(font->GetCharacterAdvance('A', 0, 0), 0.0f);
}

// With no bold or italic face at hand both styles are made from the regular one. Only the width
// may change, so the heights are compared exactly and the widths with a tolerance of two pixels
// for rounding.
TEST_F(TextTest, MissingBoldFaceIsStretched)
{
    Font& font = MakeDynamicFont(32);
    GlyphBitmap regular;
    GlyphBitmap bold;
    ASSERT_TRUE(font.RenderGlyphBitmap('H', 0, 0, regular));
    const int regularWidth = regular.width;
    ASSERT_TRUE(font.RenderGlyphBitmap('H', 0, kFontStyleBold, bold));
    // A regular glyph 24 pixels wide should come out about 30 wide.
    EXPECT_NEAR(bold.width, regularWidth * 1.25, 2.0);
    EXPECT_EQ(bold.height, regular.height);
    // Italic shears by a quarter of the height.
    GlyphBitmap italic;
    ASSERT_TRUE(font.RenderGlyphBitmap('H', 0, kFontStyleItalic, italic));
    // A glyph 24 wide and 24 high gains 6 columns and comes out about 30 wide.
    EXPECT_NEAR(italic.width, regularWidth + 0.25 * regular.height, 2.0);
    EXPECT_EQ(italic.height, regular.height);
    EXPECT_EQ(font.GetFontRenderingMode(), 0);
}

TEST_F(TextTest, MonoGlyphsArriveAsFullCoverage)
{
    Font& font = MakeDynamicFont(24);
    // The mode has to be set before the glyph is rendered, as it selects the load flags.
    font.SetFontRenderingMode(2);
    GlyphBitmap glyph;
    ASSERT_TRUE(font.RenderGlyphBitmap('O', 0, 0, glyph));
    ASSERT_NE(glyph.bytes, nullptr);
    for (int y = 0; y < glyph.height; ++y)
    {
        for (int x = 0; x < glyph.width; ++x)
        {
            // Rows lie pitch bytes apart, which need not equal the width. Each pixel has a byte of
            // its own here, not a bit, and holds either nothing or full coverage.
            const uint8_t value = glyph.bytes[y * glyph.pitch + x];
            ASSERT_TRUE(value == 0 || value == 255) << int(value);
        }
    }
}

TEST_F(TextTest, StyledNameAndFallbacksSearchOperatingSystemFonts)
{
    // Only a bold face is installed, and its family is plain "DejaVu Sans", so the name asked for
    // below matches no family as it stands.
    m_OSFonts.fonts = {{"DejaVuSans-Bold", "DejaVu Sans", "Bold", TestFontPath("DejaVuSans-Bold.ttf"), true, false}};
    Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
    font.SetConvertCase(Font::kDynamicFont);
    font.SetFontSize(16);
    // No family "DejaVu Sans Bold": the name is tried without the suffix, in bold.
    font.SetFontNames({"DejaVu Sans Bold"});
    GlyphBitmap glyph;
    EXPECT_TRUE(font.RenderGlyphBitmap('A', 0, 0, glyph));
    // The count is taken after the first glyph. The second one has to be served from the
    // remembered answer and leave it unchanged.
    const int matches = m_OSFonts.matchCount;
    // Answers are remembered, found or not.
    EXPECT_TRUE(font.RenderGlyphBitmap('B', 0, 0, glyph));
    EXPECT_EQ(m_OSFonts.matchCount, matches);

    // A bold character no face has: the font's own name, then every fallback
    // family in order, each in bold and then regular; then nothing. A name
    // known to be missing is not asked again.
    Font& missing = *static_cast<Font*>(MakeObject(ClassID::Font));
    missing.SetConvertCase(Font::kDynamicFont);
    missing.SetFontSize(16);
    missing.SetFontNames({"Nothing"});
    // The first font's searches were recorded too and would otherwise stand at the front of the
    // list.
    m_OSFonts.asked.clear();
    EXPECT_FALSE(missing.RenderGlyphBitmap(0x10FFFD, 0, kFontStyleBold, glyph));
    // A trailing " b" marks a search for the bold face. For the fallback Arial the loop adds
    // "Arial b" and then "Arial", so the order of the searches is checked along with their number.
    std::vector<std::string> expected = {"Nothing b", "Nothing"};
    for (const std::string& name : GetFallbackFontNames())
        expected.insert(expected.end(), {name + " b", name});
    EXPECT_EQ(m_OSFonts.asked, expected);
    m_OSFonts.asked.clear();
    EXPECT_FALSE(missing.RenderGlyphBitmap(0x10FFFD, 0, kFontStyleBold, glyph));
    EXPECT_TRUE(m_OSFonts.asked.empty());
}

TEST_F(TextTest, FontDataWithoutAFamilyNameIsNamedUnreadable)
{
    // DejaVu Sans with its name table renamed: the face opens without names.
    std::string data = ReadTestFontFile("DejaVuSans.ttf");
    // The header takes 12 bytes, so this has to hold before bytes 4 and 5 are read.
    ASSERT_GT(data.size(), 12u);
    // The table count is stored high byte first: bytes 0x00 and 0x13 give 19. The casts to uint8_t
    // keep a byte of 0x80 or more from turning negative.
    const size_t tables = size_t(uint8_t(data[4])) << 8 | uint8_t(data[5]);
    bool renamed = false;
    // Each table record takes 16 bytes and begins with its 4-byte tag. For t = 2 the tag lies at
    // bytes 44 to 47, and the second condition stops the loop before a tag would run past the end
    // of the data.
    for (size_t t = 0; t < tables && 12 + 16 * t + 4 <= data.size(); ++t)
    {
        if (data.compare(12 + 16 * t, 4, "name") == 0)
        {
            // The new tag is as long as the old one, so no table moves and the offsets in the
            // records stay right.
            data.replace(12 + 16 * t, 4, "nome");
            renamed = true;
        }
    }
    ASSERT_TRUE(renamed);
    Font& font = *static_cast<Font*>(MakeObject(ClassID::Font));
    font.SetConvertCase(Font::kDynamicFont);
    font.SetFontSize(16);
    font.SetFontData(data.data(), data.size());
    font.SetFontNames({"Test"});
    // The faces are loaded directly, without an awake, once both the data and the names are set.
    font.LoadFaces();
    // The placeholder has to match letter by letter: it goes in front of the given names and is
    // also the key under which the face is cached.
    EXPECT_EQ(font.GetFontNames(), (std::vector<std::string>{"Unreadeable font name.", "Test"}));
    FT_FaceRec_* face = nullptr;
    EXPECT_TRUE(font.GetFaceCache().Find({"Unreadeable font name.", 0}, face));
    EXPECT_NE(face, nullptr);
    GlyphBitmap glyph;
    EXPECT_TRUE(font.RenderGlyphBitmap('A', 0, 0, glyph));
    // The face from the font data has the glyph, so the operating system's fonts were not searched
    // at all.
    EXPECT_EQ(m_OSFonts.matchCount, 0);
}

TEST_F(TextTest, RenderingModesSelectTheirLoadFlags)
{
    // Each pair holds a mode and the flags expected for it. Modes 0 and 3 share theirs.
    const std::pair<int, int> modes[] = {{0, 2}, {1, 0}, {2, 0x20000}, {3, 2}};
    for (const auto& [mode, flags] : modes)
        EXPECT_EQ(RenderingModeToLoadFlags(mode), flags) << mode;
    LogCapture log;
    // A mode outside 0 to 3 is reported and gets the flags of mode 0.
    EXPECT_EQ(RenderingModeToLoadFlags(4), 2);
    EXPECT_EQ(log.Count("Unknown font rendering mode."), 1);
}

TEST_F(TextTest, OSFontNamesListEachFamilyAndStyle)
{
    // The entry without a family is left out, and a face that is neither bold nor italic is listed
    // by its family alone. A missing path does not keep an entry out of the list.
    m_OSFonts.fonts = {{"a", "DejaVu Sans", "Book", TestFontPath("DejaVuSans.ttf"), false, false},
                       {"b", "DejaVu Sans", "Bold", TestFontPath("DejaVuSans-Bold.ttf"), true, false},
                       {"c", "Serif", "Bold Italic", "", true, true},
                       {"d", "", "Book", "", false, false}};
    EXPECT_EQ(GetOSFontNames(), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Bold", "Serif Bold Italic"}));
    // The platform's families follow the engine's six; the list is built once.
    CleanupFreeType();
    // The name has to be set between the cleanup and the new start; after the list is built it
    // would have no effect.
    m_OSFonts.fallbackNames = {"Platform"};
    InitializeFreeType();
    EXPECT_EQ(GetFallbackFontNames(),
              (std::vector<std::string>{"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
                                        "MS Gothic", "Platform", "LastResort"}));
}

// The em dash is wider than it is high, which is the case the texture stores turned. The test
// follows its pixels into the upload and then checks that the render info describes the turned
// rectangle.
TEST_F(TextTest, WideGlyphIsStoredRotated)
{
    Font& font = MakeDynamicFont(16);
    GlyphBitmap glyph;
    ASSERT_TRUE(font.RenderGlyphBitmap(0x2014, 0, 0, glyph));
    ASSERT_GT(glyph.width, glyph.height);
    // The rows are copied without their padding before the font renders again, so the comparison
    // does not depend on the glyph's buffer staying as it is.
    const std::vector<uint8_t> rows = [&] {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < glyph.height; ++y)
            bytes.insert(bytes.end(), glyph.bytes + y * glyph.pitch, glyph.bytes + y * glyph.pitch + glyph.width);
        return bytes;
    }();
    const int width = glyph.width;
    const int height = glyph.height;
    // Uploads made so far are dropped, so that the single one left is the dash.
    m_Device.uploads.clear();
    ASSERT_TRUE(font.CacheCharactersForText(u"\u2014", 0, 0, 0, {}));
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const SubUploadDevice::Upload& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.width, height);
    EXPECT_EQ(upload.height, width);
    // Column x becomes row width - 1 - x, and row y becomes column height - 1 - y. With a glyph of
    // 12 x 2, pixel (0, 0) lands at index 11 * 2 + 1 = 23 and pixel (11, 1) at index 0. The
    // uploaded rows are height bytes long, without padding.
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(upload.bytes[size_t(width - 1 - x) * height + size_t(height - 1 - y)], rows[y * width + x]);
    }
    const GlyphRenderInfo info = font.GetCharacterRenderInfo(0x2014, 0, 0);
    EXPECT_TRUE(info.flipped);
    // The quad keeps the upright size while the texture rectangle has its sides swapped. A dash of
    // 16 x 2 gives a quad of 16 by -2 and a texture rectangle of 2/256 by -16/256.
    EXPECT_EQ(info.vert.width, float(width));
    EXPECT_EQ(info.vert.height, -float(height));
    EXPECT_FLOAT_EQ(info.uv.width, float(height) / 256.0f);
    EXPECT_FLOAT_EQ(info.uv.height, -float(width) / 256.0f);
}

TEST_F(TextTest, FirstGlyphOfACellGoesToItsCorner)
{
    Font& font = MakeDynamicFont(16);
    m_Device.uploads.clear();
    ASSERT_TRUE(font.CacheCharactersForText(u"l", 0, 0, 0, {}));
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].x, 0);
    EXPECT_EQ(m_Device.uploads[0].y, 0);
    // Spacing 1 keeps a free texel between glyphs.
    const int width = m_Device.uploads[0].width;
    // The second glyph continues the row of the first: with a first glyph 3 texels wide it starts
    // at x = 4.
    ASSERT_TRUE(font.CacheCharactersForText(u"i", 0, 0, 0, {}));
    EXPECT_EQ(m_Device.uploads.back().x, width + 1);
    EXPECT_EQ(m_Device.uploads.back().y, 0);
    // Control characters are never rendered; a space takes no upload.
    m_Device.uploads.clear();
    // The request succeeds although nothing is drawn, so text with tabs and line breaks does not
    // count as a failure.
    ASSERT_TRUE(font.CacheCharactersForText(u"\t\n ", 0, 0, 0, {}));
    EXPECT_TRUE(m_Device.uploads.empty());
    // The space does get a record, which layout needs for its advance; the tab gets none.
    EXPECT_TRUE(font.TouchCharacter(' ', 0, 0));
    EXPECT_FALSE(font.TouchCharacter('\t', 0, 0));
}

TEST_F(TextTest, CharactersWithoutAGlyphAndSurrogateHalves)
{
    Font& font = MakeDynamicFont(16);
    // No face has U+0085: packed as an empty 1 x 1 rectangle with advance 0,
    // which in the ASCII table counts as absent, so each request packs it again.
    for (size_t request = 1; request <= 3; ++request)
    {
        ASSERT_TRUE(font.CacheCharactersForText(u"\u0085", 0, 0, 0, {}));
        EXPECT_EQ(font.GetCharacterRects().size(), request);
    }
    EXPECT_FALSE(font.TouchCharacter(0x85, 0, 0));
    EXPECT_EQ(font.GetCharacterAdvance(0x85, 0, 0), 0.0f);
    // Code units are looked up one at a time: both halves of a pair get a record.
    ASSERT_TRUE(font.CacheCharactersForText(u"\U0001F600", 0, 0, 0, {}));
    // U+1F600 is 0xD83D followed by 0xDE00 in UTF-16. Outside the ASCII table a record without a
    // glyph does count as present, unlike that of U+0085 above.
    EXPECT_TRUE(font.TouchCharacter(0xD83D, 0, 0));
    EXPECT_TRUE(font.TouchCharacter(0xDE00, 0, 0));
    // Three rectangles from the repeated requests and one for each half of the pair.
    EXPECT_EQ(font.GetCharacterRects().size(), 5u);
}

TEST_F(TextTest, StoredNegativeSpacingAndPaddingKeepGlyphsApart)
{
    Font& font = MakeDynamicFont(16);
    // Values this low would let glyphs overlap or leave the texture if the packer used them as
    // they are.
    font.SetCharacterSpacing(-100);
    font.SetCharacterPadding(-100);
    m_Device.uploads.clear();
    ASSERT_TRUE(font.CacheCharactersForText(u"ab", 0, 0, 0, {}));
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    const SubUploadDevice::Upload& a = m_Device.uploads[0];
    const SubUploadDevice::Upload& b = m_Device.uploads[1];
    for (const SubUploadDevice::Upload& upload : {a, b})
    {
        EXPECT_GE(upload.x, 0);
        EXPECT_GE(upload.y, 0);
        EXPECT_LE(upload.x + upload.width, font.GetTextureWidth());
        EXPECT_LE(upload.y + upload.height, font.GetTextureHeight());
    }
    // Two rectangles are apart if they are separated along one axis. As b is packed after a, it
    // has to begin to the right of a or below it.
    EXPECT_TRUE(b.x >= a.x + a.width || b.y >= a.y + a.height);
}

TEST_F(TextTest, RichTextSizesAreCachedAtTheirSizes)
{
    Font& font = MakeDynamicFont(16);
    const std::u16string text = u"a<size=40>b</size>";
    ASSERT_TRUE(font.CacheCharactersForText(text, 0, 0, 0, ParseRichTextTags(text)));
    EXPECT_TRUE(font.TouchCharacter('a', 0, 0));
    EXPECT_TRUE(font.TouchCharacter('b', 40, 0));
    // The b exists only at the size of its tag, not at the font's own size.
    EXPECT_FALSE(font.TouchCharacter('b', 0, 0));
    // Tag characters are not glyphs.
    EXPECT_FALSE(font.TouchCharacter('<', 0, 0));
    // Sizes above 500 are 500; the font's own size is size 0.
    ASSERT_TRUE(font.CacheCharactersForText(u"c", 800, 0, 0, {}));
    // The glyph asked for at 800 is found under 500, the size it was stored with.
    EXPECT_TRUE(font.TouchCharacter('c', 500, 0));
    // The a was cached with size 0; asking for 16 finds the same record because the font's size is
    // 16.
    EXPECT_TRUE(font.TouchCharacter('a', 16, 0));
}

TEST_F(TextTest, OverflowGrowsTheTextureAndKeepsTheRequest)
{
    Font& font = MakeDynamicFont(16);
    const std::u16string text = u"AMWOQGHNUV";
    // Ten capitals at 100 pixels are more than the four cells of 128 can take. One growth doubles
    // the height, and the glyphs packed before the overflow have to be packed again.
    ASSERT_TRUE(font.CacheCharactersForText(text, 100, 0, 0, {}));
    EXPECT_EQ(font.GetTextureWidth(), 256);
    EXPECT_EQ(font.GetTextureHeight(), 512);
    for (char16_t c : text)
        EXPECT_TRUE(font.TouchCharacter(c, 100, 0)) << char(c);
    // Only glyphs come back: the empty slots of the first frame are none.
    EXPECT_EQ(m_Time->GetFrameCount(), 0);
    EXPECT_EQ(font.GetCharacterRects().size(), text.size());
}

TEST_F(TextTest, OverflowKeepsTheGlyphsOfThisFrameOnly)
{
    Font& font = MakeDynamicFont(16);
    ASSERT_TRUE(font.CacheCharactersForText(u"XY", 100, 0, 0, {}));
    // From here on X and Y belong to an older frame, which is what lets the rebuild drop them.
    NextFrame();
    ASSERT_TRUE(font.CacheCharactersForText(u"AB", 100, 0, 0, {}));
    // This request overflows: A and B were used in this frame and come back,
    // X and Y were not.
    ASSERT_TRUE(font.CacheCharactersForText(u"MWOQGHNUV", 100, 0, 0, {}));
    EXPECT_GT(font.GetTextureHeight(), 256);
    EXPECT_TRUE(font.TouchCharacter('A', 100, 0));
    EXPECT_TRUE(font.TouchCharacter('B', 100, 0));
    EXPECT_FALSE(font.TouchCharacter('X', 100, 0));
    EXPECT_FALSE(font.TouchCharacter('Y', 100, 0));
}

TEST_F(TextTest, ASecondOverflowInOneRequestGrowsTheTextureAgain)
{
    Font& font = MakeDynamicFont(16);
    // A glyph of 300 pixels fits neither a cell of 128 nor, after the first
    // growth to 256 x 512, one of 256: the same request grows again.
    ASSERT_TRUE(font.CacheCharactersForText(u"W", 300, 0, 0, {}));
    // The sizes run from 256 x 256 to 256 x 512 to 512 x 512, and the cell side goes from 128 to
    // 256 to 512, the first one that holds the glyph.
    EXPECT_EQ(font.GetTextureWidth(), 512);
    EXPECT_EQ(font.GetTextureHeight(), 512);
    EXPECT_EQ(font.GetCellSide(), 512);
    EXPECT_TRUE(font.TouchCharacter('W', 300, 0));
}

TEST_F(TextTest, TextureGrowthStopsAtTheLimit)
{
    Font& font = MakeDynamicFont(16);
    // A square texture doubles its height, and one higher than wide then doubles its width, so
    // every second step is square again.
    const std::pair<int, int> sizes[] = {{256, 512},   {512, 512},   {512, 1024},  {1024, 1024},
                                         {1024, 2048}, {2048, 2048}, {2048, 4096}, {4096, 4096}};
    for (const auto& [width, height] : sizes)
    {
        font.GrowTexture(0);
        EXPECT_EQ(font.GetTextureWidth(), width);
        EXPECT_EQ(font.GetTextureHeight(), height);
    }
    // A texture of exactly 4096 x 4096 is still allowed. Only the ninth growth goes past the limit
    // and makes the reset fail.
    EXPECT_TRUE(font.ResetDynamicTexture());
    font.GrowTexture(0);
    LogCapture log;
    EXPECT_FALSE(font.ResetDynamicTexture());
    EXPECT_TRUE(log.Contains("Failed to update dynamic font (Test font) texture; all the needed characters do not "
                             "fit onto a single texture (max size 4096). Try using less text or a smaller font size."));
    EXPECT_EQ(font.GetTextureHeight(), 4096);

    // A request that cannot fit under a smaller device limit fails.
    GetGraphicsCaps().maxTextureSize = 256;
    // A new font is needed, since the first one has already grown beyond the lowered limit.
    Font& small = MakeDynamicFont(16);
    log.Clear();
    EXPECT_FALSE(small.CacheCharactersForText(u"AMWOQGHNUV", 100, 0, 0, {}));
    EXPECT_TRUE(log.Contains("(max size 256)"));
}

TEST_F(TextTest, RebuildClearsCachedTextMeshes)
{
    Font& font = MakeDynamicFont(16);
    TextMeshSettings settings;
    ASSERT_NE(GetCachedTextMesh(u"cached", &font, settings), nullptr);
    EXPECT_EQ(GetTextMeshCacheSize(), 1u);
    // The overflow moves glyphs within the texture. Meshes built earlier hold texture coordinates
    // of the old layout, so they have to go.
    ASSERT_TRUE(font.CacheCharactersForText(u"AMWOQGHNUV", 100, 0, 0, {}));
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
}

// The script side's font class as a texture rebuild calls it by name: it
// keeps the fonts it was told about.
class RebuiltFontScripts : public System::Object
{
public:
    static void InvokeTextureRebuilt_Internal(System::Object* font) { s_Fonts.push_back(font); }
    static inline std::vector<System::Object*> s_Fonts;
};
// The class is registered while the program's globals are set up, before a test runs. The method
// name has to stay the one the test below looks up, with one argument.
const auto s_RebuiltFontScripts =
    Moxtar::ClassBuilder<RebuiltFontScripts>("TextTests.dll", "TextTests", "RebuiltFontScripts")
        .Method<&RebuiltFontScripts::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal");

TEST_F(TextTest, RebuildTellsScriptsOnceWithTheFontsScriptObject)
{
    // Script calls need the runtime, which stays up once started.
    if (ScriptDomainGet() == nullptr)
    {
        const char* arguments[] = {""};
        // No internal calls are needed here, so the list is empty; it is set before the runtime
        // starts.
        SetInternalCallRegistrationList([] {});
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    }
    Font& font = MakeDynamicFont(16);
    auto& scripts = *static_cast<MoxtarManager*>(MakeObject(ClassID::MoxtarManager));
    // The rebuild call is pointed at the recording method above, through a manager that belongs to
    // this test.
    scripts.GetCommonScriptingClasses().fontInvokeTextureRebuilt =
        ScriptClassFindMethod(Moxtar::TypeOf<RebuiltFontScripts>(), "InvokeTextureRebuilt_Internal", 1);
    SetManagerPtrInContext(ManagerContext::kMoxtarManager, &scripts);
    // The manager is taken out of the context when the body ends, also after a failed ASSERT, so
    // that it is not left there once the object is gone.
    struct ClearManager
    {
        ~ClearManager() { SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr); }
    } clearManager;
    ScriptObject* scriptFont = ScriptObjectNew(Moxtar::TypeOf<RebuiltFontScripts>());
    FakeScriptingBridge bridge;
    // Only the font under test has a script object; other objects get null. The lambda refers to
    // locals declared before the bridge, which therefore outlive it.
    bridge.getOrCreateScriptObject = [&](Object* object) {
        return object == &font ? ToBridge(scriptFont) : ScriptingObjectPtr();
    };
    RebuiltFontScripts::s_Fonts.clear();

    // Glyphs that fit rebuild nothing.
    ASSERT_TRUE(font.CacheCharactersForText(u"ab", 0, 0, 0, {}));
    EXPECT_TRUE(RebuiltFontScripts::s_Fonts.empty());
    // An overflow rebuilds (and grows) the texture once.
    ASSERT_TRUE(font.CacheCharactersForText(u"AMWOQGHNUV", 100, 0, 0, {}));
    ASSERT_EQ(RebuiltFontScripts::s_Fonts.size(), 1u);
    EXPECT_EQ(RebuiltFontScripts::s_Fonts[0], scriptFont);
    // An awake clears the texture; it tells scripts after a load (mode 0 or
    // odd) and drops the cached text meshes unless the load was threaded
    // (even modes).
    struct Case
    {
        int mode;
        bool told;
        bool flushed;
    };
    const Case cases[] = {{kDefaultAwakeFromLoad, true, true},
                          {kDidLoadThreaded, true, false},
                          {kInstantiateOrCreateFromCodeAwakeFromLoad, false, true}};
    for (const Case& c : cases)
    {
        RebuiltFontScripts::s_Fonts.clear();
        // Each case starts with one cached mesh and some packed glyphs, so that both clears can be
        // seen. The two letters fit, so packing them neither tells scripts nor drops the mesh.
        ASSERT_NE(GetCachedTextMesh(u"cached", &font, TextMeshSettings()), nullptr);
        ASSERT_TRUE(font.CacheCharactersForText(u"ab", 0, 0, 0, {}));
        font.AwakeAfterLoad(c.mode);
        EXPECT_TRUE(font.GetCharacterRects().empty()) << c.mode;
        EXPECT_EQ(RebuiltFontScripts::s_Fonts.size(), c.told ? 1u : 0u) << c.mode;
        EXPECT_EQ(GetTextMeshCacheSize(), c.flushed ? 0u : 1u) << c.mode;
        // The threaded case leaves its mesh behind; without this it would carry over into the next
        // case.
        ClearTextMeshCache();
    }
    // The list is static and holds plain pointers, which should not outlast the test.
    RebuiltFontScripts::s_Fonts.clear();
}
} // namespace
