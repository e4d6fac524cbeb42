/*
 * Ties engine objects to their script objects and creates scriptable objects. A lookup returns the
 * cached script object if there is one; otherwise it makes one from the nearest script class up
 * the engine class chain and binds it under the object-map lock, which settles which object wins
 * when two threads arrive together. The scriptable-object creators validate their input and then
 * share one creation sequence, differing only in the callable that attaches the script. Wrappers
 * of native records stand apart: they are kept by a handle in the record's slot and have no
 * instance ID binding.
 */
#include "Runtime/Moxtar/ScriptObjectBinding.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/MoxtarScriptCache.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"

namespace
{
// The steps the creation paths share: a new behaviour with an instance ID,
// its script attached (which binds its script object and runs the script's
// constructor), then reset, defaults and awake as for an object made from code.
template<class Attach>
ScriptObject* CreateScriptableObject(Attach attach)
{
    Object* behaviour = CreateObjectOfClass(ClassID::MoxtarBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
    if (behaviour == nullptr)
        return nullptr;
    // Attaching comes first because the reset, defaults and awake steps are meant to act on a
    // behaviour that already has its script, and the script object returned at the end is the one
    // bound here.
    attach(*behaviour);
    behaviour->Reset();
    behaviour->ApplyContextDefaults();
    behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return FromBridge(behaviour->GetCachedScriptingObject());
}
} // namespace

ScriptObject* BindScriptObject(ScriptObject* scriptObject, Object* object)
{
    // The lock covers both the check and the writes. GetOrCreateScriptObject tests without it, so
    // another thread may have bound an object in the meantime; its object is then returned and the
    // engine object keeps a single one.
    ObjectMapLock lock;
    if (ScriptingObjectPtr bound = object->GetCachedScriptingObject())
        return FromBridge(bound);
    // The script object's own fields are filled in before the engine object's cached pointer is
    // set, since that pointer is read without the lock and could otherwise lead to a script object
    // that has no address yet.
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
    // Tested after the cached pointer, so a behaviour whose script object is already bound still
    // returns it; only an unbound one gives null.
    if (classID == ClassID::MoxtarBehaviour)
        return nullptr;
    ScriptObject* created = NewScriptObjectForClassID(classID);
    return created != nullptr ? BindScriptObject(created, object) : nullptr;
}

// The class table holds the nearest script class of every class registered
// when it was built; the walk covers classes registered since. The class ID
// asked for is looked up even when it is Object's own; its bases are looked
// up only until the walk reaches Object.
ScriptObject* NewScriptObjectForClassID(int classID)
{
    const MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return nullptr;
    // For a class registered late whose base is in the table, the first turn misses, `walk` moves
    // to the base and the second turn finds the script class.
    for (int walk = classID;;)
    {
        if (ScriptClass* klass = manager->ScriptClassForClassID(walk))
            return ScriptObjectNew(klass);
        walk = GetBaseClassID(walk);
        if (walk == Object::kClassID)
            return nullptr;
    }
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
        // The handle's object is gone, so the handle is released before the slot takes a new one;
        // overwriting it would leak it.
        ScriptGCHandleFree(*slot);
        *slot = 0;
    }
    // The field after the wrapper's header stores the address of the slot, not of the wrapper's
    // handle value, so the slot must stay at the same address for as long as the wrapper is used.
    ScriptObject* wrapper = ScriptObjectNew(klass);
    *slot = ScriptGCHandleNew(wrapper);
    *reinterpret_cast<ScriptGCHandle**>(reinterpret_cast<char*>(wrapper) + Moxtar::kObjectHeaderSize) = slot;
    return wrapper;
}

ScriptObject* CreateScriptableObjectFromType(ScriptObject* systemType)
{
    ScriptClass* klass = ScriptClassFromSystemType(systemType);
    if (klass == nullptr)
        return nullptr;
    // The callable runs before CreateScriptableObject returns, which makes capturing the local
    // class by reference valid.
    return CreateScriptableObject(
        [&](Object& behaviour) { GetScriptingBridge().SetBehaviourScriptClass(&behaviour, ToBridge(klass)); });
}

// The script must exist, be of the scriptable-object kind and have a class, tested in that order
// with a separate error for each. No behaviour is created until all three hold, so a refusal
// leaves nothing to clean up.
ScriptObject* CreateScriptableObjectFromName(const char* className)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    Object* script = bridge.FindMoxtarScriptByClassName(className);
    if (script == nullptr)
    {
        ErrorString(
            Format("Instance of %s couldn't be created because there is no script with that name.", className).c_str());
        return nullptr;
    }
    if (bridge.GetMoxtarScriptStatus(script) != kScriptTypeScriptableObject)
    {
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                           "ScriptableObject.",
                           className)
                        .c_str());
        return nullptr;
    }
    if (bridge.ScriptClassOfScript(script) == nullptr)
    {
        ErrorString(
            Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className)
                .c_str());
        return nullptr;
    }
    return CreateScriptableObject([&](Object& behaviour) { bridge.SetBehaviourScript(&behaviour, script); });
}

void CreateScriptableObjectForNew(ScriptObject* scriptObject)
{
    // A nonzero ID means the object already belongs to an engine object, so going on would create
    // a second behaviour for it.
    if (ScriptObjectInstanceID(scriptObject) != 0)
        return;
    ScriptClass* klass = ScriptObjectClass(scriptObject);
    const char* nameSpace = ScriptClassNamespace(klass);
    const char* name = ScriptClassName(klass);
    // The dot is added only for a nonempty namespace: `Game` and `Item` print as `Game.Item`,
    // while a class without a namespace prints as `Item`.
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new "
                         "%s.",
                         nameSpace, nameSpace[0] != '\0' ? "." : "", name, name)
                      .c_str());
    // The existing script object is passed along so that the new behaviour takes it as its
    // instance. The result is ignored because the caller already holds that object.
    CreateScriptableObject([&](Object& behaviour) {
        GetScriptingBridge().CreateScriptInstance(&behaviour, ToBridge(klass), ToBridge(scriptObject), nullptr);
    });
}
