// The layout over a static font whose printable characters are 10 pixels
// wide (the space 4) and whose lines are 20 pixels high.
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cfloat>

namespace
{
struct Layout
{
    dynamic_array<UIVertex> vertices{kMemTempAlloc};
    std::unique_ptr<TextMeshGenerator> generator;
    bool fits = false;
};

std::unique_ptr<Layout> RunLayout(Font& font, const char16_t* text, TextMeshGenerator::Settings settings)
{
    auto layout = std::make_unique<Layout>();
    settings.text = text;
    settings.font = &font;
    layout->vertices.resize(4 * (settings.text.size() + 1), UIVertex{});
    layout->generator = std::make_unique<TextMeshGenerator>(settings, layout->vertices);
    layout->generator->Begin();
    layout->fits = layout->generator->Generate();
    return layout;
}

std::string LineStarts(const TextMeshGenerator& generator)
{
    std::string text;
    for (const TextMeshGenerator::Line& line : generator.GetLines())
        text += (text.empty() ? "" : " ") + std::to_string(line.startCharacter);
    return text;
}

std::string CursorXs(const TextMeshGenerator& generator)
{
    std::string text;
    for (const Vector2f& cursor : generator.GetCursorPositions())
        text += (text.empty() ? "" : " ") + std::to_string(int(cursor.x)) + "," + std::to_string(int(cursor.y));
    return text;
}

TEST_F(TextTest, LayoutCases)
{
    Font& font = MakeStaticFont();
    struct Case
    {
        const char16_t* text;
        float boxWidth;
        float boxHeight;
        int tabSize;
        int alignment;
        bool outOfBounds;
        bool fits;
        int vertexCount;
        const char* lines;
        const char* cursors;
    };
    const Case cases[] = {
        // An empty text: the end position's quad and one line.
        {u"", 0, FLT_MAX, 4, 0, false, true, 4, "0", "0,0"},
        {u"a\nb", 0, FLT_MAX, 4, 0, false, true, 16, "0 2", "0,0 10,0 0,20 10,20"},
        // Tab stops 16 apart (a space of 4 times 4).
        {u"\t\tx", 0, FLT_MAX, 4, 0, false, true, 16, "0", "0,0 16,0 32,0 42,0"},
        // A tab width of 0 moves the pen nowhere.
        {u"\tx", 0, FLT_MAX, 0, 0, false, true, 12, "0", "0,0 0,0 10,0"},
        // A tab whose stop lies beyond the box ends the line.
        {u"aa\tb", 30, FLT_MAX, 4, 0, false, true, 20, "0 3", "0,0 10,0 20,0 0,20 10,20"},
        // The word that crosses 50 moves to the next line as a whole.
        {u"aaa bbb", 50, FLT_MAX, 4, 0, false, true, 32, "0 4", "0,0 10,0 20,0 30,0 0,20 10,20 20,20 30,20"},
        // A word longer than the box breaks before the character that crosses.
        {u"aaaaaaa", 50, FLT_MAX, 4, 0, false, true, 32, "0 5", "0,0 10,0 20,0 30,0 40,0 0,20 10,20 20,20"},
        // A character wider than the box records an empty line, then stands
        // alone on the next one.
        {u"ab", 5, FLT_MAX, 4, 0, false, true, 12, "0 0 1", "0,20 0,40 10,40"},
        // Right alignment moves each line by its width.
        {u"ab\nc", 0, FLT_MAX, 4, 2, false, true, 20, "0 3", "-20,0 -10,0 0,0 -10,20 0,20"},
        // A line feed aligns by the full width, trailing spaces included...
        {u"a \nb", 0, FLT_MAX, 4, 2, false, true, 20, "0 3", "-14,0 -4,0 0,0 -10,20 0,20"},
        // ...a wrap by the width before the spaces at the break.
        {u"aaa bbb", 50, FLT_MAX, 4, 2, false, true, 32, "0 4", "-30,0 -20,0 -10,0 0,0 -30,20 -20,20 -10,20 0,20"},
        // Box height one line high: the second line does not fit.
        {u"a\nb", 0, 20, 4, 0, false, false, 8, "0", "0,0 10,0 0,0 0,0"},
        // Out of bounds: still false, but every character is laid out.
        {u"a\nb", 0, 20, 4, 0, true, false, 16, "0 2", "0,0 10,0 0,20 10,20"},
    };
    for (const Case& c : cases)
    {
        TextMeshGenerator::Settings settings;
        settings.box = Vector2f(c.boxWidth, c.boxHeight);
        settings.tabSize = c.tabSize;
        settings.alignment = c.alignment;
        settings.generateOutOfBounds = c.outOfBounds;
        const std::unique_ptr<Layout> layout = RunLayout(font, c.text, settings);
        const TextMeshGenerator& generator = *layout->generator;
        const std::u16string text(c.text);
        const std::string label(text.begin(), text.end());
        EXPECT_EQ(layout->fits, c.fits) << label;
        EXPECT_EQ(generator.GetVertexCount(), c.vertexCount) << label;
        EXPECT_EQ(LineStarts(generator), c.lines) << label;
        EXPECT_EQ(CursorXs(generator), c.cursors) << label;
    }
}

// The client's buffer decides how many characters are laid out; 16-bit
// indices cut a longer text off with a warning.
TEST_F(TextTest, LayoutCharacterLimit)
{
    Font& font = MakeStaticFont();
    TextMeshGenerator::Settings settings;
    settings.box = Vector2f(0.0f, FLT_MAX);
    struct Case
    {
        size_t length;
        size_t vertices;
        int limit;
        bool warns;
    };
    const Case cases[] = {
        // Room for three characters and the end: the rest is silently left out.
        {6, 16, 3, false},
        // No room even for the end.
        {2, 0, -1, false},
        {2, 3, 0, false},
        {16382, 4 * 16383, 16382, false},
        {16383, 4 * 16384, 16382, true},
    };
    for (const Case& c : cases)
    {
        const std::u16string text(c.length, u'a');
        dynamic_array<UIVertex> vertices(kMemTempAlloc);
        vertices.resize(c.vertices, UIVertex{});
        settings.text = text;
        settings.font = &font;
        TextMeshGenerator generator(settings, vertices);
        LogCapture log;
        generator.Begin();
        generator.Generate();
        SCOPED_TRACE(c.length);
        EXPECT_EQ(generator.GetCharacterLimit(), c.limit);
        EXPECT_EQ(log.Count("String too long for TextMeshGenerator. Cutting off characters."), c.warns ? 1 : 0);
        EXPECT_EQ(generator.GetVertexCount(), 4 * (c.limit + 1));
        EXPECT_EQ(generator.GetCursorPositions().size(), size_t(c.limit + 1));
        if (c.limit > 0)
        {
            EXPECT_EQ(generator.GetCursorPositions().back().x, 10.0f * float(c.limit));
        }
    }
}

TEST_F(TextTest, LayoutKeepsItsOwnCopyOfTheText)
{
    Font& font = MakeStaticFont();
    std::u16string text = u"a\nb";
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize(16, UIVertex{});
    TextMeshGenerator::Settings settings;
    settings.text = text;
    settings.font = &font;
    settings.box = Vector2f(0.0f, FLT_MAX);
    TextMeshGenerator generator(settings, vertices);
    text.assign(u"abc");
    generator.Begin();
    EXPECT_TRUE(generator.Generate());
    EXPECT_EQ(LineStarts(generator), "0 2");
}

TEST_F(TextTest, LayoutBoundsAndQuads)
{
    Font& font = MakeStaticFont();
    TextMeshGenerator::Settings settings;
    settings.box = Vector2f(0.0f, FLT_MAX);
    settings.color = ColorRGBA32(1, 2, 3, 4);
    std::unique_ptr<Layout> layout = RunLayout(font, u"", settings);
    EXPECT_EQ(layout->generator->GetTextBounds(), Rectf(0.0f, 0.0f, 0.0f, 20.0f));

    // The spaces at a wrap count in the widest line.
    settings.box = Vector2f(50.0f, FLT_MAX);
    settings.alignment = 2;
    layout = RunLayout(font, u"aaa bbb", settings);
    EXPECT_EQ(layout->generator->GetTextBounds(), Rectf(-34.0f, 0.0f, 34.0f, 40.0f));

    settings.box = Vector2f(0.0f, FLT_MAX);
    settings.alignment = 1;
    layout = RunLayout(font, u"ab", settings);
    EXPECT_EQ(layout->generator->GetTextBounds(), Rectf(-10.0f, 0.0f, 20.0f, 20.0f));
    // The glyph quad of b: corners from the pen at x 10 - 10 (centred), y 0.
    const UIVertex* b = &layout->vertices[4];
    EXPECT_EQ(b[0].position, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(b[2].position, Vector3f(9.0f, 12.0f, 0.0f));
    EXPECT_EQ(b[0].color, ColorRGBA32(1, 2, 3, 4));
    const dynamic_array<uint16_t>& indices = layout->generator->GetIndices(0);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()),
              (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
}

TEST_F(TextTest, LayoutMaterialsTagsAndKerning)
{
    Font& font = MakeStaticFont();
    TextMeshGenerator::Settings settings;
    settings.box = Vector2f(0.0f, FLT_MAX);
    settings.richText = true;
    LogCapture log;
    std::unique_ptr<Layout> layout = RunLayout(font, u"a<material=9>b</material>", settings);
    EXPECT_EQ(log.Count("Only 8 materials are allowed per TextMesh."), 1);
    EXPECT_EQ(layout->generator->GetMaterialCount(), 1);
    EXPECT_EQ(layout->generator->GetIndices(0).size(), 12u);
    layout = RunLayout(font, u"a<material=2>b</material>", settings);
    EXPECT_EQ(layout->generator->GetMaterialCount(), 3);
    EXPECT_EQ(layout->generator->GetIndices(2).size(), 6u);

    // Tag characters are empty quads and take no room.
    layout = RunLayout(font, u"<b>a</b>b", settings);
    EXPECT_EQ(layout->generator->GetCursorPositions()[8].x, 10.0f);
    EXPECT_EQ(layout->generator->GetVertexCount(), 40);

    // Kerning applies to the second of the pair, across a space too.
    font.GetKerningValues()[{'A', 'V'}] = -3.0f;
    settings.richText = false;
    layout = RunLayout(font, u"AV A V", settings);
    EXPECT_EQ(CursorXs(*layout->generator), "0,0 10,0 17,0 21,0 31,0 35,0 42,0");
    // Pairs are found by their whole characters: U+0141 is no A.
    layout = RunLayout(font, u"\u0141V", settings);
    EXPECT_EQ(CursorXs(*layout->generator), "0,0 0,0 10,0");
}

// Mixed sizes and image quads in a dynamic font, whose ascent comes from its face.
TEST_F(TextTest, LayoutBaselinesAndImageQuads)
{
    Font& font = MakeDynamicFont(16);
    const float ascent = font.GetAscent();
    ASSERT_GT(ascent, 0.0f);
    TextMeshGenerator::Settings settings;
    settings.box = Vector2f(0.0f, FLT_MAX);
    settings.richText = true;

    // A line holding a glyph of twice the size moves the base line of all its
    // glyphs down by one ascent.
    std::unique_ptr<Layout> plain = RunLayout(font, u"a", settings);
    std::unique_ptr<Layout> mixed = RunLayout(font, u"a<size=32>b</size>", settings);
    EXPECT_FLOAT_EQ(mixed->vertices[0].position.y, plain->vertices[0].position.y + ascent);
    EXPECT_FLOAT_EQ(mixed->generator->GetLines()[0].height, 2.0f * font.GetLineSpacing());
    // The end of the text moves the glyphs only; a wrap moves the finished
    // line's cursor positions with them.
    EXPECT_FLOAT_EQ(mixed->generator->GetCursorPositions()[0].y, 0.0f);
    const std::u16string wrapped = u"a<size=32>b</size> a";
    const float lastX =
        RunLayout(font, wrapped.c_str(), settings)->generator->GetCursorPositions()[wrapped.size() - 1].x;
    settings.box.x = lastX + 1.0f;
    std::unique_ptr<Layout> wrap = RunLayout(font, wrapped.c_str(), settings);
    settings.box.x = 0.0f;
    ASSERT_EQ(LineStarts(*wrap->generator), "0 19");
    EXPECT_FLOAT_EQ(wrap->vertices[0].position.y, mixed->vertices[0].position.y);
    EXPECT_FLOAT_EQ(wrap->generator->GetCursorPositions()[0].y, ascent);

    // A size tag of 0 is the effective size times the scale.
    settings.scale = 2.0f;
    std::unique_ptr<Layout> scaled = RunLayout(font, u"<size=0>a</size>", settings);
    EXPECT_TRUE(font.TouchCharacter('a', 32, 0));
    EXPECT_FLOAT_EQ(scaled->generator->GetLines()[0].height, 2.0f * font.GetLineSpacing());
    settings.scale = 1.0f;

    // A larger glyph that wraps past a box one line high is withdrawn: the
    // finished line keeps the height of what stays on it, and its glyphs
    // their base line.
    const std::u16string big = u"aa<size=40>b</size>";
    const size_t b = big.find(u'b');
    const float bX = RunLayout(font, big.c_str(), settings)->generator->GetCursorPositions()[b].x;
    settings.box = Vector2f(bX + 1.0f, font.GetLineSpacing());
    std::unique_ptr<Layout> cut = RunLayout(font, big.c_str(), settings);
    EXPECT_FALSE(cut->fits);
    ASSERT_EQ(cut->generator->GetLines().size(), 1u);
    EXPECT_FLOAT_EQ(cut->generator->GetLines()[0].height, font.GetLineSpacing());
    EXPECT_FLOAT_EQ(cut->generator->GetTotalHeight(), font.GetLineSpacing());
    EXPECT_FLOAT_EQ(cut->vertices[4].position.y, plain->vertices[0].position.y);
    EXPECT_EQ(cut->generator->GetVertexCount(), int(4 * b));
    settings.box = Vector2f(0.0f, FLT_MAX);

    // An image quad of size 20, half as wide as high, takes the tag's last
    // quad: ascent x 20 / 16 high, the pen moves by half of that.
    const std::u16string text = u"<quad size=20 x=0.25 width=0.5 height=1>c";
    std::unique_ptr<Layout> quad = RunLayout(font, text.c_str(), settings);
    const float height = ascent * 20.0f / 16.0f;
    const size_t last = text.size() - 2;
    const UIVertex* image = &quad->vertices[4 * last];
    EXPECT_FLOAT_EQ(image[1].position.x - image[0].position.x, height / 2.0f);
    EXPECT_FLOAT_EQ(image[2].position.y - image[0].position.y, height);
    EXPECT_EQ(image[0].uv0, Vector2f(0.25f, 1.0f));
    EXPECT_EQ(image[2].uv0, Vector2f(0.75f, 0.0f));
    EXPECT_FLOAT_EQ(quad->generator->GetCursorPositions()[last + 1].x, height / 2.0f);
    const dynamic_array<uint16_t>& indices = quad->generator->GetIndices(0);
    ASSERT_GE(indices.size(), 6u);
    EXPECT_EQ(indices[2], uint16_t(4 * last));
}

TEST_F(TextTest, PixelSnappingRoundsGlyphsButNotSpaces)
{
    Font& font = MakeStaticFont();
    font.AddCharacterInfo(Rectf(0, 0, 0, 0), Rectf(1.4f, 0.0f, 8.4f, -12.0f), 'x', false, 0, 0, 10.4f);
    font.AddCharacterInfo(Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0), ' ', false, 0, 0, 4.5f);
    TextMeshGenerator::Settings settings;
    settings.box = Vector2f(0.0f, FLT_MAX);
    settings.pixelSnapping = true;
    std::unique_ptr<Layout> layout = RunLayout(font, u"x x", settings);
    const std::vector<Vector2f>& cursors = layout->generator->GetCursorPositions();
    EXPECT_FLOAT_EQ(cursors[1].x, 10.0f);
    EXPECT_FLOAT_EQ(cursors[2].x, 14.5f);
    EXPECT_FLOAT_EQ(cursors[3].x, 24.5f);
    EXPECT_FLOAT_EQ(layout->vertices[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(layout->vertices[1].position.x, 9.0f);

    // Centring a line 11 wide rounds the shift of -5.5 half up, to -5; the
    // bounds round the half width, to -6.
    font.AddCharacterInfo(Rectf(0, 0, 0, 0), Rectf(0.0f, 0.0f, 11.0f, -12.0f), 'y', false, 0, 0, 11.0f);
    settings.alignment = 1;
    layout = RunLayout(font, u"y", settings);
    EXPECT_FLOAT_EQ(layout->generator->GetCursorPositions()[0].x, -5.0f);
    EXPECT_FLOAT_EQ(layout->vertices[1].position.x, 6.0f);
    EXPECT_EQ(layout->generator->GetTextBounds(), Rectf(-6.0f, 0.0f, 11.0f, 20.0f));
}
} // namespace
