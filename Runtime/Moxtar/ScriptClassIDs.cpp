#include "Runtime/Moxtar/ScriptClassIDs.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

// Native classes are found by the script class's name. Scriptable objects
// live natively as script-backed behaviours, so their script base is looked
// up as the behaviour class.
int ClassIDForScriptClass(ScriptClass* klass)
{
    const MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return -1;
    const CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    const bool scriptIsBehaviour = ScriptClassIsSubclassOf(klass, common.moxtarBehaviour) ||
                                   ScriptClassIsSubclassOf(klass, common.scriptableObject);
    for (; ScriptClassIsSubclassOf(klass, common.object); klass = ScriptClassParent(klass))
    {
        const char* name = klass == common.scriptableObject ? "MoxtarBehaviour" : ScriptClassName(klass);
        const int classID = ClassNameToID(name);
        // A candidate on the other side of the behaviour divide is refused, so
        // that a script class that happens to carry a native class's name
        // does not map to it; its base classes are tried instead.
        if (FindClassRecord(classID) != nullptr &&
            IsDerivedFrom(classID, ClassID::MoxtarBehaviour) == scriptIsBehaviour)
            return classID;
    }
    return -1;
}
