/*
 * Carries the script-side methods of components, game objects and scriptable objects to the
 * engine's natives. Most methods are thin calls that name a native by its script signature and
 * pass the object first. Lookups by type on a Component mostly go to its GameObject. The searches
 * through children and parents are done in this code, built on GameObject::GetComponent, the
 * transform links and the active state. The registrations at the end describe the classes to the
 * runtime, with their parents and the constructors and methods it is to know.
 */
#include "Managed/OrvexEngine/Component.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/YieldInstructions.h"

namespace OrvexEngine
{
using System::Collections::IEnumerator;
using System::Collections::Generic::List;

Transform* Component::get_transform()
{
    // The text names the native by its script signature and the function type gives the C++ form
    // of the call, so the two must change together.
    return InternalCall<"OrvexEngine.Component::get_transform()", Transform*(Component*)>()(this);
}

GameObject* Component::get_gameObject()
{
    return InternalCall<"OrvexEngine.Component::get_gameObject()", GameObject*(Component*)>()(this);
}

// The lookup is handed to the game object this component belongs to, and so are the child and
// parent searches below. A null game object raises NullReferenceException at NotNull before any
// lookup starts.
Component* Component::GetComponent(System::Type* type)
{
    return Moxtar::NotNull(get_gameObject())->GetComponent(type);
}

Component* Component::GetComponentInChildren(System::Type* t)
{
    return Moxtar::NotNull(get_gameObject())->GetComponentInChildren(t);
}

Component* Component::GetComponentInParent(System::Type* t)
{
    return Moxtar::NotNull(get_gameObject())->GetComponentInParent(t);
}

// Results arrive in the caller's list, not as a return value.
void Component::GetComponents(System::Type* type, List<Component*>* results)
{
    GetComponentsForListInternal(type, results);
}

// The list is typed as a plain object so that one native serves both the List<Component*> above
// and the List<T*> of the GetComponents template. The compiler therefore does not check that the
// list fits searchType.
void Component::GetComponentsForListInternal(System::Type* searchType, System::Object* resultList)
{
    InternalCall<"OrvexEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
                 void(Component*, System::Type*, System::Object*)>()(this, searchType, resultList);
}

// The result comes back through memory. GetComponentByFastPath sets its result variable to null
// and passes the address one pointer past it, so a lookup that writes nothing reads as null.
// Passing the variable's own address would make the native write in front of it.
void Component::GetComponentFastPath(System::Type* type, void* oneFurtherThanResultValue)
{
    InternalCall<"OrvexEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
                 void(Component*, System::Type*, void*)>()(this, type, oneFurtherThanResultValue);
}

bool Behaviour::get_enabled()
{
    return InternalCall<"OrvexEngine.Behaviour::get_enabled()", bool(Behaviour*)>()(this);
}

void Behaviour::set_enabled(bool value)
{
    InternalCall<"OrvexEngine.Behaviour::set_enabled(System.Boolean)", void(Behaviour*, bool)>()(this, value);
}

bool Behaviour::get_isActiveAndEnabled()
{
    return InternalCall<"OrvexEngine.Behaviour::get_isActiveAndEnabled()", bool(Behaviour*)>()(this);
}

// A null message is accepted, since Debug::Log replaces it with a fixed text.
void MoxtarBehaviour::print(System::Object* message)
{
    Debug::Log(message);
}

void MoxtarBehaviour::Invoke(System::String* methodName, float time)
{
    InternalCall<"OrvexEngine.MoxtarBehaviour::Invoke(System.String,System.Single)",
                 void(MoxtarBehaviour*, System::String*, float)>()(this, methodName, time);
}

// The runtime's enumerators are interfaces: natives receive them as objects.
Coroutine* MoxtarBehaviour::StartCoroutine_Auto(IEnumerator* routine)
{
    return InternalCall<"OrvexEngine.MoxtarBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
                        Coroutine*(MoxtarBehaviour*, System::Object*)>()(this, Moxtar::ToObject(routine));
}

// Finds the coroutine by the enumerator it was started with, where StopCoroutine_Auto takes the
// handle that StartCoroutine_Auto returned. The enumerator needs the same conversion to an object
// as on the starting side.
void MoxtarBehaviour::StopCoroutineViaEnumerator_Auto(IEnumerator* routine)
{
    InternalCall<"OrvexEngine.MoxtarBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)",
                 void(MoxtarBehaviour*, System::Object*)>()(this, Moxtar::ToObject(routine));
}

void MoxtarBehaviour::StopCoroutine_Auto(Coroutine* routine)
{
    InternalCall<"OrvexEngine.MoxtarBehaviour::StopCoroutine_Auto(OrvexEngine.Coroutine)",
                 void(MoxtarBehaviour*, Coroutine*)>()(this, routine);
}

// The base constructor runs first, then the native counterpart is made for this object.
// StateMachineBehaviour's constructor comes through here as well.
void ScriptableObject::_ctor()
{
    Object::_ctor();
    Internal_CreateScriptableObject(this);
}

void ScriptableObject::Internal_CreateScriptableObject(ScriptableObject* self)
{
    InternalCall<"OrvexEngine.ScriptableObject::Internal_CreateScriptableObject(OrvexEngine.ScriptableObject)",
                 void(ScriptableObject*)>()(self);
}

ScriptableObject* ScriptableObject::CreateInstance(System::String* className)
{
    return InternalCall<"OrvexEngine.ScriptableObject::CreateInstance(System.String)",
                        ScriptableObject*(System::String*)>()(className);
}

// The CreateInstance<T> template calls this overload and casts the result to T.
ScriptableObject* ScriptableObject::CreateInstance(System::Type* type)
{
    return CreateInstanceFromType(type);
}

ScriptableObject* ScriptableObject::CreateInstanceFromType(System::Type* type)
{
    return InternalCall<"OrvexEngine.ScriptableObject::CreateInstanceFromType(System.Type)",
                        ScriptableObject*(System::Type*)>()(type);
}

// Making the native game object is left to Internal_CreateGameObject, a static method that takes
// this object as its first argument.
void GameObject::_ctor(System::String* name)
{
    Internal_CreateGameObject(this, name);
}

Component* GameObject::GetComponent(System::Type* type)
{
    return InternalCall<"OrvexEngine.GameObject::GetComponent(System.Type)", Component*(GameObject*, System::Type*)>()(
        this, type);
}

// Takes the same one-pointer-past address as Component's version, so the GetComponentByFastPath
// template works with either owner.
void GameObject::GetComponentFastPath(System::Type* type, void* oneFurtherThanResultValue)
{
    InternalCall<"OrvexEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
                 void(GameObject*, System::Type*, void*)>()(this, type, oneFurtherThanResultValue);
}

// Depth first, this object first; inactive objects are walked through but
// give none of their own components.
Component* GameObject::GetComponentInChildren(System::Type* type)
{
    if (get_activeInHierarchy())
    {
        Component* component = GetComponent(type);
        // A script object can outlive its native part, so a non-null pointer is not enough. A
        // component whose native part is gone counts as not found and the search goes on.
        if (component != nullptr && Object::IsNativeObjectAlive(component))
            return component;
    }
    Transform* transform = get_transform();
    // This is the engine's own truth test, not a plain null comparison. Without a usable transform
    // there are no children to walk.
    if (!Object::op_Implicit(transform))
        return nullptr;
    IEnumerator* children = transform->GetEnumerator();
    while (children->MoveNext())
    {
        // The enumerator hands out plain objects, so the current one is cast back to Transform
        // before its game object is asked for.
        Transform* child = Moxtar::ObjectCast<Transform*>(children->get_Current());
        // The recursion finishes a child's whole subtree before the next sibling. With children B
        // and C, where B has a child D, the order is this object, B, D, C.
        Component* component = Moxtar::NotNull(child->get_gameObject())->GetComponentInChildren(type);
        if (component != nullptr && Object::IsNativeObjectAlive(component))
            return component;
    }
    return nullptr;
}

// Looks at this object first and then climbs one parent at a time, so the nearest match wins. An
// inactive object is passed over without ending the climb: an active grandparent can still supply
// the component when the parent is inactive.
Component* GameObject::GetComponentInParent(System::Type* type)
{
    if (get_activeInHierarchy())
    {
        Component* component = GetComponent(type);
        if (component != nullptr && Object::IsNativeObjectAlive(component))
            return component;
    }
    // The climb starts above this object, which has just been checked. A root object has no parent
    // and ends here with null.
    Transform* parent = Moxtar::NotNull(get_transform())->get_parent();
    if (!Object::op_Implicit(parent))
        return nullptr;
    // The parent is tested on every turn because the step at the end of the loop yields null once
    // the root has been passed.
    while (parent != nullptr && Object::IsNativeObjectAlive(parent))
    {
        GameObject* gameObject = parent->get_gameObject();
        if (gameObject->get_activeInHierarchy())
        {
            Component* component = gameObject->GetComponent(type);
            if (component != nullptr && Object::IsNativeObjectAlive(component))
                return component;
        }
        parent = parent->get_parent();
    }
    return nullptr;
}

// The four flags have the same type and sit side by side, so swapped arguments still compile.
// Their order has to follow the signature text, which is two literals that the compiler joins into
// one name.
Moxtar::Array<Component*>* GameObject::GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType,
                                                             bool recursive, bool includeInactive, bool reverse,
                                                             System::Object* resultList)
{
    return InternalCall<"OrvexEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,"
                        "System.Boolean,System.Boolean,System.Object)",
                        Moxtar::Array<Component*>*(GameObject*, System::Type*, bool, bool, bool, bool,
                                                   System::Object*)>()(this, type, useSearchTypeAsArrayReturnType,
                                                                       recursive, includeInactive, reverse, resultList);
}

