/*
 * Runs an editable text field: it keeps the text, a selection given by two caret positions (anchor
 * and focus) and the focus state, and tells listeners about changes. A press, click, selection or
 * submit asks for focus, and LateUpdate grants it through ActivateNow. From then on desktop
 * platforms feed GUI key events through OnUpdateSelected, HandleKeyEvent, Append and InsertChar,
 * while mobile platforms open the on-screen keyboard and SyncKeyboardText copies its text back.
 * Both roads pass characters through the same validation. Deactivate ends the editing, puts the
 * original text back after a cancel and reports the end.
 */
#include "Managed/OrvexEngine.UI/Controls/InputField.h"

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine.UI/Utility/FieldRange.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Managed/OrvexEngine/Values/TouchScreenKeyboard.h"
#include "Managed/OrvexEngine/YieldInstructions.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <iterator>
#include <string>

namespace OrvexEngine::UI
{
namespace
{
using EventSystems::EventSystem;
using CharacterRecords = System::Collections::Generic::List<UICharInfo>;

constexpr char16_t kDefaultMaskCharacter = u'*';
constexpr float kDefaultCaretBlinkRate = 0.85f;
// A light blue at about three quarters opacity: 192 / 255 is roughly 0.75.
const Color kDefaultSelectionColor{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};

// The on-screen keyboard types a content type asks for.
constexpr int32_t kKeyboardDefault = 0;
constexpr int32_t kKeyboardASCIICapable = 1;
constexpr int32_t kKeyboardNumbersAndPunctuation = 2;
constexpr int32_t kKeyboardNumberPad = 4;
constexpr int32_t kKeyboardEmailAddress = 7;

// Platform codes of the script API's platform query.
constexpr int32_t kMobilePlatforms[] = {8, 11, 21, 22, 23, 26, 30};
// Where the action modifier is the command key rather than control.
constexpr int32_t kCommandKeyPlatforms[] = {0, 1, 3};

// Modifier bits of a GUI event.
constexpr int32_t kShiftModifier = 1 << 0;
constexpr int32_t kControlModifier = 1 << 1;
constexpr int32_t kAltModifier = 1 << 2;
// The modifiers are single bits that can be held together: shift with command arrives as 1 + 8 =
// 9, so they are tested with a mask and not compared.
constexpr int32_t kCommandModifier = 1 << 3;

// Raw GUI event types the field reads.
constexpr int32_t kKeyDownEvent = 4;
constexpr int32_t kValidateCommandEvent = 13;
// OnUpdateSelected treats the validate and the execute form of a command alike.
constexpr int32_t kExecuteCommandEvent = 14;

// Key codes the field handles itself.
enum KeyCode : int32_t
{
    kBackspaceKey = 8,
    kReturnKey = 13,
    kEscapeKey = 27,
    // Letter keys have the code of the lower-case ASCII letter, 97 being 'a'; whether shift is
    // held is read from the modifiers.
    kAKey = 97,
    kCKey = 99,
    kVKey = 118,
    kXKey = 120,
    kDeleteKey = 127,
    kKeypadEnterKey = 271,
    kUpArrowKey = 273,
    kDownArrowKey = 274,
    kRightArrowKey = 275,
    kLeftArrowKey = 276,
    kHomeKey = 278,
    kEndKey = 279,
};

constexpr char16_t kTab = u'\t';
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';
// Treated as a line break: HandleKeyEvent and SyncKeyboardText both turn it into a line feed.
constexpr char16_t kEndOfText = 3;
constexpr char16_t kDeleteCharacter = 127;
// Doubles as the validators' answer for "refuse this character", so Append and SyncKeyboardText
// drop it.
constexpr char16_t kNoCharacter = 0;

// Besides letters, digits, '@' and '.': what an e-mail address may hold.
constexpr std::u16string_view kEmailSpecialCharacters = u"!#$%&'*+-/=?^_`{|}~";

// The drag scroller's pace, on one line and on several.
constexpr float kSingleLineDragScrollDelay = 0.05f;
// Twice the wait of a single line, since each step moves a whole line: about 10 lines a second
// here against 20 characters a second there.
constexpr float kMultiLineDragScrollDelay = 0.1f;

// These constants register the nested types and then the field's class during static
// initialization. Within one source file that runs from top to bottom, so the order of the
// definitions is the order of registration.
const auto s_ContentType = Moxtar::ClassBuilder<InputField::ContentType>(kUIAssemblyName, kUINamespace, "ContentType")
                               .DeclaredIn<InputField>();
const auto s_InputType =
    Moxtar::ClassBuilder<InputField::InputType>(kUIAssemblyName, kUINamespace, "InputType").DeclaredIn<InputField>();
const auto s_LineType =
    Moxtar::ClassBuilder<InputField::LineType>(kUIAssemblyName, kUINamespace, "LineType").DeclaredIn<InputField>();
const auto s_CharacterValidation =
    Moxtar::ClassBuilder<InputField::CharacterValidation>(kUIAssemblyName, kUINamespace, "CharacterValidation")
        .DeclaredIn<InputField>();
const auto s_EditResult =
    Moxtar::ClassBuilder<InputField::EditResult>(kUIAssemblyName, kUINamespace, "EditResult").DeclaredIn<InputField>();
const auto s_EndEditEvent =
    Moxtar::ClassBuilder<InputField::EndEditEvent>(kUIAssemblyName, kUINamespace, "EndEditEvent")
        .Parent<Events::ListenerEvent<System::String*>>()
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<InputField>();
const auto s_ValueChangedEvent =
    Moxtar::ClassBuilder<InputField::ValueChangedEvent>(kUIAssemblyName, kUINamespace, "ValueChangedEvent")
        .Parent<Events::ListenerEvent<System::String*>>()
        .Flags(Moxtar::kClassSerializable)
        .DeclaredIn<InputField>();
// Ties the script-side names to the C++ members. The strings are independent of the C++
// identifiers, so renaming a member leaves the script name alone, while changing a string changes
// what scripts and stored data refer to. A FieldAttribute line is written right after the Field it
// belongs to; keep such groups together when adding or moving fields.
const auto s_InputField =
    Moxtar::ClassBuilder<InputField>(kUIAssemblyName, kUINamespace, "InputField")
        .Parent<Selectable>()
        .Implements<EventSystems::IUpdateSelectedHandler>()
        .Implements<EventSystems::IBeginDragHandler>()
        .Implements<EventSystems::IDragHandler>()
        .Implements<EventSystems::IEndDragHandler>()
        .Implements<EventSystems::IPointerClickHandler>()
        .Implements<EventSystems::ISubmitHandler>()
        .Implements<ICanvasElement>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"UI/Input Field"_s, 31); })
        .StaticField("s_WordSeparators", &InputField::s_WordSeparators, Moxtar::kFieldPrivate)
        .Field("m_Keyboard", &InputField::m_Keyboard, Moxtar::kFieldFamily)
        .Field("m_TextComponent", &InputField::m_TextComponent, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_Placeholder", &InputField::m_Placeholder, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_ContentType", &InputField::m_ContentType, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_InputType", &InputField::m_InputType, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_MaskCharacter", &InputField::m_MaskCharacter, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_KeyboardType", &InputField::m_KeyboardType, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_LineType", &InputField::m_LineType, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_HideMobileInput", &InputField::m_HideMobileInput, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CharacterValidation", &InputField::m_CharacterValidation, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CharacterLimit", &InputField::m_CharacterLimit, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OnEndEdit", &InputField::m_OnEndEdit, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OnValueChange", &InputField::m_OnValueChange, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OnValidateInput", &InputField::m_OnValidateInput, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SelectionColor", &InputField::m_SelectionColor, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Text", &InputField::m_Text, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_CaretBlinkRate", &InputField::m_CaretBlinkRate, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttribute<FieldRangeAttribute>(&NewFieldRange<0, 4>)
        .Field("m_CaretAnchor", &InputField::m_CaretAnchor, Moxtar::kFieldFamily)
        .Field("m_CaretFocus", &InputField::m_CaretFocus, Moxtar::kFieldFamily)
        .Field("m_CaretRectTransform", &InputField::m_CaretRectTransform, Moxtar::kFieldPrivate)
        .Field("m_CursorVerts", &InputField::m_CursorVerts, Moxtar::kFieldFamily)
        .Field("m_InputTextGenerator", &InputField::m_InputTextGenerator, Moxtar::kFieldPrivate)
        .Field("m_CaretRenderer", &InputField::m_CaretRenderer, Moxtar::kFieldPrivate)
        .Field("m_PreventFontCallback", &InputField::m_PreventFontCallback, Moxtar::kFieldPrivate)
        .Field("m_Mesh", &InputField::m_Mesh, Moxtar::kFieldFamily)
        .Field("m_AllowInput", &InputField::m_AllowInput, Moxtar::kFieldPrivate)
        .Field("m_ActivateNextUpdate", &InputField::m_ActivateNextUpdate, Moxtar::kFieldPrivate)
        .Field("m_UpdateDrag", &InputField::m_UpdateDrag, Moxtar::kFieldPrivate)
        .Field("m_DragPositionOutOfBounds", &InputField::m_DragPositionOutOfBounds, Moxtar::kFieldPrivate)
        .Field("m_CaretVisible", &InputField::m_CaretVisible, Moxtar::kFieldFamily)
        .Field("m_BlinkCoroutine", &InputField::m_BlinkCoroutine, Moxtar::kFieldPrivate)
        .Field("m_BlinkStartTime", &InputField::m_BlinkStartTime, Moxtar::kFieldPrivate)
        .Field("m_DrawStart", &InputField::m_DrawStart, Moxtar::kFieldFamily)
        .Field("m_DrawEnd", &InputField::m_DrawEnd, Moxtar::kFieldFamily)
        .Field("m_DragCoroutine", &InputField::m_DragCoroutine, Moxtar::kFieldPrivate)
        .Field("m_OriginalText", &InputField::m_OriginalText, Moxtar::kFieldPrivate)
        .Field("m_WasCanceled", &InputField::m_WasCanceled, Moxtar::kFieldPrivate)
        .Field("m_FocusTransitionDone", &InputField::m_FocusTransitionDone, Moxtar::kFieldPrivate)
        .Field("m_ProcessingEvent", &InputField::m_ProcessingEvent, Moxtar::kFieldPrivate)
        .Constructor<&InputField::_ctor>()
        .Method<&InputField::LateUpdate>("LateUpdate")
        .Method<&InputField::get_text>("get_text")
        .Method<&InputField::set_text>("set_text")
        .Method<&InputField::get_isFocused>("get_isFocused")
        .Method<&InputField::get_caretBlinkRate>("get_caretBlinkRate")
        .Method<&InputField::set_caretBlinkRate>("set_caretBlinkRate")
        .Method<&InputField::get_characterLimit>("get_characterLimit")
        .Method<&InputField::set_characterLimit>("set_characterLimit")
        .Method<&InputField::get_contentType>("get_contentType")
        .Method<&InputField::set_contentType>("set_contentType")
        .Method<&InputField::get_lineType>("get_lineType")
        .Method<&InputField::set_lineType>("set_lineType")
        .Method<&InputField::get_inputType>("get_inputType")
        .Method<&InputField::set_inputType>("set_inputType")
        .Method<&InputField::get_keyboardType>("get_keyboardType")
        .Method<&InputField::set_keyboardType>("set_keyboardType")
        .Method<&InputField::get_characterValidation>("get_characterValidation")
        .Method<&InputField::set_characterValidation>("set_characterValidation")
        .Method<&InputField::get_caretPosition>("get_caretPosition")
        .Method<&InputField::set_caretPosition>("set_caretPosition")
        .Method<&InputField::Activate>("Activate")
        .Method<&InputField::Deactivate>("Deactivate")
        .Method<&InputField::MoveTextStart>("MoveTextStart")
        .Method<&InputField::MoveTextEnd>("MoveTextEnd")
        .Method<&InputField::ProcessEvent>("ProcessEvent");
// Stands after s_InputField because it needs the class that one builds. The calls are chained with
// &&, so an entry is added only if those before it returned true. A field may have several former
// names: m_OnEndEdit is entered under two.
const bool s_InputFieldFormerNames = AddFormerName<"text">(s_InputField.Get(), "m_TextComponent") &&
                                     AddFormerName<"inputType">(s_InputField.Get(), "m_InputType") &&
                                     AddFormerName<"asteriskChar">(s_InputField.Get(), "m_MaskCharacter") &&
                                     AddFormerName<"keyboardType">(s_InputField.Get(), "m_KeyboardType") &&
                                     AddFormerName<"hideMobileInput">(s_InputField.Get(), "m_HideMobileInput") &&
                                     AddFormerName<"validation">(s_InputField.Get(), "m_CharacterValidation") &&
                                     AddFormerName<"characterLimit">(s_InputField.Get(), "m_CharacterLimit") &&
                                     AddFormerName<"m_OnSubmit">(s_InputField.Get(), "m_OnEndEdit") &&
                                     AddFormerName<"onSubmit">(s_InputField.Get(), "m_OnEndEdit") &&
                                     AddFormerName<"onValueChange">(s_InputField.Get(), "m_OnValueChange") &&
                                     AddFormerName<"onValidateInput">(s_InputField.Get(), "m_OnValidateInput") &&
                                     AddFormerName<"selectionColor">(s_InputField.Get(), "m_SelectionColor") &&
                                     AddFormerName<"mValue">(s_InputField.Get(), "m_Text");

// The array comes in by reference so that its length N is deduced and std::end works; passed as a
// pointer it would lose its size.
template<size_t N>
bool IsPlatformOf(const int32_t (&platforms)[N])
{
    return std::ranges::find(platforms, Application::get_platform()) != std::end(platforms);
}

// Deliberately narrower than a Unicode digit test: digits of other scripts fail, so number fields
// hold '0' to '9'.
bool IsASCIIDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsASCIILetterOrDigit(char16_t c)
{
    return IsASCIIDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Letters and their case as the Unicode tables have them, through the C
// library's UTF-8 character classes (the invariant culture's casing).
locale_t UnicodeLocale()
{
    // Created on the first call and kept for the life of the process, so the character tests below
    // share one locale and do not depend on the one the program has set.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Looks at one UTF-16 unit. A character outside the basic plane arrives as two surrogate halves,
// and neither half stands for the letter.
bool IsLetter(char16_t c)
{
    return iswalpha_l(wint_t(c), UnicodeLocale()) != 0;
}

bool IsUpper(char16_t c)
{
    return iswupper_l(wint_t(c), UnicodeLocale()) != 0;
}

bool IsLower(char16_t c)
{
    return iswlower_l(wint_t(c), UnicodeLocale()) != 0;
}

// One unit in, one unit out: a case change that would need two letters cannot be expressed here.
char16_t ToUpper(char16_t c)
{
    return char16_t(towupper_l(wint_t(c), UnicodeLocale()));
}

char16_t ToLower(char16_t c)
{
    return char16_t(towlower_l(wint_t(c), UnicodeLocale()));
}

// Null counts as length 0, which lets callers measure a text without testing it first.
int32_t LengthOf(System::String* text)
{
    return text != nullptr ? text->get_Length() : 0;
}

// The view owns nothing, so the string must outlive it. Null gives a view of length 0.
std::u16string_view ViewOf(System::String* text)
{
    return text != nullptr ? text->View() : std::u16string_view();
}

// The text without the units from `start` (clamped into it) on for `count`.
System::String* RemoveRange(System::String* text, int32_t start, int32_t count)
{
    // Works on a copy, so the string passed in is left alone. "hello" with start 1 and count 3
    // gives "ho"; a count beyond the end is cut by erase, and a negative one removes nothing.
    std::u16string units(ViewOf(text));
    const size_t from = size_t(std::clamp(start, 0, int32_t(units.size())));
    units.erase(from, size_t(std::max(count, 0)));
    return Moxtar::NewString(units);
}

// An index outside the text is pulled to its nearer end, since insert would throw for a position
// past the size.
System::String* InsertAt(System::String* text, int32_t index, char16_t c)
{
    std::u16string units(ViewOf(text));
    units.insert(size_t(std::clamp(index, 0, int32_t(units.size()))), 1, c);
    return Moxtar::NewString(units);
}

// The units of the text from `start` to `end`, both clamped into it.
System::String* Slice(System::String* text, int32_t start, int32_t end)
{
    const std::u16string_view units = ViewOf(text);
    const int32_t length = int32_t(units.size());
    start = std::clamp(start, 0, length);
    // The lower bound is the clamped start, so a reversed range such as 4 to 2 yields no units
    // instead of a negative length.
    end = std::clamp(end, start, length);
    return Moxtar::NewString(units.substr(size_t(start), size_t(end - start)));
}

bool HoldsCharacter(System::String* text, char16_t c)
{
    return ViewOf(text).find(c) != std::u16string_view::npos;
}
} // namespace

Moxtar::Class* InputField::ValidateCharCallback::BuildClass()
{
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<ValidateCharCallback>(
        Moxtar::BuildDelegateClass(kUIAssemblyName, kUINamespace, "ValidateCharCallback", 0));
    // Set after the delegate class is finished: the callback type is declared inside InputField,
    // and this records it.
    klass->m_DeclaringType = &Moxtar::TypeOf<InputField>;
    return klass;
}

// Shared by all fields and filled by the first constructor that runs. The word searches read it
// without a null test, which holds because they need a constructed field.
Moxtar::Array<char16_t>* InputField::s_WordSeparators = nullptr;

// Sets what must differ from zero or null. m_OnValidateInput is not set here, so a new field
// validates by its m_CharacterValidation until a callback is assigned.
void InputField::_ctor()
{
    if (s_WordSeparators == nullptr)
    {
        s_WordSeparators = Moxtar::Array<char16_t>::New(3);
        (*s_WordSeparators)[0] = u' ';
        (*s_WordSeparators)[1] = u'.';
        (*s_WordSeparators)[2] = u',';
    }
    m_MaskCharacter = kDefaultMaskCharacter;
    m_OnEndEdit = Moxtar::New<EndEditEvent>();
    m_OnValueChange = Moxtar::New<ValueChangedEvent>();
    m_SelectionColor = kDefaultSelectionColor;
    m_Text = u""_s;
    m_CaretBlinkRate = kDefaultCaretBlinkRate;
    m_OriginalText = u""_s;
    // One event object serves the whole queue: PopEvent fills it again on each round of
    // OnUpdateSelected, so nobody may hold on to it between rounds.
    m_ProcessingEvent = Moxtar::New<Event>();
    Selectable::_ctor();
}

bool InputField::IsMobilePlatform()
{
    return IsPlatformOf(kMobilePlatforms);
}

// Decides which of the two input roads is used: true for key events edited in the field itself,
// false for the on-screen keyboard.
bool InputField::InPlaceEditing()
{
    return !IsMobilePlatform();
}

// True while the keyboard's text is the authority. Besides an active keyboard this field must be
// the selected object, since the keyboard may remain referenced here after the selection has moved
// elsewhere.
bool InputField::KeyboardEditsThisField()
{
    if (!IsMobilePlatform() || m_Keyboard == nullptr || !m_Keyboard->get_active())
        return false;
    EventSystem* eventSystem = EventSystem::get_current();
    return OrvexEngine::Object::op_Inequality(eventSystem, nullptr) &&
           OrvexEngine::Object::op_Equality(eventSystem->get_currentSelectedGameObject(), get_gameObject());
}

// During on-screen editing this can be ahead of m_Text, which catches up when LateUpdate runs
// SyncKeyboardText. Code that wants the text as the user sees it should come through here.
System::String* InputField::get_text()
{
    if (KeyboardEditsThisField())
        return m_Keyboard->get_text();
    return m_Text;
}

// Null is replaced by a literal, so m_Text stays non-null. Setting the text already shown does
// nothing and raises no event. Neither the character limit nor the validation is applied to text
// set this way.
void InputField::set_text(System::String* value)
{
    if (value == nullptr)
        value = u""_s;
    if (System::String::Equals(get_text(), value))
        return;
    m_Text = value;
    // The keyboard is updated before NotifyValueChanged, which reads get_text: with an active
    // keyboard that returns the keyboard's text, so listeners would otherwise receive the old one.
    if (m_Keyboard != nullptr)
        m_Keyboard->set_text(m_Text);
    if (m_CaretAnchor > m_Text->get_Length())
        m_CaretAnchor = m_CaretFocus = m_Text->get_Length();
    NotifyValueChanged();
    RefreshLabel();
}

// While the field is not being edited the new rate is just stored.
void InputField::set_caretBlinkRate(float value)
{
    if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_AllowInput)
        SetCaretActive();
}

void InputField::set_contentType(ContentType value)
{
    if (SetPropertyUtility::SetStruct(m_ContentType, value))
        ApplyContentType();
}

// Standard and Autocorrected leave the line type to the user, so changing it keeps them. Under the
// other content types the line type is part of the preset, and changing it makes the content type
// Custom.
void InputField::set_lineType(LineType value)
{
    if (SetPropertyUtility::SetStruct(m_LineType, value) && m_ContentType != ContentType::Standard &&
        m_ContentType != ContentType::Autocorrected)
        MakeCustom();
}

void InputField::set_inputType(InputType value)
{
    if (SetPropertyUtility::SetStruct(m_InputType, value))
        MakeCustom();
}

void InputField::set_keyboardType(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_KeyboardType, value))
        MakeCustom();
}

