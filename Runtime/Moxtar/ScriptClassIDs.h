#pragma once

#include "Runtime/Moxtar/ScriptingTypes.h"

// The native class a script class stands for: the nearest class of its
// script ancestry that is exactly a native class's script class (see the
// scripting manager's class table), on the same side of the behaviour divide;
// -1 when none.
int ClassIDForScriptClass(ScriptClass* klass);
