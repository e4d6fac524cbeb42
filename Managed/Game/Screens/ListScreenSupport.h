#pragma once

// What the hub's list screens share: each builds its list once, a copy of
// the hidden row template under the list's grid per table row, and the
// level-gated ones take the hub's attention blink off their tab when opened.

#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"
#include "Managed/OrvexEngine/GameObject.h"

namespace Game
{
// A copy of the row template as the grid's last child: parented keeping its
// world position, scaled as the template and active.
OrvexEngine::GameObject* AddListRow(OrvexEngine::GameObject* rowTemplate, OrvexEngine::UI::GridLayoutGroup* grid);
// Removes the attention blink from the hub's tab marker, when the hub has
// that marker.
void StopTabBlink(OrvexEngine::UI::Image* SceneMain::*marker);
} // namespace Game
