#pragma once

// Listener events: the callback lists that controls and screens expose. An
// invocation calls the event's bound persistent listeners, then the
// delegates added at run time, each group in the order its members came.

#include "Managed/OrvexEngine/Events/PersistentListener.h"

namespace OrvexEngine::Events
{
class ListenerEventBase : public System::Object
{
public:
    void _ctor();

    // Every persistent listener, whatever its validity or state.
    int32_t GetPersistentEventCount();
    void AddCall(ListenerCallBase* call);
    void RemoveListener(System::Object* targetObj, MethodIdentity method);
    // Removes the added calls; the persistent listeners stay bound.
    void RemoveAllListeners();
    void Invoke(Moxtar::Array<System::Object*>* parameters);

    const Moxtar::Method* FindMethod(PersistentListener* call);
    const Moxtar::Method* FindMethod(System::String* name, System::Object* listener, ListenerArgumentMode mode,
                                     System::Type* argumentType);
    // The instance method of `obj`'s class or a base whose parameters take
    // `argumentTypes`, searched class by class from the most derived: a
    // method found there whose parameters differ from the types in being
    // primitive or not is passed over for the next base. Null when none.
    static const Moxtar::Method* FindMatchingMethod(System::Object* obj, System::String* functionName,
                                                    Moxtar::Array<System::Type*>* argumentTypes);

    void MarkPersistentListenersDirty();
    void RebuildStoredCallsIfDirty();

    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
    System::String* ToString() override;

    virtual const Moxtar::Method* FindMethodByName(System::String* name, System::Object* targetObj) = 0;
    virtual ListenerCallBase* GetDelegate(System::Object* target, const Moxtar::Method* theFunction) = 0;

    ListenerCallList* m_CallList;
    PersistentListenerGroup* m_PersistentListeners;
    System::String* m_EventTypeName;
    bool m_PersistentListenersDirty;
};

// An event whose listeners take the event's argument types; ListenerEvent<>
// is the argument-less ListenerEvent. The forms with arguments are generic
// and abstract: a class derived from one serves as a saved field's type.
template<class... T>
class ListenerEvent : public ListenerEventBase
{
public:
    void _ctor()
    {
        m_ArgumentArray = Moxtar::Array<System::Object*>::New(sizeof...(T));
        ListenerEventBase::_ctor();
    }

    void AddListener(ListenerAction<T...>* call) { AddCall(GetDelegate(call)); }
    void RemoveListener(ListenerAction<T...>* call)
    {
        ListenerEventBase::RemoveListener(Moxtar::NotNull(call)->get_Target(), DelegateHelper::GetMethod(call));
    }
    using ListenerEventBase::RemoveListener;

    const Moxtar::Method* FindMethodByName(System::String* name, System::Object* targetObj) override
    {
        auto* types = Moxtar::Array<System::Type*>::New(sizeof...(T));
        [[maybe_unused]] int32_t index = 0;
        (((*types)[index++] = OrvexEngine::TypeOf<T>()), ...);
        return FindMatchingMethod(targetObj, name, types);
    }
    ListenerCallBase* GetDelegate(System::Object* target, const Moxtar::Method* theFunction) override
    {
        return Moxtar::New<ListenerCall<T...>>(target, theFunction);
    }
    static ListenerCallBase* GetDelegate(ListenerAction<T...>* action)
    {
        return Moxtar::New<ListenerCall<T...>>(action);
    }

    // Each argument goes into the event's one argument array (a value boxed
    // anew each time); the argument-less event passes an empty array.
    void Invoke(T... arguments)
    {
        [[maybe_unused]] int32_t index = 0;
        (((*m_ArgumentArray)[index++] = Detail::BoxArgument(arguments)), ...);
        ListenerEventBase::Invoke(m_ArgumentArray);
    }

    static Moxtar::Class* BuildClass()
    {
        constexpr bool kHasArguments = sizeof...(T) != 0;
        return Detail::EventsClass<ListenerEvent, ListenerEventBase>("ListenerEvent", sizeof...(T))
            .Flags(kHasArguments ? Moxtar::kClassAbstract : Moxtar::kClassSerializable)
            .Field(kHasArguments ? "m_ArgumentArray" : "m_NoArguments", &ListenerEvent::m_ArgumentArray,
                   Moxtar::kFieldPrivate)
            .template Constructor<&ListenerEvent::_ctor>()
            .Get();
    }

    Moxtar::Array<System::Object*>* m_ArgumentArray;
};
} // namespace OrvexEngine::Events
