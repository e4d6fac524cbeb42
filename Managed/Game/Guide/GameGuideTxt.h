#pragma once

// The tutorial guide, as far as the shared windows reach it.

#include "Managed/OrvexEngine/Component.h"

namespace Game
{
// Stand-in: the guide's static instance, the hand-back from the narrative
// box and the flag that the tutorial drives the chat window by; the
// tutorial's stages and texts come with the game screens.
class GameGuideTxt : public OrvexEngine::MoxtarBehaviour
{
public:
    static GameGuideTxt* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    // The narrative box has faded out.
    void OnNarrativeFinished() {}

    // Set while the tutorial or a tip drives the chat window.
    bool tipActive;

private:
    static inline GameGuideTxt* s_Instance = nullptr;
};
} // namespace Game
