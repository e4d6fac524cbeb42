#pragma once

// The one script object of an engine object. The binding is kept on both
// sides: the script object holds the engine object's instance ID and address
// right after its header, the engine object holds the script object and a
// strong handle that keeps it alive (Object::SetCachedScriptingObject). A
// destroyed engine object's script object has instance ID 0 and a null
// address, so script code sees it as null.

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

class Object;

// What a script object of an engine object class keeps right after the
// runtime's object header.
struct EngineObjectFields
{
    int32_t instanceID;
    Object* cachedPtr;
};

inline EngineObjectFields& ScriptObjectFields(ScriptObject* object)
{
    return *reinterpret_cast<EngineObjectFields*>(reinterpret_cast<char*>(object) + Moxtar::kObjectHeaderSize);
}

// Null-safe on the reading side. Inline: every internal call reads the
// address of its engine object through here.
inline Object* ScriptObjectCachedPtr(ScriptObject* object)
{
    return object != nullptr ? ScriptObjectFields(object).cachedPtr : nullptr;
}
inline void SetScriptObjectCachedPtr(ScriptObject* object, Object* native)
{
    ScriptObjectFields(object).cachedPtr = native;
}
inline InstanceID ScriptObjectInstanceID(ScriptObject* object)
{
    return object != nullptr ? ScriptObjectFields(object).instanceID : 0;
}
inline void SetScriptObjectInstanceID(ScriptObject* object, InstanceID instanceID)
{
    ScriptObjectFields(object).instanceID = instanceID;
}

// The engine object's script object, made and bound on first use. Null for
// null, for a script-backed behaviour (which makes its own) and for a class
// without a script class up its chain.
ScriptObject* GetOrCreateScriptObject(Object* object);
// Binds the fresh script object to the engine object under the object-map
// lock, unless the engine object already has one: then that one is returned
// and the fresh one stays unbound.
ScriptObject* BindScriptObject(ScriptObject* scriptObject, Object* object);
// A new, unbound script object of the script class standing for the class
// ID; null when no class up the chain has one.
ScriptObject* NewScriptObjectForClassID(int classID);
// Loads the object when needed; null for ID 0 or no object.
ScriptObject* ScriptObjectForInstanceID(InstanceID instanceID);
// The reusable script object of a native record, kept by a strong handle in
// the record's slot; the object's first field points back at the slot.
ScriptObject* GetOrCreateScriptWrapper(ScriptGCHandle* slot, ScriptClass* klass);

// Scriptable objects: script-backed behaviours without a game object, made
// from script code. Each gives the new object's script object, or null with
// the reason reported.
// ScriptableObject.CreateInstance(Type).
ScriptObject* CreateScriptableObjectFromType(ScriptObject* systemType);
// ScriptableObject.CreateInstance(string): the class of the manager's script
// of that class name.
ScriptObject* CreateScriptableObjectFromName(const char* className);
// The script constructor of a scriptable object made with `new`: binds the
// script object itself to a new behaviour, with a warning; does nothing for
// one already bound.
void CreateScriptableObjectForNew(ScriptObject* scriptObject);
