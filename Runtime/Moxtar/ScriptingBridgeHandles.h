#pragma once

// The core's opaque handles are the runtime's own objects and classes; the
// bridge turns one into the other here and nowhere else.

#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

inline ScriptObject* FromBridge(ScriptingObjectPtr object)
{
    return reinterpret_cast<ScriptObject*>(object);
}

inline ScriptingObjectPtr ToBridge(ScriptObject* object)
{
    return reinterpret_cast<ScriptingObjectPtr>(object);
}

inline ScriptClass* FromBridge(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptClass*>(klass);
}

inline ScriptingClassPtr ToBridge(ScriptClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}