void InputField::set_characterValidation(CharacterValidation value)
{
    if (SetPropertyUtility::SetStruct(m_CharacterValidation, value))
        MakeCustom();
}

// Called when a setting is changed by hand, so that the content type no longer claims a preset the
// settings do not match. The settings themselves stay as they are.
void InputField::MakeCustom()
{
    m_ContentType = ContentType::Custom;
}

// Only the content type's own settings are written, so it stays as it is.
void InputField::ApplyContentType()
{
    struct Settings
    {
        LineType lineType;
        InputType inputType;
        int32_t keyboardType;
        CharacterValidation validation;
    };
    // Writes the fields directly, because the public setters would go through MakeCustom and
    // overwrite the content type just chosen.
    const auto apply = [this](const Settings& settings) {
        m_LineType = settings.lineType;
        m_InputType = settings.inputType;
        m_KeyboardType = settings.keyboardType;
        m_CharacterValidation = settings.validation;
    };
    constexpr LineType kSingle = LineType::SingleLine;
    switch (m_ContentType)
    {
    case ContentType::Standard:
        // The current line type is handed back to itself, which keeps the user's choice; the
        // presets from Integer to Pin force a single line.
        apply({m_LineType, InputType::Plain, kKeyboardDefault, CharacterValidation::None});
        break;
    case ContentType::Autocorrected:
        apply({m_LineType, InputType::Autocorrect, kKeyboardDefault, CharacterValidation::None});
        break;
    case ContentType::Integer:
        apply({kSingle, InputType::Plain, kKeyboardNumberPad, CharacterValidation::Integer});
        break;
    case ContentType::Decimal:
        apply({kSingle, InputType::Plain, kKeyboardNumbersAndPunctuation, CharacterValidation::Decimal});
        break;
    case ContentType::Alphanumeric:
        apply({kSingle, InputType::Plain, kKeyboardASCIICapable, CharacterValidation::Alphanumeric});
        break;
    case ContentType::PersonName:
        apply({kSingle, InputType::Plain, kKeyboardDefault, CharacterValidation::PersonName});
        break;
    case ContentType::Email:
        apply({kSingle, InputType::Plain, kKeyboardEmailAddress, CharacterValidation::Email});
        break;
    case ContentType::Password: apply({kSingle, InputType::Masked, kKeyboardDefault, CharacterValidation::None}); break;
    case ContentType::Pin: apply({kSingle, InputType::Masked, kKeyboardNumberPad, CharacterValidation::Integer}); break;
    // Custom has no settings of its own: whatever the fields hold remains in force.
    case ContentType::Custom: break;
    }
}

