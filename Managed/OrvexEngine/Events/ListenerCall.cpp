/*
 * Builds the delegates that listener calls wrap, decides whether such a delegate may still run,
 * and keeps the ordered list of calls that one event invokes. The list holds stored calls and
 * added calls apart, and a third list is the snapshot of both that an invocation walks. Every
 * change to either source list sets a dirty flag, and the next invocation rebuilds the snapshot
 * from it. Removal and clearing therefore never touch the snapshot themselves.
 */
#include "Managed/OrvexEngine/Events/ListenerCall.h"

#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::Events
{
System::Delegate* DelegateHelper::CreateDelegate(const Moxtar::Method* method, System::Type* delegateType,
                                                 System::Object* target)
{
    return System::Delegate::CreateDelegate(Moxtar::NotNull(delegateType)->m_TypeHandle, target, method);
}

MethodIdentity DelegateHelper::GetMethod(System::Delegate* functionDelegate)
{
    Moxtar::NotNull(functionDelegate);
    // A delegate without metadata is identified by its entry point instead, so both sides of a
    // comparison must get their identity through this method or the same rule.
    if (functionDelegate->get_Method() != nullptr)
        return functionDelegate->get_Method();
    return functionDelegate->m_Thunk;
}

void ListenerCallBase::_ctor(System::Object* target, const Moxtar::Method* function)
{
    if (target == nullptr)
        Moxtar::ThrowArgumentNull("target");
    if (function == nullptr)
        Moxtar::ThrowArgumentNull("function");
}

bool ListenerCallBase::CanInvoke(System::Delegate* functionDelegate)
{
    // A null target means the delegate is bound to no object, so nothing can have been destroyed
    // and the call may run.
    System::Object* target = Moxtar::NotNull(functionDelegate)->get_Target();
    // The class test of the metadata: every invocation of every call asks, and
    // a C++ cast of the target costs more than the rest of the call.
    if (target == nullptr || !target->GetClass()->IsSubclassOf(Moxtar::TypeOf<OrvexEngine::Object>()))
        return true;
    // The engine's own comparison is needed here: the pointer is known to be non-null, yet a
    // destroyed engine object compares equal to null. The class test above makes the static cast
    // valid.
    return OrvexEngine::Object::op_Inequality(static_cast<OrvexEngine::Object*>(target), nullptr);
}

void ListenerCallBase::ThrowWrongArgumentCount()
{
    Moxtar::ThrowArgument("The argument array of this listener call has the wrong number of elements.");
}

void ListenerCallBase::ThrowWrongArgumentType(System::Object* arg, System::Type* expected)
{
    Moxtar::Throw<System::ArgumentException>(Moxtar::Format(
        u"A listener call was given an argument of type {0} where {1} is expected."_s, arg->GetType(), expected));
}

void ListenerCallList::_ctor()
{
    using System::Collections::Generic::List;
    m_StoredCalls = List<ListenerCallBase*>::New();
    m_AddedCalls = List<ListenerCallBase*>::New();
    m_ExecutionList = List<ListenerCallBase*>::New();
    // Starting dirty makes the first invocation fill the snapshot.
    m_ExecutionListDirty = true;
}

void ListenerCallList::AddStoredCall(ListenerCallBase* call)
{
    m_StoredCalls->Add(call);
    m_ExecutionListDirty = true;
}

void ListenerCallList::AddListener(ListenerCallBase* call)
{
    m_AddedCalls->Add(call);
    m_ExecutionListDirty = true;
}

void ListenerCallList::RemoveListener(System::Object* targetObj, MethodIdentity method)
{
    // Matches are gathered first because removing from the list while the loop walks it would
    // upset the iteration. A call added twice is gathered twice and so removed twice.
    auto* toRemove = System::Collections::Generic::List<ListenerCallBase*>::New();
    for (ListenerCallBase* call : *m_AddedCalls)
        if (Moxtar::NotNull(call)->Matches(targetObj, method))
            toRemove->Add(call);
    for (ListenerCallBase* call : *toRemove)
        m_AddedCalls->Remove(call);
    m_ExecutionListDirty = true;
}

void ListenerCallList::Clear()
{
    // The snapshot keeps its old entries until the next rebuild, so a listener that clears the
    // list while it runs does not cut short the current walk.
    m_AddedCalls->Clear();
    m_ExecutionListDirty = true;
}

void ListenerCallList::ClearStored()
{
    m_StoredCalls->Clear();
    m_ExecutionListDirty = true;
}

void ListenerCallList::Invoke(Moxtar::Array<System::Object*>* parameters)
{
    if (m_ExecutionListDirty)
    {
        // With stored calls A and B and added call C, the snapshot becomes A, B, C. While the flag
        // stays clear, later invocations reuse it without copying.
        m_ExecutionList->Clear();
        for (ListenerCallBase* call : *m_StoredCalls)
            m_ExecutionList->Add(call);
        for (ListenerCallBase* call : *m_AddedCalls)
            m_ExecutionList->Add(call);
        m_ExecutionListDirty = false;
    }
    // The count is read again on every step: a listener that invokes this
    // list again may have rebuilt the snapshot.
    for (int32_t i = 0; i < m_ExecutionList->get_Count(); ++i)
        Moxtar::NotNull((*m_ExecutionList)[i])->Invoke(parameters);
}

namespace
{
const auto s_DelegateHelper = Moxtar::ClassBuilder<DelegateHelper>(kEngineImage, kEventsNamespace, "DelegateHelper");
const auto s_ListenerCallBase =
    Moxtar::ClassBuilder<ListenerCallBase>(kEngineImage, kEventsNamespace, "ListenerCallBase");
const auto s_ListenerCallList =
    Moxtar::ClassBuilder<ListenerCallList>(kEngineImage, kEventsNamespace, "ListenerCallList")
        .Field("m_StoredCalls", &ListenerCallList::m_StoredCalls, Moxtar::kFieldPrivate)
        .Field("m_AddedCalls", &ListenerCallList::m_AddedCalls, Moxtar::kFieldPrivate)
        .Field("m_ExecutionList", &ListenerCallList::m_ExecutionList, Moxtar::kFieldPrivate)
        .Field("m_ExecutionListDirty", &ListenerCallList::m_ExecutionListDirty, Moxtar::kFieldPrivate)
        .Constructor<&ListenerCallList::_ctor>();
// The argument-less call is not generic: it is found by name like any class.
const Moxtar::Class* s_ListenerCall = Moxtar::TypeOf<ListenerCall<>>();
} // namespace
} // namespace OrvexEngine::Events
