/*
 * Runs the engine's text entry on the platform's keyboard. SetKeyboardParams picks the text view
 * or the toolbar's text field, and Show adds it, still hidden, and makes the input first
 * responder. The keyboard notifications that follow place the input above the keyboard and unhide
 * it, unless it was asked to stay hidden. m_InputView takes the text and m_EditView is what gets
 * moved: one object for multiline text, otherwise the field and its toolbar. Done, Cancel and the
 * return key of the field all end in Hide.
 */
#include "Classes/Input/KeyboardDelegate.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostInterface.h"
#include "Classes/HostState.h"
#include "Classes/Input/HostInput.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostNotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace
{
// The active, done and canceled queries go through Existing, so that asking never creates the
// delegate; setting or getting the text does create it.
std::unique_ptr<KeyboardDelegate> gInstance;
// The last HostKeyboardSetInputHidden request, and whether an input has yet to take it.
bool gRequestedInputHidden = false;
bool gInputHiddenPending = false;

constexpr long kReturnKeyDefault = 0;
constexpr long kReturnKeyDone = 9;
// The height of the input above the keyboard, and the room the toolbar's
// buttons take beside the text field.
constexpr double kInputHeight = 48.0;
constexpr double kToolbarButtonsWidth = 154.0;

// The smallest rectangle holding both. An empty one still counts with its origin: {0, 0, 0, 0} and
// {0, 400, 320, 48} give {0, 0, 320, 448}.
HostRect Union(const HostRect& a, const HostRect& b)
{
    const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}
} // namespace

void KeyboardDelegate::Initialize()
{
    HostAssert(gInstance == nullptr, "[KeyboardDelegate Initialize] called after creating keyboard");
    // The constructor is private, so make_unique cannot be used here.
    gInstance.reset(new KeyboardDelegate());
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (gInstance == nullptr)
        gInstance.reset(new KeyboardDelegate());
    return *gInstance;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return gInstance.get();
}

void KeyboardDelegate::Release()
{
    gInstance.reset();
    // The request lives outside the instance and would otherwise hide the input of the next one.
    gRequestedInputHidden = false;
    gInputHiddenPending = false;
}

void KeyboardDelegate::StartReorientation()
{
    if (gInstance == nullptr || !gInstance->m_Active)
        return;
    // The input goes in one transaction, not animated piece by piece.
    HostApplication& application = GetSharedApplication();
    application.BeginTransaction();
    // HideUI and not Hide: the entry goes on after the rotation, so m_Done must not be set.
    gInstance->HideUI();
    application.CommitTransaction();
    // Remembered apart from m_Active, which the keyboard's hide notification can clear before the
    // rotation ends. FinishReorientation thus brings back only a keyboard that was active before.
    gInstance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (gInstance == nullptr || !gInstance->m_Rotating)
        return;
    HostApplication& application = GetSharedApplication();
    application.BeginTransaction();
    gInstance->ShowUI();
    application.CommitTransaction();
    gInstance->m_Rotating = false;
}

KeyboardDelegate::KeyboardDelegate()
{
    HostAssert(gInstance == nullptr, "You can have only one instance of KeyboardDelegate");
    // The frames here are starting values: PositionInput sets the text view's frame and the
    // field's width once the keyboard's frame is known.
    m_TextView = std::make_unique<HostTextView>(HostRect{0.0, 480.0, 480.0, 30.0});
    m_TextView->SetFontSize(18.0);
    m_TextView->SetHidden(true);

    m_TextField = std::make_unique<HostTextField>(HostRect{0.0, 0.0, 120.0, 30.0});
    m_TextField->SetShouldReturn([this](HostTextField&) {
        Hide();
        return true;
    });
    m_TextField->SetBorderStyle(3);
    m_TextField->SetFontSize(20.0);
    m_TextField->SetClearButtonMode(1);

    m_ViewToolbar = std::make_unique<HostToolbar>(HostRect{0.0, 160.0, 320.0, 64.0});
    m_FieldToolbar = std::make_unique<HostToolbar>(HostRect{0.0, 160.0, 320.0, 64.0});
    // 0 is kViewTouchIgnored, so that taps on the toolbars' buttons do not count as game touches
    // too. The destructor takes both toolbars out again.
    for (HostToolbar* toolbar : {m_ViewToolbar.get(), m_FieldToolbar.get()})
        EngineSetViewTouchMode(toolbar, 0);
    const HostToolbar::Item done{HostToolbar::Item::kDone, [this] { TextInputDone(); }, nullptr};
    const HostToolbar::Item cancel{HostToolbar::Item::kCancel, [this] { TextInputCancel(); }, nullptr};
    m_ViewToolbar->SetItems({done, cancel});
    // The toolbar gets the field as a raw pointer; m_TextField is declared before the toolbars and
    // is therefore destroyed after them.
    m_FieldToolbar->SetItems({{HostToolbar::Item::kCustomView, nullptr, m_TextField.get()}, done, cancel});

    HostNotificationCenter& center = GetDefaultNotificationCenter();
    center.AddObserver(this, kHostKeyboardDidShowNotification, [this](const HostNotification& notification) {
        KeyboardDidShow(static_cast<const HostKeyboardInfo*>(notification.userInfo));
    });
    center.AddObserver(this, kHostKeyboardWillHideNotification,
                       [this](const HostNotification&) { SystemHideKeyboard(); });
    center.AddObserver(this, kHostKeyboardDidChangeFrameNotification, [this](const HostNotification& notification) {
        KeyboardDidChangeFrame(static_cast<const HostKeyboardInfo*>(notification.userInfo));
    });
}

