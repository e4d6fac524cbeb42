// The input field's editing: character validation, the content types and
// the settings they drive, key and command events of the GUI's queue on a
// platform that edits in place, the clipboard, cancelling, and the
// on-screen keyboard's road on this player's platform.
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/StandaloneInputModule.h"
#include "Managed/OrvexEngine.UI/Tests/InputFieldTestSupport.h"
#include "Managed/OrvexEngine/Values/TouchScreenKeyboard.h"
#include "Runtime/Core/Input/SystemCopyBuffer.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Scripting/Values/Tests/RecordingKeyboard.h"

#include <vector>

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using ContentType = InputField::ContentType;
using Validation = InputField::CharacterValidation;
using LineType = InputField::LineType;

// The modifiers are single bits, so a test can join them with |, as for control and shift held
// together. The values after them are key codes, and a queued event carries such a code apart from
// the character it types.
constexpr int32_t kControl = 1 << 1;
constexpr int32_t kShift = 1 << 0;
constexpr int32_t kBackspace = 8;
constexpr int32_t kReturn = 13;
constexpr int32_t kEscape = 27;
constexpr int32_t kDelete = 127;
constexpr int32_t kLeftArrow = 276;
constexpr int32_t kHome = 278;
constexpr int32_t kEnd = 279;

// Tests editing in place, on the desktop platform. The platform is set before the field is made,
// and the log is emptied afterwards, so a test sees only the events it causes itself.
class InputFieldEditing : public InputFieldTest
{
protected:
    void SetUp() override
    {
        InputFieldTest::SetUp();
        m_Platform.emplace(kDesktopPlatform);
        m_Field = MakeField();
        ScriptLog().clear();
    }

    // Each character appended where the caret stands, as typing does.
    void Type(const char16_t* text)
    {
        // Calls Append directly, past the event queue, so the field needs no focus and the
        // character rules are tested apart from the key handling.
        for (const char16_t* c = text; *c != 0; ++c)
            m_Field->Append(*c);
    }
    // The anchor may lie after the focus, as in a selection made from right to left. Where the
    // field is to be focused, call this after Focus, which selects the whole text.
    void Select(int32_t anchor, int32_t focus)
    {
        m_Field->set_selectionAnchorPosition(anchor);
        m_Field->set_selectionFocusPosition(focus);
    }
    Log TakeLog()
    {
        // Copied before clearing, so that each call returns just the events since the last one.
        Log log = ScriptLog();
        ScriptLog().clear();
        return log;
    }

    InputField* m_Field = nullptr;
};

TEST_F(InputFieldEditing, ValidationAcceptsChangesOrRefusesEachTypedCharacter)
{
    struct Case
    {
        Validation validation;
        const char16_t* start;
        int32_t caret;
        const char16_t* typed;
        const char* expected;
    };
    const Case cases[] = {
        {Validation::Integer, u"", 0, u"-12a", "-12"},
        {Validation::Integer, u"12", 2, u"-", "12"},
        {Validation::Integer, u"-5", 0, u"3-", "-5"},
        {Validation::Integer, u"5", 0, u"-", "-5"},
        {Validation::Decimal, u"", 0, u"3.1.4", "3.14"},
        {Validation::Decimal, u"-", 0, u"1", "-"},
        {Validation::Alphanumeric, u"", 0, u"a1-B_\u00e9", "a1B"},
        {Validation::PersonName, u"", 0, u"ann o'neil", "Ann O'neil"},
        {Validation::PersonName, u"Ann O'neil", 10, u"'", "Ann O'neil"},
        {Validation::PersonName, u"Ann", 3, u"  x", "Ann X"},
        {Validation::PersonName, u"", 0, u"\u00e9MILE", "\u00c9mile"},
        {Validation::PersonName, u"", 0, u"'4 ", ""},
        {Validation::Email, u"", 0, u"a.b@c@d..e(", "a.b@cd.e"},
        {Validation::Email, u"", 0, u"x+y_z~", "x+y_z~"},
    };
    for (const Case& c : cases)
    {
        m_Field->set_characterValidation(c.validation);
        // The start text is stored whole, whatever the rule says; only the typed characters are
        // validated. It has to be set before the caret, whose position refers to this text.
        m_Field->set_text(Moxtar::NewString(c.start));
        m_Field->set_caretPosition(c.caret);
        Type(c.typed);
        EXPECT_EQ(Utf8(m_Field->get_text()), c.expected) << Moxtar::ToUTF8(Moxtar::NewString(c.typed));
    }
    // Setting the validation by itself took the field out of its named content type.
    EXPECT_EQ(m_Field->get_contentType(), ContentType::Custom);

    // A validation callback replaces the built-in rule.
    m_Field->set_text(u""_s);
    // The callback sees the position and the character and returns what to insert, with 0 meaning
    // refused. Subtracting 32 turns 'a' (97) into 'A' (65); positions 0 and 1 pass and position 2
    // is refused, so "abc" gives "AB". The e-mail rule left over from the last case would have
    // kept "abc" as it is.
    m_Field->set_onValidateInput(InputField::ValidateCharCallback::Create<[](System::String*, int32_t pos, char16_t c) {
        return pos < 2 ? char16_t(c - 32) : char16_t(0);
    }>());
    Type(u"abc");
    EXPECT_EQ(Utf8(m_Field->get_text()), "AB");
}

