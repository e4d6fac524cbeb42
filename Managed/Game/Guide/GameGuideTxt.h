#pragma once

// The tutorial guide, as far as the shared windows and the street screen
// reach it.

#include "Managed/OrvexEngine/Component.h"

namespace Game
{
// Stand-in: the guide's static instance, the hand-back from the narrative
// box, the street's calls, the tip flags the street raises and the flag
// that the tutorial drives the chat window by; the tutorial's stages and
// texts come with the game screens.
class GameGuideTxt : public OrvexEngine::MoxtarBehaviour
{
public:
    static GameGuideTxt* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    // The narrative box has faded out.
    void OnNarrativeFinished() {}
    // Run by the street screen at the end of each enter.
    void StartTutorial() {}
    // Run first in every street frame: true while the guide owns the frame,
    // which it does while a level tip waits for the chat window.
    bool UpdateTutorial() { return tip1Pending || tip2Pending || tip3Pending || tip4Pending || tip5Pending; }

    // Set while the tutorial or a tip drives the chat window.
    bool tipActive;
    // Tip k is due and waits for the chat window to show it.
    bool tip1Pending;
    bool tip2Pending;
    bool tip3Pending;
    bool tip4Pending;
    bool tip5Pending;

private:
    static inline GameGuideTxt* s_Instance = nullptr;
};
} // namespace Game
