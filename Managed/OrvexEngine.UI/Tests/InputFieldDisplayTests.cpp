// What an input field shows: the window of a long text around the caret,
// masking with the composition string, the placeholder, the caret object,
// its blink, the caret and highlight quads, and nothing of its own while
// the platform's keyboard shows the text in its own box.
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Tests/InputFieldTestSupport.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Scripting/Values/Tests/RecordingKeyboard.h"

#include <array>

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Text;

constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyz";
constexpr int32_t kCaretHideFlags = 52;

// Each test starts on the desktop platform, where the field edits in place. The tests of the
// keyboard's road call emplace again, which destroys the first ScopedPlatform before the second is
// made, so two never overlap. The base TearDown resets whichever one is left.
class InputFieldDisplay : public InputFieldTest
{
protected:
    void SetUp() override
    {
        InputFieldTest::SetUp();
        m_Platform.emplace(kDesktopPlatform);
    }

    // The caret object's mesh as the last canvas update left it.
    static Moxtar::Array<Vector3>* CaretVertices(InputField* field)
    {
        // NotNull makes the mesh a precondition: read this only after an Update with a caret to
        // draw, and not once the field is disabled, since that drops m_Mesh. The tests fetch the
        // array anew after each Update instead of holding on to an earlier one.
        return Moxtar::NotNull(field->m_Mesh)->get_vertices();
    }
    // A press at the screen point, as the event system delivers it.
    void PressAt(InputField* field, Vector2 screen)
    {
        PointerEventData* press = Pointer();
        press->position = screen;
        field->OnPointerDown(press);
    }
};

TEST_F(InputFieldDisplay, ANarrowFieldShowsTheTextAroundTheCaretAndScrollsBackAtTheStart)
{
    InputField* field = MakeField(Vector2{60.0f, 30.0f});
    field->set_text(Moxtar::NewString(kAlphabet));
    const std::string start = Label(field);
    // The bounds leave room for the font's glyph widths: more than three letters and fewer than
    // all 26 show that the text was cut to a window without fixing how many fit into 60 units.
    EXPECT_GT(start.size(), 3u);
    EXPECT_LT(start.size(), 26u);
    EXPECT_EQ(start, std::string("abcdefghijklmnopqrstuvwxyz").substr(0, start.size()));

    Focus(field);
    field->MoveTextEnd(false);
    const std::string end = Label(field);
    EXPECT_EQ(end.back(), 'z');
    EXPECT_LT(end.size(), 26u);
    // The window's start follows from its length. If seven letters fit, say, the label is
    // "tuvwxyz" and m_DrawStart is 26 - 7 = 19.
    EXPECT_EQ(field->m_DrawStart, int32_t(26 - end.size()));
    EXPECT_EQ(field->m_DrawEnd, 26);

    // A press at the label's edges puts the caret at the window's ends.
    Update();
    // The two presses are 58 units apart, just inside either edge of the 60-unit label. The first
    // must give m_DrawStart and not 0, which shows that a hit in the visible text is shifted by
    // the window's start to become a position in the whole text.
    PressAt(field, Vector2{291.0f, 568.0f});
    EXPECT_EQ(field->get_caretPosition(), field->m_DrawStart);
    PressAt(field, Vector2{349.0f, 568.0f});
    EXPECT_EQ(field->get_caretPosition(), 26);

    field->MoveTextStart(false);
    EXPECT_EQ(Label(field), start);
    EXPECT_EQ(field->m_DrawStart, 0);
}