TEST_F(InputFieldEditing, ContentTypesDriveTheirSettingsAndAChangedSettingMakesTheTypeCustom)
{
    // Set first to a value that Integer does not allow, so that the change to SingleLine is
    // visible.
    m_Field->set_lineType(LineType::MultiLineReturnInserts);
    m_Field->set_contentType(ContentType::Integer);
    EXPECT_EQ(m_Field->get_lineType(), LineType::SingleLine);
    EXPECT_EQ(m_Field->get_characterValidation(), Validation::Integer);
    EXPECT_EQ(m_Field->get_keyboardType(), 4);
    // Integer dictates a single line, so another line type no longer fits it and the type falls
    // back to Custom.
    m_Field->set_lineType(LineType::MultiLineReturnSubmits);
    EXPECT_EQ(m_Field->get_contentType(), ContentType::Custom);

    // The free-text types keep their line type, and a new one keeps them.
    m_Field->set_contentType(ContentType::Autocorrected);
    EXPECT_EQ(m_Field->get_lineType(), LineType::MultiLineReturnSubmits);
    EXPECT_EQ(m_Field->get_inputType(), InputField::InputType::Autocorrect);
    // The opposite of the Integer case: Autocorrected does not dictate the line type, so changing
    // it leaves the content type alone.
    m_Field->set_lineType(LineType::SingleLine);
    EXPECT_EQ(m_Field->get_contentType(), ContentType::Autocorrected);

    m_Field->set_contentType(ContentType::Pin);
    EXPECT_EQ(m_Field->get_inputType(), InputField::InputType::Masked);
    EXPECT_EQ(m_Field->get_characterValidation(), Validation::Integer);
    // Pin has already set the keyboard type to 4, so this assignment returns without touching the
    // content type; the 1 below is a real change.
    m_Field->set_keyboardType(4);
    EXPECT_EQ(m_Field->get_contentType(), ContentType::Pin) << "the same value is no change";
    m_Field->set_keyboardType(1);
    EXPECT_EQ(m_Field->get_contentType(), ContentType::Custom);
}

