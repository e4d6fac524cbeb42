#pragma once

#include "Managed/OrvexEngine/GameObject.h"

namespace Game
{
// A slot of the gallery window: its position, from which the window knows
// which slot the player touched. (The class name is spelled so.)
class ControlGallary : public OrvexEngine::MoxtarBehaviour
{
public:
    static ControlGallary* Attach(OrvexEngine::GameObject* slot, int32_t index);

    // 0 to 9 in the gallery window.
    int32_t index;
};
} // namespace Game
