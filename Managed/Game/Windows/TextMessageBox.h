#pragma once

// The text box: a popup with two texts and an OK button that calls its
// callback and goes.

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/BaseState.h"

namespace Game
{
// Stand-in: the box's object and the texts, flag and callback it is shown
// with; its prefab, labels and OK button come with the shared game UI.
class TextMessageBox : public SceneState
{
public:
    static constexpr const char16_t* kObjectName = u"TextMessageBox";

    // A new box on an object of its own, entered at once.
    static TextMessageBox* Show(System::String* firstText, System::String* secondText, bool centred,
                                VoidCallback* onClose);
    // The OK button: the callback, then the box goes.
    void Close();
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}

    System::String* firstText;
    System::String* secondText;
    bool centred;
    VoidCallback* onClose;
};
} // namespace Game
