// The script classes of text over their natives: glyph records and their
// metrics, fonts and their rebuilt notifications, and the text generator's
// cached layout.
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/UIApiTestSupport.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGeneratorData.h"

#include <string>
#include <utility>
#include <vector>

namespace ScriptingTests::TextScript
{
namespace
{
using OrvexEngine::CharacterInfo;
using OrvexEngine::TextGenerationSettings;
using OrvexEngine::TextGenerator;
using OrvexEngine::Vector2;

// The deprecated fields are what these records are made of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
CharacterInfo Glyph(bool flipped)
{
    // The rectangle values are binary fractions, so the tests can compare floats exactly. The quad
    // runs downward: vert.y is the top edge and the negative height puts the bottom at -2 - 12.5 =
    // -14.5. In uv the right edge is 0.375 and the top edge 0.75.
    CharacterInfo info{};
    info.uv = {0.125f, 0.25f, 0.25f, 0.5f};
    info.vert = {1.5f, -2.0f, 8.75f, -12.5f};
    info.width = 10.75f;
    info.flipped = flipped;
    info.ascent = 10;
    return info;
}

TEST(CharacterInfoRecord, MetricsAreWholePixelsAndTheirSettersKeepTheOppositeEdge)
{
    CharacterInfo glyph = Glyph(false);
    EXPECT_EQ(glyph.get_advance(), 10);
    EXPECT_EQ(glyph.get_glyphWidth(), 8);
    EXPECT_EQ(glyph.get_glyphHeight(), 12) << "-(-12.5) truncated";
    EXPECT_EQ(glyph.get_bearing(), 1);
    EXPECT_EQ(glyph.get_minX(), 1);
    EXPECT_EQ(glyph.get_maxX(), 10) << "1.5 + 8.75";
    EXPECT_EQ(glyph.get_maxY(), 8) << "10 + trunc(-2)";
    EXPECT_EQ(glyph.get_minY(), -4) << "10 + trunc(-14.5)";

    // Each setter moves one edge; the other edges stay.
    glyph.set_maxY(12);
    // The stored top is 12 - 10 = 2 with the ascent removed. The height has to become -16.5 in the
    // same call, or the bottom would leave -14.5 and get_minY would no longer give -4.
    EXPECT_EQ(glyph.vert.y, 2.0f);
    EXPECT_EQ(glyph.get_minY(), -4);
    // A new height moves the top and not the bottom: -14.5 + 20 puts vert.y at 5.5. The next
    // setter then moves the bottom to -6 - 10 = -16 and leaves that top alone.
    glyph.set_glyphHeight(20);
    EXPECT_EQ(glyph.vert.height, -20.0f);
    EXPECT_EQ(glyph.vert.y + glyph.vert.height, -14.5f) << "the bottom stays";
    glyph.set_minY(-6);
    EXPECT_EQ(glyph.vert.y + glyph.vert.height, -16.0f);
    glyph.set_minX(3);
    EXPECT_EQ(glyph.get_maxX(), 10);
    // The left edge is 3 by now, so a right edge of 20 gives a width of 17. Before this call the
    // width was 7.25, because set_minX kept the right edge at 10.25.
    glyph.set_maxX(20);
    EXPECT_EQ(glyph.vert.width, 17.0f);
    glyph.set_advance(7);
    EXPECT_EQ(glyph.width, 7.0f);
}

// The flip exchanges two corners on reading and leaves the stored uv rectangle as it is. Bottom
// left and top right therefore read the same for both glyphs, while bottom right and top left
// trade (0.375, 0.25) and (0.125, 0.75).
TEST(CharacterInfoRecord, AFlippedGlyphSwapsOnlyTheBottomRightAndTopLeftCorners)
{
    struct Corners
    {
        Vector2 bottomLeft, bottomRight, topRight, topLeft;
    };
    auto cornersOf = [](const CharacterInfo& glyph) {
        return Corners{glyph.get_uvBottomLeft(), glyph.get_uvBottomRight(), glyph.get_uvTopRight(),
                       glyph.get_uvTopLeft()};
    };
    const Corners plain = cornersOf(Glyph(false));
    const Corners flipped = cornersOf(Glyph(true));
    EXPECT_TRUE(Vector2::op_Equality(plain.bottomRight, {0.375f, 0.25f}));
    EXPECT_TRUE(Vector2::op_Equality(plain.topLeft, {0.125f, 0.75f}));
    EXPECT_TRUE(Vector2::op_Equality(flipped.bottomRight, plain.topLeft));
    EXPECT_TRUE(Vector2::op_Equality(flipped.topLeft, plain.bottomRight));
    EXPECT_TRUE(Vector2::op_Equality(flipped.bottomLeft, plain.bottomLeft));
    EXPECT_TRUE(Vector2::op_Equality(flipped.topRight, {0.375f, 0.75f}));

    // Setting a corner keeps the opposite one; on a flipped glyph the swapped
    // corner is the one written.
    CharacterInfo glyph = Glyph(true);
    glyph.set_uvBottomLeft({0, 0});
    EXPECT_TRUE(Vector2::op_Equality(glyph.get_uvTopRight(), {0.375f, 0.75f}));
    // On a flipped glyph this writes the unflipped top left: x becomes 0.0625 and the top 1. With
    // the right edge held at 0.375 the width shrinks to 0.3125, and the bottom stays at the 0 set
    // just before.
    glyph.set_uvBottomRight({0.0625f, 1});
    EXPECT_TRUE(Vector2::op_Equality(glyph.get_uvTopLeftUnFlipped(), {0.0625f, 1}));
    EXPECT_EQ(glyph.uv.x + glyph.uv.width, 0.375f) << "the right edge stays";
    // This writes the unflipped bottom right, so the right edge goes to 0.5 and the bottom to
    // 0.125. The height must drop to 0.875 for the top to stay at 1.
    glyph.set_uvTopLeft({0.5f, 0.125f});
    EXPECT_TRUE(Vector2::op_Equality(glyph.get_uvBottomRightUnFlipped(), {0.5f, 0.125f}));
    EXPECT_EQ(glyph.uv.y + glyph.uv.height, 1.0f) << "the top stays";
}
#pragma GCC diagnostic pop

// Supplies a font with fixed metrics, generators that are disposed after each test, and settings
// under which results can be worked out by hand. The mark helpers tell a cached answer from a new
// layout, which the return value of Populate does not show.
class TextScriptApi : public UIApiTest
{
protected:
    // A test may already have disposed its generator, so Dispose has to accept a second call. The
    // rebuilt handlers are static and would otherwise still be called in later tests, so they are
    // dropped here, before the base class tears down.
    void TearDown() override
    {
        for (TextGenerator* generator : m_Made)
            generator->Dispose();
        m_Made.clear();
        OrvexEngine::Font::textureRebuilt = nullptr;
        UIApiTest::TearDown();
    }