TEST_F(InputFieldEditing, KeyEventsEditTheFocusedField)
{
    struct Key
    {
        int32_t code;
        char16_t character;
        int32_t modifiers;
    };
    struct Case
    {
        const char* name;
        const char16_t* start;
        int32_t anchor;
        int32_t focus;
        std::vector<Key> keys;
        const char* expected;
        Log events;
        int32_t limit = 0;
        LineType lineType = LineType::SingleLine;
    };
    // Many cases type a character last to show where the caret ended up. Backspace at 2 in "abc"
    // leaves "ac" with the caret at 1, so 'Z' gives "aZc"; control and left go from 7 to the start
    // of "two" at 4, so 'x' gives "one xtwo". With a limit of 3, removing "b" from "abcdef" still
    // leaves five characters, so the 'x' finds no room. Return arrives as '\r' and is stored as
    // '\n'.
    const Case cases[] = {
        {"typing replaces the selection", u"abcd", 1, 3, {{0, u'x', 0}}, "axd", {"change axd"}},
        {"typing past the limit with a selection only removes it", u"abcdef", 1, 2, {{0, u'x', 0}}, "acdef", {}, 3},
        {"typing at the limit inserts nothing", u"abcd", 4, 4, {{0, u'x', 0}}, "abcd", {}, 4},
        {"backspace at the start sends nothing", u"abc", 0, 0, {{kBackspace, 0, 0}}, "abc", {}},
        {"backspace", u"abc", 2, 2, {{kBackspace, 0, 0}, {0, u'Z', 0}}, "aZc", {"change ac", "change aZc"}},
        {"delete at the end sends nothing", u"abc", 3, 3, {{kDelete, 0, 0}}, "abc", {}},
        {"delete with a selection", u"abcd", 3, 1, {{kDelete, 0, 0}}, "ad", {"change ad"}},
        {"left collapses a selection to its start",
         u"abcd",
         3,
         1,
         {{kLeftArrow, 0, 0}, {0, u'x', 0}},
         "axbcd",
         {"change axbcd"}},
        {"a word to the left",
         u"one two",
         7,
         7,
         {{kLeftArrow, 0, kControl}, {0, u'x', 0}},
         "one xtwo",
         {"change one xtwo"}},
        {"home and end",
         u"abc",
         1,
         1,
         {{kHome, 0, 0}, {0, u'<', 0}, {kEnd, 0, 0}, {0, u'>', 0}},
         "<abc>",
         {"change <abc", "change <abc>"}},
        {"shift extends the selection", u"abcd", 2, 2, {{kEnd, 0, kShift}, {0, u'x', 0}}, "abx", {"change abx"}},
        {"tabs and line breaks stay out of one line", u"ab", 2, 2, {{0, u'\t', 0}, {0, u'\n', 0}}, "ab", {}},
        {"return inserts a line where it is told to",
         u"ab",
         2,
         2,
         {{kReturn, u'\r', 0}},
         "ab\n",
         {"change ab\n"},
         0,
         LineType::MultiLineReturnInserts},
    };
    for (const Case& c : cases)
    {
        // The limit may be shorter than the start text, since setting the text does not cut it; it
        // counts once something is typed.
        m_Field->set_characterLimit(c.limit);
        m_Field->set_lineType(c.lineType);
        m_Field->set_text(Moxtar::NewString(c.start));
        Focus(m_Field);
        // Has to follow Focus, which would otherwise replace this selection with the whole text.
        Select(c.anchor, c.focus);
        // Setting the start text was recorded as a change too, and it does not belong to the
        // expected events.
        ScriptLog().clear();
        for (const Key& key : c.keys)
            QueueKey(key.code, key.character, key.modifiers);
        Drain(m_Field);
        EXPECT_EQ(Utf8(m_Field->get_text()), c.expected) << c.name;
        EXPECT_EQ(TakeLog(), c.events) << c.name;
        // None of these keys ends the editing, not even the Return that inserts a line.
        EXPECT_TRUE(m_Field->get_isFocused()) << c.name;
        // The next case then sets its text on an unfocused field and takes the focus afresh.
        m_Field->Deactivate();
    }
}

TEST_F(InputFieldEditing, FocusSelectsAllAndReturnOrEscapeEndTheEditing)
{
    m_Field->set_text(u"start"_s);
    ScriptLog().clear();
    Focus(m_Field);
    ASSERT_TRUE(m_Field->get_isFocused());
    // The whole text is selected backwards: the anchor is at the end, 5, and the focus at 0. The
    // first character typed therefore replaces "start".
    EXPECT_EQ(m_Field->get_selectionAnchorPosition(), 5);
    EXPECT_EQ(m_Field->get_selectionFocusPosition(), 0);

    // Escape restores the text from when focus was taken, then ends; the
    // events queued after it stay for the next drain.
    QueueKey(0, u'x');
    QueueKey(kEscape);
    QueueKey(0, u'y');
    Drain(m_Field);
    // Going back to "start" is itself a change and is reported before the end of editing, so
    // listeners last hear the text that remains.
    EXPECT_EQ(TakeLog(), (Log{"change x", "change start", "end start"}));
    EXPECT_FALSE(m_Field->get_isFocused());
    EXPECT_TRUE(m_Field->get_wasCanceled());
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 1u);
    // The 'y' is still queued and would otherwise be typed at the next drain.
    GetGUIEventManager().Clear();

    // Return ends a single-line field with its text kept.
    Focus(m_Field);
    // Taking the focus again clears the mark of the earlier cancel. Return below ends the editing
    // without setting it.
    EXPECT_FALSE(m_Field->get_wasCanceled());
    QueueKey(0, u'z');
    QueueKey(kReturn, u'\r');
    Drain(m_Field);
    EXPECT_EQ(TakeLog(), (Log{"change z", "end z"}));
    EXPECT_FALSE(m_Field->get_wasCanceled());

    // An unfocused field leaves the queue alone.
    QueueKey(0, u'q');
    Drain(m_Field);
    EXPECT_EQ(Utf8(m_Field->get_text()), "z");
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 1u);
}