TEST_F(InputFieldDisplay, ADragSelectsAndPastTheEdgeScrollsTheWindowUntilItEnds)
{
    InputField* field = MakeField(Vector2{60.0f, 30.0f});
    field->set_text(Moxtar::NewString(kAlphabet));
    Focus(field);
    // This leaves anchor and focus both at 26. The drag then moves the focus alone, so the anchor
    // is still 26 in the checks below.
    field->MoveTextEnd(false);
    Update();
    const int32_t windowStart = field->m_DrawStart;

    PointerEventData* drag = Pointer();
    drag->position = Vector2{291.0f, 568.0f};
    field->OnBeginDrag(drag);
    field->OnDrag(drag);
    EXPECT_EQ(field->get_selectionAnchorPosition(), 26);
    EXPECT_EQ(field->get_selectionFocusPosition(), windowStart);
    EXPECT_EQ(field->m_DragCoroutine, nullptr) << "inside the text nothing scrolls";

    // Left of the text the focus moves a character every 0.05 s.
    drag->position = Vector2{250.0f, 568.0f};
    // The same event object is passed on with a new position, as during a real drag. At x = 250
    // the pointer has left the label, and this OnDrag call starts the scrolling coroutine.
    field->OnDrag(drag);
    ASSERT_NE(field->m_DragCoroutine, nullptr);
    // Each frame of 0.06 s is longer than one step of 0.05 s, so four frames allow about four
    // steps. The check asks for at least three, which leaves one frame for the coroutine to get
    // going.
    for (int i = 0; i < 4; ++i)
        Frame(0.06);
    EXPECT_LT(field->get_selectionFocusPosition(), windowStart - 2);
    // The focus is now the first visible character: the window has moved along with it and not
    // merely the selection.
    EXPECT_EQ(field->m_DrawStart, field->get_selectionFocusPosition());
    field->OnEndDrag(drag);
    const int32_t focus = field->get_selectionFocusPosition();
    // Two more frames would be time enough for further steps, so an unchanged focus shows that the
    // end of the drag stopped the scrolling.
    Frame(0.06);
    Frame(0.06);
    EXPECT_EQ(field->get_selectionFocusPosition(), focus);
    EXPECT_EQ(field->m_DragCoroutine, nullptr);
}

TEST_F(InputFieldDisplay, AMultiLineFieldShowsTheLinesAroundTheCaretAndMovesBetweenThem)
{
    constexpr int32_t kUpArrow = 273;
    constexpr int32_t kDownArrow = 274;
    // Room for two of the four lines, of digits, which are all as wide.
    InputField* field = MakeField(Vector2{100.0f, 40.0f});
    field->set_lineType(InputField::LineType::MultiLineReturnInserts);
    // Each line takes five positions, four digits and a break, so the lines start at 0, 5, 10 and
    // 15. Position 6 is column 1 of the second line, and moving down keeps the column: 6, 11, 16.
    field->set_text(u"1111\n2222\n3333\n4444"_s);
    Focus(field);
    field->set_caretPosition(6);
    QueueKey(kDownArrow);
    Drain(field);
    EXPECT_EQ(field->get_caretPosition(), 11) << "the character below";
    QueueKey(kDownArrow);
    Drain(field);
    EXPECT_EQ(field->get_caretPosition(), 16);
    EXPECT_EQ(Label(field), "3333\n4444");

    // One drain handles all three queued keys in order, 16 to 11 to 6 to 1, and the window scrolls
    // back to the first two lines. The label then ends in the second line's break, which the
    // window of the last two lines did not have.
    QueueKey(kUpArrow);
    QueueKey(kUpArrow);
    QueueKey(kUpArrow);
    Drain(field);
    EXPECT_EQ(field->get_caretPosition(), 1);
    EXPECT_EQ(Label(field), "1111\n2222\n");
    QueueKey(kUpArrow);
    Drain(field);
    EXPECT_EQ(field->get_caretPosition(), 0) << "up on the first line goes to its start";
}

