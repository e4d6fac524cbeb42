// The natives of fonts and text generators, called by their registered names.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Tests/UIApiTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/Tests/FakeOSFonts.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace ScriptingTests
{
namespace
{
// The form RaisedMessage gives back: the exception's type, a colon and its message.
constexpr const char* kGetRef = "NullReferenceException: GetRef";

// Arguments are matched by position alone, and numbers and bools convert into each other silently,
// so a swapped pair would still compile. Keep the order in step with the call in Populate.
typedef bool PopulateCall(ScriptObject*, ScriptString*, ScriptObject*, const ColorRGBAf*, int32_t, float, float,
                          int32_t, bool, bool, int32_t, int32_t, int32_t, int32_t, bool, int32_t, float, float, float,
                          float, bool);

std::string ReadTestFont()
{
    // Binary mode keeps the font's bytes as they are. A file that cannot be opened gives an empty
    // string and no error, so a wrong folder shows up only later, as a font without data.
    std::ifstream stream(std::string(ORVEX_TEST_FONT_FOLDER) + "/DejaVuSans.ttf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Fonts with a set of operating-system fonts the test fills, and textures up
// to 4096.
class TextApi : public UIApiTest
{
protected:
    void SetUp() override
    {
        UIApiTest::SetUp();
        // The caps are global, so the whole structure is saved and not just the one limit changed
        // below.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
    }

    void TearDown() override
    {
        // The base is torn down while the limit of 4096 still holds, and the caps are put back
        // last.
        UIApiTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }

    // 16 pixels, lines 20.5 high: every printable character 8 x 12 with an
    // advance of 10.
    Font& MakeStaticFont()
    {
        Font& font = MakeAsset<Font>();
        font.SetFontSize(16);
        font.SetLineSpacing(20.5f);
        // Codes 32 to 126 each get a strip 1/128 wide in the texture: 'A' is 65, so its strip
        // starts at 33/128. The last one ends at 95/128, inside the texture. The negative height
        // makes a glyph run from 0 down to -12.
        for (uint32_t c = 32; c < 127; ++c)
            font.AddCharacterInfo(Rectf(float(c - 32) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f),
                                  Rectf(1.0f, 0.0f, 8.0f, -12.0f), c, false, 0, 0, 10.0f);
        return font;
    }

    // DejaVu Sans from its own data, with its texture.
    Font& MakeDynamicFont(int size)
    {
        Font& font = MakeAsset<Font>();
        font.SetConvertCase(Font::kDynamicFont);
        font.SetFontSize(size);
        const std::string data = ReadTestFont();
        font.SetFontData(data.data(), data.size());
        font.SetTexture(PPtr<Texture>(&MakeAsset<::Texture2D>()));
        font.SetFontNames({"Test"});
        // Comes last, so that the font wakes with its size, data, texture and names already set.
        font.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return font;
    }

    // Fixes all the settings the tests don't vary. The 100 and 50 are the extents the read-out
    // test expects back. A null font is allowed and gives false, but a generator without its block
    // raises.
    static bool Populate(ScriptObject* generator, const char16_t* text, ScriptObject* font, const ColorRGBAf& color,
                         int32_t fontSize)
    {
        return NativeCall<PopulateCall>("OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp")(
            generator, Moxtar::NewString(text), font, &color, fontSize, 1.0f, 1.0f, 0, false, false, 0, 0, 0, 0, false,
            0, 100.0f, 50.0f, 0.0f, 1.0f, false);
    }

    static int32_t Count(const char* native, ScriptObject* generator)
    {
        return NativeCall<int32_t(ScriptObject*)>(native)(generator);
    }

    // The result is used without a null check, so the native must return an empty array when there
    // is nothing to give. The part of the test without a font relies on that.
    static int32_t ArrayLength(const char* native, ScriptObject* generator)
    {
        return NativeCall<ScriptArray*(ScriptObject*)>(native)(generator)->get_Length();
    }

    // The list is passed on unchecked, so that a test can hand in null and see the native raise.
    static void Fill(const char* native, ScriptObject* generator, ScriptObject* list)
    {
        NativeCall<void(ScriptObject*, ScriptObject*)>(native)(generator, list);
    }

    GraphicsCaps m_SavedCaps;
    FakeOSFonts m_OSFonts;
};

TEST_F(TextApi, GeneratorReadOutsFollowTheValidFlagWhileListsCopyTheLastResults)
{
    ScriptObject* font = ScriptOf(MakeStaticFont());
    RunThenClearStack([this, font] {
        TextGeneratorHolder* generator = NewTextGenerator();
        const ColorRGBAf color(1.0f, 0.5f, 0.0f, 2.0f);
        ASSERT_TRUE(Populate(generator, u"Hello", font, color, 16));
        // Six characters of four vertices each: the five letters of "Hello" and one more entry the
        // generator adds at the end.
        EXPECT_EQ(Count("OrvexEngine.TextGenerator::get_vertexCount", generator), 24);
        EXPECT_EQ(Count("OrvexEngine.TextGenerator::get_characterCount", generator), 6);
        EXPECT_EQ(Count("OrvexEngine.TextGenerator::get_lineCount", generator), 1);
        EXPECT_EQ(Count("OrvexEngine.TextGenerator::get_fontSizeUsedForBestFit", generator), 16);
        EXPECT_EQ(ArrayLength("OrvexEngine.TextGenerator::GetVerticesArray", generator), 24);
        EXPECT_EQ(ArrayLength("OrvexEngine.TextGenerator::GetCharactersArray", generator), 6);
        EXPECT_EQ(ArrayLength("OrvexEngine.TextGenerator::GetLinesArray", generator), 1);
        Rectf extents;
        NativeCall<void(ScriptObject*, Rectf*)>("OrvexEngine.TextGenerator::INTERNAL_get_rectExtents")(generator,
                                                                                                       &extents);
        EXPECT_EQ(extents.x, 0.0f);
        // The extents come back slightly larger than the 100 and 50 asked for. The tolerance of
        // EXPECT_FLOAT_EQ is far smaller than that margin, so a plain 100 would fail.
        EXPECT_FLOAT_EQ(extents.width, 100.0001f);
        EXPECT_FLOAT_EQ(extents.height, 50.0001f);

        ScriptList<UIVertex>* vertices = NewList<UIVertex>(0, 32);
        // Room for 32 is enough for 24 vertices, so the list must be filled in place. The array is
        // remembered to show that it was not replaced.
        Moxtar::Array<UIVertex>* kept = vertices->_items;
        Fill("OrvexEngine.TextGenerator::GetVerticesInternal", generator, vertices);
        EXPECT_EQ(vertices->_items, kept);
        ASSERT_EQ(vertices->get_Count(), 24);
        // Channels are clamped and then rounded: 0.5 times 255 is 127.5 and becomes 128, and the
        // alpha of 2.0 becomes 255.
        EXPECT_EQ((*vertices)[0].color, ColorRGBA32(255, 128, 0, 255));
        ScriptList<UICharInfo>* characters = NewList<UICharInfo>(0, 2);
        Fill("OrvexEngine.TextGenerator::GetCharactersInternal", generator, characters);
        // Room for 2 is too little for 6 characters. The new array has exactly the length needed,
        // with no spare room.
        EXPECT_EQ(characters->_items->get_Length(), 6);
        // The width reported is the advance of 10, not the 8 of the glyph's rectangle.
        EXPECT_EQ((*characters)[1].charWidth, 10.0f);

        // Without a font the arrays and counts give nothing, the lists still
        // copy what the last generation left.
        EXPECT_FALSE(Populate(generator, u"Other", nullptr, color, 16));
        EXPECT_EQ(Count("OrvexEngine.TextGenerator::get_vertexCount", generator), 0);
        EXPECT_EQ(Count("OrvexEngine.TextGenerator::get_characterCount", generator), 0);
        EXPECT_EQ(Count("OrvexEngine.TextGenerator::get_lineCount", generator), 0);
        EXPECT_EQ(ArrayLength("OrvexEngine.TextGenerator::GetVerticesArray", generator), 0);
        EXPECT_EQ(ArrayLength("OrvexEngine.TextGenerator::GetCharactersArray", generator), 0);
        EXPECT_EQ(ArrayLength("OrvexEngine.TextGenerator::GetLinesArray", generator), 0);
        ScriptList<UIVertex>* copied = NewList<UIVertex>(0, 0);
        Fill("OrvexEngine.TextGenerator::GetVerticesInternal", generator, copied);
        // The 24 vertices are those of "Hello"; the failed generation of "Other" cleared the valid
        // flag but not the results.
        EXPECT_EQ(copied->get_Count(), 24);
        ScriptList<UILineInfo>* lines = NewList<UILineInfo>(0, 0);
        Fill("OrvexEngine.TextGenerator::GetLinesInternal", generator, lines);
        ASSERT_EQ(lines->get_Count(), 1);
        EXPECT_EQ((*lines)[0].height, 21) << "20.5 rounded";
    });
}

TEST_F(TextApi, GeneratorsWithoutTheirBlockRaiseGetRef)
{
    RunThenClearStack([this] {
        TextGeneratorHolder* generator = NewTextGenerator();
        // The generator still has its block here, so the only thing wrong is the list, and the
        // message names it.
        EXPECT_EQ(
            RaisedMessage([generator] { Fill("OrvexEngine.TextGenerator::GetLinesInternal", generator, nullptr); }),
            "ArgumentException: The results list cannot be null");
        const auto dispose = NativeCall<void(ScriptObject*)>("OrvexEngine.TextGenerator::Dispose_cpp");
        // A second dispose and one of null must both pass quietly, since a generator may be
        // disposed of more than once.
        dispose(generator);
        dispose(generator);
        dispose(nullptr);
        for (ScriptObject* object : {static_cast<ScriptObject*>(generator), static_cast<ScriptObject*>(nullptr)})
        {
            EXPECT_EQ(RaisedMessage([object] { Count("OrvexEngine.TextGenerator::get_vertexCount", object); }),
                      kGetRef);
            // The block is looked up before the font is considered: with a live generator a null
            // font only gives false, here it raises.
            EXPECT_EQ(RaisedMessage([object] { Populate(object, u"x", nullptr, ColorRGBAf(), 0); }), kGetRef);
        }
    });
}

TEST_F(TextApi, FontsMadeByScriptsAreBoundToTheirScriptObjects)
{
    RunThenClearStack([this] {
        // At first a script object alone. Internal_CreateFont makes the native font and ties the
        // two together, after which the cached pointer can be read.
        ScriptObject* self = NewScriptObjectForClassID(Font::kClassID);
        ASSERT_NE(self, nullptr);
        NativeCall<void(ScriptObject*, ScriptString*)>("OrvexEngine.Font::Internal_CreateFont")(
            self, Moxtar::NewString(u"Made"));
        auto* font = static_cast<Font*>(ScriptObjectCachedPtr(self));
        ASSERT_NE(font, nullptr);
        // This font was made by the native and not by MakeAsset, so it has to be added to the
        // fixture's assets by hand.
        m_Assets.push_back(font);
        // The tie holds in both directions: asking the font for its script object must give this
        // very one and not a second wrapper.
        EXPECT_EQ(GetOrCreateScriptObject(font), self);
        EXPECT_STREQ(font->GetName(), "Made");
        EXPECT_FALSE(NativeCall<bool(ScriptObject*)>("OrvexEngine.Font::get_dynamic")(self));

        ScriptObject* dynamicSelf = NewScriptObjectForClassID(Font::kClassID);
        auto* names = Moxtar::Array<System::String*>::New(2);
        (*names)[0] = Moxtar::NewString(u"First");
        (*names)[1] = Moxtar::NewString(u"Second");
        NativeCall<void(ScriptObject*, ScriptArray*, int32_t)>("OrvexEngine.Font::Internal_CreateDynamicFont")(
            dynamicSelf, names, 600);
        auto* dynamicFont = static_cast<Font*>(ScriptObjectCachedPtr(dynamicSelf));
        ASSERT_NE(dynamicFont, nullptr);
        m_Assets.push_back(dynamicFont);
        EXPECT_TRUE(NativeCall<bool(ScriptObject*)>("OrvexEngine.Font::get_dynamic")(dynamicSelf));
        // The size of 600 asked for above is cut down to 500.
        EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Font::get_fontSize")(dynamicSelf), 500);
        auto* read = static_cast<Moxtar::Array<System::String*>*>(
            NativeCall<ScriptArray*(ScriptObject*)>("OrvexEngine.Font::get_fontNames")(dynamicSelf));
        ASSERT_EQ(read->get_Length(), 2);
        EXPECT_EQ(Moxtar::ToUTF8((*read)[1]), "Second");
        auto* renamed = Moxtar::Array<System::String*>::New(1);
        (*renamed)[0] = Moxtar::NewString(u"Renamed");
        NativeCall<void(ScriptObject*, ScriptArray*)>("OrvexEngine.Font::set_fontNames")(dynamicSelf, renamed);
        // Setting the names replaces the whole list; neither "First" nor "Second" is left.
        EXPECT_EQ(dynamicFont->GetFontNames(), std::vector<std::string>{"Renamed"});
        // The material and texture of the font stay with it.
        m_Assets.push_back(static_cast<Material*>(dynamicFont->GetMaterial()));
        m_Assets.push_back(static_cast<Texture*>(dynamicFont->GetTexture()));
    });
}

// The byte a bool field holds, read without reading it as a bool.
uint8_t FlagByte(const bool& flag)
{
    uint8_t byte;
    // A script can leave a byte such as 2 in a bool, and reading that as a bool is undefined in
    // C++. Copying the byte out shows what is really stored.
    std::memcpy(&byte, &flag, 1);
    return byte;
}

TEST_F(TextApi, CharacterRecordsCrossAsFourteenWords)
{
    // Fourteen words of four bytes. The arrays are read and written as raw memory, so any change
    // of size would shift every record after the first.
    static_assert(sizeof(CharacterInfoRecord) == 56);
    Font& font = MakeAsset<Font>();
    font.SetLineSpacing(20.9f);
    ScriptObject* self = ScriptOf(font);
    RunThenClearStack([self, &font] {
        // The last value, 77, is an ascent written on purpose to differ from the font's: reading
        // the records back must not return it.
        auto* records = Moxtar::Array<CharacterInfoRecord>::New(2);
        (*records)[0] = {65, Rectf(0.5f, 0.25f, 0.1f, 0.2f), Rectf(1, -2, 8, -12), 9.5f, 0, 0, true, 77};
        (*records)[1] = {66, Rectf(0.0f, 0.0f, 0.1f, 0.1f), Rectf(0, 0, 7, -11), 8.0f, 0, 0, false, 0};
        // A script's bool byte other than 1 is true, and comes back as 1.
        std::memset(&(*records)[0].flipped, 2, 1);
        NativeCall<void(ScriptObject*, ScriptArray*)>("OrvexEngine.Font::set_characterInfo")(self, records);
        ASSERT_EQ(font.GetCharacterRects().size(), 2u);
        // The array's characters are all the font has: 66 is 'B' and is found, while 'C' was never
        // added.
        EXPECT_TRUE(NativeCall<bool(ScriptObject*, char16_t)>("OrvexEngine.Font::HasCharacter")(self, u'B'));
        EXPECT_FALSE(NativeCall<bool(ScriptObject*, char16_t)>("OrvexEngine.Font::HasCharacter")(self, u'C'));

        // An array of the engine assembly's glyph records, read as their words.
        ScriptArray* read = NativeCall<ScriptArray*(ScriptObject*)>("OrvexEngine.Font::get_characterInfo")(self);
        ASSERT_EQ(ScriptArrayLength(read), 2);
        // The elements are of the engine assembly's own type, not CharacterInfoRecord, so the
        // array is not cast but each element is reached by address and size.
        const auto& first =
            *static_cast<const CharacterInfoRecord*>(ScriptArrayElementAddress(read, 0, sizeof(CharacterInfoRecord)));
        EXPECT_EQ(first.index, 65);
        EXPECT_EQ(first.vert.height, -12.0f);
        EXPECT_EQ(first.advance, 9.5f);
        EXPECT_EQ(FlagByte(first.flipped), 1);
        EXPECT_EQ(FlagByte(static_cast<const CharacterInfoRecord*>(
                               ScriptArrayElementAddress(read, 1, sizeof(CharacterInfoRecord)))
                               ->flipped),
                  0);
        EXPECT_EQ(first.ascent, int32_t(font.GetAscent())) << "the ascent word is the font's";

        const auto getInfo = NativeCall<bool(ScriptObject*, char16_t, CharacterInfoRecord*, int32_t, int32_t)>(
            "OrvexEngine.Font::GetCharacterInfo");
        CharacterInfoRecord info{};
        // A marker value: when the character is missing the native returns false and must leave
        // the caller's record alone.
        info.index = -5;
        EXPECT_FALSE(getInfo(self, u'C', &info, 0, 0));
        EXPECT_EQ(info.index, -5) << "untouched";
        ASSERT_TRUE(getInfo(self, u'A', &info, 0, 0));
        EXPECT_EQ(info.index, 65);
        EXPECT_EQ(info.uv.x, 0.5f);
        EXPECT_EQ(info.vert.width, 8.0f);
        EXPECT_EQ(info.advance, 9.5f);
        EXPECT_EQ(FlagByte(info.flipped), 1);
        // The line height drops the fraction, so 20.9 gives 20. The generator's lines differ in
        // this: they round, and 20.5 gives 21.
        EXPECT_EQ(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Font::get_lineHeight")(self), 20);
    });
}

TEST_F(TextApi, FontMaterialAndRequestedCharacters)
{
    Font& font = MakeDynamicFont(16);
    ScriptObject* self = ScriptOf(font);
    Material& material = MakeAsset<Material>();
    NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.Font::set_material")(self, ScriptOf(material));
    EXPECT_EQ(font.GetMaterial().GetInstanceID(), material.GetInstanceID());
    EXPECT_EQ(NativeCall<ScriptObject*(ScriptObject*)>("OrvexEngine.Font::get_material")(self), ScriptOf(material));
    NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.Font::set_material")(self, nullptr);
    // Setting a null material clears the reference, which then has the instance ID 0.
    EXPECT_EQ(font.GetMaterial().GetInstanceID(), 0);

    // The glyph must be missing at first, or the check after the request would prove nothing. Size
    // 24 and style 1 differ from the font's own size of 16, so the request has to carry both
    // through.
    EXPECT_FALSE(font.TouchCharacter(u'Q', 24, 1));
    NativeCall<void(ScriptObject*, ScriptString*, int32_t, int32_t)>("OrvexEngine.Font::RequestCharactersInTexture")(
        self, Moxtar::NewString(u"Qx"), 24, 1);
    EXPECT_TRUE(font.TouchCharacter(u'Q', 24, 1));
    EXPECT_TRUE(font.TouchCharacter(u'x', 24, 1));
    // Only a lower bound, as the exact ascent depends on the data of the font file.
    EXPECT_GT(NativeCall<int32_t(ScriptObject*)>("OrvexEngine.Font::get_ascent")(self), 10);
}

TEST_F(TextApi, InstalledFontNamesComeFromTheOperatingSystem)
{
    // Two faces of one family. The plain "Book" face is listed by the family name alone, while
    // "Bold" is added to it, so the two names stay distinct.
    m_OSFonts.fonts = {{"DejaVuSans", "DejaVu Sans", "Book", "/fonts/a.ttf", false, false},
                       {"DejaVuSans-Bold", "DejaVu Sans", "Bold", "/fonts/b.ttf", true, false}};
    RunThenClearStack([] {
        auto* names = static_cast<Moxtar::Array<System::String*>*>(
            NativeCall<ScriptArray*()>("OrvexEngine.Font::GetOSInstalledFontNames")());
        ASSERT_EQ(names->get_Length(), 2);
        EXPECT_EQ(Moxtar::ToUTF8((*names)[0]), "DejaVu Sans");
        EXPECT_EQ(Moxtar::ToUTF8((*names)[1]), "DejaVu Sans Bold");
    });
}
} // namespace
} // namespace ScriptingTests
