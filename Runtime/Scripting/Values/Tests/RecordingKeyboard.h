#pragma once

#include "Runtime/Scripting/Values/OnScreenKeyboard.h"

#include <string>

// The host's one on-screen keyboard as a test drives it, installed while it
// lives: it records how it was opened, and the test types into it, finishes
// or cancels it, or takes it down.
class RecordingKeyboard final : public OnScreenKeyboard
{
public:
    RecordingKeyboard() { SetOnScreenKeyboard(this); }
    ~RecordingKeyboard() override { SetOnScreenKeyboard(nullptr); }
    RecordingKeyboard(const RecordingKeyboard&) = delete;
    RecordingKeyboard& operator=(const RecordingKeyboard&) = delete;

    // Opening shows the keyboard at once, neither done nor cancelled.
    void Open(const OnScreenKeyboardOptions& options, const std::string& text, const std::string& placeholder) override
    {
        m_Options = options;
        m_Text = text;
        m_Placeholder = placeholder;
        m_Active = true;
        m_Done = false;
        m_Canceled = false;
        ++m_Opened;
    }
    std::string GetText() override { return m_Text; }
    void SetText(const std::string& text) override { m_Text = text; }
    void SetInputHidden(bool hidden) override { m_InputHidden = hidden; }
    bool IsActive() override { return m_Active; }
    void Show() override { m_Active = true; }
    void Hide() override { m_Active = false; }
    bool IsDone() override { return m_Done; }
    bool WasCanceled() override { return m_Canceled; }

    // The keys the user types go to the end of the text.
    void Type(const std::string& text) { m_Text += text; }
    // The user's Done (or Cancel): the keyboard goes down.
    void Finish(bool canceled = false)
    {
        m_Done = true;
        m_Canceled = canceled;
        m_Active = false;
    }

    OnScreenKeyboardOptions m_Options{};
    std::string m_Text;
    std::string m_Placeholder;
    bool m_Active = false;
    bool m_InputHidden = false;
    bool m_Done = false;
    bool m_Canceled = false;
    int m_Opened = 0;
};