TEST_F(InputFieldDisplay, MaskingShowsOneMaskCharacterPerCharacterCompositionIncluded)
{
    InputField* field = MakeField();
    field->set_text(u"abc"_s);
    field->set_caretPosition(1);
    SetComposition("de");
    // The composition was given to the input manager alone, which does not tell the field, so the
    // label is rebuilt by hand. "de" goes in at caret 1, between "a" and "bc", and the reported
    // caret becomes 1 + 2 = 3.
    field->RefreshLabel();
    EXPECT_EQ(Label(field), "adebc");
    EXPECT_EQ(field->get_caretPosition(), 3) << "positions count the composition in";

    field->set_inputType(InputField::InputType::Masked);
    field->RefreshLabel();
    // Five marks stand for the three characters of the text and the two of the composition. Once
    // the composition is cleared, three are left.
    EXPECT_EQ(Label(field), "*****");
    field->set_maskCharacter(u'#');
    SetComposition("");
    field->RefreshLabel();
    EXPECT_EQ(Label(field), "###");
}

TEST_F(InputFieldDisplay, ThePlaceholderShowsWhileTheTextIsEmpty)
{
    InputField* field = MakeField();
    auto* placeholder = MakeGraphic<Text>("Placeholder", m_Canvas, Vector2{10.0f, 10.0f});
    field->set_placeholder(placeholder);
    field->RefreshLabel();
    EXPECT_TRUE(placeholder->get_enabled());
    // From here on no RefreshLabel is needed: setting the text switches the placeholder by itself,
    // in both directions.
    field->set_text(u"a"_s);
    EXPECT_FALSE(placeholder->get_enabled());
    field->set_text(u""_s);
    EXPECT_TRUE(placeholder->get_enabled());
    EXPECT_EQ(Label(field), "");
}

TEST_F(InputFieldDisplay, TheCaretObjectSitsBesideTheTextAndDrawsAQuadAtTheCaret)
{
    InputField* field = MakeField(Vector2{60.0f, 30.0f});
    // Set before the caret object exists, so that the layer found on the caret below must have
    // been taken from the field.
    field->get_gameObject()->set_layer(5);
    field->set_text(u"abc"_s);
    Focus(field);
    field->set_caretPosition(0);
    Update();

    ASSERT_NE(field->m_CaretRenderer, nullptr);
    OrvexEngine::GameObject* caret = field->m_CaretRenderer->get_gameObject();
    EXPECT_EQ(Utf8(caret->get_name()), "Field Caret");
    EXPECT_EQ(caret->get_layer(), 5);
    // Siblings are drawn in order, so index 0 puts the caret and the highlight behind the text
    // component, which is a later child of the same field.
    EXPECT_EQ(caret->get_transform()->GetSiblingIndex(), 0);
    EXPECT_EQ(caret->get_transform()->get_parent(), field->get_transform());
    EXPECT_EQ(static_cast<::Object*>(caret->GetCachedPtr())->GetHideFlags(), kCaretHideFlags);
    // Without this a layout group on the field would count the caret among the children it
    // arranges.
    EXPECT_TRUE(caret->GetComponent<OrvexEngine::UI::LayoutElement>()->get_ignoreLayout());
    RectTransform* caretRect = field->m_CaretRectTransform;
    EXPECT_TRUE(Vector2::op_Equality(caretRect->get_anchorMax(), Vector2{1.0f, 1.0f}));

    // One unit wide, the font size tall, from the top of the text's rect
    // (-30, -15, 60, 30) at the first character.
    Moxtar::Array<Vector3>* quad = CaretVertices(field);
    // Corner 1 is at the lower right and corner 2 at the upper right. The top is -15 + 30 = 15 and
    // the bottom, 16 units lower, is -1.
    ASSERT_EQ(quad->get_Length(), 4);
    EXPECT_NEAR((*quad)[0].x, -30.0f, 1.0f);
    EXPECT_FLOAT_EQ((*quad)[1].x - (*quad)[0].x, 1.0f);
    EXPECT_FLOAT_EQ((*quad)[2].y, 15.0f);
    EXPECT_FLOAT_EQ((*quad)[2].y - (*quad)[1].y, 16.0f);

    // After the last character the caret sits at its advance.
    field->set_caretPosition(3);
    field->MoveTextEnd(false);
    Update();
    quad = CaretVertices(field);
    ASSERT_EQ(quad->get_Length(), 4);
    OrvexEngine::TextGenerator* generator = field->get_textComponent()->get_cachedTextGenerator();
    // For three characters the generator also has an entry at index 3, the position after the last
    // one, and the caret at the end is drawn there.
    EXPECT_FLOAT_EQ((*quad)[0].x, (*generator->get_characters())[3].cursorPos.x);
    EXPECT_GT((*quad)[0].x, -20.0f);

    // A selection draws its highlight in the selection colour instead.
    field->set_selectionAnchorPosition(0);
    field->set_selectionFocusPosition(2);
    // Asks for the redraw outright, so that the check does not depend on the selection setters
    // doing it.
    field->MarkCaretDirty();
    Update();
    quad = CaretVertices(field);
    ASSERT_EQ(quad->get_Length(), 4);
    EXPECT_NEAR((*quad)[0].x, -30.0f, 1.0f);
    // The selection from 0 to 2 covers "a" and "b", so the highlight ends where the character at
    // index 2 begins.
    EXPECT_FLOAT_EQ((*quad)[1].x, (*generator->get_characters())[2].cursorPos.x);
    const OrvexEngine::Color32 shade = (*field->m_Mesh->get_colors32())[0];
    EXPECT_EQ((std::array<int, 4>{shade.r, shade.g, shade.b, shade.a}), (std::array<int, 4>{168, 206, 255, 192}));

    // Unfocused, the mesh empties; disabled, it goes.
    field->Deactivate();
    Update();
    EXPECT_EQ(CaretVertices(field)->get_Length(), 0);
    field->set_enabled(false);
    // Read directly because CaretVertices requires a mesh.
    EXPECT_EQ(field->m_Mesh, nullptr);
}

