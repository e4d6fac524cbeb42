/*
 * Tracks which text input has the focus, sends typed text and backspaces to it, and posts the
 * keyboard notifications when the focus changes. gFirstResponder is the shared state and owns
 * nothing, so an input clears it when destroyed.
 */
#include "Platform/Host/HostTextInput.h"

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostNotificationCenter.h"

namespace
{
HostTextInput* gFirstResponder = nullptr;

void PostKeyboardNotification(const char* name)
{
    // Lives only until Post returns, so observers must copy the frame to keep it.
    const HostKeyboardInfo info{HostKeyboardFrame()};
    GetDefaultNotificationCenter().Post(name, nullptr, &info);
}
} // namespace

HostTextInput::~HostTextInput()
{
    if (gFirstResponder == this)
        gFirstResponder = nullptr;
}

bool HostTextInput::BecomeFirstResponder()
{
    if (gFirstResponder == this)
        return true;
    // The old input resigns first, so observers hear the keyboard hide, with no first responder,
    // before it shows for the new one.
    if (gFirstResponder != nullptr)
        gFirstResponder->ResignFirstResponder();
    gFirstResponder = this;
    PostKeyboardNotification(kHostKeyboardDidShowNotification);
    return true;
}

bool HostTextInput::ResignFirstResponder()
{
    // An input without the focus succeeds silently; posting here would announce a hide while
    // another input still has the keyboard.
    if (gFirstResponder != this)
        return true;
    // The input has given the focus up by the time the keyboard says it goes:
    // observers asking for the first responder find none.
    gFirstResponder = nullptr;
    PostKeyboardNotification(kHostKeyboardWillHideNotification);
    return true;
}

bool HostTextInput::IsFirstResponder() const
{
    return gFirstResponder == this;
}

void HostTextInput::DeleteBackward()
{
    while (!m_Text.empty())
    {
        // UTF-8 continuation bytes have the form 10xxxxxx. For "é" (C3 A9), A9 is removed and the
        // loop goes on; C3 is the lead byte, so its removal ends it.
        const bool continuation = (static_cast<unsigned char>(m_Text.back()) & 0xC0) == 0x80;
        m_Text.pop_back();
        if (!continuation)
            return;
    }
}

void HostTextField::Return()
{
    if (m_ShouldReturn)
        m_ShouldReturn(*this);
}

void HostToolbar::SetItems(std::vector<Item> items)
{
    // Detaches the old custom views while m_Items still names them.
    for (const Item& item : m_Items)
    {
        if (item.customView != nullptr)
            item.customView->RemoveFromSuperview();
    }
    m_Items = std::move(items);
    for (const Item& item : m_Items)
        AddSubview(item.customView);
}

// The first item of the kind decides, and counts as tapped even without an action. Custom views
// never match.
bool HostToolbar::Tap(Item::Kind kind)
{
    for (const Item& item : m_Items)
    {
        if (item.kind == kind && item.kind != Item::kCustomView)
        {
            if (item.action)
                item.action();
            return true;
        }
    }
    return false;
}

HostTextInput* HostGetFirstResponder()
{
    return gFirstResponder;
}

HostRect HostKeyboardFrame()
{
    const HostWindow* window = GetSharedApplication().GetKeyWindow();
    const HostRect bounds = window != nullptr ? window->GetBounds() : HostRect{};
    // A window wider than it is high gets the lower keyboard: 1024 x 768 gives a height of 162 and
    // a top edge at 606.
    const double height = bounds.width > bounds.height ? 162.0 : 216.0;
    return {0.0, bounds.height - height, bounds.width, height};
}

void HostTypeText(std::string_view text)
{
    // Return() may move or drop the focus, so the responder is looked up again for each line.
    // "ab\ncd" inserts "ab", returns, then inserts "cd" into whichever input has the focus by
    // then.
    while (!text.empty() && gFirstResponder != nullptr)
    {
        const size_t lineFeed = text.find('\n');
        gFirstResponder->InsertText(text.substr(0, lineFeed));
        if (lineFeed == std::string_view::npos)
            return;
        text.remove_prefix(lineFeed + 1);
        gFirstResponder->Return();
    }
}

void HostTypeBackspace()
{
    if (gFirstResponder != nullptr)
        gFirstResponder->DeleteBackward();
}
