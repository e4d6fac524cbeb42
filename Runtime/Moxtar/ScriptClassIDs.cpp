#include "Runtime/Moxtar/ScriptClassIDs.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <cstring>

int ClassIDForScriptClass(ScriptClass* klass)
{
    const MoxtarManager* manager = GetMoxtarManager();
    ScriptClass* objectClass = manager != nullptr ? manager->GetCommonScriptingClasses().object : nullptr;
    if (objectClass == nullptr)
        return -1;
    ScriptClass* behaviourClass = manager->GetCommonScriptingClasses().moxtarBehaviour;
    ScriptClass* scriptableClass = manager->GetCommonScriptingClasses().scriptableObject;
    const bool scriptIsBehaviour =
        ScriptClassIsSubclassOf(klass, behaviourClass) || ScriptClassIsSubclassOf(klass, scriptableClass);
    for (; klass != nullptr && ScriptClassIsSubclassOf(klass, objectClass); klass = ScriptClassParent(klass))
    {
        const char* name = klass == scriptableClass ? "MoxtarBehaviour" : ScriptClassName(klass);
        const int classID = ClassNameToID(name);
        if (FindClassRecord(classID) == nullptr)
            continue;
        return IsDerivedFrom(classID, ClassID::MoxtarBehaviour) == scriptIsBehaviour ? classID : -1;
    }
    return -1;
}