TEST_F(InputFieldEditing, TheEventSystemsUpdateDrainsTheQueueIntoTheSelectedField)
{
    // There is no Drain in this test: each Frame lets the event system run its module, which
    // passes the update on to the selected object. Forcing the module active means it does not
    // have to detect an input device first.
    m_EventSystem->get_gameObject()
        ->AddComponent<OrvexEngine::EventSystems::StandaloneInputModule>()
        ->set_forceModuleActive(true);
    Focus(m_Field);
    // Focusing also selected the field's object. That selection, not the focus, decides which
    // object the event system updates.
    ASSERT_EQ(m_EventSystem->get_currentSelectedGameObject(), m_Field->get_gameObject());
    QueueKey(0, u'h');
    QueueKey(0, u'i');
    Frame();
    EXPECT_EQ(Utf8(m_Field->get_text()), "hi");
    EXPECT_EQ(Label(m_Field), "hi");
    QueueKey(kReturn, u'\r');
    Frame();
    EXPECT_FALSE(m_Field->get_isFocused());
    EXPECT_EQ(TakeLog(), (Log{"change h", "change hi", "end hi"}));
}

TEST_F(InputFieldEditing, SubmitAsksForFocusAndOncePressedTheFieldShowsHighlightedUntilTheEditingEnds)
{
    m_Field->OnSubmit(OrvexEngine::EventSystems::BaseEventData::New(m_EventSystem));
    // The submit merely notes the wish for focus, so nothing has changed until a frame has run.
    EXPECT_FALSE(m_Field->get_isFocused());
    Frame();
    EXPECT_TRUE(m_Field->get_isFocused()) << "taken in the next LateUpdate";
    // The field must be unfocused again, because the first press below is to show the pressed
    // colour, which a focused field does not.
    m_Field->Deactivate();

    const OrvexEngine::UI::ColorBlock colors = InstantColors();
    m_Field->set_colors(colors);
    m_Field->OnPointerEnter(Pointer());
    m_Field->OnPointerDown(Pointer());
    // The press is shown at once, while the focus waits for the frame after the click.
    EXPECT_TRUE(NearColor(colors.get_pressedColor(), Shown(m_Field)));
    m_Field->OnPointerUp(Pointer());
    m_Field->OnPointerClick(Pointer());
    Frame();
    ASSERT_TRUE(m_Field->get_isFocused());
    m_Field->OnPointerExit(Pointer());
    EXPECT_TRUE(NearColor(colors.get_highlightedColor(), Shown(m_Field))) << "not back to normal while editing";
    m_Field->OnPointerEnter(Pointer());
    m_Field->OnPointerDown(Pointer());
    EXPECT_TRUE(NearColor(colors.get_highlightedColor(), Shown(m_Field))) << "a second press shows no press";

    // Deselected, the editing ends and the field shows its normal colour.
    m_Field->OnPointerUp(Pointer());
    m_Field->OnPointerExit(Pointer());
    // Clearing the selection reaches the field as a deselect, which ends the editing without a
    // direct call to Deactivate. The pointer has left by then, so neither hover nor focus keeps
    // the highlight.
    m_EventSystem->SetSelectedGameObject(nullptr);
    EXPECT_FALSE(m_Field->get_isFocused());
    EXPECT_TRUE(NearColor(colors.get_normalColor(), Shown(m_Field)));
}

