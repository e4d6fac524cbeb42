/*
 * Carries out requests from script code to destroy, find and message engine objects and to invoke
 * methods later. Delayed destruction and delayed invocation both go through the delayed call
 * manager and identify their target by instance ID instead of by pointer. Finding narrows the
 * objects of an engine class by state and then by script class before building a script array.
 * Messages and delayed invocations both end in the behaviour's InvokeAndStartCoroutine, which runs
 * script code, so the message loop checks after each call that its game object still exists.
 */
#include "Runtime/Moxtar/ScriptObjectOperations.h"

#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptClassIDs.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kDestroyModes = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate |
                                   DelayedCallManager::kRunOnClearAll;
constexpr uint32_t kInvokeModes = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;
constexpr float kMinimumRepeatRate = 0.00001f;
constexpr int kHideFlagsHiddenFromFind = 4;

void DisableBehaviours(GameObject& gameObject)
{
    // The count is read again on every turn, so the index stays in range if the component list
    // changes while behaviours are being disabled.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (IsDerivedFrom(component->GetClassID(), Behaviour::kClassID))
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}

// Hidden and persistent objects are refused first. A game object is then judged by its own active
// state and a component by that of its game object, while an object that is neither passes without
// further tests.
bool IsFoundByType(Object& object)
{
    if ((object.GetHideFlags() & kHideFlagsHiddenFromFind) != 0 || object.IsPersistent())
        return false;
    const int classID = object.GetClassID();
    if (IsDerivedFrom(classID, GameObject::kClassID))
        return static_cast<GameObject&>(object).IsActive();
    if (!IsDerivedFrom(classID, Component::kClassID))
        return true;
    const GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
    if (gameObject != nullptr)
        return gameObject->IsActive();
    // Only a component without a game object gets this far. One that is not a script behaviour
    // receives the uninitialized type, which matches neither accepted value, so it is left out.
    const int scriptType = IsDerivedFrom(classID, MoxtarBehaviour::kClassID)
                               ? static_cast<MoxtarBehaviour&>(object).GetScriptType()
                               : kScriptTypeNotInitialized;
    return scriptType == kScriptTypeScriptableObject || scriptType == kScriptTypeValid;
}

// Has to use the array form of delete because InvokeDelayed allocates the name with `new char[]`.
void FreeMethodName(void* userData)
{
    delete[] static_cast<char*>(userData);
}
} // namespace

void DestroyObjectDelayed(InstanceID instanceID, float delay)
{
    Object* object = PPtrToObject(instanceID);
    if (object == nullptr)
        return;
    // This branch only disables; destruction itself still goes through the call scheduled below,
    // even for a delay of 0. For a game object with a child and a grandchild, the behaviours of
    // the first two are disabled now and the grandchild's are left as they are. A positive delay
    // disables nothing.
    if (delay <= 0.0f)
    {
        if (IsDerivedFrom(object->GetClassID(), Behaviour::kClassID))
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        }
        else if (IsDerivedFrom(object->GetClassID(), GameObject::kClassID))
        {
            GameObject& gameObject = static_cast<GameObject&>(*object);
            DisableBehaviours(gameObject);
            if (const Transform* transform = gameObject.GetTransform())
            {
                for (int i = 0; i < transform->GetChildCount(); ++i)
                {
                    if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
                        DisableBehaviours(*child);
                }
            }
        }
    }
    // There is no user data, hence no cleanup function, and the final 0 means the call does not
    // repeat.
    GetDelayedCallManager().ScheduleDelayedCall(&DestroyCallback, instanceID, nullptr, nullptr, kDestroyModes, delay,
                                                0.0f);
}

void DestroyObjectImmediateFromScript(Object* object)
{
    ImmediateDestroyObject(object, 0);
}

