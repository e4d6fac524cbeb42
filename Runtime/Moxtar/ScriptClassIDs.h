#pragma once

#include "Runtime/Moxtar/ScriptingTypes.h"

// The native class a script class stands for: the nearest class of its
// ancestry below OrvexEngine.Object whose name is a registered native class's
// name, on the same side of the behaviour divide; -1 when none, and for a
// class that does not derive from OrvexEngine.Object.
int ClassIDForScriptClass(ScriptClass* klass);