// The stored choice counts only on platforms in the list of PlatformKeyboardShowsInput; elsewhere
// the answer is true whatever m_HideMobileInput says.
bool InputField::get_shouldHideMobileInput()
{
    return PlatformKeyboardShowsInput() ? m_HideMobileInput : true;
}

bool InputField::PlatformKeyboardShowsInput()
{
    // A subset of kMobilePlatforms: 21, 26 and 30 are absent, so m_HideMobileInput has no effect
    // on them.
    static constexpr int32_t kPlatformsWithKeyboardInput[] = {8, 11, 22, 23};
    return IsPlatformOf(kPlatformsWithKeyboardInput);
}

// Length of the text an input method is still composing. It is not part of m_Text yet, but the
// caret is shown behind it.
int32_t InputField::CompositionLength()
{
    return LengthOf(Input::get_compositionString());
}

// The upper bound is the length itself, not length - 1, because the caret may stand behind the
// last character. For "abc" the positions are 0 to 3.
int32_t InputField::ClampToText(int32_t position)
{
    return std::clamp(position, 0, LengthOf(get_text()));
}

// The stored anchor leaves out the composed text and the getter adds it: with m_CaretAnchor 3 and
// two units being composed this returns 5. The setter stores what it gets without subtracting, so
// reading and writing back are symmetric only when nothing is composed.
int32_t InputField::get_caretPositionInternal()
{
    return m_CaretAnchor + CompositionLength();
}

