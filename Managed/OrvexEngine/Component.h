#pragma once

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Coroutine.h"

namespace OrvexEngine
{
class Coroutine;
class GameObject;
class Transform;

// The generic lookup of components and game objects: the native writes the
// component into the variable just before the address it is given, so no
// result array is made.
template<class T, class Owner>
T* GetComponentByFastPath(Owner& owner)
{
    struct
    {
        T* t;
        System::IntPtr onePointerFurtherThanT;
    } castHelper{};
    owner.GetComponentFastPath(OrvexEngine::TypeOf<T>(), &castHelper.onePointerFurtherThanT);
    return castHelper.t;
}

class Component : public Object
{
public:
    Transform* get_transform();
    GameObject* get_gameObject();
    Component* GetComponent(System::Type* type);
    Component* GetComponentInChildren(System::Type* t);
    Component* GetComponentInParent(System::Type* t);
    void GetComponents(System::Type* type, System::Collections::Generic::List<Component*>* results);

    template<class T>
    T* GetComponent()
    {
        return GetComponentByFastPath<T>(*this);
    }

    void GetComponentFastPath(System::Type* type, void* oneFurtherThanResultValue);

    template<class T>
    T* GetComponentInChildren()
    {
        return CastTo<T>(GetComponentInChildren(OrvexEngine::TypeOf<T>()));
    }
    template<class T>
    T* GetComponentInParent()
    {
        return CastTo<T>(GetComponentInParent(OrvexEngine::TypeOf<T>()));
    }
    template<class T>
    void GetComponents(System::Collections::Generic::List<T*>* results)
    {
        GetComponentsForListInternal(OrvexEngine::TypeOf<T>(), results);
    }
    template<class T>
    Moxtar::Array<T*>* GetComponentsInChildren(bool includeInactive = false);
    template<class T>
    void GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results);
    template<class T>
    void GetComponentsInChildren(System::Collections::Generic::List<T*>* results)
    {
        GetComponentsInChildren<T>(false, results);
    }

    void GetComponentsForListInternal(System::Type* searchType, System::Object* resultList);
};

class Behaviour : public Component
{
public:
    bool get_enabled();
    void set_enabled(bool value);
    bool get_isActiveAndEnabled();
};

// The base of every game and UI behaviour.
class MoxtarBehaviour : public Behaviour
{
public:
    void _ctor() {}

    // The plain log of the message.
    static void print(System::Object* message);
    void Invoke(System::String* methodName, float time);
    Coroutine* StartCoroutine(System::Collections::IEnumerator* routine) { return StartCoroutine_Auto(routine); }
    Coroutine* StartCoroutine_Auto(System::Collections::IEnumerator* routine);
    void StopCoroutine(System::Collections::IEnumerator* routine) { StopCoroutineViaEnumerator_Auto(routine); }
    void StopCoroutineViaEnumerator_Auto(System::Collections::IEnumerator* routine);
    void StopCoroutine(Coroutine* routine) { StopCoroutine_Auto(routine); }
    void StopCoroutine_Auto(Coroutine* routine);
};

// A script-only engine object: a behaviour without a game object.
class ScriptableObject : public Object
{
public:
    void _ctor();
    // Makes the native object of a script object made with the constructor;
    // nothing for one that CreateInstance made, which is bound already.
    static void Internal_CreateScriptableObject(ScriptableObject* self);
    static ScriptableObject* CreateInstance(System::String* className);
    static ScriptableObject* CreateInstance(System::Type* type);
    static ScriptableObject* CreateInstanceFromType(System::Type* type);
    template<class T>
    static T* CreateInstance()
    {
        return CastTo<T>(CreateInstance(OrvexEngine::TypeOf<T>()));
    }
};

// The base of the scripts an animator's state machine runs; the engine tells
// its subclasses apart by it.
class StateMachineBehaviour : public ScriptableObject
{
public:
    void _ctor() { ScriptableObject::_ctor(); }
};
} // namespace OrvexEngine
