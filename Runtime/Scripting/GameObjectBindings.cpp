/*
 * Gives scripts their view of game objects and components: creating them, finding components by
 * type, and reading or changing layer and active state. Component natives first step from the
 * component to its game object and then search there, so they also have to deal with a component
 * that has none. General searches are described in a ComponentQuery and run by
 * FindComponentsOfScriptType. The fast lookups share one helper, which returns the component and
 * also stores it in a variable of the calling script.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Moxtar/ComponentSearch.h"
#include "Runtime/Moxtar/ScriptObjectOperations.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// The fast component lookup hands its result back through the script
// variable that lies one pointer before the address it is given.
ScriptObject*& FastPathResult(void* address)
{
    // With 8-byte pointers, an address of 0x1008 means the result lies at 0x1000. The caller must
    // really have a script reference there, since the write is unchecked.
    return *(reinterpret_cast<ScriptObject**>(address) - 1);
}

// The found component is also the native's result.
ScriptObject* GetComponentFastPath(ScriptObject* self, GameObject* gameObject, ScriptObject* type, void* result)
{
    // Tests self and not gameObject, because a null game object alone can also mean a live
    // component that is detached.
    if (ScriptObjectCachedPtr(self) == nullptr)
    {
        // Cleared before raising, so a script that catches the exception does not find an old
        // value in its variable.
        FastPathResult(result) = nullptr;
        RaiseNullReferenceException(self);
    }
    // One assignment serves both ways out, so the stored and the returned component cannot differ.
    // A detached component finds nothing and gives null without raising.
    return FastPathResult(result) = gameObject != nullptr ? GetComponentOfScriptType(*gameObject, type) : nullptr;
}

ScriptObject* Component_get_transform(ScriptObject* self)
{
    GameObject* gameObject = ScriptingObjectToNativeOrThrow<Component>(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseOrvexException("The component is not attached to any game object!");
    // The transform is taken to be the component at index 0; GameObject_get_transform relies on
    // the same order.
    return GetOrCreateScriptObject(gameObject->GetComponentAtIndex(0));
}

// Has no test for a detached component, unlike the transform property: the null game object goes
// on to the conversion.
ScriptObject* Component_get_gameObject(ScriptObject* self)
{
    return GetOrCreateScriptObject(ScriptingObjectToNativeOrThrow<Component>(self)->GetGameObjectPtr());
}

ScriptObject* Component_GetComponentFastPath(ScriptObject* self, ScriptObject* type, void* result)
{
    // Uses the cached pointer so that a dead self reaches the shared helper, which clears the
    // result slot before it raises. A conversion that raised here would skip that step.
    Component* component = static_cast<Component*>(ScriptObjectCachedPtr(self));
    return GetComponentFastPath(self, component != nullptr ? component->GetGameObjectPtr() : nullptr, type, result);
}

void Component_GetComponentsForListInternal(ScriptObject* self, ScriptObject* type, ScriptObject* resultList)
{
    ComponentQuery query;
    query.gameObject = ScriptingObjectToNativeOrThrow<Component>(self)->GetGameObjectPtr();
    query.systemType = type;
    query.resultList = resultList;
    // Inactive components are always included. Fields not set here, such as recursive and
    // direction, keep the defaults of ComponentQuery.
    query.includeInactive = true;
    // A detached component has no game object to search: it is refused as its
    // transform property refuses it, instead of searching through null.
    if (query.gameObject == nullptr)
        RaiseOrvexException("The component is not attached to any game object!");
    // The return value is dropped, because the caller receives what was found through resultList.
    FindComponentsOfScriptType(query);
}

ScriptObject* GameObject_GetComponent(ScriptObject* self, ScriptObject* type)
{
    GameObject* gameObject = ScriptingObjectToNativeOrThrow<GameObject>(self);
    // Tested after self is resolved, so a call with both a dead object and a null type reports the
    // object.
    if (type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    return GetComponentOfScriptType(*gameObject, type);
}

// The cached pointer is already the game object, so the helper's two tests, of self and of
// gameObject, look at the same pointer here.
ScriptObject* GameObject_GetComponentFastPath(ScriptObject* self, ScriptObject* type, void* result)
{
    return GetComponentFastPath(self, static_cast<GameObject*>(ScriptObjectCachedPtr(self)), type, result);
}

ScriptObject* GameObject_GetComponentsInternal(ScriptObject* self, ScriptObject* type, bool typedResult, bool recursive,
                                               bool includeInactive, bool searchParents, ScriptObject* resultList)
{
    ComponentQuery query;
    query.gameObject = ScriptingObjectToNativeOrThrow<GameObject>(self);
    query.systemType = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.includeInactive = includeInactive;
    // The script's flag becomes a direction: true searches toward the parents, false toward the
    // children.
    query.direction = searchParents ? ComponentQuery::kTowardParents : ComponentQuery::kTowardChildren;
    query.typedResult = typedResult;
    return FindComponentsOfScriptType(query);
}

ScriptObject* GameObject_get_transform(ScriptObject* self)
{
    return GetOrCreateScriptObject(ScriptingObjectToNativeOrThrow<GameObject>(self)->GetComponentAtIndex(0));
}

int32_t GameObject_get_layer(ScriptObject* self)
{
    return int32_t(ScriptingObjectToNativeOrThrow<GameObject>(self)->GetLayer());
}

void GameObject_set_layer(ScriptObject* self, int32_t value)
{
    ScriptingObjectToNativeOrThrow<GameObject>(self)->SetLayer(value);
}

void GameObject_SetActive(ScriptObject* self, bool value)
{
    ScriptingObjectToNativeOrThrow<GameObject>(self)->SetActive(value);
}

// Reads the object's own switch, the one SetActive is given. The hierarchy property below asks
// IsActive instead, so the two can disagree.
bool GameObject_get_activeSelf(ScriptObject* self)
{
    return ScriptingObjectToNativeOrThrow<GameObject>(self)->IsSelfActive();
}

bool GameObject_get_activeInHierarchy(ScriptObject* self)
{
    return ScriptingObjectToNativeOrThrow<GameObject>(self)->IsActive();
}

// The options have no effect: a message nobody receives is never reported.
void GameObject_SendMessage(ScriptObject* self, ScriptString* methodName, ScriptObject* value, int32_t /*options*/)
{
    GameObject& gameObject = *ScriptingObjectToNativeOrThrow<GameObject>(self);
    SendMessageToGameObject(gameObject, ScriptStringRefToUTF8(&methodName).c_str(), value);
}