void InputField::set_caretPositionInternal(int32_t value)
{
    m_CaretAnchor = ClampToText(value);
}

int32_t InputField::get_caretFocusPositionInternal()
{
    return m_CaretFocus + CompositionLength();
}

void InputField::set_caretFocusPositionInternal(int32_t value)
{
    m_CaretFocus = ClampToText(value);
}

// Moves both ends, which leaves a bare caret and no selection.
void InputField::set_caretPosition(int32_t value)
{
    set_selectionAnchorPosition(value);
    set_selectionFocusPosition(value);
}

// Ignored during composition. The positions then include the composed length, so a caller that
// reads 5 and writes it back would shift a stored 3 to 5.
void InputField::set_selectionAnchorPosition(int32_t value)
{
    if (CompositionLength() == 0)
        set_caretPositionInternal(value);
}

void InputField::set_selectionFocusPosition(int32_t value)
{
    if (CompositionLength() == 0)
        set_caretFocusPositionInternal(value);
}

void InputField::SetCaret(int32_t position)
{
    set_caretPositionInternal(position);
    set_caretFocusPositionInternal(position);
}

// Anchor and focus may be in either order, a backward selection having the focus first, so the
// range is sorted before it is cut.
System::String* InputField::SelectedText()
{
    if (!HasSelection())
        return u""_s;
    const int32_t anchor = get_caretPositionInternal();
    const int32_t focus = get_caretFocusPositionInternal();
    return Slice(get_text(), std::min(anchor, focus), std::max(anchor, focus));
}

// The anchor goes to the end and the focus to the start. A shifted move to the right then shrinks
// the selection from the front, since moves with shift carry the focus.
void InputField::SelectAll()
{
    set_caretPositionInternal(LengthOf(get_text()));
    set_caretFocusPositionInternal(0);
}

// Merely asks for focus: the work is left to LateUpdate, so this may be called from selection and
// pointer handlers. Without a text component and font, or while inactive or not interactable, the
// request is dropped.
void InputField::Activate()
{
    if (OrvexEngine::Object::op_Equality(m_TextComponent, nullptr) ||
        OrvexEngine::Object::op_Equality(m_TextComponent->get_font(), nullptr) || !IsActive() || !IsInteractable())
        return;
    // The field is still being edited but its keyboard has closed: it is shown again with the
    // current text instead of opening a new one.
    if (m_AllowInput && m_Keyboard != nullptr && !m_Keyboard->get_active())
    {
        m_Keyboard->set_active(true);
        m_Keyboard->set_text(m_Text);
    }
    m_ActivateNextUpdate = true;
}

void InputField::ActivateNow()
{
    EventSystem* eventSystem = EventSystem::get_current();
    // The comparison avoids selecting an object that already is selected. When it is not, the
    // selection leads to OnSelect and Activate, which just sets the request flag again and does
    // not recurse into this method.
    if (OrvexEngine::Object::op_Inequality(eventSystem, nullptr) &&
        OrvexEngine::Object::op_Inequality(eventSystem->get_currentSelectedGameObject(), get_gameObject()))
        eventSystem->SetSelectedGameObject(get_gameObject());
    if (IsMobilePlatform())
    {
        if (Input::get_touchSupported())
            TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
        const bool masked = m_InputType == InputType::Masked;
        // A masked field never asks for autocorrection, whatever else is set, and tells the
        // keyboard to hide what is typed.
        m_Keyboard = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, !masked && m_InputType == InputType::Autocorrect,
                                               get_multiLine(), masked, false, u""_s);
    }
    else
    {
        Input::set_imeCompositionMode(IMECompositionMode::On);
        SelectAll();
    }
    m_AllowInput = true;
    // The text a cancel returns to. It is taken at the start of the editing, so changes made by
    // scripts during the editing are undone by a cancel as well.
    m_OriginalText = get_text();
    m_WasCanceled = false;
    SetCaretVisible();
    RefreshLabel();
}

// Safe to call repeatedly: m_AllowInput is cleared before anything is announced, so a listener
// that deselects the field during the end-edit event comes back to the early return and the event
// is raised once.
void InputField::Deactivate()
{
    if (!m_AllowInput)
        return;
    m_FocusTransitionDone = false;
    m_AllowInput = false;
    if (OrvexEngine::Object::op_Inequality(m_TextComponent, nullptr) && IsInteractable())
    {
        // The original text returns before NotifyEndEdit, so listeners of a cancelled edit get the
        // restored text. It also happens while m_Keyboard is still set, so set_text can pass the
        // text on to the keyboard.
        if (m_WasCanceled)
            set_text(m_OriginalText);
        if (m_Keyboard != nullptr)
        {
            m_Keyboard->set_active(false);
            m_Keyboard = nullptr;
        }
        // Anchor and focus together drop the selection, and the next editing starts from position
        // 0 unless ActivateNow selects everything.
        m_CaretAnchor = m_CaretFocus = 0;
        NotifyEndEdit();
        Input::set_imeCompositionMode(IMECompositionMode::Auto);
    }
    MarkCaretDirty();
}

void InputField::MoveTextStart(bool shift)
{
    MoveTextTo(0, shift);
}

void InputField::MoveTextEnd(bool shift)
{
    MoveTextTo(LengthOf(get_text()), shift);
}

// With shift the focus moves alone and the anchor holds the other end of the selection. Without it
// both ends meet at the new position.
void InputField::MoveTextTo(int32_t position, bool shift)
{
    set_caretFocusPositionInternal(position);
    if (!shift)
    {
        set_caretPositionInternal(position);
        set_caretFocusPositionInternal(get_caretPositionInternal());
    }
    RefreshLabel();
}

// Used for pasting. Units below the space, line breaks and tabs among them, are left out. The rest
// go in one at a time, so each is validated on its own and each one inserted raises its own
// value-changed event. The label is not refreshed here; OnUpdateSelected does that once the queue
// is read.
void InputField::Append(System::String* input)
{
    if (!InPlaceEditing())
        return;
    for (char16_t c : ViewOf(input))
        if (c >= u' ')
            Append(c);
}