TEST_F(InputFieldDisplay, ASelectionOverTwoLinesDrawsAHighlightQuadOnEach)
{
    InputField* field = MakeField(Vector2{100.0f, 40.0f});
    field->set_lineType(InputField::LineType::MultiLineReturnInserts);
    field->set_text(u"1111\n2222"_s);
    Focus(field);
    field->set_selectionAnchorPosition(2);
    field->set_selectionFocusPosition(7);
    field->MarkCaretDirty();
    Update();

    // From the third character to the line's end, then from the second
    // line's start to the seventh character, one line lower.
    Moxtar::Array<Vector3>* quads = CaretVertices(field);
    // Four corners for each line: 0 to 3 belong to the first line's quad, 4 to 7 to the second's.
    // The break at index 4 separates them, so the second quad starts at character 5.
    ASSERT_EQ(quads->get_Length(), 8);
    OrvexEngine::TextGenerator* generator = field->get_textComponent()->get_cachedTextGenerator();
    auto& characters = *generator->get_characters();
    const float lineHeight = float((*generator->get_lines())[0].height);
    EXPECT_FLOAT_EQ((*quads)[0].x, characters[2].cursorPos.x);
    EXPECT_FLOAT_EQ((*quads)[2].y, 20.0f);
    EXPECT_FLOAT_EQ((*quads)[4].x, characters[5].cursorPos.x);
    // The selection ends before position 7, so the last character covered is 6 and the quad
    // reaches that character's far side: its start plus its width.
    EXPECT_FLOAT_EQ((*quads)[5].x, characters[6].cursorPos.x + characters[6].charWidth);
    EXPECT_FLOAT_EQ((*quads)[6].y, 20.0f - lineHeight);
    // Two quads of two triangles each, with three indices to a triangle.
    EXPECT_EQ(field->m_Mesh->GetIndices(0)->get_Length(), 12);
}

