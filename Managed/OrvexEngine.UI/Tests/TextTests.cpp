// The text graphic: setters that dirty only what they change, pixels per
// unit and the generation settings, anchor pivots, the mesh and the sizes
// from the generator, and the font update tracker.
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Managed/OrvexEngine.UI/Text/FontUpdateTracker.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Runtime/Canvas/Canvas.h"

#include <string>

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using OrvexEngine::Font;
using OrvexEngine::RectTransform;
using OrvexEngine::TextAnchor;
using OrvexEngine::UI::FontUpdateTracker;
using OrvexEngine::UI::Graphic;
using OrvexEngine::UI::Text;
using OrvexEngine::UI::VertexHelper;

// Records "<name> populate" for each mesh it generates.
class RecordingText : public Text
{
public:
    // The name is logged before the base class builds the mesh. If that generation makes the font
    // rebuild its texture and other texts regenerate inside it, their entries follow this one,
    // which is the order the rebuild test expects.
    void OnPopulateMesh(VertexHelper* toFill) override
    {
        ScriptLog().push_back(Moxtar::ToUTF8(get_gameObject()->get_name()) + " populate");
        Text::OnPopulateMesh(toFill);
    }
    using Graphic::OnPopulateMesh;
};
const auto s_RecordingText =
    Moxtar::ClassBuilder<RecordingText>(kTestImage, kTestNamespace, "RecordingText").Parent<Text>();

// The dirty callbacks are made from plain functions, which carry no state of their own, so the
// counts live in globals that SetUp zeroes.
int gVerticesDirtied = 0;
int gLayoutDirtied = 0;
void CountVertices()
{
    ++gVerticesDirtied;
}
void CountLayout()
{
    ++gLayoutDirtied;
}

class TextGraphics : public GraphicTest
{
protected:
    void SetUp() override
    {
        GraphicTest::SetUp();
        // The counts outlive a fixture, so without this a test would start from the previous
        // test's numbers.
        gVerticesDirtied = gLayoutDirtied = 0;
    }

    // Makes a text in a 200 x 50 rect. The mesh test relies on that size: about its centre the
    // rect spans x -100 to 100 and y -25 to 25.
    template<class T = Text>
    T* MakeText(const char* name, RectTransform* parent, Font* font, const char16_t* text, int32_t size = 16)
    {
        T* graphic = MakeGraphic<T>(name, parent, Vector2{200.0f, 50.0f});
        graphic->set_font(font);
        graphic->set_fontSize(size);
        graphic->set_text(Moxtar::NewString(text));
        return graphic;
    }

    // Counting starts when this is called, so whatever creating the graphic dirtied is left out of
    // the numbers.
    static void CountDirtyCalls(Graphic* graphic)
    {
        graphic->RegisterDirtyVerticesCallback(Graphic::Callback::Create<&CountVertices>());
        graphic->RegisterDirtyLayoutCallback(Graphic::Callback::Create<&CountLayout>());
    }

    static Font* FontOf(Text* text) { return text->get_font(); }
    // Gives the list of texts tracked for the font, or null when the tracker has no entry for it.
    // An emptied font is expected to have no entry, not an empty list.
    static FontUpdateTracker::TextList* TrackedFor(Font* font)
    {
        FontUpdateTracker::TextList* texts = nullptr;
        FontUpdateTracker::m_Tracked->TryGetValue(font, texts);
        return texts;
    }
};