KeyboardDelegate::~KeyboardDelegate()
{
    // Comes first, so that a hide notification caused by the input resigning below no longer
    // reaches an object being destroyed.
    GetDefaultNotificationCenter().RemoveObserver(this);
    for (HostToolbar* toolbar : {m_ViewToolbar.get(), m_FieldToolbar.get()})
        EngineClearViewTouchMode(toolbar);
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardParams& params)
{
    // Has to run before the input and edit view pointers change, since Hide takes down the pair
    // they name. The m_Done it sets is cleared again below.
    if (m_Active)
        Hide();
    // Copied, because GetText returns it after a cancel, long after the caller's pointer may have
    // gone.
    m_InitialText = params.text != nullptr ? params.text : "";
    m_Multiline = params.multiline;
    m_KeyboardType = params.keyboardType;
    HostTextInput* input = nullptr;
    if (m_Multiline)
    {
        m_TextView->SetInputAccessoryView(m_ViewToolbar.get());
        input = m_TextView.get();
        m_EditView = m_TextView.get();
    }
    else
    {
        m_TextField->SetPlaceholder(params.placeholder != nullptr ? params.placeholder : "");
        input = m_TextField.get();
        m_EditView = m_FieldToolbar.get();
    }
    input->SetText(m_InitialText);
    input->SetKeyboardType(params.keyboardType);
    input->SetAutocorrectionType(params.autocorrectionType);
    input->SetSecureTextEntry(params.secure);
    input->SetKeyboardAppearance(params.keyboardAppearance);
    m_InputView = input;
    // Needs m_KeyboardType already set, as the type decides whether the request applies.
    ShouldHideInput(gRequestedInputHidden);
    m_Done = false;
    m_Canceled = false;
    // Active from the opening on, before Show has put anything on the screen.
    m_Active = true;
}

void KeyboardDelegate::Show()
{
    ShowUI();
}

void KeyboardDelegate::Hide()
{
    // m_Active is not touched here; SystemHideKeyboard updates it when the platform reports the
    // keyboard going.
    HideUI();
    m_Done = true;
}

void KeyboardDelegate::TextInputCancel()
{
    m_Canceled = true;
    Hide();
}

void KeyboardDelegate::ShowUI()
{
    if (m_EditView == nullptr)
        return;
    // Stays hidden until PositionInput has the keyboard's frame, so that the input does not flash
    // up at its old place.
    m_EditView->SetHidden(true);
    if (OrvexView* engineView = HostGetEngineView())
        engineView->AddSubview(m_EditView);
    // Needs no null check: SetKeyboardParams sets it together with m_EditView.
    m_InputView->BecomeFirstResponder();
}

void KeyboardDelegate::HideUI()
{
    if (m_EditView == nullptr)
        return;
    m_InputView->ResignFirstResponder();
    m_EditView->RemoveFromSuperview();
    m_EditView->SetHidden(true);
}

void KeyboardDelegate::ShouldHideInput(bool hidden)
{
    // The number pad, phone pad and name-phone pad always show their input.
    const bool typeHides = (m_KeyboardType >= 0 && m_KeyboardType <= 3) || m_KeyboardType == 7;
    m_InputHidden = hidden && typeHides;
}

void KeyboardDelegate::UpdateInputHidden()
{
    // Takes a request made since the last update; without one, m_InputHidden stands as
    // SetKeyboardParams left it.
    if (gInputHiddenPending)
    {
        ShouldHideInput(gRequestedInputHidden);
        gInputHiddenPending = false;
    }
    // Hiding the input hides the toolbar's Done button as well, so the return key becomes the Done
    // key.
    m_TextField->SetReturnKeyType(m_InputHidden ? kReturnKeyDone : kReturnKeyDefault);
    if (m_EditView != nullptr)
        m_EditView->SetHidden(m_InputHidden);
    if (m_InputView != nullptr)
        m_InputView->SetHidden(m_InputHidden);
}

