/*
 * Passes the scripts' keyboard calls on to the host and splits opening a keyboard into two steps.
 * Open hands the host the options and texts, then only raises a flag; EngineShowDeferredKeyboard
 * later shows the keyboard and lowers the flag. The other calls reach the host at once.
 */
#include "Classes/Engine/EngineKeyboard.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Input/HostInput.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Scripting/Values/OnScreenKeyboard.h"

namespace
{
// A flag and not a count: two opens before one tick lead to a single show.
bool gKeyboardShowPending = false;

// Every script keyboard object's calls (each object keeps its own
// EngineKeyboard record): the host's one keyboard.
class HostOnScreenKeyboard final : public OnScreenKeyboard
{
public:
    void Open(const OnScreenKeyboardOptions& options, const std::string& text, const std::string& placeholder) override
    {
        HostKeyboardOpen(int(options.keyboardType), options.autocorrection, options.multiline, options.secure,
                         options.alert, text.c_str(), placeholder.c_str());
        DeferKeyboardShow();
    }
    std::string GetText() override { return HostKeyboardGetText(); }
    void SetText(const std::string& text) override { HostKeyboardSetText(text.c_str()); }
    void SetInputHidden(bool hidden) override { HostKeyboardSetInputHidden(hidden); }
    bool IsActive() override { return HostKeyboardIsActive(); }
    void Show() override { HostKeyboardShow(); }
    void Hide() override { HostKeyboardHide(); }
    bool IsDone() override { return HostKeyboardIsDone(); }
    bool WasCanceled() override { return HostKeyboardWasCanceled(); }
};

// Holds no state of its own, and its static storage keeps the installed address valid while the
// program runs.
HostOnScreenKeyboard gHostOnScreenKeyboard;
} // namespace

void InstallEngineKeyboard()
{
    SetOnScreenKeyboard(&gHostOnScreenKeyboard);
    GetSingleSceneIntegratingCallbacks().Register(&EngineKeyboardHide);
}

void UninstallEngineKeyboard()
{
    GetSingleSceneIntegratingCallbacks().Unregister(&EngineKeyboardHide);
    SetOnScreenKeyboard(nullptr);
    // Drops a show still waiting, so a later tick returns early instead of reaching the host.
    gKeyboardShowPending = false;
}

void EngineKeyboardHide()
{
    HostKeyboardHide();
}

void DeferKeyboardShow()
{
    gKeyboardShowPending = true;
}

void ShowDeferredKeyboard()
{
    if (!gKeyboardShowPending)
        return;
    HostKeyboardShow();
    gKeyboardShowPending = false;
}

void EngineShowDeferredKeyboard()
{
    ShowDeferredKeyboard();
}
