#pragma once

// Registers the internal calls of the script API's value types and player-wide
// services: math, layer masks, time, random numbers, input, the screen, the
// application and the player preferences.
void RegisterScriptingValueCalls();