ScriptArray* FindAllObjectsOfType(ScriptObject* systemType)
{
    ScriptClass* klass = ScriptClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    // The search needs an engine class ID, so a script type without a registered engine class is
    // refused here with an error.
    const int classID = ClassIDForScriptClass(klass);
    if (FindClassRecord(classID) == nullptr)
    {
        ErrorString(Format("FindAllObjectsOfType: The type has to be derived from OrvexEngine.Object. Type is %s.",
                           ScriptClassName(klass))
                        .c_str());
        return nullptr;
    }
    std::vector<Object*> candidates;
    FindObjectsOfClass(classID, candidates, true);
    // Up to 248 script objects fit on the stack; more come from TempAlloc.
    ScopedTempArray<ScriptObject*> found(candidates.size());
    // Counts accepted objects only, so rejected candidates leave no gaps: five candidates with two
    // refused fill places 0 to 2 and give an array of three. The temporary array is sized for the
    // case where all are accepted.
    int count = 0;
    for (Object* object : candidates)
    {
        if (!IsFoundByType(*object))
            continue;
        ScriptObject* scriptObject = GetOrCreateScriptObject(object);
        // Several script classes can share one engine class, so the class ID alone finds too much;
        // this test keeps the objects of the requested script type.
        if (scriptObject != nullptr && ScriptClassIsSubclassOf(ScriptObjectClass(scriptObject), klass))
            found[size_t(count++)] = scriptObject;
    }
    return ScriptArrayFromObjects(found.data(), count, klass);
}

// A count of 0 gives an empty array, not null, which lets callers tell a search without matches
// from an invalid type.
ScriptArray* ScriptArrayFromObjects(ScriptObject* const* objects, int count, ScriptClass* elementClass)
{
    ScriptArray* array = ScriptArrayNew(elementClass, sizeof(ScriptObject*), count);
    for (int i = 0; i < count; ++i)
        ScriptArraySetReference(array, i, objects[i]);
    return array;
}

// Any instance method of the name is reached, private ones included: the
// names come from the game's own scripts and data, which are trusted.
bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptObject* value)
{
    if (!gameObject.IsActive() || gameObject.GetComponentCount() == 0)
        return false;
    // Taken before any script runs, because the reference to the game object may no longer be
    // valid after a call.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    bool called = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        // Compares for the exact class, unlike the derived-class tests above, so other components
        // are skipped before the cast.
        if (component->GetClassID() != MoxtarBehaviour::kClassID)
            continue;
        MoxtarBehaviour& behaviour = static_cast<MoxtarBehaviour&>(*component);
        ScriptMethodRef method = behaviour.FindMethod(methodName);
        if (!method)
            continue;
        behaviour.InvokeAndStartCoroutine(method, value);
        called = true;
        // Looks the object up by ID without touching the reference, and leaves before the loop
        // condition would read the component count of a destroyed object. The result is true since
        // a method has just been called.
        if (PPtrToObject(gameObjectID) == nullptr)
            return true;
    }
    return called;
}

void InvokeDelayed(MoxtarBehaviour& behaviour, ScriptString* const* methodName, float delay, float repeatRate)
{
    // Written as a negated comparison so that NaN is refused as well as negative rates and exactly
    // 0.00001. The raise does not return, and it happens before the name is copied, so no
    // allocation is left behind.
    if (repeatRate != 0.0f && !(repeatRate > kMinimumRepeatRate))
        RaiseOrvexException("Invoke repeat rate has to be larger than 0.00001F)");
    const std::string name = ScriptStringRefToUTF8(methodName);
    // The delayed call outlives this function and its string, so it gets its own copy, with one
    // more byte for the terminating NUL: `Fire` takes 5 bytes. FreeMethodName is handed over with
    // the copy to release it.
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.c_str(), name.size() + 1);
    GetDelayedCallManager().ScheduleDelayedCall(&InvokeDelayedCallback, behaviour.GetInstanceID(), copy,
                                                &FreeMethodName, kInvokeModes, delay, repeatRate);
}

void InvokeDelayedCallback(Object* object, void* userData)
{
    // The cast is unchecked and relies on the call having been scheduled for a behaviour, as
    // InvokeDelayed does.
    MoxtarBehaviour& behaviour = *static_cast<MoxtarBehaviour*>(object);
    if (behaviour.GetInstance() == nullptr)
        return;
    // The name is resolved when the call fires, not when it is scheduled, so a name without a
    // matching method is ignored silently. Methods with parameters are filtered out because there
    // is no argument to pass.
    ScriptMethodRef method = ScriptClassFindMethodByName(behaviour.GetScriptClass(), static_cast<const char*>(userData),
                                                         kFilterRejectParameters);
    if (method)
        behaviour.InvokeAndStartCoroutine(method, nullptr);
}