    // 16 pixels: every printable character 8 x 12 with an advance of 10.
    OrvexEngine::Font* StaticFont()
    {
        ::Font& font = MakeAsset<::Font>();
        font.SetFontSize(16);
        font.SetLineSpacing(20.0f);
        // Covers the codes 32 to 126, each with its own strip of the texture 1/128 wide; 'A', code
        // 65, starts at 33/128. The glyph height is negative because the quad extends downward
        // from its top edge.
        for (uint32_t c = 32; c < 127; ++c)
            font.AddCharacterInfo(Rectf(float(c - 32) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f),
                                  Rectf(1.0f, 0.0f, 8.0f, -12.0f), c, false, 0, 0, 10.0f);
        return Moxtar::As<OrvexEngine::Font>(reinterpret_cast<System::Object*>(GetOrCreateScriptObject(&font)));
    }

    TextGenerator* Generator(int32_t capacity = 50)
    {
        m_Made.push_back(Moxtar::New<TextGenerator>(capacity));
        return m_Made.back();
    }

    // Fields not set here stay zero, so the font size is 0, which means the font's own size, and
    // best fit is off. A static font is then laid out without a warning. The width of 100 holds
    // one "Hello" of 50 but not "Hello Hello" of 110, which the wrapping test relies on.
    static TextGenerationSettings Settings(OrvexEngine::Font* font)
    {
        TextGenerationSettings settings{};
        settings.font = font;
        settings.color = OrvexEngine::Color::get_white();
        settings.scaleFactor = 1.0f;
        settings.lineSpacing = 1.0f;
        settings.generationExtents = {100, 50};
        settings.pivot = {0, 1};
        return settings;
    }