void InputField::Append(char16_t input)
{
    // On mobile platforms text arrives through SyncKeyboardText, so inserting here is turned off.
    if (!InPlaceEditing())
        return;
    // An assigned callback replaces the built-in validation rather than adding to it. Either may
    // change the character or refuse it with kNoCharacter. Both see the text with the selection
    // still in it, because InsertChar removes the selection later.
    if (m_OnValidateInput != nullptr)
        input = m_OnValidateInput->Invoke(get_text(), get_caretPositionInternal(), input);
    else if (m_CharacterValidation != CharacterValidation::None)
        input = ValidateChar(get_text(), get_caretPositionInternal(), input);
    if (input == kNoCharacter)
        return;
    InsertChar(input);
}

// The limit counts UTF-16 units and 0 or less means no limit. With limit 5 and five units present,
// nothing is inserted. The selection goes first, so typing over selected text works in a full
// field.
void InputField::InsertChar(char16_t c)
{
    DeleteSelection();
    // A selection removed for the character stays removed.
    if (m_CharacterLimit > 0 && LengthOf(get_text()) >= m_CharacterLimit)
        return;
    m_Text = InsertAt(m_Text, m_CaretAnchor, c);
    // With the anchor at 2 the character lands at index 2 and both ends move to 3, behind it.
    SetCaret(get_caretPositionInternal() + 1);
    NotifyValueChanged();
}

// Neither announces the change nor refreshes the label; callers do, so that replacing a selection
// by a character gives one event. With "hello", anchor 1 and focus 4, three units go and "ho" is
// left with both ends at 1.
void InputField::DeleteSelection()
{
    if (!HasSelection())
        return;
    const int32_t anchor = get_caretPositionInternal();
    const int32_t focus = get_caretFocusPositionInternal();
    const int32_t start = std::min(anchor, focus);
    m_Text = RemoveRange(get_text(), start, std::max(anchor, focus) - start);
    // The end that lies behind the removed range is moved to the one in front of it. This follows
    // the change of m_Text, because the setters clamp against the current text.
    if (anchor < focus)
        set_caretFocusPositionInternal(anchor);
    else
        set_caretPositionInternal(focus);
}

void InputField::DeleteBackward()
{
    if (HasSelection())
        DeleteSelection();
    else
    {
        const int32_t anchor = get_caretPositionInternal();
        // At the start of the text there is nothing to remove, and returning here also skips the
        // event.
        if (anchor <= 0)
            return;
        m_Text = RemoveRange(get_text(), anchor - 1, 1);
        SetCaret(anchor - 1);
    }
    NotifyValueChanged();
    RefreshLabel();
}

// The caret stays where it is, since the removed unit lies behind it. At the end of the text
// nothing happens and no event is raised.
void InputField::DeleteForward()
{
    if (HasSelection())
        DeleteSelection();
    else
    {
        const int32_t anchor = get_caretPositionInternal();
        if (anchor >= LengthOf(get_text()))
            return;
        m_Text = RemoveRange(get_text(), anchor, 1);
    }
    NotifyValueChanged();
    RefreshLabel();
}

// Leaves a bare caret at one edge of the selection: the larger position for moves to the right and
// down, the smaller for left and up.
void InputField::CollapseSelectionTo(bool larger)
{
    const int32_t anchor = get_caretPositionInternal();
    const int32_t focus = get_caretFocusPositionInternal();
    SetCaret(larger ? std::max(anchor, focus) : std::min(anchor, focus));
}

// Keeping the anchor under shift is what extends a selection. Positions out of range, such as -1
// from a step left at the start, are clamped by the setters.
void InputField::MoveCaretTo(int32_t position, bool shift)
{
    if (!shift)
        set_caretPositionInternal(position);
    set_caretFocusPositionInternal(position);
}

void InputField::MoveLeft(bool shift, bool word)
{
    // With a selection and no shift, the first press just drops the selection at its left edge;
    // the caret does not go a further step.
    if (HasSelection() && !shift)
    {
        CollapseSelectionTo(false);
        return;
    }
    MoveCaretTo(word ? PreviousWordStart() : get_caretFocusPositionInternal() - 1, shift);
}

void InputField::MoveRight(bool shift, bool word)
{
    if (HasSelection() && !shift)
    {
        CollapseSelectionTo(true);
        return;
    }
    MoveCaretTo(word ? NextWordStart() : get_caretFocusPositionInternal() + 1, shift);
}

void InputField::MoveUp(bool shift, bool toFirst)
{
    // Unlike MoveLeft this does not stop after the collapse: the caret goes on from the upper edge
    // of the selection. On a single line up means the start of the text and down its end.
    if (HasSelection() && !shift)
        CollapseSelectionTo(false);
    MoveCaretTo(get_multiLine() ? LineUpPosition(get_caretFocusPositionInternal(), toFirst) : 0, shift);
}

void InputField::MoveDown(bool shift, bool toLast)
{
    if (HasSelection() && !shift)
        CollapseSelectionTo(true);
    MoveCaretTo(get_multiLine() ? LineDownPosition(get_caretFocusPositionInternal(), toLast) : LengthOf(get_text()),
                shift);
}

int32_t InputField::NextWordStart()
{
    const std::u16string_view text = ViewOf(get_text());
    // Starting one past the caret guarantees progress. In "one two" from 0 the space at 3 is found
    // and the result is 4, the start of "two"; from 4 no separator follows and the result is the
    // length, 7.
    const int32_t from = get_caretFocusPositionInternal() + 1;
    if (from >= int32_t(text.size()))
        return int32_t(text.size());
    const std::u16string_view separators(s_WordSeparators->begin(), size_t(s_WordSeparators->get_Length()));
    const size_t separator = text.find_first_of(separators, size_t(from));
    return separator == std::u16string_view::npos ? int32_t(text.size()) : int32_t(separator) + 1;
}

int32_t InputField::PreviousWordStart()
{
    const std::u16string_view text = ViewOf(get_text());
    // Two back steps over the separator directly in front of the caret, which would otherwise hold
    // it in place. In "one two" from 7 the search starts at 5, finds the space at 3 and gives 4;
    // from 4 it starts at 2, finds nothing and gives 0.
    const int32_t from = get_caretFocusPositionInternal() - 2;
    if (from < 0 || text.empty())
        return 0;
    const std::u16string_view separators(s_WordSeparators->begin(), size_t(s_WordSeparators->get_Length()));
    const size_t separator = text.find_last_of(separators, size_t(from));
    return separator == std::u16string_view::npos ? 0 : int32_t(separator) + 1;
}

int32_t InputField::LineOf(TextGenerator* generator, int32_t position)
{
    if (!get_multiLine())
        return 0;
    System::Collections::Generic::List<UILineInfo>* lines = generator->get_lines();
    const int32_t count = lines->get_Count();
    for (int32_t i = 0; i + 1 < count; ++i)
        if ((*lines)[i + 1].startCharIdx > position)
            return i;
    return std::max(count - 1, 0);
}

int32_t InputField::LineStartPosition(TextGenerator* generator, int32_t line)
{
    System::Collections::Generic::List<UILineInfo>* lines = generator->get_lines();
    if (lines->get_Count() == 0)
        return 0;
    return (*lines)[std::clamp(line, 0, lines->get_Count() - 1)].startCharIdx;
}

int32_t InputField::LineEndPosition(TextGenerator* generator, int32_t line)
{
    System::Collections::Generic::List<UILineInfo>* lines = generator->get_lines();
    line = std::max(line, 0);
    if (line + 1 < lines->get_Count())
        return (*lines)[line + 1].startCharIdx;
    return generator->get_characterCountVisible();
}

// Looks in the line above for the first character at or to the right of the current x, so the
// caret keeps its column roughly. On the first line toFirst decides between going to the start of
// the text and staying put.
int32_t InputField::LineUpPosition(int32_t position, bool toFirst)
{
    TextGenerator* generator = m_InputTextGenerator;
    if (generator == nullptr || position >= generator->get_characterCountVisible())
        return 0;
    CharacterRecords* characters = generator->get_characters();
    // Left in the generator's own units: it is compared with other cursor positions of the same
    // generator, so no division by pixels per unit is needed.
    const float originX = (*characters)[position].cursorPos.x;
    const int32_t originLine = LineOf(generator, position);
    if (originLine == 0)
        return toFirst ? 0 : position;
    // The last character of the line above: if the current line starts at 6, this is 5. When no
    // earlier character reaches the wanted x, as on a shorter line, the caret stops there and does
    // not wrap to the start of the current line.
    const int32_t lineAboveEnd = LineStartPosition(generator, originLine) - 1;
    for (int32_t i = LineStartPosition(generator, originLine - 1); i < lineAboveEnd; ++i)
        if ((*characters)[i].cursorPos.x >= originX)
            return i;
    return lineAboveEnd;
}

