#pragma once

#include "Runtime/Moxtar/ScriptingTypes.h"

#include <vector>

// What the access layer reads of the scripting manager: the loaded script
// assembly images, in the order of its assembly names (entries may be null),
// and the stack-trace methods of OrvexEngine.StackTraceUtility it looked up
// at start-up. The scripting manager fills this in when it opens its
// assemblies; until then no script assembly is loaded and the methods are null.
struct ScriptingManagerLookups
{
    std::vector<ScriptImage*> m_AssemblyImages;
    ScriptMethodRef m_SetProjectFolder;
    ScriptMethodRef m_PostprocessStacktrace;
    ScriptMethodRef m_ExtractStringFromExceptionInternal;
};

ScriptingManagerLookups& GetScriptingManagerLookups();