    // A mark in the native block that only a new layout overwrites.
    static void MarkNativeLayout(TextGenerator* generator)
    {
        static_cast<TextGeneratorData*>(generator->m_Ptr)->vertexCount = kMark;
    }
    static bool LaidOutAgain(TextGenerator* generator) { return generator->get_vertexCount() != kMark; }

    // Must be a count that no text in these tests can produce. Their layouts give four vertices
    // per character plus four more, and 999 is not a multiple of four.
    static constexpr int kMark = 999;
    // Disposed after the test. A generator the collector finds unreachable
    // meanwhile is kept until its finalizer runs, at tear-down.
    std::vector<TextGenerator*> m_Made;
};

// The lists reserve room for one character more than expected: (50 + 1) * 4 = 204 vertices and 51
// characters. The default constructor thus expects 50 characters, and a capacity of 0 still leaves
// room for one quad. The line list starts at 20.
TEST_F(TextScriptApi, ListsAreSizedForTheExpectedCharacters)
{
    TextGenerator* generator = Moxtar::New<TextGenerator>();
    m_Made.push_back(generator);
    EXPECT_EQ(generator->m_Verts->get_Capacity(), 204);
    EXPECT_EQ(generator->m_Characters->get_Capacity(), 51);
    EXPECT_EQ(generator->m_Lines->get_Capacity(), 20);
    TextGenerator* small = Generator(0);
    EXPECT_EQ(small->m_Verts->get_Capacity(), 4);
    EXPECT_EQ(small->m_Characters->get_Capacity(), 1);
}

TEST_F(TextScriptApi, ARepeatedRequestIsAnsweredFromTheLastLayout)
{
    OrvexEngine::Font* font = StaticFont();
    TextGenerator* generator = Generator();
    System::String* text = Moxtar::NewString(u"Hello");
    const TextGenerationSettings settings = Settings(font);
    ASSERT_TRUE(generator->Populate(text, settings));
    EXPECT_EQ(generator->get_vertexCount(), 24);

    struct Case
    {
        const char* what;
        void (*change)(TextGenerationSettings&);
        bool laidOut;
    };
    const Case cases[] = {
        {"same string and settings", [](TextGenerationSettings&) {}, false},
        {"generateOutOfBounds alone", [](TextGenerationSettings& s) { s.generateOutOfBounds = true; }, false},
        {"a compared field", [](TextGenerationSettings& s) { s.lineSpacing = 2.0f; }, true},
    };
    for (const Case& c : cases)
    {
        MarkNativeLayout(generator);
        TextGenerationSettings changed = settings;
        c.change(changed);
        // The text is a new string object each time, so the cache has to compare the characters
        // and not the reference.
        EXPECT_TRUE(generator->Populate(Moxtar::NewString(u"Hello"), changed)) << c.what;
        EXPECT_EQ(LaidOutAgain(generator), c.laidOut) << c.what;
        // Puts the original request back as the last layout. Without it a case would be compared
        // with the settings of the case before it, such as a line spacing of 2.
        generator->Populate(text, settings);
    }

    MarkNativeLayout(generator);
    generator->Populate(Moxtar::NewString(u"Other"), settings);
    EXPECT_TRUE(LaidOutAgain(generator)) << "another string";
    MarkNativeLayout(generator);
    generator->Invalidate();
    generator->Populate(Moxtar::NewString(u"Other"), settings);
    EXPECT_TRUE(LaidOutAgain(generator)) << "after Invalidate";

    // The preferred width lays out without limits, so the caller's own
    // settings are laid out again afterwards.
    EXPECT_FLOAT_EQ(generator->GetPreferredWidth(text, settings), 50.0f) << "five advances of 10";
    MarkNativeLayout(generator);
    generator->Populate(text, settings);
    EXPECT_TRUE(LaidOutAgain(generator)) << "after GetPreferredWidth";
    EXPECT_EQ(m_Console.Text(), "");
}

// The preferred height lifts the vertical limit alone: the text still wraps
// at the extents' width, where the preferred width lays it out on one line.
TEST_F(TextScriptApi, ThePreferredHeightKeepsTheWidthsWrapping)
{
    OrvexEngine::Font* font = StaticFont();
    TextGenerator* generator = Generator();
    const TextGenerationSettings settings = Settings(font);
    System::String* three = Moxtar::NewString(u"Hello Hello Hello");
    // The height of one line serves as the unit, so the test does not depend on how the font's
    // line height is computed. Three lines spaced 20 apart do not fit into the extents' height of
    // 50, so the tripled result also shows that the vertical limit is lifted.
    const float oneLine = generator->GetPreferredHeight(Moxtar::NewString(u"Hello"), settings);
    EXPECT_GT(oneLine, 0.0f);
    EXPECT_FLOAT_EQ(generator->GetPreferredHeight(three, settings), 3 * oneLine) << "one word a line";
    EXPECT_FLOAT_EQ(generator->GetPreferredWidth(three, settings), 170.0f) << "seventeen advances on one line";
    TextGenerationSettings wide = settings;
    wide.horizontalOverflow = OrvexEngine::HorizontalTextOverflow::Overflow;
    EXPECT_FLOAT_EQ(generator->GetPreferredHeight(three, wide), oneLine);
}

TEST_F(TextScriptApi, AStaticFontIsLaidOutAtItsOwnSizeWithoutBestFit)
{
    OrvexEngine::Font* font = StaticFont();
    TextGenerator* generator = Generator();
    TextGenerationSettings settings = Settings(font);
    settings.fontSize = 12;
    settings.bestFit = true;
    settings.bestFitMinSize = 2;
    settings.bestFitMaxSize = 12;
    ASSERT_TRUE(generator->Populate(Moxtar::NewString(u"Hi"), settings));
    // One warning is for the size of 12 and one for best fit. The request still succeeds, because
    // both settings are replaced for the layout instead of being refused.
    EXPECT_EQ(m_Console.Lines().size(), 2u) << m_Console.Text();
    EXPECT_TRUE(m_Console.Contains("Font size and style can only be changed on a dynamic font"));
    EXPECT_TRUE(m_Console.Contains("Best fit needs a dynamic font"));
    // Laid out at size 0 (the font's own) without best fit, which would
    // have reported a size between 2 and 12.
    EXPECT_EQ(generator->get_fontSizeUsedForBestFit(), 0);
    // The cache keeps what the caller asked for, not the replaced values. If it kept size 0
    // without best fit, the same request would differ from it each time and would warn again on
    // every call.
    EXPECT_EQ(generator->m_LastSettings.fontSize, 12);
    EXPECT_TRUE(generator->m_LastSettings.bestFit);

    // The stored settings are the caller's: the same request is not laid out
    // again, nor warned about.
    m_Console.Clear();
    MarkNativeLayout(generator);
    generator->Populate(Moxtar::NewString(u"Hi"), settings);
    EXPECT_FALSE(LaidOutAgain(generator));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(TextScriptApi, ResultListsAreFetchedOncePerLayoutAndReused)
{
    OrvexEngine::Font* font = StaticFont();
    TextGenerator* generator = Generator();
    EXPECT_EQ(generator->get_characterCountVisible(), 0) << "nothing laid out yet";
    generator->Populate(Moxtar::NewString(u"Hello"), Settings(font));
    auto* verts = generator->get_verts();
    EXPECT_EQ(verts->get_Count(), 24);
    EXPECT_EQ(generator->get_characters()->get_Count(), 6);
    EXPECT_EQ(generator->get_lines()->get_Count(), 1);
    EXPECT_EQ(generator->get_characterCountVisible(), 5);

    // Fetched again only after a new layout, into the same list.
    (*verts)[0].position.x = 1234.0f;
    EXPECT_EQ((*generator->get_verts())[0].position.x, 1234.0f);
    generator->Populate(Moxtar::NewString(u"Hey"), Settings(font));
    EXPECT_EQ(generator->get_verts(), verts);
    EXPECT_EQ(verts->get_Count(), 16);
    EXPECT_NE((*verts)[0].position.x, 1234.0f);
    EXPECT_EQ(generator->GetVerticesArray()->get_Length(), 16);
    EXPECT_EQ(generator->GetLinesArray()->get_Length(), 1);

    // One quad per visible character after the first four vertices, never
    // below none nor beyond the string's five characters; an empty string has
    // none whatever the vertices.
    auto* block = static_cast<TextGeneratorData*>(generator->m_Ptr);
    generator->Populate(Moxtar::NewString(u"Hello"), Settings(font));
    // The count is (vertices - 4) / 4 in whole numbers, held between 0 and the string's length. So
    // 23 vertices give 19 / 4 = 4, 3 vertices would go negative and give 0, and 400 would give 99
    // but stop at 5.
    const std::pair<int, int32_t> visibleByVertexCount[] = {{0, 0}, {3, 0}, {7, 0}, {8, 1}, {23, 4}, {400, 5}};
    for (const auto& [vertexCount, visible] : visibleByVertexCount)
    {
        block->vertexCount = vertexCount;
        EXPECT_EQ(generator->get_characterCountVisible(), visible) << vertexCount << " vertices";
    }
    generator->Populate(Moxtar::NewString(u""), Settings(font));
    block->vertexCount = 400;
    EXPECT_EQ(generator->get_characterCountVisible(), 0);
    EXPECT_EQ(OrvexEngine::Font::GetMaxVertsForString(Moxtar::NewString(u"abc")), 16);

    // Dispose releases the native block, so a later read raises a script exception instead of
    // reaching freed memory.
    generator->Dispose();
    EXPECT_EQ(RaisedMessage([generator] { generator->get_vertexCount(); }), "NullReferenceException: GetRef");
}

// Accepts null because the internal notification passes its argument to the static handlers before
// it checks it. The name in the log shows which font was handed over.
void RecordRebuilt(OrvexEngine::Font* font)
{
    ScriptLog().push_back("static " + (font != nullptr ? Moxtar::ToUTF8(font->get_name()) : std::string("null")));
}

void RecordRebuiltAgain(OrvexEngine::Font*)
{
    ScriptLog().push_back("static again");
}

// Follows a rebuild from the native font through the script method to the handlers. The shared log
// records the order: static handlers as they were added, then the font's own callback.
TEST_F(TextScriptApi, ARebuiltTextureNotifiesTheStaticHandlersThenTheFontsCallback)
{
    auto* font = Moxtar::New<OrvexEngine::Font>(Moxtar::NewString(u"Made"));
    ::Font* native = Native<::Font>(font);
    ASSERT_NE(native, nullptr);
    m_Assets.push_back(native);
    EXPECT_FALSE(font->get_dynamic());

    OrvexEngine::Font::add_textureRebuilt(System::Action<OrvexEngine::Font*>::Create<&RecordRebuilt>());
    OrvexEngine::Font::add_textureRebuilt(System::Action<OrvexEngine::Font*>::Create<&RecordRebuiltAgain>());
    font->add_textureRebuildCallback(
        OrvexEngine::Font::TextureRebuildCallback::Create<[] { ScriptLog().push_back("callback"); }>());
    // The text system finds the script method by name.
    ASSERT_TRUE(m_Manager->GetCommonScriptingClasses().fontInvokeTextureRebuilt);
    native->InvokeTextureRebuiltCallback();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"static Made", "static again", "callback"}));

    // A null font is refused after the static handlers have run.
    ScriptLog().clear();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open. The log afterwards has no "callback", since there
    // is no font to take it from.
    EXPECT_EQ(RaisedMessage([] {
                  OrvexEngine::Font::InvokeTextureRebuilt_Internal(nullptr);
              }).rfind("NullReferenceException", 0),
              0u);
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"static null", "static again"}));
}
} // namespace
} // namespace ScriptingTests::TextScript
