/*
 * Declares the game object and the typed, templated forms of its component lookups. The templates
 * turn T into a runtime type and pass it to the untyped methods; the plural ones meet in
 * GetComponentsInternal and differ only in the flags they give it. The matching Component
 * templates are defined at the end and forward to the component's game object.
 */
#pragma once

#include "Managed/OrvexEngine/Component.h"

namespace OrvexEngine
{
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

class GameObject : public Object
{
public:
    void _ctor(System::String* name);
    // An object made without a name passes null on to the naming constructor, not an empty string.
    void _ctor() { _ctor(nullptr); }

    Component* GetComponent(System::Type* type);
    template<class T>
    T* GetComponent()
    {
        // Takes the fast path with this object instead of calling the overload above that takes a
        // Type.
        return GetComponentByFastPath<T>(*this);
    }
    void GetComponentFastPath(System::Type* type, void* oneFurtherThanResultValue);
    Component* GetComponentInChildren(System::Type* type);
    Component* GetComponentInParent(System::Type* type);
    // Serves two kinds of caller: those that pass a null resultList use the returned array, and
    // those that pass a list ignore the return value.
    Moxtar::Array<Component*>* GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType,
                                                     bool recursive, bool includeInactive, bool reverse,
                                                     System::Object* resultList);

    Transform* get_transform();
    // Lets code ask a game object and a component for their game object in the same way.
    GameObject* get_gameObject() { return this; }
    int32_t get_layer();
    void set_layer(int32_t value);
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void SendMessage(System::String* methodName, System::Object* value = nullptr,
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);
    Component* AddComponent(System::Type* componentType);
    template<class T>
    T* AddComponent()
    {
        return Moxtar::As<T>(AddComponent(OrvexEngine::TypeOf<T>()));
    }

    template<class T>
    T* GetComponentInChildren()
    {
        return CastTo<T>(GetComponentInChildren(OrvexEngine::TypeOf<T>()));
    }
    template<class T>
    void GetComponents(System::Collections::Generic::List<T*>* results)
    {
        // Not recursive, so only this object is searched, and with includeInactive fixed to true.
        GetComponentsInternal(OrvexEngine::TypeOf<T>(), false, false, true, false, results);
    }
    template<class T>
    Moxtar::Array<T*>* GetComponentsInChildren(bool includeInactive = false)
    {
        // The cast relies on the first true, which asks for an array of the searched type rather
        // than of Component.
        return reinterpret_cast<Moxtar::Array<T*>*>(
            GetComponentsInternal(OrvexEngine::TypeOf<T>(), true, true, includeInactive, false, nullptr));
    }
    template<class T>
    void GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results)
    {
        GetComponentsInternal(OrvexEngine::TypeOf<T>(), true, true, includeInactive, false, results);
    }
    template<class T>
    void GetComponentsInParent(bool includeInactive, System::Collections::Generic::List<T*>* results)
    {
        // Differs from the search in children only in the last flag, reverse, which is true here.
        GetComponentsInternal(OrvexEngine::TypeOf<T>(), true, true, includeInactive, true, results);
    }

    static void Internal_CreateGameObject(GameObject* self, System::String* name);
};

// Defined here because the body needs the complete GameObject class, which itself includes
// Component.h.
template<class T>
Moxtar::Array<T*>* Component::GetComponentsInChildren(bool includeInactive)
{
    return Moxtar::NotNull(get_gameObject())->GetComponentsInChildren<T>(includeInactive);
}

template<class T>
void Component::GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results)
{
    Moxtar::NotNull(get_gameObject())->GetComponentsInChildren<T>(includeInactive, results);
}
} // namespace OrvexEngine