ScriptObject* GameObject_Internal_AddComponentWithType(ScriptObject* self, ScriptObject* type)
{
    GameObject& gameObject = *ScriptingObjectToNativeOrThrow<GameObject>(self);
    // AddComponentWithType works with bridge handles, so the type is wrapped on the way in and the
    // new component unwrapped on the way out.
    return FromBridge(GameObject::AddComponentWithType(gameObject, ToBridge(type)));
}

void GameObject_Internal_CreateGameObject(ScriptObject* self, ScriptString* name)
{
    // A null name and an empty one are kept apart: null reaches the creation call as a null
    // pointer, while "" arrives as an empty string.
    const bool unnamed = ScriptStringRefIsNull(&name);
    GameObject* gameObject = CreateGameObjectWithName(unnamed ? nullptr : ScriptStringRefToUTF8(&name).c_str());
    // If creation yields nothing, self stays unbound, and natives that need its game object will
    // then treat it as having none.
    if (gameObject != nullptr)
        BindScriptObject(self, gameObject);
}
} // namespace

// Component and game object natives are registered separately, yet both fast lookups run through
// the same helper. A change to how it passes its result therefore affects an entry in each table.
void RegisterComponentBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Component::get_transform", &Component_get_transform},
        {"OrvexEngine.Component::get_gameObject", &Component_get_gameObject},
        {"OrvexEngine.Component::GetComponentFastPath", &Component_GetComponentFastPath},
        {"OrvexEngine.Component::GetComponentsForListInternal", &Component_GetComponentsForListInternal},
    });
}

void RegisterGameObjectBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.GameObject::GetComponent", &GameObject_GetComponent},
        {"OrvexEngine.GameObject::GetComponentFastPath", &GameObject_GetComponentFastPath},
        {"OrvexEngine.GameObject::GetComponentsInternal", &GameObject_GetComponentsInternal},
        {"OrvexEngine.GameObject::get_transform", &GameObject_get_transform},
        {"OrvexEngine.GameObject::get_layer", &GameObject_get_layer},
        {"OrvexEngine.GameObject::set_layer", &GameObject_set_layer},
        {"OrvexEngine.GameObject::SetActive", &GameObject_SetActive},
        {"OrvexEngine.GameObject::get_activeSelf", &GameObject_get_activeSelf},
        {"OrvexEngine.GameObject::get_activeInHierarchy", &GameObject_get_activeInHierarchy},
        {"OrvexEngine.GameObject::SendMessage", &GameObject_SendMessage},
        {"OrvexEngine.GameObject::Internal_AddComponentWithType", &GameObject_Internal_AddComponentWithType},
        {"OrvexEngine.GameObject::Internal_CreateGameObject", &GameObject_Internal_CreateGameObject},
    });
}