TEST_F(TextGraphics, SettersDirtyOnlyOnAChangeAndEmptyingTheTextChangesNoLayout)
{
    Text* text = MakeGraphic<Text>("Text", MakeCanvas(), Vector2{100.0f, 30.0f});
    CountDirtyCalls(text);
    // A new text already reads as empty, so null is no change and dirties nothing.
    text->set_text(nullptr);
    EXPECT_EQ(gVerticesDirtied, 0);
    text->set_text(u"abc"_s);
    EXPECT_EQ(gVerticesDirtied, 1);
    EXPECT_EQ(gLayoutDirtied, 1);
    // Setting the same string again adds nothing. The null after it accounts for the one further
    // vertex count, from 1 to 2, and reads back as an empty string, not as null.
    text->set_text(u"abc"_s);
    text->set_text(nullptr);
    EXPECT_EQ(text->get_text()->get_Length(), 0);
    EXPECT_EQ(gVerticesDirtied, 2);
    EXPECT_EQ(gLayoutDirtied, 1) << "emptying dirties the vertices only";

    text->set_alignment(TextAnchor::MiddleCenter);
    text->set_alignment(TextAnchor::MiddleCenter);
    EXPECT_EQ(gVerticesDirtied, 3);
    EXPECT_EQ(gLayoutDirtied, 2);
    // A new text's line spacing is already 1, so the vertex count stays at 3.
    text->set_lineSpacing(1.0f);
    EXPECT_EQ(gVerticesDirtied, 3);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(TextGraphics, PixelsPerUnitComeFromAStaticFontsSizeOrTheCanvasOfADynamicOne)
{
    RectTransform* canvas = MakeCanvas();
    canvas->get_gameObject()->GetComponent<OrvexEngine::Canvas>()->set_scaleFactor(1.5f);
    Font* staticFont = MakeStaticFont(32);
    Font* dynamicFont = MakeDynamicFont(16);
    struct Case
    {
        RectTransform* parent;
        Font* font;
        int32_t fontSize;
        float expected;
    };
    // A static font gives its own size over the text's: 32 / 16 = 2. A font size of 0 cannot be
    // divided by, so the result is 1. A dynamic font, or none at all, takes the canvas's scale of
    // 1.5, and 1 where there is no canvas.
    const Case cases[] = {{canvas, staticFont, 16, 2.0f},
                          {canvas, staticFont, 0, 1.0f},
                          {canvas, dynamicFont, 16, 1.5f},
                          {canvas, nullptr, 16, 1.5f},
                          {MakeRect("No canvas"), dynamicFont, 16, 1.0f}};
    for (const Case& c : cases)
    {
        Text* text = MakeText("Text", c.parent, c.font, u"x", c.fontSize);
        EXPECT_EQ(text->get_pixelsPerUnit(), c.expected) << c.fontSize;
    }

    // Only a dynamic font takes the text's sizes; the generator gets the rect's pivot.
    Text* text = MakeText("Text", canvas, staticFont, u"x");
    text->Graphic::get_rectTransform()->set_pivot(Vector2{0.25f, 1.0f});
    const OrvexEngine::TextGenerationSettings fixed = text->GetGenerationSettings(Vector2{10.0f, 20.0f});
    EXPECT_EQ(fixed.fontSize, 0);
    EXPECT_EQ(fixed.bestFitMaxSize, 0);
    // The static font's 32 over the default text size of 16; the canvas's 1.5 plays no part.
    EXPECT_EQ(fixed.scaleFactor, 2.0f);
    EXPECT_EQ(fixed.pivot.x, 0.25f);
    EXPECT_EQ(fixed.generationExtents.y, 20.0f);
    text->set_font(dynamicFont);
    const OrvexEngine::TextGenerationSettings dynamic = text->GetGenerationSettings(Vector2::get_zero());
    EXPECT_EQ(dynamic.fontSize, 16);
    // The test sets no best-fit sizes, so 10 and 40 are the defaults of a new text.
    EXPECT_EQ(dynamic.bestFitMinSize, 10);
    EXPECT_EQ(dynamic.bestFitMaxSize, 40);
}

TEST(TextAnchorPivot, EachAnchorGivesItsCornerOrEdgeAndUnknownCodesTheLowerLeft)
{
    // The codes run in rows of three from the upper left: x is the column times 0.5 and y is 1
    // minus the row times 0.5. Code 5 is row 1, column 2, hence (1, 0.5). Code 6 is the real lower
    // left; 9 and -1 are outside the range and fall back to the same point.
    const std::pair<int, Point> cases[] = {{0, {0.0f, 1.0f}}, {1, {0.5f, 1.0f}}, {4, {0.5f, 0.5f}}, {5, {1.0f, 0.5f}},
                                           {6, {0.0f, 0.0f}}, {8, {1.0f, 0.0f}}, {9, {0.0f, 0.0f}}, {-1, {0.0f, 0.0f}}};
    for (const auto& [anchor, expected] : cases)
    {
        const Vector2 pivot = Text::GetTextAnchorPivot(TextAnchor(anchor));
        EXPECT_EQ(Point(pivot.x, pivot.y), expected) << anchor;
    }
}

TEST_F(TextGraphics, TheMeshHoldsOneQuadPerGlyphInRectUnitsAgainstTheAnchorCorner)
{
    RectTransform* canvas = MakeCanvas();
    Text* text = MakeText("Text", canvas, MakeDynamicFont(16), u"Hi");
    Update();
    const std::vector<Point> at1 = Positions(LastMesh());
    ASSERT_EQ(at1.size(), 8u) << "two glyph quads; the generator's closing quad is left out";
    for (const Point& p : at1)
    {
        // The text is aligned to the upper left, so its glyphs start at the corner (-100, 25) and
        // run right and down. One unit of slack covers rounding at the right end, and a single
        // line of size 16 stays in the rect's upper half, above y 0.
        EXPECT_GE(p.first, -100.0f);
        EXPECT_LE(p.first, -100.0f + text->get_preferredWidth() + 1.0f);
        EXPECT_LE(p.second, 25.0f);
        EXPECT_GE(p.second, 0.0f);
    }

    // Twice the pixels per unit: glyphs of twice the size, drawn at the same size.
    canvas->get_gameObject()->GetComponent<OrvexEngine::Canvas>()->set_scaleFactor(2.0f);
    // Dirtied by hand, so that the next update generates the mesh again at the new scale.
    text->SetVerticesDirty();
    Update();
    const std::vector<Point> at2 = Positions(LastMesh());
    ASSERT_EQ(at2.size(), at1.size());
    for (size_t i = 0; i < at1.size(); ++i)
    {
        // Vertices made at 2 pixels per unit are divided by 2 again. Rounding of glyph sizes to
        // whole pixels differs between the two scales, so the positions agree within a unit, not
        // exactly.
        EXPECT_NEAR(at2[i].first, at1[i].first, 1.0f) << i;
        EXPECT_NEAR(at2[i].second, at1[i].second, 1.0f) << i;
    }

    // An empty text leaves the generator its closing quad alone: no quads.
    text->set_text(nullptr);
    Update();
    // Four vertices are the closing quad alone, which the mesh leaves out.
    EXPECT_EQ(text->get_cachedTextGenerator()->get_verts()->get_Count(), 4);
    EXPECT_TRUE(Positions(LastMesh()).empty());
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(TextGraphics, OnAPixelPerfectCanvasTheTextMovesAsAWholeByTheSnappingOfItsAnchorCorner)
{
    RectTransform* canvas = MakeCanvas();
    Text* text = MakeText("Text", canvas, MakeDynamicFont(16), u"Hi");
    // Puts the anchor corner off the pixel grid, at -99.7 and 24.6 about the canvas's centre.
    // Snapping takes it to -100 and 25, a shift of -0.3 and 0.4.
    text->Graphic::get_rectTransform()->set_anchoredPosition(Vector2{0.3f, -0.4f});
    Update();
    const std::vector<Point> loose = Positions(LastMesh());

    static_cast<UI::Canvas*>(canvas->get_gameObject()->GetComponent<OrvexEngine::Canvas>()->GetCachedPtr())
        ->SetPixelPerfect(true);
    text->SetVerticesDirty();
    Update();
    const std::vector<Point> snapped = Positions(LastMesh());
    ASSERT_EQ(snapped.size(), loose.size());
    ASSERT_FALSE(snapped.empty());
    // The first vertex's shift is the measure for the rest. Were vertices snapped one by one,
    // their shifts would differ and the glyphs would be distorted.
    const Point offset{snapped[0].first - loose[0].first, snapped[0].second - loose[0].second};
    EXPECT_NEAR(offset.first, -0.3f, 1e-4f);
    EXPECT_NEAR(offset.second, 0.4f, 1e-4f);
    for (size_t i = 1; i < snapped.size(); ++i)
    {
        EXPECT_NEAR(snapped[i].first - loose[i].first, offset.first, 1e-4f) << i;
        EXPECT_NEAR(snapped[i].second - loose[i].second, offset.second, 1e-4f) << i;
    }
}

TEST_F(TextGraphics, ThePreferredWidthIgnoresTheRectAndThePreferredHeightWrapsAtItsWidth)
{
    Text* text = MakeText("Text", MakeCanvas(), MakeDynamicFont(16), u"the quick brown fox jumps over the lazy dog");
    RectTransform* rect = text->Graphic::get_rectTransform();
    rect->set_sizeDelta(Vector2{100.0f, 20.0f});
    const float width = text->get_preferredWidth();
    const float wrappedHeight = text->get_preferredHeight();
    EXPECT_GT(width, 100.0f);
    // At 1000 units the sentence fits on one line, so the height measured next is that of a single
    // line. The preferred width must be exactly the same as at 100 units, since it is measured
    // without wrapping.
    rect->set_sizeDelta(Vector2{1000.0f, 20.0f});
    EXPECT_EQ(text->get_preferredWidth(), width);
    EXPECT_GT(wrappedHeight, 2.0f * text->get_preferredHeight()) << "at 100 units the text takes three lines or more";
}

TEST_F(TextGraphics, AGlyphTextureRebuildOneTextCausesRegeneratesTheOtherTextsOfTheFontAtOnce)
{
    RectTransform* canvas = MakeCanvas();
    Font* font = MakeDynamicFont(16);
    auto* causer = MakeText<RecordingText>("Causer", canvas, font, u"a");
    MakeText<RecordingText>("Other", canvas, font, u"b");
    MakeText<RecordingText>("Elsewhere", canvas, MakeDynamicFont(16), u"c");
    Update();
    // Drops the entries of the first update, in which all three texts generated their meshes.
    ScriptLog().clear();

    // Big glyphs that cannot all fit the font's texture as it is.
    causer->set_fontSize(150);
    causer->set_text(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s);
    Update();
    // Causer logs for its own change and Other because its glyphs have moved in the shared
    // texture. Elsewhere has a font object of its own and stays out, although that font is made
    // with the same size.
    EXPECT_EQ(ScriptLog(), (Log{"Causer populate", "Other populate"}));
    // The rebuild happened while Causer was generating, so it must not queue Causer for another
    // round.
    EXPECT_FALSE(Queued(causer));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(TextGraphics, ARebuildOutsideTheCanvasUpdateQueuesTheEnabledTextsOfThatFontOnly)
{
    RectTransform* canvas = MakeCanvas();
    Font* font = MakeDynamicFont(16);
    Font* otherFont = MakeDynamicFont(16);
    Text* shown = MakeText("Shown", canvas, font, u"a");
    Text* disabled = MakeText("Disabled", canvas, font, u"b");
    Text* moved = MakeText("Moved", canvas, font, u"c");
    // Disabling a text and giving it another font both take it off the first font's list, which
    // leaves one of the three.
    disabled->set_enabled(false);
    moved->set_font(otherFont);
    Update();
    ASSERT_EQ(TrackedFor(font)->get_Count(), 1);
    EXPECT_EQ((*TrackedFor(font))[0], shown);

    // Raised by hand outside a canvas update, so the tracked text is queued for the next update
    // instead of regenerating at once.
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_TRUE(Queued(shown));
    // A rebuild changes both where the glyphs lie in the texture and the texture itself, so
    // vertices and material are both dirty.
    EXPECT_TRUE(shown->m_VertsDirty && shown->m_MaterialDirty);
    EXPECT_FALSE(Queued(disabled));
    EXPECT_FALSE(Queued(moved));

    // The last text of a font leaving takes the font out of the tracker.
    shown->set_enabled(false);
    EXPECT_EQ(TrackedFor(font), nullptr);
}

TEST_F(TextGraphics, ATrackedTextThatIsGoneLeavesTheListAndTheTextAfterItStillRegenerates)
{
    RectTransform* canvas = MakeCanvas();
    Font* font = MakeDynamicFont(16);
    Text* gone = MakeText("Gone", canvas, font, u"a");
    // Disabling takes the text off the list and the next line puts it back by hand. Destroying an
    // already disabled text does not untrack it, so a dead entry stays behind, as the count of 2
    // below confirms.
    gone->set_enabled(false);
    FontUpdateTracker::TrackText(gone);
    Text* after = MakeText("After", canvas, font, u"b");
    Update();
    OrvexEngine::Object::DestroyImmediate(gone);
    ASSERT_EQ(TrackedFor(font)->get_Count(), 2);

    // The dead entry is at index 0 and After at index 1. Removing the first moves After down to 0
    // during the walk, and it must still be reached.
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_TRUE(Queued(after));
    ASSERT_EQ(TrackedFor(font)->get_Count(), 1);
    EXPECT_EQ((*TrackedFor(font))[0], after);
}
} // namespace
} // namespace UITests