Transform* GameObject::get_transform()
{
    return InternalCall<"OrvexEngine.GameObject::get_transform()", Transform*(GameObject*)>()(this);
}

int32_t GameObject::get_layer()
{
    return InternalCall<"OrvexEngine.GameObject::get_layer()", int32_t(GameObject*)>()(this);
}

void GameObject::set_layer(int32_t value)
{
    InternalCall<"OrvexEngine.GameObject::set_layer(System.Int32)", void(GameObject*, int32_t)>()(this, value);
}

void GameObject::SetActive(bool value)
{
    InternalCall<"OrvexEngine.GameObject::SetActive(System.Boolean)", void(GameObject*, bool)>()(this, value);
}

bool GameObject::get_activeSelf()
{
    return InternalCall<"OrvexEngine.GameObject::get_activeSelf()", bool(GameObject*)>()(this);
}

bool GameObject::get_activeInHierarchy()
{
    return InternalCall<"OrvexEngine.GameObject::get_activeInHierarchy()", bool(GameObject*)>()(this);
}

// The options cross to the native as a 32-bit integer, hence the conversion in the call.
void GameObject::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    InternalCall<"OrvexEngine.GameObject::SendMessage(System.String,System.Object,OrvexEngine.SendMessageOptions)",
                 void(GameObject*, System::String*, System::Object*, int32_t)>()(this, methodName, value,
                                                                                 int32_t(options));
}

