#pragma once

// An editable line or block of text. It edits its value and shows it
// through a separate text component (with a placeholder graphic while the
// value is empty), and draws its caret and selection highlight on a sibling
// object it makes for itself. Input comes from pointer events (press places
// the caret, drag selects, click focuses), from the GUI's key and command
// events where the field edits in place, and from the device's on-screen
// keyboard on mobile platforms, polled once a frame; the input method's
// composition string shows at the caret, and the system copy buffer serves
// cut, copy and paste.

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"
#include "Platform/Moxtar/Delegate.h"

namespace OrvexEngine
{
class CanvasRenderer;
class Coroutine;
class Event;
class Mesh;
class TextGenerator;
class TouchScreenKeyboard;
struct UIVertex;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
class Text;
class VertexHelper;

class InputField : public Selectable,
                   public EventSystems::IUpdateSelectedHandler,
                   public EventSystems::IBeginDragHandler,
                   public EventSystems::IDragHandler,
                   public EventSystems::IEndDragHandler,
                   public EventSystems::IPointerClickHandler,
                   public EventSystems::ISubmitHandler,
                   public ICanvasElement
{
public:
    enum class ContentType : int32_t
    {
        Standard = 0,
        Autocorrected = 1,
        Integer = 2,
        Decimal = 3,
        Alphanumeric = 4,
        PersonName = 5,
        Email = 6,
        Password = 7,
        Pin = 8,
        Custom = 9,
    };
    enum class InputType : int32_t
    {
        Plain = 0,
        Autocorrect = 1,
        Masked = 2,
    };
    enum class LineType : int32_t
    {
        SingleLine = 0,
        MultiLineReturnSubmits = 1,
        MultiLineReturnInserts = 2,
    };
    enum class CharacterValidation : int32_t
    {
        None = 0,
        Integer = 1,
        Decimal = 2,
        Alphanumeric = 3,
        PersonName = 4,
        Email = 5,
    };
    enum class EditResult : int32_t
    {
        KeepEditing = 0,
        Finish = 1,
    };

    class EndEditEvent : public Events::ListenerEvent<System::String*>
    {
    };
    class ValueChangedEvent : public Events::ListenerEvent<System::String*>
    {
    };
    // The character to insert for one typed at `charIndex`, 0 for none.
    class ValidateCharCallback
        : public Moxtar::TypedDelegate<ValidateCharCallback, char16_t(System::String*, int32_t, char16_t)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    void _ctor();

    // While the on-screen keyboard edits this selected field: its text.
    System::String* get_text();
    // Takes the value as it is, without validation or limit.
    void set_text(System::String* value);
    bool get_isFocused() { return m_AllowInput; }
    float get_caretBlinkRate() { return m_CaretBlinkRate; }
    void set_caretBlinkRate(float value);
    Text* get_textComponent() { return m_TextComponent; }
    void set_textComponent(Text* value) { m_TextComponent = value; }
    Graphic* get_placeholder() { return m_Placeholder; }
    void set_placeholder(Graphic* value) { m_Placeholder = value; }
    Color get_selectionColor() { return m_SelectionColor; }
    void set_selectionColor(Color value) { m_SelectionColor = value; }
    EndEditEvent* get_onEndEdit() { return m_OnEndEdit; }
    void set_onEndEdit(EndEditEvent* value) { m_OnEndEdit = value; }
    ValueChangedEvent* get_onValueChange() { return m_OnValueChange; }
    void set_onValueChange(ValueChangedEvent* value) { m_OnValueChange = value; }
    ValidateCharCallback* get_onValidateInput() { return m_OnValidateInput; }
    void set_onValidateInput(ValidateCharCallback* value) { m_OnValidateInput = value; }
    // The current text is not cut to a new limit.
    int32_t get_characterLimit() { return m_CharacterLimit; }
    void set_characterLimit(int32_t value) { m_CharacterLimit = value; }
    // A new content type rewrites the four settings below it.
    ContentType get_contentType() { return m_ContentType; }
    void set_contentType(ContentType value);
    // The settings a content type drives: setting one by hand makes the
    // content type custom (a new line type leaves the free-text types alone).
    LineType get_lineType() { return m_LineType; }
    void set_lineType(LineType value);
    InputType get_inputType() { return m_InputType; }
    void set_inputType(InputType value);
    int32_t get_keyboardType() { return m_KeyboardType; }
    void set_keyboardType(int32_t value);
    CharacterValidation get_characterValidation() { return m_CharacterValidation; }
    void set_characterValidation(CharacterValidation value);
    char16_t get_maskCharacter() { return m_MaskCharacter; }
    void set_maskCharacter(char16_t value) { m_MaskCharacter = value; }
    // Only the platforms whose keyboard shows its own text box may hide it.
    bool get_shouldHideMobileInput();
    void set_shouldHideMobileInput(bool value) { m_HideMobileInput = value; }
    bool get_multiLine() { return m_LineType != LineType::SingleLine; }
    bool get_wasCanceled() { return m_WasCanceled; }
    // Positions count the composition string in; the setters act only while
    // nothing is composed.
    int32_t get_caretPosition() { return get_caretFocusPositionInternal(); }
    void set_caretPosition(int32_t value);
    int32_t get_selectionAnchorPosition() { return get_caretPositionInternal(); }
    void set_selectionAnchorPosition(int32_t value);
    int32_t get_selectionFocusPosition() { return get_caretFocusPositionInternal(); }
    void set_selectionFocusPosition(int32_t value);

    // Asks for focus, taken in the next LateUpdate.
    void Activate();
    void Deactivate();
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void ProcessEvent(Event* e) { HandleKeyEvent(e); }
    // Where typed and pasted text goes in; only a field that edits in place
    // takes it.
    virtual void Append(System::String* input);
    virtual void Append(char16_t input);
    // The built-in rule for one typed character: the character to insert,
    // or 0 for none.
    char16_t ValidateChar(System::String* text, int32_t pos, char16_t ch);

    // Draws the caret or highlight in the late pre-render phase.
    void Rebuild(CanvasUpdate update) override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    Transform* get_transform() override { return Component::get_transform(); }
    bool IsDestroyed() override { return EventSystems::UIBehaviour::IsDestroyed(); }

    void OnPointerDown(PointerEventData* eventData) override;
    void OnPointerClick(PointerEventData* eventData) override;
    void OnBeginDrag(PointerEventData* eventData) override;
    void OnDrag(PointerEventData* eventData) override;
    void OnEndDrag(PointerEventData* eventData) override;
    void OnUpdateSelected(BaseEventData* eventData) override;
    void OnSubmit(BaseEventData* eventData) override;
    void OnSelect(BaseEventData* eventData) override;
    void OnDeselect(BaseEventData* eventData) override;
    // Once focus is shown, every state shows as highlighted.
    void DoStateTransition(SelectionState state, bool instant) override;

    void OnEnable() override;
    void OnDisable() override;
    // Takes focus when asked and, on the on-screen keyboard's road, follows
    // the keyboard's text and state.
    void LateUpdate();

    // The label the text component shows: composition, masking and the
    // visible window; after every edit and as the text's dirty callback.
    void RefreshLabel();
    // Both ends of the selection lie in the visible window.
    bool IsSelectionVisible();
    // Queues the caret's rebuild.
    void MarkCaretDirty();
    // Makes the caret object on first need and gives it a fresh mesh.
    void UpdateGeometry();
    // Restart the blink phase with the caret shown, and keep it blinking.
    void SetCaretVisible();
    void SetCaretActive();
    System::Collections::IEnumerator* CaretBlink();
    System::Collections::IEnumerator* MouseDragOutsideRect(PointerEventData* eventData);

    static Moxtar::Array<char16_t>* s_WordSeparators;

    TouchScreenKeyboard* m_Keyboard;
    Text* m_TextComponent;
    Graphic* m_Placeholder;
    ContentType m_ContentType;
    InputType m_InputType;
    char16_t m_MaskCharacter;
    int32_t m_KeyboardType;
    LineType m_LineType;
    bool m_HideMobileInput;
    CharacterValidation m_CharacterValidation;
    int32_t m_CharacterLimit;
    EndEditEvent* m_OnEndEdit;
    ValueChangedEvent* m_OnValueChange;
    ValidateCharCallback* m_OnValidateInput;
    Color m_SelectionColor;
    System::String* m_Text;
    float m_CaretBlinkRate;
    int32_t m_CaretAnchor;
    int32_t m_CaretFocus;
    RectTransform* m_CaretRectTransform;
    Moxtar::Array<UIVertex>* m_CursorVerts;
    TextGenerator* m_InputTextGenerator;
    CanvasRenderer* m_CaretRenderer;
    bool m_PreventFontCallback;
    Mesh* m_Mesh;
    bool m_AllowInput;
    bool m_ActivateNextUpdate;
    bool m_UpdateDrag;
    bool m_DragPositionOutOfBounds;
    bool m_CaretVisible;
    Coroutine* m_BlinkCoroutine;
    float m_BlinkStartTime;
    int32_t m_DrawStart;
    int32_t m_DrawEnd;
    Coroutine* m_DragCoroutine;
    System::String* m_OriginalText;
    bool m_WasCanceled;
    bool m_FocusTransitionDone;
    Event* m_ProcessingEvent;

protected:
    // The platform edits the value from key events: it is not mobile.
    static bool InPlaceEditing();
    static bool IsMobilePlatform();
    // The platforms whose on-screen keyboard shows a text box of its own.
    static bool PlatformKeyboardShowsInput();
    // The open keyboard is active and this field is the selection.
    bool KeyboardEditsThisField();
    int32_t CompositionLength();
    int32_t ClampToText(int32_t position);

    // Anchor and focus as the editing operations see them: past the
    // composition string. The setters store the value itself, clamped to
    // the text.
    int32_t get_caretPositionInternal();
    void set_caretPositionInternal(int32_t value);
    int32_t get_caretFocusPositionInternal();
    void set_caretFocusPositionInternal(int32_t value);
    bool HasSelection() { return get_caretPositionInternal() != get_caretFocusPositionInternal(); }
    // Anchor and focus both.
    void SetCaret(int32_t position);
    System::String* SelectedText();
    void SelectAll();
    // The selection to the clipboard; nothing of a masked text.
    void CopySelection();

    EditResult HandleKeyEvent(Event* evt);
    bool IsTypeableChar(char16_t c);
    void DeleteSelection();
    void DeleteBackward();
    void DeleteForward();
    void InsertChar(char16_t c);
    void MoveTextTo(int32_t position, bool shift);
    // Both ends to the smaller or the larger of them.
    void CollapseSelectionTo(bool larger);
    // The focus, and without shift the anchor too.
    void MoveCaretTo(int32_t position, bool shift);
    void MoveLeft(bool shift, bool word);
    void MoveRight(bool shift, bool word);
    void MoveUp(bool shift, bool toFirst);
    void MoveDown(bool shift, bool toLast);
    int32_t NextWordStart();
    int32_t PreviousWordStart();
    // The line of a position; always 0 on one line.
    int32_t LineOf(TextGenerator* generator, int32_t position);
    // A line's first character (the index clamped to the lines), and the
    // first of the next line, or the visible count after the last.
    static int32_t LineStartPosition(TextGenerator* generator, int32_t line);
    static int32_t LineEndPosition(TextGenerator* generator, int32_t line);
    int32_t LineUpPosition(int32_t position, bool toFirst);
    int32_t LineDownPosition(int32_t position, bool toLast);
    int32_t CharacterIndexAt(Vector2 position);
    bool MayDrag(PointerEventData* eventData);
    void ActivateNow();
    // Takes the keyboard's text through the validation; false when a
    // Return in it ended the editing.
    bool SyncKeyboardText();
    void NotifyValueChanged();
    void NotifyEndEdit();
    void ApplyContentType();
    // The content type becomes custom unless it already is.
    void MakeCustom();

    // The window of the label to show so that the caret stays in view.
    void SetDrawRange(int32_t caretPosition);
    void AssignCaretPositioning();
    Vector2 ScreenToLocal(Vector2 screen);
    void FillCaretMesh(Mesh* mesh);
    void GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset);
    void GenerateHighlight(VertexHelper* vbo, Vector2 roundingOffset);
    // The caret and highlight height: the font size, or best fit's.
    float CaretHeight(TextGenerator* generator);
};
} // namespace OrvexEngine::UI
