// The script text generator's layout: sizes with the scale factor, best fit,
// overflow, anchoring around a pivot and y-up output. The static font's
// printable characters are 10 pixels wide (the space 4), its lines 20 high.
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextGeneratorData.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cfloat>

namespace
{
// Populate enlarges the scaled box by this much on both axes, and reports it so unless it measures
// the text instead. The expected extents and anchors repeat the figure, so it has to follow the
// generator's own.
constexpr float kSlack = 0.0001f;

// The pivot in the middle puts the rectangle's centre at the origin, so extents of 200 x 100 span
// x -100 to 100. The settings hold the font by address, so it must outlive them.
TextGeneratorData::Settings SettingsFor(Font& font, const char* text, Vector2f extents)
{
    TextGeneratorData::Settings settings;
    settings.text = text;
    settings.font = &font;
    settings.extents = extents;
    settings.pivot = Vector2f(0.5f, 0.5f);
    return settings;
}

// Whether the text fits the box at the size, laid out as one pass of the
// generator lays it out.
bool FitsAtSize(Font& font, const std::u16string& text, int size, Vector2f box)
{
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices for each character and four for the end position: "Best fit" needs 4 * (8 + 1)
    // = 36. The generator takes its character limit from this size, so a smaller buffer would cut
    // the text off and make it seem to fit.
    vertices.resize(4 * (text.size() + 1), UIVertex{});
    TextMeshGenerator::Settings settings;
    settings.text = text;
    settings.font = &font;
    settings.fontSize = size;
    settings.box = box;
    settings.pixelSnapping = true;
    TextMeshGenerator generator(settings, vertices);
    // Generate runs only after Begin succeeds, and a failure of either counts as not fitting.
    return generator.Begin() && generator.Generate();
}

using TextGeneratorDataTest = TextTest;

TEST_F(TextGeneratorDataTest, TheScaleFactorMultipliesTheSizeAndTheExtents)
{
    Font& font = MakeDynamicFont(14);
    TextGeneratorData scaled;
    TextGeneratorData::Settings settings = SettingsFor(font, "Scaled text", Vector2f(100.0f, 50.0f));
    settings.fontSize = 14;
    settings.scaleFactor = 2.0f;
    ASSERT_TRUE(scaled.Populate(settings));
    // The field holds the size used even though best fit is off: 14 * 2 = 28.
    EXPECT_EQ(scaled.fontSizeUsedForBestFit, 28);
    EXPECT_FLOAT_EQ(scaled.extents.x, 200.0f + kSlack);
    EXPECT_FLOAT_EQ(scaled.extents.y, 100.0f + kSlack);

    // The same as size 28 in the scaled rectangle.
    TextGeneratorData direct;
    settings.fontSize = 28;
    settings.scaleFactor = 1.0f;
    settings.extents = Vector2f(200.0f, 100.0f);
    ASSERT_TRUE(direct.Populate(settings));
    ASSERT_EQ(scaled.vertexCount, direct.vertexCount);
    // Without this, two empty results would pass the comparison of positions below.
    ASSERT_GT(scaled.vertexCount, 0);
    for (size_t i = 0; i < scaled.vertices.size(); ++i)
        EXPECT_EQ(scaled.vertices[i].position, direct.vertices[i].position) << i;
    ASSERT_EQ(scaled.lines.size(), 1u);
    EXPECT_EQ(scaled.lines[0].height, direct.lines[0].height);
}

TEST_F(TextGeneratorDataTest, BestFitSettlesOnTheLargestSizeThatFits)
{
    Font& font = MakeDynamicFont(16);
    const char* text = "Best fit";
    const Vector2f extents(80.0f, 40.0f);
    int expected = 0;
    // The search leaves out the minimum of 10 itself, so the sizes tried start at 11. The last
    // fitting size overwrites the earlier ones, which leaves the largest. The box includes the
    // slack, as it does in Populate.
    for (int size = 11; size <= 40; ++size)
    {
        if (FitsAtSize(font, u"Best fit", size, Vector2f(extents.x + kSlack, extents.y + kSlack)))
            expected = size;
    }
    // An answer strictly between the bounds can't come from simply returning a bound. If nothing
    // fitted, expected would still be 0 and stop the test here.
    ASSERT_GT(expected, 11);
    ASSERT_LT(expected, 40);

    TextGeneratorData data;
    TextGeneratorData::Settings settings = SettingsFor(font, text, extents);
    // The requested size lies above the maximum, so the search begins at 40 and not at 60.
    settings.fontSize = 60;
    settings.bestFit = true;
    settings.bestFitMinSize = 10;
    settings.bestFitMaxSize = 40;
    ASSERT_TRUE(data.Populate(settings));
    EXPECT_EQ(data.fontSizeUsedForBestFit, expected);
}

TEST_F(TextGeneratorDataTest, BestFitStartsAtTheMaximumAndKeepsItWhenNothingFits)
{
    Font& font = MakeDynamicFont(16);
    TextGeneratorData data;
    TextGeneratorData::Settings settings = SettingsFor(font, "Fits", Vector2f(400.0f, 200.0f));
    settings.fontSize = 60;
    settings.bestFit = true;
    settings.bestFitMinSize = 10;
    settings.bestFitMaxSize = 40;
    ASSERT_TRUE(data.Populate(settings));
    EXPECT_EQ(data.fontSizeUsedForBestFit, 40) << "the start size fits";

    settings.text = "Far too long a text for a box this small";
    settings.extents = Vector2f(30.0f, 12.0f);
    ASSERT_TRUE(data.Populate(settings));
    EXPECT_EQ(data.fontSizeUsedForBestFit, 40) << "none of 11 to 40 fits: the start size is generated";

    // A minimum above the maximum is both bounds.
    settings.bestFitMinSize = 20;
    settings.bestFitMaxSize = 10;
    // The requested 60 is held to 20. The box is still too small for the text, which again leaves
    // the start size in place.
    ASSERT_TRUE(data.Populate(settings));
    EXPECT_EQ(data.fontSizeUsedForBestFit, 20);
}

TEST_F(TextGeneratorDataTest, AnchorsPlaceTheBlockInsideTheRectangle)
{
    // "Hi" is 20 wide and 20 high in a 200 x 100 rectangle around its centre,
    // which spans x -100 to 100 and y -50 to 50.
    Font& font = MakeStaticFont();
    struct Case
    {
        int anchor;
        float x;
        float y;
    };
    // The slack widens the box to 200.0001 x 100.0001, and the centred pivot gives half of it to
    // each side, so the left and top edges move outwards by 0.00005.
    const float left = -100.0f - kSlack / 2;
    const float top = 50.0f + kSlack / 2;
    // Anchors run row by row from the upper left: anchor % 3 is the column, anchor / 3 the row.
    // Anchor 4 gives x = -100 + (200 - 20) / 2 = -10 and y = 50 - (100 - 20) / 2 = 10, the top of
    // the block. Values outside 0 to 8, here 9 and -1, fall back to the upper left.
    const Case cases[] = {
        {0, left, top},
        {1, -10.0f - kSlack / 2, top},
        {2, 80.0f - kSlack / 2, top},
        {3, left, 10.0f + kSlack / 2},
        {4, -10.0f - kSlack / 2, 10.0f + kSlack / 2},
        {5, 80.0f - kSlack / 2, 10.0f + kSlack / 2},
        {6, left, -30.0f + kSlack / 2},
        {7, -10.0f - kSlack / 2, -30.0f + kSlack / 2},
        {8, 80.0f - kSlack / 2, -30.0f + kSlack / 2},
        {9, left, top},
        {-1, left, top},
    };
    for (const Case& c : cases)
    {
        TextGeneratorData data;
        TextGeneratorData::Settings settings = SettingsFor(font, "Hi", Vector2f(200.0f, 100.0f));
        settings.anchor = c.anchor;
        ASSERT_TRUE(data.Populate(settings));
        // Two letters and the end position, which has a cursor of its own.
        ASSERT_EQ(data.characters.size(), 3u);
        EXPECT_NEAR(data.characters[0].cursorPos.x, c.x, 1e-4f) << "anchor " << c.anchor;
        EXPECT_NEAR(data.characters[0].cursorPos.y, c.y, 1e-4f) << "anchor " << c.anchor;
        EXPECT_FLOAT_EQ(data.characters[0].charWidth, 10.0f);
    }
}

TEST_F(TextGeneratorDataTest, OutputRunsUpwardFromTheCursor)
{
    // Pivot at the top-left: the first line's top is y 0 and glyphs go down.
    Font& font = MakeStaticFont();
    TextGeneratorData data;
    TextGeneratorData::Settings settings = SettingsFor(font, "A", Vector2f(100.0f, 100.0f));
    settings.pivot = Vector2f(0.0f, 1.0f);
    settings.color = ColorRGBA32(10, 20, 30, 40);
    ASSERT_TRUE(data.Populate(settings));
    // One quad for the letter and one for the end position.
    ASSERT_EQ(data.vertexCount, 8);
    ASSERT_EQ(data.vertices.size(), 8u);
    const UIVertex& topLeft = data.vertices[0];
    EXPECT_NEAR(topLeft.position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(topLeft.position.y, 0.0f, 1e-4f);
    // Vertex 2 is the corner diagonally opposite vertex 0. The layout counts y downwards and puts
    // it 12 below the pen; the output flips the sign, which gives -12.
    EXPECT_NEAR(data.vertices[2].position.y, -12.0f, 1e-4f);
    EXPECT_EQ(topLeft.color, ColorRGBA32(10, 20, 30, 40));
    // What the layout leaves alone keeps the fresh vertex's values.
    EXPECT_EQ(topLeft.normal, Vector3f(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(topLeft.tangent, Vector4f(1.0f, 0.0f, 0.0f, -1.0f));
    ASSERT_EQ(data.lines.size(), 1u);
    EXPECT_EQ(data.lines[0].startCharIdx, 0);
    EXPECT_EQ(data.lines[0].height, 20);
}

TEST_F(TextGeneratorDataTest, OverflowWithUpdateBoundsReportsTheTextsOwnSize)
{
    Font& font = MakeStaticFont();
    TextGeneratorData data;
    TextGeneratorData::Settings settings = SettingsFor(font, "Wide line\nnext", Vector2f(30.0f, 10.0f));
    settings.horizontalOverflow = TextGeneratorData::kOverflow;
    settings.verticalOverflow = TextGeneratorData::kOverflow;
    settings.updateBounds = true;
    ASSERT_TRUE(data.Populate(settings));
    // The measured size replaces the box and carries no slack. The wider line decides: 8 * 10 + 4
    // = 84 against 40 for "next". Two lines of 20 make the height.
    EXPECT_FLOAT_EQ(data.extents.x, 84.0f) << "eight letters and a space";
    EXPECT_FLOAT_EQ(data.extents.y, 40.0f);
    EXPECT_EQ(data.lines.size(), 2u) << "no wrapping";

    settings.updateBounds = false;
    ASSERT_TRUE(data.Populate(settings));
    // The text still overflows, but the extents are now those requested plus the slack.
    EXPECT_FLOAT_EQ(data.extents.x, 30.0f + kSlack);
    EXPECT_FLOAT_EQ(data.extents.y, 10.0f + kSlack);
}

TEST_F(TextGeneratorDataTest, ARectangleLowerThanOneLineHoldsNoLinesAndPlacesAtTheTop)
{
    Font& font = MakeStaticFont();
    // Both anchors use the middle column, one in the upper row and one in the lower.
    for (int anchor : {1, 7})
    {
        TextGeneratorData data;
        TextGeneratorData::Settings settings = SettingsFor(font, "abc", Vector2f(100.0f, 10.0f));
        settings.anchor = anchor;
        // A line of 20 does not fit into a height of 10, yet this is no failure: Populate succeeds
        // without vertices or lines, and still gives a cursor to each of the three letters and to
        // the end.
        ASSERT_TRUE(data.Populate(settings));
        EXPECT_TRUE(data.valid);
        EXPECT_EQ(data.vertexCount, 0);
        EXPECT_TRUE(data.lines.empty());
        ASSERT_EQ(data.characters.size(), 4u);
        // Anchor 7 is placed as anchor 1: at the rectangle's top, y 5.
        EXPECT_NEAR(data.characters[0].cursorPos.y, 5.0f, 1e-4f) << "anchor " << anchor;
    }
}

TEST_F(TextGeneratorDataTest, ATallLastLineMovesALowerAnchorToTheTop)
{
    Font& font = MakeDynamicFont(16);
    TextGeneratorData lower;
    // The only line takes its height from the size 60 letter, 60 / 16 = 3.75 times that of a size
    // 16 one, in a rectangle 40 high.
    TextGeneratorData::Settings settings = SettingsFor(font, "a <size=60>B</size>", Vector2f(200.0f, 40.0f));
    settings.richText = true;
    settings.anchor = 7;
    ASSERT_TRUE(lower.Populate(settings));
    TextGeneratorData upper;
    settings.anchor = 1;
    ASSERT_TRUE(upper.Populate(settings));
    ASSERT_EQ(lower.characters.size(), upper.characters.size());
    // Anchors 7 and 1 share a column, so only the row could set the cursors apart. The two results
    // are compared with each other because a dynamic font's metrics come from its face.
    EXPECT_EQ(lower.characters[0].cursorPos, upper.characters[0].cursorPos);
}

TEST_F(TextGeneratorDataTest, AnEmptyTextHasOneCharacterOneLineAndOneQuad)
{
    Font& font = MakeStaticFont();
    TextGeneratorData data;
    ASSERT_TRUE(data.Populate(SettingsFor(font, "", Vector2f(100.0f, 100.0f))));
    // The end position alone accounts for the quad, the character and the line.
    EXPECT_EQ(data.vertexCount, 4);
    EXPECT_EQ(data.characters.size(), 1u);
    EXPECT_EQ(data.lines.size(), 1u);
}

TEST_F(TextGeneratorDataTest, WithoutAFontOnlyTheValidFlagChanges)
{
    Font& font = MakeStaticFont();
    TextGeneratorData data;
    TextGeneratorData::Settings settings = SettingsFor(font, "Kept", Vector2f(100.0f, 100.0f));
    ASSERT_TRUE(data.Populate(settings));
    const int vertices = data.vertexCount;
    const Vector2f extents = data.extents;

    // The text and extents change along with the font, so results taken from the new request would
    // show: it has 21 letters and spaces where "Kept" has 4.
    settings.font = nullptr;
    settings.text = "Another text entirely";
    settings.extents = Vector2f(5.0f, 5.0f);
    EXPECT_FALSE(data.Populate(settings));
    EXPECT_FALSE(data.valid);
    EXPECT_EQ(data.vertexCount, vertices);
    EXPECT_EQ(data.vertices.size(), size_t(vertices));
    // Four letters and the end position, all from the first call.
    EXPECT_EQ(data.characters.size(), 5u);
    EXPECT_EQ(data.extents, extents);
}

TEST(ComputeTextAnchorOffset, RoundsHalfUpOnlyWhenSnapping)
{
    const Vector2f extents(101.0f, 51.0f);
    const Vector2f pivot(0.0f, 0.0f);
    // The last argument is the height to share out above the block: half of it for the middle row,
    // all of it for the lower one. The width is weighted by column in the same way. With the pivot
    // at the bottom and y counted downwards, the rectangle's top is at -51, so anchor 4 gives 50.5
    // and 10.5 - 51 = -40.5. Snapping rounds both upwards, to 51 and -40.
    EXPECT_EQ(ComputeTextAnchorOffset(extents, 4, pivot, true, 21.0f), Vector2f(51.0f, 11.0f - 51.0f));
    EXPECT_EQ(ComputeTextAnchorOffset(extents, 4, pivot, false, 21.0f), Vector2f(50.5f, 10.5f - 51.0f));
    EXPECT_EQ(ComputeTextAnchorOffset(extents, 8, pivot, false, 21.0f), Vector2f(101.0f, 21.0f - 51.0f));
}
} // namespace