int32_t InputField::LineDownPosition(int32_t position, bool toLast)
{
    TextGenerator* generator = m_InputTextGenerator;
    // Without a generator, or with the caret behind the visible characters, there is no column to
    // keep and the caret goes to the end of the text.
    if (generator == nullptr || position >= generator->get_characterCountVisible())
        return LengthOf(get_text());
    CharacterRecords* characters = generator->get_characters();
    const float originX = (*characters)[position].cursorPos.x;
    const int32_t originLine = LineOf(generator, position);
    // There is no line below: toLast chooses between the end of the text and staying put.
    if (originLine + 1 >= generator->get_lines()->get_Count())
        return toLast ? LengthOf(get_text()) : position;
    const int32_t lineBelowEnd = LineEndPosition(generator, originLine + 1);
    for (int32_t i = LineStartPosition(generator, originLine + 1); i < lineBelowEnd; ++i)
        if ((*characters)[i].cursorPos.x >= originX)
            return i;
    return lineBelowEnd;
}

// Returns the character to insert, perhaps with its case changed, or kNoCharacter to refuse it.
// Both input roads use it: Append with the caret's position, SyncKeyboardText with the end of the
// text rebuilt so far. A disabled field lets everything through.
char16_t InputField::ValidateChar(System::String* text, int32_t pos, char16_t ch)
{
    if (m_CharacterValidation == CharacterValidation::None || !get_enabled())
        return ch;
    const std::u16string_view units = ViewOf(text);
    const int32_t last = int32_t(units.size()) - 1;
    // For a text without characters the neighbours are taken to be a space and a line feed, so a
    // name's first letter counts as the start of a word. Clamping keeps the index valid at the
    // end: appending to "ab" with pos 2 reads 'b' at index 1 for both.
    const char16_t before = units.empty() ? u' ' : units[size_t(std::clamp(pos, 0, last))];
    const char16_t after = units.empty() ? kLineFeed : units[size_t(std::clamp(pos + 1, 0, last))];
    switch (m_CharacterValidation)
    {
    case CharacterValidation::Integer:
    case CharacterValidation::Decimal:
    {
        // Nothing goes in front of a leading minus.
        if (pos == 0 && !units.empty() && units.front() == u'-')
            return kNoCharacter;
        // A minus is accepted at position 0 alone, so "-5" can be typed from the left and "5-"
        // cannot.
        if (IsASCIIDigit(ch) || (ch == u'-' && pos == 0))
            return ch;
        // One decimal point at most: '.' goes into "15" but is refused in "1.5". It is always a
        // point, whatever the locale.
        if (m_CharacterValidation == CharacterValidation::Decimal && ch == u'.' && !HoldsCharacter(text, u'.'))
            return ch;
        return kNoCharacter;
    }
    case CharacterValidation::Alphanumeric: return IsASCIILetterOrDigit(ch) ? ch : kNoCharacter;
    case CharacterValidation::PersonName:
    {
        if (IsLetter(ch))
        {
            // A lower-case letter at the start of a word is raised: 'a' as the first character
            // becomes 'A'. An upper-case letter inside a word is lowered: 'B' typed behind "Al"
            // becomes 'b'. Behind an apostrophe either case stays, so "O'B" is possible.
            if (IsLower(ch) && before == u' ')
                return ToUpper(ch);
            if (IsUpper(ch) && before != u' ' && before != u'\'')
                return ToLower(ch);
            return ch;
        }
        // One apostrophe per text, and not at the start of a word. The next test keeps spaces from
        // doubling and from touching an apostrophe.
        if (ch == u'\'' && before != u' ' && before != u'\'' && after != u'\'' && !HoldsCharacter(text, u'\''))
            return ch;
        if (ch == u' ' && before != u' ' && before != u'\'' && after != u' ' && after != u'\'')
            return ch;
        return kNoCharacter;
    }
    case CharacterValidation::Email:
    {
        // Works on single characters, so it keeps out what an address cannot hold, and a second
        // '@', but does not tell whether the whole is a complete address.
        if (IsASCIILetterOrDigit(ch) || (ch == u'@' && !HoldsCharacter(text, u'@')) ||
            kEmailSpecialCharacters.find(ch) != std::u16string_view::npos)
            return ch;
        if (ch == u'.' && before != u'.' && after != u'.')
            return ch;
        return kNoCharacter;
    }
    case CharacterValidation::None: break;
    }
    return kNoCharacter;
}

// Tab and line feed count as typeable without asking the font, since they need no glyph. Other
// characters must exist in the font of the text component; without a component or font they are
// refused.
bool InputField::IsTypeableChar(char16_t c)
{
    if (c == kDeleteCharacter)
        return false;
    if (c == kTab || c == kLineFeed)
        return true;
    return OrvexEngine::Object::op_Inequality(m_TextComponent, nullptr) &&
           OrvexEngine::Object::op_Inequality(m_TextComponent->get_font(), nullptr) &&
           m_TextComponent->get_font()->HasCharacter(c);
}

void InputField::CopySelection()
{
    // A masked field puts a fixed string into the copy buffer, never the selected text, so neither
    // copy nor cut gives away what the mask hides.
    GUIUtility::set_systemCopyBuffer(m_InputType == InputType::Masked ? u""_s : SelectedText());
}

// Handles one key press and says whether the editing goes on. Keys with a meaning of their own
// return from the first switch; the others leave it with break and are then treated as typed
// characters.
InputField::EditResult InputField::HandleKeyEvent(Event* evt)
{
    const int32_t modifiers = evt->get_modifiers();
    const bool shift = (modifiers & kShiftModifier) != 0;
    const bool alt = (modifiers & kAltModifier) != 0;
    const bool action = (modifiers & (IsPlatformOf(kCommandKeyPlatforms) ? kCommandModifier : kControlModifier)) != 0;
    // The letter shortcuts demand the action modifier alone. With alt or shift held as well, the
    // key goes on as a typed character, which keeps key combinations that produce characters
    // working.
    const bool actionOnly = action && !alt && !shift;
    switch (evt->get_keyCode())
    {
    case kBackspaceKey: DeleteBackward(); return EditResult::KeepEditing;
    case kDeleteKey: DeleteForward(); return EditResult::KeepEditing;
    case kHomeKey: MoveTextStart(shift); return EditResult::KeepEditing;
    case kEndKey: MoveTextEnd(shift); return EditResult::KeepEditing;
    case kAKey:
        if (!actionOnly)
            break;
        SelectAll();
        return EditResult::KeepEditing;
    case kCKey:
        if (!actionOnly)
            break;
        CopySelection();
        return EditResult::KeepEditing;
    case kVKey:
        if (!actionOnly)
            break;
        Append(GUIUtility::get_systemCopyBuffer());
        return EditResult::KeepEditing;
    case kXKey:
        if (!actionOnly)
            break;
        // Copying comes first, while the selection still exists. DeleteSelection is silent, so the
        // event and the label refresh follow here.
        CopySelection();
        DeleteSelection();
        NotifyValueChanged();
        RefreshLabel();
        return EditResult::KeepEditing;
    case kLeftArrowKey: MoveLeft(shift, action); return EditResult::KeepEditing;
    case kRightArrowKey: MoveRight(shift, action); return EditResult::KeepEditing;
    case kUpArrowKey: MoveUp(shift, true); return EditResult::KeepEditing;
    case kDownArrowKey: MoveDown(shift, true); return EditResult::KeepEditing;
    case kReturnKey:
    case kKeypadEnterKey:
        // Only a field where Return inserts a line takes it as typed.
        if (m_LineType != LineType::MultiLineReturnInserts)
            return EditResult::Finish;
        break;
    // The flag must be set before Finish leads to Deactivate, which reads it to restore the
    // original text.
    case kEscapeKey: m_WasCanceled = true; return EditResult::Finish;
    default: break;
    }
    char16_t c = evt->get_character();
    // A single-line field swallows tabs and line breaks here, before IsTypeableChar would accept
    // them.
    if (!get_multiLine() && (c == kTab || c == kLineFeed || c == kCarriageReturn))
        return EditResult::KeepEditing;
    if (c == kEndOfText || (get_multiLine() && c == kCarriageReturn))
        c = kLineFeed;
    if (IsTypeableChar(c))
        Append(c);
    // A key press without a character while text is being composed: m_Text has not changed, but
    // the composed part has to be shown.
    if (c == kNoCharacter && CompositionLength() > 0)
        RefreshLabel();
    return EditResult::KeepEditing;
}

