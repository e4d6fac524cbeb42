/*
 * Serves the script calls on behaviours, coroutines and scriptable objects. The plain behaviour
 * calls unwrap the script object and forward. The coroutine calls go through CoroutineOwner, which
 * refuses objects that are not script behaviours, and work with Coroutine records whose script
 * reference the finalizer gives back at the end. The scriptable object calls either complete an
 * instance that the script already constructed or create one from a class name or type.
 */
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/Coroutine.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectOperations.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
bool Behaviour_get_enabled(ScriptObject* self)
{
    return ScriptingObjectToNativeOrThrow<Behaviour>(self)->GetEnabled();
}

void Behaviour_set_enabled(ScriptObject* self, bool value)
{
    ScriptingObjectToNativeOrThrow<Behaviour>(self)->SetEnabled(value);
}

// Answers whether the behaviour is currently added to its manager, which is a different state from
// the flag that get_enabled reads: an enabled behaviour need not be added.
bool Behaviour_get_isActiveAndEnabled(ScriptObject* self)
{
    return ScriptingObjectToNativeOrThrow<Behaviour>(self)->IsAddedToManager();
}

// The method name is handed over as a script string reference, without conversion to UTF-8. The
// last argument is fixed at zero; scripts cannot choose it through this call.
void MoxtarBehaviour_Invoke(ScriptObject* self, ScriptString* methodName, float time)
{
    InvokeDelayed(*ScriptingObjectToNativeOrThrow<MoxtarBehaviour>(self), &methodName, time, 0.0f);
}

// The coroutine calls accept only script behaviours: the script side lets any
// component reach them.
MoxtarBehaviour& CoroutineOwner(ScriptObject* self, const char* refusal)
{
    // Unwrapped as a plain Object on purpose: a component of another class then reaches the test
    // below and gets the caller's refusal text. A missing native object raises here already.
    Object* native = ScriptingObjectToNativeOrThrow<Object>(self);
    // The class test is what makes the static_cast after it valid, so it must stay in front. An
    // object with instance ID 0 is refused in the same way.
    if (native->GetInstanceID() == 0 || !IsDerivedFrom(native->GetClassID(), MoxtarBehaviour::kClassID))
        RaiseArgumentException("%s", refusal);
    return *static_cast<MoxtarBehaviour*>(native);
}

// The routine is tested before the owner, so a null routine raises its own exception even when the
// owner would be refused too.
ScriptObject* MoxtarBehaviour_StartCoroutine_Auto(ScriptObject* self, ScriptObject* routine)
{
    ScriptCheckNotNull(routine);
    return CoroutineOwner(self, "Coroutines can only be started from a MoxtarBehaviour")
        .StartCoroutineIfActive(routine);
}

void MoxtarBehaviour_StopCoroutineViaEnumerator_Auto(ScriptObject* self, ScriptObject* routine)
{
    ScriptCheckNotNull(routine);
    CoroutineOwner(self, "Coroutines can only be stopped on a MoxtarBehaviour").StopCoroutineByEnumerator(routine);
}

void MoxtarBehaviour_StopCoroutine_Auto(ScriptObject* self, ScriptObject* coroutine)
{
    // A null wrapper and a wrapper without a record both become one null pointer, so a single
    // check covers the two cases. The conversions to and from void pointer fit the untyped check.
    Coroutine* record = static_cast<Coroutine*>(
        ScriptCheckNotNull(coroutine != nullptr ? static_cast<void*>(NativeRecordOf<Coroutine>(coroutine)) : nullptr));
    CoroutineOwner(self, "Coroutines can only be stopped on a MoxtarBehaviour").StopCoroutine(record);
}

// Called once by the script Coroutine's finalizer; no wrapper or no record
// leaves nothing to release.
void Coroutine_ReleaseCoroutine(ScriptObject* self)
{
    if (Coroutine* record = self != nullptr ? NativeRecordOf<Coroutine>(self) : nullptr)
        Coroutine::ReleaseFromScript(record);
}

// Here the script object exists already and is passed in, so nothing is returned; the two
// functions below hand back a new instance.
void ScriptableObject_Internal_CreateScriptableObject(ScriptObject* self)
{
    CreateScriptableObjectForNew(self);
}

ScriptObject* ScriptableObject_CreateInstance(ScriptString* className)
{
    return CreateScriptableObjectFromName(ScriptStringRefToUTF8(&className).c_str());
}

ScriptObject* ScriptableObject_CreateInstanceFromType(ScriptObject* type)
{
    return CreateScriptableObjectFromType(type);
}
} // namespace

void RegisterBehaviourBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Behaviour::get_enabled", &Behaviour_get_enabled},
        {"OrvexEngine.Behaviour::set_enabled", &Behaviour_set_enabled},
        {"OrvexEngine.Behaviour::get_isActiveAndEnabled", &Behaviour_get_isActiveAndEnabled},
    });
}

void RegisterCoroutineBindings()
{
    RegisterInternalCalls({{"OrvexEngine.Coroutine::ReleaseCoroutine", &Coroutine_ReleaseCoroutine}});
}

void RegisterMoxtarBehaviourBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.MoxtarBehaviour::Invoke", &MoxtarBehaviour_Invoke},
        {"OrvexEngine.MoxtarBehaviour::StartCoroutine_Auto", &MoxtarBehaviour_StartCoroutine_Auto},
        {"OrvexEngine.MoxtarBehaviour::StopCoroutineViaEnumerator_Auto",
         &MoxtarBehaviour_StopCoroutineViaEnumerator_Auto},
        {"OrvexEngine.MoxtarBehaviour::StopCoroutine_Auto", &MoxtarBehaviour_StopCoroutine_Auto},
    });
}

void RegisterScriptableObjectBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.ScriptableObject::Internal_CreateScriptableObject",
         &ScriptableObject_Internal_CreateScriptableObject},
        {"OrvexEngine.ScriptableObject::CreateInstance", &ScriptableObject_CreateInstance},
        {"OrvexEngine.ScriptableObject::CreateInstanceFromType", &ScriptableObject_CreateInstanceFromType},
    });
}
