#pragma once

// An ordered set of references: a list for iteration by index and a map from
// element to its position, so membership tests and removal take constant
// time. Removal moves the last element into the freed position.

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Delegate.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/String.h"

#include <algorithm>

namespace OrvexEngine::UI
{
template<class T>
class IndexedSet : public System::Object
{
public:
    using List = System::Collections::Generic::List<T>;
    using Map = System::Collections::Generic::Dictionary<T, int32_t>;
    // Negative when the first argument goes first.
    using Comparison = System::Func<int32_t, T, T>;
    using Predicate = System::Func<bool, T>;

    static Moxtar::Class* BuildClass()
    {
        Moxtar::ClassBuilder<IndexedSet> builder(kUIAssemblyName, kUINamespace, "IndexedSet`1", false);
        builder.Flags(Moxtar::kClassGenericInstance)
            .template GenericArguments<T>()
            .Field("m_List", &IndexedSet::m_List, Moxtar::kFieldPrivate)
            .Field("m_Dictionary", &IndexedSet::m_Dictionary, Moxtar::kFieldPrivate)
            .template Constructor<&IndexedSet::_ctor>();
        return builder.Get();
    }
    static IndexedSet* New()
    {
        auto* set = static_cast<IndexedSet*>(Moxtar::TypeOf<IndexedSet>()->CreateInstance());
        set->_ctor();
        return set;
    }

    void _ctor()
    {
        m_List = List::New();
        m_Dictionary = Map::New();
    }

    void Add(T item)
    {
        if (m_Dictionary->ContainsKey(item))
            return;
        m_List->Add(item);
        m_Dictionary->Add(item, m_List->get_Count() - 1);
    }
    bool Remove(T item)
    {
        int32_t index = -1;
        if (!m_Dictionary->TryGetValue(item, index))
            return false;
        RemoveAt(index);
        return true;
    }
    void RemoveAt(int32_t index)
    {
        T item = (*m_List)[index];
        m_Dictionary->Remove(item);
        const int32_t last = m_List->get_Count() - 1;
        if (index != last)
        {
            T moved = (*m_List)[last];
            (*m_List)[index] = moved;
            m_Dictionary->set_Item(moved, index);
        }
        m_List->RemoveAt(last);
    }
    bool Contains(T item) { return m_Dictionary->ContainsKey(item); }
    int32_t IndexOf(T item)
    {
        int32_t index = -1;
        return m_Dictionary->TryGetValue(item, index) ? index : -1;
    }
    T get_Item(int32_t index) { return (*m_List)[index]; }
    // The item must not already be in the set.
    void set_Item(int32_t index, T item)
    {
        T old = (*m_List)[index];
        m_Dictionary->Remove(old);
        (*m_List)[index] = item;
        m_Dictionary->Add(item, index);
    }
    int32_t get_Count() { return m_List->get_Count(); }
    bool get_IsReadOnly() { return false; }
    // Entry by entry, so that the map keeps its storage and a set filled and
    // emptied every frame allocates only while it grows. An element whose
    // hash code changed since it was added is no longer found by its key:
    // the map then starts afresh.
    void Clear()
    {
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
            m_Dictionary->Remove((*m_List)[i]);
        if (m_Dictionary->get_Count() != 0)
            m_Dictionary->Clear();
        m_List->Clear();
    }
    void CopyTo(Moxtar::Array<T>* array, int32_t arrayIndex)
    {
        const int32_t count = m_List->get_Count();
        if (Moxtar::NotNull(array)->get_Length() - arrayIndex < count || arrayIndex < 0)
            Moxtar::ThrowArgument("Destination array is not long enough to copy all the items in the set.");
        for (int32_t i = 0; i < count; ++i)
            (*array)[arrayIndex + i] = (*m_List)[i];
    }
    // A removal moves the last element into the position, which is then
    // tested again.
    void RemoveAll(Predicate* match)
    {
        int32_t i = 0;
        while (i < m_List->get_Count())
        {
            T item = (*m_List)[i];
            if (Moxtar::NotNull(match)->Invoke(item))
                Remove(item);
            else
                ++i;
        }
    }
    // Not stable; every position is written back into the map afterwards.
    void Sort(Comparison* comparison)
    {
        Moxtar::NotNull(comparison);
        std::sort(m_List->begin(), m_List->end(), [comparison](T a, T b) { return comparison->Invoke(a, b) < 0; });
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
            m_Dictionary->set_Item((*m_List)[i], i);
    }
    [[noreturn]] void Insert(int32_t /*index*/, T /*item*/)
    {
        Moxtar::Throw<System::NotSupportedException>(
            Moxtar::NewString("An indexed set keeps no order to insert into: add the item instead."));
    }
    // Callers walk the set by index.
    [[noreturn]] void GetEnumerator()
    {
        Moxtar::ThrowInvalidOperation("An indexed set is walked by index: it offers no enumerator.");
    }

    List* m_List;
    Map* m_Dictionary;
};
} // namespace OrvexEngine::UI
