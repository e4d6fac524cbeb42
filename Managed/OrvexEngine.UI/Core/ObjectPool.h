#pragma once

// Pools of short-lived scratch objects: an object pool keeps the released
// objects on a stack and hands them out again; the list pools keep one such
// pool per element type, emptying each list that comes back.

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine::UI
{
template<class T>
class ObjectPool : public System::Object
{
public:
    using Action = Events::ListenerAction<T>;

    static Moxtar::Class* BuildClass()
    {
        Moxtar::ClassBuilder<ObjectPool> builder(kUIAssemblyName, kUINamespace, "ObjectPool`1", false);
        builder.Flags(Moxtar::kClassGenericInstance)
            .template GenericArguments<T>()
            .Field("m_Stack", &ObjectPool::m_Stack, Moxtar::kFieldPrivate)
            .Field("m_ActionOnGet", &ObjectPool::m_ActionOnGet, Moxtar::kFieldPrivate)
            .Field("m_ActionOnRelease", &ObjectPool::m_ActionOnRelease, Moxtar::kFieldPrivate)
            .Field("countAll", &ObjectPool::countAll, Moxtar::kFieldPrivate);
        return builder.Get();
    }
    // Either action may be null.
    static ObjectPool* New(Action* actionOnGet, Action* actionOnRelease)
    {
        auto* pool = static_cast<ObjectPool*>(Moxtar::TypeOf<ObjectPool>()->CreateInstance());
        pool->_ctor(actionOnGet, actionOnRelease);
        return pool;
    }
    void _ctor(Action* actionOnGet, Action* actionOnRelease)
    {
        m_Stack = System::Collections::Generic::List<T>::New();
        m_ActionOnGet = actionOnGet;
        m_ActionOnRelease = actionOnRelease;
    }

    int32_t get_countAll() { return countAll; }
    int32_t get_countActive() { return countAll - get_countInactive(); }
    int32_t get_countInactive() { return m_Stack->get_Count(); }

    T Get()
    {
        T element;
        const int32_t count = m_Stack->get_Count();
        if (count == 0)
        {
            element = Moxtar::New<std::remove_pointer_t<T>>();
            ++countAll;
        }
        else
        {
            element = (*m_Stack)[count - 1];
            m_Stack->RemoveAt(count - 1);
        }
        if (m_ActionOnGet != nullptr)
            m_ActionOnGet->Invoke(element);
        return element;
    }

    // A release repeating the most recent one is reported and ignored, so
    // that the object is never handed out to two users at once.
    void Release(T element)
    {
        const int32_t count = m_Stack->get_Count();
        if (count > 0 && Moxtar::ToObject((*m_Stack)[count - 1]) == Moxtar::ToObject(element))
        {
            Debug::LogError(Moxtar::NewString("An object was released to its pool twice; the repeat is ignored."));
            return;
        }
        if (m_ActionOnRelease != nullptr)
            m_ActionOnRelease->Invoke(element);
        m_Stack->Add(element);
    }

    System::Collections::Generic::List<T>* m_Stack;
    Action* m_ActionOnGet;
    Action* m_ActionOnRelease;
    int32_t countAll;
};

// Lists handed out empty: the class-wide pool for lists of T, made on first
// use, empties every list released to it.
template<class T>
class ListPool
{
public:
    using List = System::Collections::Generic::List<T>;
    using Pool = ObjectPool<List*>;

    static List* Get() { return ThePool()->Get(); }
    static void Release(List* toRelease) { ThePool()->Release(toRelease); }
    static Pool* ThePool()
    {
        if (s_ListPool == nullptr)
            s_ListPool = Pool::New(nullptr, Pool::Action::template Create<[](List* list) { list->Clear(); }>());
        return s_ListPool;
    }

    static inline Pool* s_ListPool = nullptr;
};
} // namespace OrvexEngine::UI
