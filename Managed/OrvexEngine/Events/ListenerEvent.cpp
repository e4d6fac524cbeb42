/*
 * Gives listener events their shared behaviour: it holds persistent listeners next to calls added
 * at run time, and finds by reflection the method a persistent listener names. Persistent
 * listeners are bound lazily. A dirty flag is set on construction and after deserialization, and
 * the next invocation turns the listeners into stored calls before the call list runs. Calls added
 * at run time go straight to the call list and are unaffected by that rebinding.
 */
#include "Managed/OrvexEngine/Events/ListenerEvent.h"

#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"
#include "Platform/Moxtar/Reflection.h"

namespace OrvexEngine::Events
{
namespace
{
// Wraps one type as the parameter list of a one-argument method, the form the method search takes.
Moxtar::Array<System::Type*>* TypesOf(System::Type* type)
{
    auto* types = Moxtar::Array<System::Type*>::New(1);
    (*types)[0] = type;
    return types;
}
} // namespace

void ListenerEventBase::_ctor()
{
    m_CallList = Moxtar::New<ListenerCallList>();
    m_PersistentListeners = Moxtar::New<PersistentListenerGroup>();
    m_PersistentListenersDirty = true;
    // GetType gives the run-time class, so a derived event records its own name and not that of
    // this base.
    m_EventTypeName = GetType()->get_AssemblyQualifiedName();
}

int32_t ListenerEventBase::GetPersistentEventCount()
{
    // Counts persistent listeners only; calls added at run time are not included.
    return m_PersistentListeners->get_Count();
}

void ListenerEventBase::AddCall(ListenerCallBase* call)
{
    m_CallList->AddListener(call);
}

void ListenerEventBase::RemoveListener(System::Object* targetObj, MethodIdentity method)
{
    m_CallList->RemoveListener(targetObj, method);
}

void ListenerEventBase::RemoveAllListeners()
{
    // Only run-time calls go. Stored calls remain, and so do the persistent listeners they are
    // bound from.
    m_CallList->Clear();
}

void ListenerEventBase::Invoke(Moxtar::Array<System::Object*>* parameters)
{
    // This must come before the list runs, since the list knows only calls that are already bound.
    // When nothing changed it costs one flag test.
    RebuildStoredCallsIfDirty();
    m_CallList->Invoke(parameters);
}

const Moxtar::Method* ListenerEventBase::FindMethod(PersistentListener* call)
{
    // A null listener or null argument record raises here, before any lookup starts.
    ListenerArguments* arguments = Moxtar::NotNull(Moxtar::NotNull(call)->m_ArgumentValues);
    return FindMethod(call->m_MethodName, call->m_TargetObject, call->m_Mode,
                      ResolveObjectArgumentType(arguments->m_ObjectTypeName));
}

const Moxtar::Method* ListenerEventBase::FindMethod(System::String* name, System::Object* listener,
                                                    ListenerArgumentMode mode, System::Type* argumentType)
{
    switch (mode)
    {
    // This mode passes no argument types, only the name and the listener; the other modes search
    // for a fixed parameter list of none or one.
    case ListenerArgumentMode::EventArguments: return FindMethodByName(name, listener);
    case ListenerArgumentMode::NoArgument:
        return FindMatchingMethod(listener, name, Moxtar::Array<System::Type*>::New(0));
    case ListenerArgumentMode::ObjectArgument:
        // Without a resolved type the search falls back to the engine's base object class.
        return FindMatchingMethod(listener, name,
                                  TypesOf(argumentType != nullptr ? argumentType : TypeOf<OrvexEngine::Object>()));
    case ListenerArgumentMode::IntArgument: return FindMatchingMethod(listener, name, TypesOf(TypeOf<int32_t>()));
    case ListenerArgumentMode::FloatArgument: return FindMatchingMethod(listener, name, TypesOf(TypeOf<float>()));
    case ListenerArgumentMode::StringArgument:
        return FindMatchingMethod(listener, name, TypesOf(TypeOf<System::String>()));
    case ListenerArgumentMode::BoolArgument: return FindMatchingMethod(listener, name, TypesOf(TypeOf<bool>()));
    }
    // Reached only when the mode holds a number outside the listed cases; the caller gets null, as
    // for a method that was not found.
    return nullptr;
}

const Moxtar::Method* ListenerEventBase::FindMatchingMethod(System::Object* obj, System::String* functionName,
                                                            Moxtar::Array<System::Type*>* argumentTypes)
{
    using System::Reflection::BindingFlags;
    constexpr int32_t kInstanceMethods = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;
    System::Type* rootType = TypeOf<System::Object>();
    // Walks from the object's own class towards its bases, because a lookup on a derived type does
    // not return private methods of a base. It stops before the root class, so methods declared
    // there are never found, and the most derived match wins.
    for (System::Type* objectType = Moxtar::NotNull(obj)->GetType(); objectType != nullptr && objectType != rootType;
         objectType = objectType->get_BaseType())
    {
        const Moxtar::Method* method =
            objectType->GetMethod(functionName, kInstanceMethods, nullptr, argumentTypes, nullptr);
        if (method == nullptr)
            continue;
        bool parametersMatch = true;
        // The reflection lookup also accepts compatible parameters, so a search for int can return
        // a method taking object. Here int is primitive and object is not, so that method is
        // refused and the search moves on to the base class. The test compares only whether both
        // are primitive, not whether the types are equal. With no argument types the loop is
        // skipped and the method is accepted.
        for (int32_t i = 0; i < argumentTypes->get_Length() && parametersMatch; ++i)
            parametersMatch =
                (*argumentTypes)[i]->get_IsPrimitive() == Moxtar::IsPrimitive(method->GetParameterType(i));
        if (parametersMatch)
            return method;
    }
    return nullptr;
}

void ListenerEventBase::MarkPersistentListenersDirty()
{
    // Drops the stored calls at once but leaves run-time calls in place; binding waits for the
    // next invocation.
    m_CallList->ClearStored();
    m_PersistentListenersDirty = true;
}

// The stored calls are emptied before they are bound again: a listener whose
// binding raises leaves the flag set, and the next invocation binds all of
// them afresh instead of appending the ones before it a second time.
void ListenerEventBase::RebuildStoredCallsIfDirty()
{
    if (!m_PersistentListenersDirty)
        return;
    m_CallList->ClearStored();
    m_PersistentListeners->AddCallsTo(m_CallList, this);
    m_PersistentListenersDirty = false;
}

void ListenerEventBase::OnAfterDeserialize()
{
    MarkPersistentListenersDirty();
    // Loading may have overwritten the serialized name, so it is set again from the actual class.
    m_EventTypeName = GetType()->get_AssemblyQualifiedName();
}

System::String* ListenerEventBase::ToString()
{
    // The base version is named explicitly, because a virtual call would come back to this method
    // without end.
    return System::String::Concat(System::Object::ToString(), u" "_s, GetType()->get_FullName());
}

namespace
{
// Only the persistent listeners and the type name carry the serialize attribute. The call list and
// the dirty flag do not, which is why stored calls are bound again from the persistent listeners
// after loading.
const auto s_ListenerEventBase =
    Moxtar::ClassBuilder<ListenerEventBase>(kEngineImage, kEventsNamespace, "ListenerEventBase")
        .Field("m_CallList", &ListenerEventBase::m_CallList, Moxtar::kFieldPrivate)
        .Field("m_PersistentListeners", &ListenerEventBase::m_PersistentListeners, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_EventTypeName", &ListenerEventBase::m_EventTypeName, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_PersistentListenersDirty", &ListenerEventBase::m_PersistentListenersDirty, Moxtar::kFieldPrivate)
        .Implements<ISerializationCallbackReceiver>()
        .Method<&ListenerEventBase::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&ListenerEventBase::OnAfterDeserialize>("OnAfterDeserialize");
// The argument-less event is not generic: it is found by name like any class.
const Moxtar::Class* s_ListenerEvent = Moxtar::TypeOf<ListenerEvent<>>();
} // namespace
} // namespace OrvexEngine::Events