TEST_F(InputFieldDisplay, OnTheKeyboardsRoadTheCaretObjectFollowsTheTextsRectEachFrame)
{
    m_Platform.emplace(kPlayerPlatform);
    // Created before Focus, since taking focus on this platform opens a keyboard.
    RecordingKeyboard keyboard;
    InputField* field = MakeField();
    field->set_shouldHideMobileInput(true);
    Focus(field);
    Update();
    ASSERT_NE(field->m_CaretRectTransform, nullptr);

    RectTransform* textRect = field->get_textComponent()->Graphic::get_rectTransform();
    // The caret object already exists, so only a later update can give it these values. With the
    // anchors stretched, the size delta is added to the field's 300 by 30, which makes the text's
    // rect 280 by 24.
    textRect->set_sizeDelta(Vector2{-20.0f, -6.0f});
    textRect->set_pivot(Vector2{0.0f, 0.5f});
    Frame();
    RectTransform* caretRect = field->m_CaretRectTransform;
    EXPECT_TRUE(Vector2::op_Equality(caretRect->get_sizeDelta(), textRect->get_sizeDelta()));
    EXPECT_TRUE(Vector2::op_Equality(caretRect->get_pivot(), textRect->get_pivot()));
    EXPECT_TRUE(OrvexEngine::Vector3::op_Equality(caretRect->get_localPosition(), textRect->get_localPosition()));
}

TEST_F(InputFieldDisplay, TheCaretBlinksAtItsRateAndARateOfZeroKeepsItSteady)
{
    InputField* field = MakeField();
    field->set_text(u"abc"_s);
    Focus(field);
    field->set_caretPosition(1);
    Update();
    // 0.85 blinks a second: shown for the first 0.59 s of each period.
    EXPECT_EQ(CaretVertices(field)->get_Length(), 4);
    // A period is 1 / 0.85, about 1.18 s. The frames add up to 0.3 (shown), 0.7 (hidden), 1.3,
    // which is 0.12 into the second period (shown), and 1.8, which is 0.62 into it (hidden).
    Frame(0.3);
    EXPECT_TRUE(field->m_CaretVisible);
    Frame(0.4);
    EXPECT_FALSE(field->m_CaretVisible);
    EXPECT_EQ(CaretVertices(field)->get_Length(), 0) << "a blink redraws at once";
    Frame(0.6);
    EXPECT_TRUE(field->m_CaretVisible);

    // Typing shows the caret again and restarts the phase.
    Frame(0.5);
    // An assertion, because the check after typing would mean nothing if the caret were still
    // showing.
    ASSERT_FALSE(field->m_CaretVisible);
    QueueKey(0, u'x');
    Drain(field);
    EXPECT_TRUE(field->m_CaretVisible);

    field->set_caretBlinkRate(0.0f);
    // Five frames make 1.5 s, more than a whole period at the old rate, and 0.3 s is shorter than
    // the hidden half, so a caret that still blinked would be caught hidden.
    for (int i = 0; i < 5; ++i)
    {
        Frame(0.3);
        EXPECT_TRUE(field->m_CaretVisible);
    }
    EXPECT_EQ(field->m_BlinkCoroutine, nullptr) << "the blink ended";
}

TEST_F(InputFieldDisplay, NoCaretIsDrawnWhileTheKeyboardShowsTheTextInItsOwnBox)
{
    m_Platform.emplace(kPlayerPlatform);
    RecordingKeyboard keyboard;
    InputField* field = MakeField();
    Focus(field);
    ASSERT_TRUE(field->get_isFocused());
    Update();
    // The caret object is made when there is first something to draw, so here it does not exist at
    // all, although the field has focus.
    EXPECT_EQ(field->m_CaretRenderer, nullptr);

    // Hiding the keyboard's own box hands the display back to the field. The next update then
    // creates the caret object, without the focus being taken again.
    field->set_shouldHideMobileInput(true);
    field->MarkCaretDirty();
    Update();
    ASSERT_NE(field->m_CaretRenderer, nullptr);
    EXPECT_EQ(CaretVertices(field)->get_Length(), 4);
}
} // namespace
} // namespace UITests
