#pragma once

// The tutorial guide, as far as the shared windows reach it.

#include "Managed/OrvexEngine/Component.h"

namespace Game
{
// Stand-in: the guide's static instance and the hand-back from the
// narrative box; the tutorial's stages and texts come with the game screens.
class GameGuideTxt : public OrvexEngine::MoxtarBehaviour
{
public:
    static GameGuideTxt* get_Instance() { return s_Instance; }
    void Awake() { s_Instance = this; }
    // The narrative box has faded out.
    void OnNarrativeFinished() {}

private:
    static inline GameGuideTxt* s_Instance = nullptr;
};
} // namespace Game
