#pragma once

// The host's half of the on-screen keyboard: one delegate owns a hidden text
// field (in a toolbar with Done and Cancel) and a text view (with a toolbar
// above the keyboard), shows the one in use above the system keyboard and
// follows the keyboard's notifications. The engine reaches it through the
// HostKeyboard functions (HostInput.h). Main thread only.

#include "Platform/Host/HostTextInput.h"

#include <memory>
#include <string>

struct KeyboardParams
{
    const char* text = nullptr;
    const char* placeholder = nullptr;
    long keyboardType = 0;
    long autocorrectionType = 0;
    long keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate
{
public:
    // Creates the instance at launch; a programming error when one exists.
    static void Initialize();
    // The instance, created when missing.
    static KeyboardDelegate& Instance();
    // Null until the instance exists.
    static KeyboardDelegate* Existing();
    // The delegate goes with the application controller that made it.
    static void Release();
    // Around interface rotations: an active keyboard is taken down and put back.
    static void StartReorientation();
    static void FinishReorientation();

    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;
    ~KeyboardDelegate();

    // Takes down a keyboard that is up, then prepares the input for the new one.
    void SetKeyboardParams(const KeyboardParams& params);
    void Show();
    // Sets done.
    void Hide();
    void TextInputDone() { Hide(); }
    void TextInputCancel();

    // The keyboard's area in the engine view, with the input above it when shown.
    HostRect QueryArea() const;
    bool IsActive() const { return m_Active; }
    bool IsDone() const { return m_Done; }
    bool IsCanceled() const { return m_Canceled; }
    bool IsInputHidden() const { return m_InputHidden; }
    // The opening text once canceled.
    std::string GetText() const;
    void SetText(const std::string& text);
    void UpdateInputHidden();

    HostTextField& GetTextField() { return *m_TextField; }
    HostTextView& GetTextView() { return *m_TextView; }
    HostToolbar& GetFieldToolbar() { return *m_FieldToolbar; }
    HostToolbar& GetViewToolbar() { return *m_ViewToolbar; }
    HostTextInput* GetInputView() const { return m_InputView; }
    HostView* GetEditView() const { return m_EditView; }

private:
    KeyboardDelegate();

    void ShowUI();
    void HideUI();
    void ShouldHideInput(bool hidden);
    void PositionInput(const HostRect& keyboard);
    void SystemHideKeyboard();
    void KeyboardDidShow(const HostKeyboardInfo* info);
    void KeyboardDidChangeFrame(const HostKeyboardInfo* info);
    // The keyboard's frame in the engine view's coordinates.
    static HostRect InEngineView(const HostRect& frame);

    std::unique_ptr<HostTextView> m_TextView;
    std::unique_ptr<HostTextField> m_TextField;
    std::unique_ptr<HostToolbar> m_ViewToolbar;
    std::unique_ptr<HostToolbar> m_FieldToolbar;
    HostTextInput* m_InputView = nullptr;
    HostView* m_EditView = nullptr;
    HostRect m_Area;
    std::string m_InitialText;
    long m_KeyboardType = 0;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_Rotating = false;
};
