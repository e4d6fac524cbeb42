#pragma once

// The application's one on-screen keyboard as the script API's natives drive
// it. The host keeps its text and state and installs its keyboard when it
// starts; until then the null keyboard shows nothing, holds no text and is
// never active, done or cancelled.

#include <cstdint>
#include <string>

struct OnScreenKeyboardOptions
{
    uint32_t keyboardType;
    bool autocorrection;
    bool multiline;
    bool secure;
    bool alert;
};

class OnScreenKeyboard
{
public:
    virtual ~OnScreenKeyboard() = default;
    // Configures the keyboard and asks the host to show it at its next frame step.
    virtual void Open(const OnScreenKeyboardOptions& options, const std::string& text,
                      const std::string& placeholder) = 0;
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
    // Whether the input line above the keyboard is hidden.
    virtual void SetInputHidden(bool hidden) = 0;
    virtual bool IsActive() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsDone() = 0;
    virtual bool WasCanceled() = 0;
};

// Null installs the null keyboard again.
void SetOnScreenKeyboard(OnScreenKeyboard* keyboard);
