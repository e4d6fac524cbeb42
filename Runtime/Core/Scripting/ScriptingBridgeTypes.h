#pragma once

// The script runtime's objects and classes as the engine core holds them:
// opaque handles that only the script bridge (ScriptingBridge.h) looks into.
// Headers that merely store or pass a handle include this and nothing more.

struct ScriptBridgeObject;
struct ScriptBridgeClass;
typedef ScriptBridgeObject* ScriptingObjectPtr;
typedef ScriptBridgeClass* ScriptingClassPtr;
