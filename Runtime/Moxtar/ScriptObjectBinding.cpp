#include "Runtime/Moxtar/ScriptObjectBinding.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

namespace
{
// What a script object of an engine object class keeps right after the
// runtime's object header.
struct EngineObjectFields
{
    int32_t instanceID;
    Object* cachedPtr;
};

EngineObjectFields& FieldsOf(ScriptObject* object)
{
    return *reinterpret_cast<EngineObjectFields*>(reinterpret_cast<char*>(object) + Moxtar::kObjectHeaderSize);
}

ScriptingObjectPtr ToBridge(ScriptObject* object)
{
    return reinterpret_cast<ScriptingObjectPtr>(object);
}

ScriptObject* FromBridge(ScriptingObjectPtr object)
{
    return reinterpret_cast<ScriptObject*>(object);
}
} // namespace

Object* ScriptObjectCachedPtr(ScriptObject* object)
{
    return object != nullptr ? FieldsOf(object).cachedPtr : nullptr;
}

void SetScriptObjectCachedPtr(ScriptObject* object, Object* native)
{
    FieldsOf(object).cachedPtr = native;
}

InstanceID ScriptObjectInstanceID(ScriptObject* object)
{
    return object != nullptr ? FieldsOf(object).instanceID : 0;
}

void SetScriptObjectInstanceID(ScriptObject* object, InstanceID instanceID)
{
    FieldsOf(object).instanceID = instanceID;
}

ScriptObject* BindScriptObject(ScriptObject* scriptObject, Object* object)
{
    ObjectMapLock lock;
    if (ScriptingObjectPtr bound = object->GetCachedScriptingObject())
        return FromBridge(bound);
    SetScriptObjectCachedPtr(scriptObject, object);
    SetScriptObjectInstanceID(scriptObject, object->GetInstanceID());
    object->SetCachedScriptingObject(ToBridge(scriptObject));
    return scriptObject;
}

// The cached pointer is written once per binding, so reading it needs no lock.
ScriptObject* GetOrCreateScriptObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr bound = object->GetCachedScriptingObject())
        return FromBridge(bound);
    const int classID = object->GetRegisteredClassID();
    if (classID == ClassID::MoxtarBehaviour)
        return nullptr;
    ScriptObject* created = NewScriptObjectForClassID(classID);
    return created != nullptr ? BindScriptObject(created, object) : nullptr;
}

// The class table holds the nearest script class of every class registered
// when it was built; the walk covers classes registered since.
ScriptObject* NewScriptObjectForClassID(int classID)
{
    const MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return nullptr;
    for (int walk = classID; walk != Object::kClassID; walk = GetBaseClassID(walk))
    {
        if (ScriptClass* klass = manager->ScriptClassForClassID(walk))
            return ScriptObjectNew(klass);
    }
    return nullptr;
}

ScriptObject* ScriptObjectForInstanceID(InstanceID instanceID)
{
    return instanceID != 0 ? GetOrCreateScriptObject(PPtrToObject(instanceID)) : nullptr;
}

ScriptObject* GetOrCreateScriptWrapper(ScriptGCHandle* slot, ScriptClass* klass)
{
    if (slot == nullptr)
        return nullptr;
    if (*slot != 0)
    {
        if (ScriptObject* target = ScriptGCHandleTarget(*slot))
            return target;
        ScriptGCHandleFree(*slot);
        *slot = 0;
    }
    ScriptObject* wrapper = ScriptObjectNew(klass);
    *slot = ScriptGCHandleNew(wrapper);
    *reinterpret_cast<ScriptGCHandle**>(reinterpret_cast<char*>(wrapper) + Moxtar::kObjectHeaderSize) = slot;
    return wrapper;
}
