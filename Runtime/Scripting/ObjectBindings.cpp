/*
 * Implements the script calls shared by all engine objects: cloning, destroying, finding, naming
 * and flagging them. The bindings treat a null or destroyed object in two ways. Cloning, the name
 * accessors and the hide flags resolve it through ScriptingObjectToNativeOrThrow and raise, while
 * the destroy calls, DontDestroyOnLoad and ToString take what the script object holds and carry on
 * without raising.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Moxtar/ScriptObjectOperations.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Serialize/Cloning/CloneObject.h"

namespace
{
// A missing source raises before CloneObject runs. The clone is a new native object, and the
// script receives the script object that stands for it.
ScriptObject* Object_Internal_CloneSingle(ScriptObject* source)
{
    return GetOrCreateScriptObject(CloneObject(ScriptingObjectToNativeOrThrow<Object>(source)));
}

// Position and rotation arrive by address and are dereferenced unchecked, so both pointers must be
// valid.
ScriptObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptObject* source, const Vector3f* position,
                                                              const Quaternionf* rotation)
{
    return GetOrCreateScriptObject(
        InstantiateObject(ScriptingObjectToNativeOrThrow<Object>(source), *position, *rotation));
}

// A destroyed object's script object has instance ID 0, which resolves to
// nothing: destroying it again does nothing.
void Object_Destroy(ScriptObject* object, float delay)
{
    // Hands over the instance ID instead of a pointer, so an object that goes away during the
    // delay leaves no dangling pointer behind.
    DestroyObjectDelayed(ScriptObjectInstanceID(object), delay);
}

void Object_DestroyImmediate(ScriptObject* object, bool /*allowDestroyingAssets*/)
{
    // An object already destroyed has no native pointer left, so a repeated call falls through
    // quietly.
    if (Object* native = ScriptObjectCachedPtr(object))
        DestroyObjectImmediateFromScript(native);
}

ScriptArray* Object_FindObjectsOfType(ScriptObject* type)
{
    return FindAllObjectsOfType(type);
}

ScriptString* Object_get_name(ScriptObject* self)
{
    return ScriptStringNew(ScriptingObjectToNativeOrThrow<Object>(self)->GetName());
}

void Object_set_name(ScriptObject* self, ScriptString* value)
{
    ScriptingObjectToNativeOrThrow<Object>(self)->SetName(ScriptStringRefToUTF8(&value).c_str());
}

void Object_DontDestroyOnLoad(ScriptObject* target)
{
    // The scene manager takes a reference, so a null pointer has to be filtered out first; the
    // call then does nothing.
    if (Object* native = ScriptObjectCachedPtr(target))
        GetSceneManager().DontDestroyOnLoad(*native);
}

void Object_set_hideFlags(ScriptObject* self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<Object>(self)->SetHideFlags(value);
}

ScriptString* Object_ToString(ScriptObject* object)
{
    // The pointer is passed on even when null, so ObjectToString has to handle null. This lets
    // scripts print a destroyed object without an exception.
    return ScriptStringNew(ObjectToString(ScriptObjectCachedPtr(object)).c_str());
}
} // namespace

void RegisterObjectBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Object::Internal_CloneSingle", &Object_Internal_CloneSingle},
        {"OrvexEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
         &Object_INTERNAL_CALL_Internal_InstantiateSingle},
        {"OrvexEngine.Object::Destroy", &Object_Destroy},
        {"OrvexEngine.Object::DestroyImmediate", &Object_DestroyImmediate},
        {"OrvexEngine.Object::FindObjectsOfType", &Object_FindObjectsOfType},
        {"OrvexEngine.Object::get_name", &Object_get_name},
        {"OrvexEngine.Object::set_name", &Object_set_name},
        {"OrvexEngine.Object::DontDestroyOnLoad", &Object_DontDestroyOnLoad},
        {"OrvexEngine.Object::set_hideFlags", &Object_set_hideFlags},
        {"OrvexEngine.Object::ToString", &Object_ToString},
    });
}