void InputField::OnUpdateSelected(BaseEventData* eventData)
{
    if (!m_AllowInput)
        return;
    bool consumedEvent = false;
    // Reads the queue until it is empty, so several keys pressed within a frame are handled in
    // order. When a key finishes the editing the loop stops and leaves the remaining events
    // unread.
    while (Event::PopEvent(m_ProcessingEvent))
    {
        // Key presses are taken by their stored type; commands by the type GUI
        // code would see, which a disabled GUI turns into "ignore".
        if (m_ProcessingEvent->get_rawType() == kKeyDownEvent)
        {
            consumedEvent = true;
            if (HandleKeyEvent(m_ProcessingEvent) == EditResult::Finish)
            {
                Deactivate();
                break;
            }
        }
        else if (const int32_t type = m_ProcessingEvent->get_type();
                 (type == kValidateCommandEvent || type == kExecuteCommandEvent) &&
                 System::String::Equals(m_ProcessingEvent->get_commandName(), u"SelectAll"_s))
        {
            SelectAll();
            consumedEvent = true;
        }
    }
    // One refresh for all events read, since the insertion of single characters does not refresh
    // the label.
    if (consumedEvent)
        RefreshLabel();
    // Marked as used in each update while editing, even when no key was pressed.
    eventData->Use();
}

// Guards presses as well as drags. A field with an on-screen keyboard is excluded, because the
// caret is then the keyboard's business.
bool InputField::MayDrag(PointerEventData* eventData)
{
    return IsActive() && IsInteractable() && eventData->button == PointerEventData::InputButton::Left &&
           OrvexEngine::Object::op_Inequality(m_TextComponent, nullptr) && m_Keyboard == nullptr;
}

void InputField::OnPointerDown(PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    if (EventSystem* eventSystem = EventSystem::get_current(); OrvexEngine::Object::op_Inequality(eventSystem, nullptr))
        eventSystem->SetSelectedGameObject(get_gameObject(), eventData);
    // Tells a press that asks for focus from one on a field already being edited. Selecting above
    // does not change it, because focus is granted later by LateUpdate. Only in the second case is
    // the caret placed; on first focus ActivateNow selects the whole text anyway.
    const bool hadFocusBefore = m_AllowInput;
    Selectable::OnPointerDown(eventData);
    // The on-screen keyboard is the road in: the press only asks for focus.
    if (!InPlaceEditing() && (m_Keyboard == nullptr || !m_Keyboard->get_active()))
    {
        OnSelect(eventData);
        return;
    }
    // CharacterIndexAt counts within the text on display, which may be a section of the whole;
    // adding m_DrawStart gives the position in the full text.
    if (hadFocusBefore)
        SetCaret(CharacterIndexAt(ScreenToLocal(eventData->position)) + m_DrawStart);
    RefreshLabel();
    eventData->Use();
}

void InputField::OnPointerClick(PointerEventData* eventData)
{
    if (eventData->button == PointerEventData::InputButton::Left)
        Activate();
}

// m_UpdateDrag keeps the scrolling coroutine alive; OnEndDrag clears it and the coroutine ends at
// its next check.
void InputField::OnBeginDrag(PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_UpdateDrag = true;
}

void InputField::OnEndDrag(PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_UpdateDrag = false;
}

void InputField::OnDrag(PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    RectTransform* textRect = m_TextComponent->Graphic::get_rectTransform();
    Vector2 localPosition = Vector2::get_zero();
    RectTransformUtility::ScreenPointToLocalPointInRectangle(textRect, eventData->position,
                                                             eventData->get_pressEventCamera(), localPosition);
    // The anchor stays where the press put it and the focus follows the pointer, which makes the
    // selection.
    set_caretFocusPositionInternal(CharacterIndexAt(localPosition) + m_DrawStart);
    MarkCaretDirty();
    m_DragPositionOutOfBounds = !RectTransformUtility::RectangleContainsScreenPoint(textRect, eventData->position,
                                                                                    eventData->get_pressEventCamera());
    // OnDrag runs for many pointer moves, so the null test prevents a second scroller from
    // starting beside the first and doubling the pace.
    if (m_DragPositionOutOfBounds && m_DragCoroutine == nullptr)
        m_DragCoroutine = StartCoroutine(MouseDragOutsideRect(eventData));
    eventData->Use();
}

System::Collections::IEnumerator* InputField::MouseDragOutsideRect(PointerEventData* eventData)
{
    // Scrolls while the pointer is held outside the text, even if it does not move. The position
    // is read anew on each round, and the loop ends when the drag ends or OnDrag finds the pointer
    // back inside.
    while (m_UpdateDrag && m_DragPositionOutOfBounds)
    {
        RectTransform* textRect = m_TextComponent->Graphic::get_rectTransform();
        Vector2 localPosition = Vector2::get_zero();
        RectTransformUtility::ScreenPointToLocalPointInRectangle(textRect, eventData->position,
                                                                 eventData->get_pressEventCamera(), localPosition);
        const Rect rect = textRect->get_rect();
        if (get_multiLine())
        {
            // The moves pass shift as true, so the anchor stays and the selection grows with each
            // step.
            if (localPosition.y > rect.get_yMax())
                MoveUp(true, true);
            else if (localPosition.y < rect.get_yMin())
                MoveDown(true, true);
        }
        else if (localPosition.x < rect.get_xMin())
            MoveLeft(true, false);
        else if (localPosition.x > rect.get_xMax())
            MoveRight(true, false);
        RefreshLabel();
        co_yield Moxtar::New<WaitForSeconds>(get_multiLine() ? kMultiLineDragScrollDelay : kSingleLineDragScrollDelay);
    }
    // Allows OnDrag to start a new scroller the next time the pointer leaves the text.
    m_DragCoroutine = nullptr;
}

// Maps a point in the text's local space to a caret position within the displayed text. It first
// finds the line by height, then the character by its middle. On a single line the height is
// ignored, so a pointer above or below still gives a character.
int32_t InputField::CharacterIndexAt(Vector2 position)
{
    TextGenerator* generator = m_TextComponent->get_cachedTextGenerator();
    System::Collections::Generic::List<UILineInfo>* lines = generator->get_lines();
    if (lines->get_Count() == 0)
        return 0;
    const float pixelsPerUnit = m_TextComponent->get_pixelsPerUnit();
    int32_t line = 0;
    if (get_multiLine())
    {
        float lineTop = m_TextComponent->Graphic::get_rectTransform()->get_rect().get_yMax();
        if (position.y > lineTop)
            return 0;
        for (; line < lines->get_Count(); ++line)
        {
            const float lineHeight = float((*lines)[line].height) / pixelsPerUnit;
            if (position.y > lineTop - lineHeight)
                break;
            lineTop -= lineHeight;
        }
        if (line == lines->get_Count())
            return generator->get_characterCountVisible();
    }
    CharacterRecords* characters = generator->get_characters();
    const int32_t visible = generator->get_characterCountVisible();
    const int32_t lineEnd = LineEndPosition(generator, line);
    for (int32_t i = (*lines)[line].startCharIdx; i < lineEnd && i < visible; ++i)
    {
        const UICharInfo& info = (*characters)[i];
        const float left = info.cursorPos.x / pixelsPerUnit;
        const float toLeftEdge = position.x - left;
        const float toRightEdge = left + info.charWidth / pixelsPerUnit - position.x;
        // The nearer edge wins. For a character from 10 to 15, x 12 is 2 from the left and 3 from
        // the right, so the caret goes in front; x 13 passes on to the next character. The
        // generator's values are divided by pixels per unit first to match the local point.
        if (toLeftEdge < toRightEdge)
            return i;
    }
    return lineEnd;
}

