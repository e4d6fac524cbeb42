#pragma once

#include "Runtime/Moxtar/ScriptingTypes.h"

// The native class a script class stands for: the nearest class of its
// script ancestry, up to OrvexEngine.Object, whose name is a registered
// native class on the same side of the behaviour divide (a script class that
// merely carries a native class's name does not map to it); -1 when none.
int ClassIDForScriptClass(ScriptClass* klass);