TEST_F(InputFieldEditing, TheClipboardCopiesCutsAndPastesButNeverAMaskedText)
{
    m_Field->set_lineType(LineType::MultiLineReturnInserts);
    m_Field->set_text(u"hello"_s);
    Focus(m_Field);
    // Follows Focus, which had selected all of "hello".
    Select(0, 2);
    ScriptLog().clear();
    // With control held the 'c' acts as a command and is not typed, so the log gains no entry from
    // the copy.
    QueueKey('c', u'c', kControl);
    Drain(m_Field);
    EXPECT_EQ(GetSystemCopyBuffer(), "he");
    QueueKey('x', u'x', kControl);
    Drain(m_Field);
    EXPECT_EQ(GetSystemCopyBuffer(), "he");
    EXPECT_EQ(Utf8(m_Field->get_text()), "llo");

    // Pasting drops tabs and line breaks, also on several lines.
    SetSystemCopyBuffer("a\tb\nc");
    QueueKey('v', u'v', kControl);
    Drain(m_Field);
    EXPECT_EQ(Utf8(m_Field->get_text()), "abcllo");
    EXPECT_EQ(ScriptLog(), (Log{"change llo", "change allo", "change abllo", "change abcllo"}));

    // Control and shift together type the letter.
    QueueKey('a', u'A', kControl | kShift);
    Drain(m_Field);
    EXPECT_EQ(Utf8(m_Field->get_text()), "abcAllo");

    // The copy of a masked text does not just leave the buffer alone: it empties it, so the pasted
    // string from above is gone.
    m_Field->set_inputType(InputField::InputType::Masked);
    QueueKey('a', u'a', kControl);
    QueueKey('c', u'c', kControl);
    Drain(m_Field);
    EXPECT_EQ(GetSystemCopyBuffer(), "");

    // The select-all command selects everything. Commands are read by the
    // type GUI code sees, which the GUI module's state decides.
    GUIGlobalState guiState;
    SetGUIState(&guiState);
    // Collapses the selection left by control and 'a' above, which would already satisfy the
    // checks below. The text is "abcAllo", seven characters long, so selecting everything gives 7
    // and 0.
    m_Field->set_caretPosition(1);
    InputEvent command;
    command.m_Type = 14;
    command.SetCommandName("SelectAll");
    GetGUIEventManager().QueueEvent(command);
    Drain(m_Field);
    EXPECT_EQ(m_Field->get_selectionAnchorPosition(), 7);
    EXPECT_EQ(m_Field->get_selectionFocusPosition(), 0);

    // While the GUI is disabled a command reads as ignored and selects nothing.
    m_Field->set_caretPosition(1);
    guiState.m_Enabled = 0;
    GetGUIEventManager().QueueEvent(command);
    Drain(m_Field);
    // guiState is a local of this test, so the pointer to it must be taken back before it goes out
    // of scope.
    SetGUIState(nullptr);
    EXPECT_EQ(m_Field->get_selectionAnchorPosition(), 1);
    EXPECT_EQ(m_Field->get_selectionFocusPosition(), 1);
}

TEST_F(InputFieldEditing, SettingTheTextKeepsItWholeAndMovesACaretPastItsEnd)
{
    // The limit holds for typing. A text set by code is stored at its full length, here six
    // characters against a limit of 3.
    m_Field->set_characterLimit(3);
    m_Field->set_text(u"abcdef"_s);
    EXPECT_EQ(Utf8(m_Field->get_text()), "abcdef");
    m_Field->set_caretPosition(6);
    // The caret at 6 would lie past the end of the new text, so it is moved to 2.
    m_Field->set_text(u"ab"_s);
    EXPECT_EQ(m_Field->get_caretPosition(), 2);
    // The same text again reports no change, which is why the log has two entries for three
    // assignments.
    m_Field->set_text(u"ab"_s);
    EXPECT_EQ(ScriptLog(), (Log{"change abcdef", "change ab"}));
    EXPECT_EQ(Label(m_Field), "ab");
    // Typing on a platform with an on-screen keyboard goes through the keyboard.
    m_Platform.emplace(kPlayerPlatform);
    m_Field->Append(u'x');
    EXPECT_EQ(Utf8(m_Field->get_text()), "ab");
}

// No platform is emplaced here, so the field runs on the player's own, where focus opens the
// on-screen keyboard. The recording keyboard is a member, so it exists before SetUp makes the
// field and is still there while TearDown removes it.
class InputFieldKeyboard : public InputFieldTest
{
protected:
    void SetUp() override
    {
        InputFieldTest::SetUp();
        m_Field = MakeField();
        ScriptLog().clear();
    }

    RecordingKeyboard m_Keyboard;
    InputField* m_Field = nullptr;
};