// The native goes by a different name than this method, so the text here is the link between the
// two.
Component* GameObject::AddComponent(System::Type* componentType)
{
    return InternalCall<"OrvexEngine.GameObject::Internal_AddComponentWithType(System.Type)",
                        Component*(GameObject*, System::Type*)>()(this, componentType);
}

void GameObject::Internal_CreateGameObject(GameObject* self, System::String* name)
{
    InternalCall<"OrvexEngine.GameObject::Internal_CreateGameObject(OrvexEngine.GameObject,System.String)",
                 void(GameObject*, System::String*)>()(self, name);
}

namespace
{
// The shared start of the class registrations below: it fixes the assembly and namespace and sets
// the parent class. The template keyword is needed because the builder's type depends on T. The
// builder is returned by value, so callers can chain further calls on it.
template<class T, class Parent>
Moxtar::ClassBuilder<T> EngineClass(const char* name)
{
    return std::move(Moxtar::ClassBuilder<T>("OrvexEngine.dll", "OrvexEngine", name).template Parent<Parent>());
}

// Objects at namespace scope in one source file are initialised in the order they are declared.
// Keeping bases above derived classes means Component is registered before Behaviour, and
// Behaviour before MoxtarBehaviour.
const auto s_Component = EngineClass<Component, Object>("Component");
const auto s_Behaviour = EngineClass<Behaviour, Component>("Behaviour");
const auto s_MoxtarBehaviour = EngineClass<MoxtarBehaviour, Behaviour>("MoxtarBehaviour")
                                   .Constructor<&MoxtarBehaviour::_ctor>()
                                   .Method<&MoxtarBehaviour::print>("print");
const auto s_ScriptableObject =
    EngineClass<ScriptableObject, Object>("ScriptableObject").Constructor<&ScriptableObject::_ctor>();
// Its constructor forwards to ScriptableObject's, so these objects get their native counterpart
// the same way.
const auto s_StateMachineBehaviour = EngineClass<StateMachineBehaviour, ScriptableObject>("StateMachineBehaviour")
                                         .Constructor<&StateMachineBehaviour::_ctor>();
const auto s_GameObject = EngineClass<GameObject, Object>("GameObject");
// Registered without a parent, so it uses ClassBuilder directly instead of EngineClass, which
// requires one.
const auto s_SendMessageOptions =
    Moxtar::ClassBuilder<SendMessageOptions>("OrvexEngine.dll", "OrvexEngine", "SendMessageOptions");
} // namespace
} // namespace OrvexEngine