void KeyboardDelegate::PositionInput(const HostRect& keyboard)
{
    const double width = keyboard.width, y = keyboard.y;
    if (m_Multiline)
    {
        const double height = HostGetScreenDpi() > 300.0f ? 75.0 : 100.0;
        m_EditView->SetFrame({0.0, y - kInputHeight, width, height});
    }
    else
    {
        const double statusBar = std::trunc(GetSharedApplication().GetStatusBarHeight());
        // With the keyboard at y 264 and a status bar of 20, the toolbar's top is 264 - 48 - 20 =
        // 196.
        m_EditView->SetFrame({0.0, y - kInputHeight - statusBar, width, kInputHeight});
        const HostRect field = m_InputView->GetFrame();
        // A keyboard 320 wide leaves the field 320 - 154 = 166 beside the buttons.
        m_InputView->SetFrame({field.x, field.y, width - kToolbarButtonsWidth, field.height});
    }
    m_Area = keyboard;
    // Comes last, as it unhides the view that ShowUI left hidden, now that the view is in place.
    UpdateInputHidden();
}

void KeyboardDelegate::SystemHideKeyboard()
{
    // Can stay true only for multiline text, where the edit view is itself the input. For a single
    // line the edit view is the toolbar while the field is the responder, so the comparison fails.
    m_Active = m_EditView != nullptr && HostGetFirstResponder() == m_EditView;
    if (m_EditView != nullptr)
        m_EditView->SetHidden(true);
    m_Area = HostRect{};
}

HostRect KeyboardDelegate::InEngineView(const HostRect& frame)
{
    const OrvexView* engineView = HostGetEngineView();
    // Only the origin is converted, the size is kept; without an engine view the window's
    // coordinates stand.
    const HostPoint origin = engineView != nullptr ? engineView->ConvertFromWindow(frame.Origin()) : frame.Origin();
    return {origin.x, origin.y, frame.width, frame.height};
}

void KeyboardDelegate::KeyboardDidShow(const HostKeyboardInfo* info)
{
    // Before the first SetKeyboardParams there is no input to place.
    if (info == nullptr || m_InputView == nullptr)
        return;
    PositionInput(InEngineView(info->endFrame));
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const HostKeyboardInfo* info)
{
    // Set first, because SystemHideKeyboard below may take it back.
    m_Active = true;
    if (info == nullptr || m_EditView == nullptr)
        return;
    const HostRect keyboard = InEngineView(info->endFrame);
    const OrvexView* engineView = HostGetEngineView();
    // A keyboard starting at or below the view's bottom edge is off the screen: in a view 480
    // high, y 480 counts as hidden and y 264 as shown.
    if (engineView != nullptr && keyboard.y >= engineView->GetBounds().height)
        SystemHideKeyboard();
    else
        PositionInput(keyboard);
}

HostRect KeyboardDelegate::QueryArea() const
{
    if (m_EditView == nullptr || m_EditView->IsHidden())
        return m_Area;
    // A keyboard {0, 264, 320, 216} and a toolbar {0, 196, 320, 48} give {0, 196, 320, 284}, which
    // includes the gap between them.
    return Union(m_Area, m_EditView->GetFrame());
}

std::string KeyboardDelegate::GetText() const
{
    if (m_Canceled)
        return m_InitialText;
    return m_Multiline ? m_TextView->GetText() : m_TextField->GetText();
}

void KeyboardDelegate::SetText(const std::string& text)
{
    // The cast gives both branches one type, which the conditional operator needs.
    HostTextInput& input = m_Multiline ? static_cast<HostTextInput&>(*m_TextView) : *m_TextField;
    const HostState& state = GetHostState();
    // Systems 7.x lose a text set while editing unless it is typed over the selection.
    if (state.systemAtLeast7_0 && !state.systemAtLeast8_0)
        input.ReplaceAllText(text);
    input.SetText(text);
}

void HostKeyboardOpen(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                      const char* placeholder)
{
    KeyboardParams params;
    params.text = text;
    params.placeholder = placeholder;
    // The script's types 0 to 7 are the platform's; others open the default keyboard.
    params.keyboardType = keyboardType >= 0 && keyboardType <= 7 ? keyboardType : 0;
    params.autocorrectionType = autocorrection ? 0 : 1;
    params.keyboardAppearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    KeyboardDelegate::Instance().SetKeyboardParams(params);
}

void HostKeyboardShow()
{
    // Does nothing until an instance exists; showing never creates one.
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Show();
}

void HostKeyboardHide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Hide();
}

void HostKeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance().SetText(text != nullptr ? text : "");
}

std::string HostKeyboardGetText()
{
    return KeyboardDelegate::Instance().GetText();
}

bool HostKeyboardIsActive()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->IsActive();
}

bool HostKeyboardIsDone()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->IsDone();
}

bool HostKeyboardWasCanceled()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->IsCanceled();
}

void HostKeyboardSetInputHidden(bool hidden)
{
    // Kept even when no keyboard is active: the next SetKeyboardParams reads the value, and the
    // pending flag makes UpdateInputHidden apply it.
    gRequestedInputHidden = hidden;
    gInputHiddenPending = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard != nullptr && keyboard->IsActive())
        keyboard->UpdateInputHidden();
}