TEST_F(InputFieldKeyboard, FocusOpensTheKeyboardWhoseTextIsValidatedIntoTheField)
{
    m_Field->set_contentType(ContentType::Integer);
    m_Field->set_characterLimit(4);
    m_Field->set_text(u"1"_s);
    m_Field->set_shouldHideMobileInput(true);
    ScriptLog().clear();
    Focus(m_Field);
    ASSERT_TRUE(m_Field->get_isFocused());
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), m_Field->get_gameObject());
    // The keyboard opens with the field's current text, so what is typed on it continues from "1".
    EXPECT_EQ(m_Keyboard.m_Text, "1");
    EXPECT_EQ(m_Keyboard.m_Options.keyboardType, 4u);
    EXPECT_FALSE(m_Keyboard.m_Options.secure);
    EXPECT_TRUE(m_Keyboard.m_InputHidden);

    // The keyboard now holds "12x34-56", and the field runs it through its own rules from the
    // start: 'x' and the inner minus are refused, and the limit of 4 stops it after "1234".
    m_Keyboard.Type("2x34-56");
    // The field looks at the keyboard once a frame, so nothing arrives before this.
    Frame();
    EXPECT_EQ(Utf8(m_Field->get_text()), "1234");
    EXPECT_EQ(m_Keyboard.m_Text, "1234") << "the validated text goes back to the keyboard";
    EXPECT_EQ(m_Field->get_caretPosition(), 4);
    Frame();
    EXPECT_EQ(ScriptLog(), (Log{"change 1234"})) << "an unchanged keyboard text is no change";

    m_Keyboard.Finish();
    Frame();
    EXPECT_FALSE(m_Field->get_isFocused());
    EXPECT_FALSE(m_Keyboard.m_Active);
    EXPECT_EQ(ScriptLog(), (Log{"change 1234", "end 1234"}));
}

TEST_F(InputFieldKeyboard, ACancelledKeyboardRestoresTheTextAndAReturnEndsASubmittingField)
{
    m_Field->set_inputType(InputField::InputType::Masked);
    m_Field->set_text(u"old"_s);
    ScriptLog().clear();
    Focus(m_Field);
    EXPECT_TRUE(m_Keyboard.m_Options.secure);
    EXPECT_FALSE(m_Keyboard.m_Options.autocorrection);
    // Typed after "old", so the field first takes over "older"; the cancel then has something to
    // undo.
    m_Keyboard.Type("er");
    Frame();
    m_Keyboard.Finish(true);
    // A cancelled keyboard ends up like Escape: the text from when the focus was taken comes back,
    // reported as a change, and the end of editing follows.
    Frame();
    EXPECT_TRUE(m_Field->get_wasCanceled());
    EXPECT_EQ(Utf8(m_Field->get_text()), "old");
    EXPECT_EQ(ScriptLog(), (Log{"change older", "change old", "end old"}));

    // A line break typed on a field where Return submits ends the editing
    // without it.
    ScriptLog().clear();
    m_Field->set_lineType(LineType::MultiLineReturnSubmits);
    Focus(m_Field);
    EXPECT_TRUE(m_Keyboard.m_Options.multiline);
    // The keyboard holds "old\nrest". The field reads up to the break and ends there, so "rest" is
    // dropped. What came before it equals the old text, so the log has an end but no change.
    m_Keyboard.Type("\nrest");
    Frame();
    EXPECT_FALSE(m_Field->get_isFocused());
    EXPECT_EQ(Utf8(m_Field->get_text()), "old");
    EXPECT_EQ(m_Keyboard.m_Text, "old");
    EXPECT_EQ(ScriptLog(), (Log{"end old"}));

    // A keyboard the host took down ends the editing too.
    Focus(m_Field);
    // Only the flag is cleared, with neither a finish nor a cancel reported, so the field has to
    // notice the closed keyboard by itself.
    m_Keyboard.m_Active = false;
    Frame();
    EXPECT_FALSE(m_Field->get_isFocused());
}

TEST_F(InputFieldKeyboard, APressAsksForFocusAndAWrongButtonOrAnOpenKeyboardDoesNothing)
{
    // The frame that follows gives a request for focus the chance to be taken, so staying
    // unfocused shows that the right button made none.
    m_Field->OnPointerDown(Pointer(PointerEventData::InputButton::Right));
    Frame();
    EXPECT_FALSE(m_Field->get_isFocused());

    m_Field->OnPointerDown(Pointer());
    // The press selects the object at once; the focus and the keyboard follow in the next frame.
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), m_Field->get_gameObject());
    Frame();
    ASSERT_TRUE(m_Field->get_isFocused());
    EXPECT_EQ(m_Keyboard.m_Opened, 1);
    // A whole second click on the focused field, with a frame for it to take effect. Opening again
    // would raise the count to 2.
    m_Field->OnPointerDown(Pointer());
    m_Field->OnPointerClick(Pointer());
    Frame();
    EXPECT_EQ(m_Keyboard.m_Opened, 1) << "the keyboard stays the one opened";

    // A field switched off ends its editing.
    m_Field->set_enabled(false);
    EXPECT_FALSE(m_Field->get_isFocused());
    EXPECT_FALSE(m_Keyboard.m_Active);
}
} // namespace
} // namespace UITests
