#pragma once

// A one-shot notice popup with a close button, shown when a job, a training
// or the street has an event. Each show makes a new popup; closing destroys it.

#include "Managed/OrvexEngine.UI/Controls/Button.h"

namespace Game
{
class WndHandbillEvent : public OrvexEngine::MoxtarBehaviour
{
public:
    static constexpr const char16_t* kPrefabPath = u"UI/WndHandbillEvent";
    static constexpr const char16_t* kCloseButtonName = u"CloseButton";

    // A new popup from the prefab; null when the prefab is missing (logged).
    static WndHandbillEvent* Show();
    // Binds the close button and plays the click sound.
    void Init();
    // Pauses the hub while the popup is up; runs when the popup starts.
    void MarkWindowOpen();
    void Start() { MarkWindowOpen(); }
    // Lets the hub run again; the popup goes at the end of the frame.
    void Close();

    OrvexEngine::UI::Button* closeButton;
};
} // namespace Game
