#pragma once

// The game's native bridges: they implement the game's native imports
// (Managed/Game/Ads/GamePluginImports.h).

#include "Managed/Game/Ads/GamePluginImports.h"

// Binds every entry point under its own name for script code, as the script
// runtime binds a native import; the player calls it at start-up.
void RegisterGamePlugins();
