#pragma once

// The runtime's side of the engine core's bridge hooks
// (ScriptingBridgeInterface.h): installed first thing when the runtime starts,
// so that internal calls registered through the core reach the runtime, and
// removed when it stops. Hooks that need the object binding of script objects
// stay null until that binding exists.
void InstallScriptingBridgeHooks();
void RemoveScriptingBridgeHooks();
