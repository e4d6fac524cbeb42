#include "Runtime/Moxtar/ScriptClassIDs.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

// Scriptable objects live natively as script-backed behaviours, so their
// script base stands for the behaviour class.
int ClassIDForScriptClass(ScriptClass* klass)
{
    const MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return -1;
    const CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    const bool scriptIsBehaviour = ScriptClassIsSubclassOf(klass, common.moxtarBehaviour) ||
                                   ScriptClassIsSubclassOf(klass, common.scriptableObject);
    for (; klass != nullptr; klass = ScriptClassParent(klass))
    {
        const int classID = klass == common.scriptableObject ? int(ClassID::MoxtarBehaviour)
                                                             : manager->ClassIDForExactScriptClass(klass);
        if (classID == -1)
            continue;
        return IsDerivedFrom(classID, ClassID::MoxtarBehaviour) == scriptIsBehaviour ? classID : -1;
    }
    return -1;
}