void InputField::LateUpdate()
{
    if (m_ActivateNextUpdate)
    {
        // Taking focus may select the field, which asks again: the request is cleared after.
        const bool takeFocus = !m_AllowInput;
        if (takeFocus)
            ActivateNow();
        m_ActivateNextUpdate = false;
        // In the frame that takes focus nothing else is done, so a keyboard just opened is first
        // examined in the next frame.
        if (takeFocus)
            return;
    }
    // The remainder watches the on-screen keyboard; in-place editing is driven by
    // OnUpdateSelected.
    if (InPlaceEditing() || !m_AllowInput)
        return;
    AssignCaretPositioning();
    // The keyboard was closed from outside. A cancel must be noted before OnDeselect, because
    // Deactivate reads the flag there and then lets go of the keyboard.
    if (m_Keyboard == nullptr || !m_Keyboard->get_active())
    {
        if (m_Keyboard != nullptr && m_Keyboard->get_wasCanceled())
            m_WasCanceled = true;
        OnDeselect(nullptr);
        return;
    }
    // False means that the editing has already ended and m_Keyboard may be null, so nothing below
    // may touch it.
    if (!SyncKeyboardText())
        return;
    if (m_Keyboard->get_done())
    {
        if (m_Keyboard->get_wasCanceled())
            m_WasCanceled = true;
        OnDeselect(nullptr);
    }
}

// Takes over what the on-screen keyboard holds. The keyboard hands over its whole text and not
// single keys, so the text is replayed from the start, each character being validated against what
// was accepted before it. Returns false if this ended the editing.
bool InputField::SyncKeyboardText()
{
    System::String* typed = m_Keyboard->get_text();
    if (System::String::Equals(m_Text, typed))
        return true;
    std::u16string rebuilt;
    for (char16_t c : ViewOf(typed))
    {
        // Line breaks are unified before validation, so callbacks and the submit test below have a
        // single form to deal with.
        if (c == kCarriageReturn || c == kEndOfText)
            c = kLineFeed;
        if (m_OnValidateInput != nullptr)
            c = m_OnValidateInput->Invoke(Moxtar::NewString(rebuilt), int32_t(rebuilt.size()), c);
        else if (m_CharacterValidation != CharacterValidation::None)
            c = ValidateChar(Moxtar::NewString(rebuilt), int32_t(rebuilt.size()), c);
        // Return on a field where it submits ends the editing in place of a line.
        if (m_LineType == LineType::MultiLineReturnSubmits && c == kLineFeed)
        {
            m_Text = Moxtar::NewString(rebuilt);
            m_Keyboard->set_text(m_Text);
            OnDeselect(nullptr);
            return false;
        }
        if (c != kNoCharacter)
            rebuilt += c;
    }
    // Text beyond the limit is cut at the end: with limit 5 "abcdefg" becomes "abcde".
    if (m_CharacterLimit > 0 && int32_t(rebuilt.size()) > m_CharacterLimit)
        rebuilt.resize(size_t(m_CharacterLimit));
    m_Text = Moxtar::NewString(rebuilt);
    // The corrected text is sent back. Without this the keyboard would keep its rejected
    // characters, the comparison at the top would fail again in each frame and the value-changed
    // event would be repeated.
    if (!System::String::Equals(m_Text, typed))
        m_Keyboard->set_text(m_Text);
    SetCaret(m_Text->get_Length());
    NotifyValueChanged();
    RefreshLabel();
    return true;
}

void InputField::OnSelect(BaseEventData* eventData)
{
    Selectable::OnSelect(eventData);
    Activate();
}

// Deactivate comes first because it clears m_FocusTransitionDone; a transition started by the base
// class would otherwise still be turned into Highlighted.
void InputField::OnDeselect(BaseEventData* eventData)
{
    Deactivate();
    Selectable::OnDeselect(eventData);
}

// Ignored while already editing, so a submit does not restart the editing or replace
// m_OriginalText.
void InputField::OnSubmit(BaseEventData*)
{
    if (IsActive() && IsInteractable() && !m_AllowInput)
        m_ActivateNextUpdate = true;
}

// The first Pressed state is shown as such and sets the flag; from then on any state asked for
// becomes Highlighted, which keeps the field looking focused until Deactivate clears the flag.
void InputField::DoStateTransition(SelectionState state, bool instant)
{
    if (m_FocusTransitionDone)
        state = SelectionState::Highlighted;
    else if (state == SelectionState::Pressed)
        m_FocusTransitionDone = true;
    Selectable::DoStateTransition(state, instant);
}

// Passes get_text, so during on-screen editing listeners receive the keyboard's text. The event
// may have been set to null through its property or stored data, hence the test.
void InputField::NotifyValueChanged()
{
    if (m_OnValueChange != nullptr)
        m_OnValueChange->Invoke(get_text());
}

void InputField::NotifyEndEdit()
{
    // m_Text can be used directly: Deactivate has released the keyboard by now, so there is no
    // other source of the text.
    if (m_OnEndEdit != nullptr)
        m_OnEndEdit->Invoke(m_Text);
}

// The caret geometry is built in the last step before rendering; the earlier canvas passes are
// ignored.
void InputField::Rebuild(CanvasUpdate update)
{
    if (update == CanvasUpdate::LatePreRender)
        UpdateGeometry();
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    // The constructor sets a text, but stored data loaded after it may leave null, and the length
    // is read two lines further on.
    if (m_Text == nullptr)
        m_Text = u""_s;
    m_DrawStart = 0;
    m_DrawEnd = m_Text->get_Length();
    if (OrvexEngine::Object::op_Equality(m_TextComponent, nullptr))
        return;
    // A change of the text component redraws both the caret and the label. OnDisable must take
    // away exactly these two callbacks; a callback added here needs its counterpart there.
    m_TextComponent->RegisterDirtyVerticesCallback(Graphic::Callback::Create<&InputField::MarkCaretDirty>(this));
    m_TextComponent->RegisterDirtyVerticesCallback(Graphic::Callback::Create<&InputField::RefreshLabel>(this));
    RefreshLabel();
}

void InputField::OnDisable()
{
    m_BlinkCoroutine = nullptr;
    // Runs while the callbacks and the renderer are still in place, so disabling a field in use
    // ends its editing in the normal way, with the end-edit event.
    Deactivate();
    if (OrvexEngine::Object::op_Inequality(m_TextComponent, nullptr))
    {
        m_TextComponent->UnregisterDirtyVerticesCallback(Graphic::Callback::Create<&InputField::MarkCaretDirty>(this));
        m_TextComponent->UnregisterDirtyVerticesCallback(Graphic::Callback::Create<&InputField::RefreshLabel>(this));
    }
    // Comes after Deactivate, which finishes with MarkCaretDirty and may thereby ask for another
    // rebuild of a field that is going away.
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    if (OrvexEngine::Object::op_Inequality(m_CaretRenderer, nullptr))
        m_CaretRenderer->Clear();
    if (OrvexEngine::Object::op_Inequality(m_Mesh, nullptr))
        OrvexEngine::Object::DestroyImmediate(m_Mesh);
    // The field owns this mesh and has just destroyed it; clearing the reference keeps later code
    // from using it after the field is enabled again.
    m_Mesh = nullptr;
    Selectable::OnDisable();
}
} // namespace OrvexEngine::UI
