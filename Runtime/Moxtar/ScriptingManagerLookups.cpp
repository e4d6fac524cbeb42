/*
 * Hands out the program's one lookup table, built on first use.
 */
#include "Runtime/Moxtar/ScriptingManagerLookups.h"

ScriptingManagerLookups& GetScriptingManagerLookups()
{
    static ScriptingManagerLookups lookups;
    return lookups;
}
