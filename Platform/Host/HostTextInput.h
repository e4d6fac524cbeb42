#pragma once

#include "Platform/Host/HostViews.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Posted by the system keyboard, without an object and with a
// HostKeyboardInfo as user info: the keyboard is up, is about to go, or
// changed its frame.
inline constexpr const char* kHostKeyboardDidShowNotification = "HostKeyboardDidShow";
inline constexpr const char* kHostKeyboardWillHideNotification = "HostKeyboardWillHide";
inline constexpr const char* kHostKeyboardDidChangeFrameNotification = "HostKeyboardDidChangeFrame";

struct HostKeyboardInfo
{
    // Where the keyboard ends up, in the key window's coordinates.
    HostRect endFrame;
};

// What the system keyboard types into: a view that takes text while it is the
// first responder. The system keyboard is up exactly while a text input is
// the first responder.
class HostTextInput : public HostView
{
public:
    using HostView::HostView;
    ~HostTextInput() override;

    const std::string& GetText() const { return m_Text; }
    void SetText(std::string text) { m_Text = std::move(text); }
    // The system's numbering: keyboard types 0 to 11, autocorrection 0
    // default, 1 no, 2 yes, appearance 0 default, 1 alert, return key 0
    // default to 11 (9 done).
    long GetKeyboardType() const { return m_KeyboardType; }
    void SetKeyboardType(long type) { m_KeyboardType = type; }
    long GetAutocorrectionType() const { return m_AutocorrectionType; }
    void SetAutocorrectionType(long type) { m_AutocorrectionType = type; }
    bool IsSecureTextEntry() const { return m_Secure; }
    void SetSecureTextEntry(bool secure) { m_Secure = secure; }
    long GetKeyboardAppearance() const { return m_Appearance; }
    void SetKeyboardAppearance(long appearance) { m_Appearance = appearance; }
    long GetReturnKeyType() const { return m_ReturnKeyType; }
    void SetReturnKeyType(long type) { m_ReturnKeyType = type; }
    double GetFontSize() const { return m_FontSize; }
    void SetFontSize(double size) { m_FontSize = size; }

    // The previous first responder resigns and the keyboard comes up
    // (kHostKeyboardDidShowNotification).
    bool BecomeFirstResponder();
    // The keyboard goes (kHostKeyboardWillHideNotification) when this input
    // was the first responder.
    bool ResignFirstResponder();
    bool IsFirstResponder() const;

    // Replaces the whole text, as selecting all and typing over it does.
    void ReplaceAllText(std::string_view text) { m_Text = text; }
    // What the keyboard types: text at the end, the return key.
    void InsertText(std::string_view text) { m_Text += text; }
    // Removes the last character (a whole UTF-8 sequence).
    void DeleteBackward();
    virtual void Return() = 0;

private:
    std::string m_Text;
    long m_KeyboardType = 0;
    long m_AutocorrectionType = 0;
    bool m_Secure = false;
    long m_Appearance = 0;
    long m_ReturnKeyType = 0;
    double m_FontSize = 17.0;
};

// The single-line input: the return key asks its delegate.
class HostTextField : public HostTextInput
{
public:
    using HostTextInput::HostTextInput;

    const std::string& GetPlaceholder() const { return m_Placeholder; }
    void SetPlaceholder(std::string placeholder) { m_Placeholder = std::move(placeholder); }
    // 3 is the rounded rectangle.
    int GetBorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(int style) { m_BorderStyle = style; }
    // 1 shows the clear button while editing.
    int GetClearButtonMode() const { return m_ClearButtonMode; }
    void SetClearButtonMode(int mode) { m_ClearButtonMode = mode; }
    // Answers whether the return key is taken; none: it is.
    void SetShouldReturn(std::function<bool(HostTextField&)> shouldReturn) { m_ShouldReturn = std::move(shouldReturn); }
    void Return() override;

private:
    std::string m_Placeholder;
    int m_BorderStyle = 0;
    int m_ClearButtonMode = 0;
    std::function<bool(HostTextField&)> m_ShouldReturn;
};

// The multi-line input: the return key starts a new line.
class HostTextView : public HostTextInput
{
public:
    using HostTextInput::HostTextInput;

    // Shown with the keyboard, above it.
    HostView* GetInputAccessoryView() const { return m_InputAccessoryView; }
    void SetInputAccessoryView(HostView* view) { m_InputAccessoryView = view; }
    void Return() override { InsertText("\n"); }

private:
    HostView* m_InputAccessoryView = nullptr;
};

// A bar of buttons; an item holds a view of its own or is a system button
// that calls its action when tapped.
class HostToolbar : public HostView
{
public:
    struct Item
    {
        enum Kind
        {
            kDone,
            kCancel,
            kCustomView
        };
        Kind kind = kDone;
        std::function<void()> action;
        HostView* customView = nullptr;
    };

    using HostView::HostView;

    const std::vector<Item>& GetItems() const { return m_Items; }
    // Custom views become the toolbar's subviews.
    void SetItems(std::vector<Item> items);
    // Taps the first system button of the kind; false when there is none.
    bool Tap(Item::Kind kind);

private:
    std::vector<Item> m_Items;
};

// The text input that has the keyboard, or null.
HostTextInput* HostGetFirstResponder();
// The keyboard's frame in the key window's coordinates: along the bottom edge,
// 216 points high in a portrait window and 162 in a landscape one.
HostRect HostKeyboardFrame();
// The backend's side: what the user types goes to the first responder, a
// line feed being the return key. Nothing without a first responder.
void HostTypeText(std::string_view text);
void HostTypeBackspace();
