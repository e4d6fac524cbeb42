/*
 * Implements growable lists and hash maps on the collected heap: typed ones, and untyped ones that
 * forward to the Object* versions. A list keeps its items in a managed array that is replaced when
 * full; a dictionary keeps entries in one block and chains them by index from a second block of
 * buckets, with DefaultHash choosing the bucket and DefaultEquals the entry. Storage is made on
 * demand, because an object may come straight from CreateInstance with its script constructor
 * never run. BuildClass describes the typed collections to the runtime by member name.
 */
#pragma once

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Coroutine.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Metadata.h"

#include <cstring>
#include <functional>

namespace System::Collections
{
class IList
{
public:
    virtual int32_t get_Count() = 0;
};
class IDictionary
{
public:
    virtual int32_t get_Count() = 0;
    // Visits the entries in enumeration order; key and value are passed by
    // address (of the pointer, for a reference).
    typedef void (*EntryVisitor)(void* key, void* value, void* context);
    // The context is handed to each call unchanged. For a Hashtable, key and value each arrive as
    // the address of an Object pointer.
    virtual void VisitEntries(EntryVisitor visit, void* context) = 0;
};
} // namespace System::Collections

namespace Moxtar
{
// Equality and hashing as the collections use them: objects by their Equals
// and GetHashCode, values by their bytes.
template<class T>
bool DefaultEquals(const T& a, const T& b)
{
    if constexpr (std::is_pointer_v<T>)
    {
        System::Object* left = ToObject(a);
        System::Object* right = ToObject(b);
        return left == right || (left != nullptr && right != nullptr && left->Equals(right));
    }
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return a == b;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template<class T>
int32_t DefaultHash(const T& value)
{
    // Must agree with DefaultEquals: values that compare equal need the same hash, or a dictionary
    // looks in the wrong bucket. That is why structs, compared by bytes, are hashed by bytes too.
    if constexpr (std::is_pointer_v<T>)
    {
        System::Object* object = ToObject(value);
        return object ? object->GetHashCode() : 0;
    }
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return static_cast<int32_t>(std::hash<T>()(value));
    else
    {
        // 32-bit FNV-1a; the arithmetic is unsigned, so overflow simply wraps.
        uint32_t hash = 2166136261u;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        return static_cast<int32_t>(hash);
    }
}
} // namespace Moxtar

namespace System::Collections::Generic
{
// List<T>. Field order matters to the serializer: the element array is the
// second field listed (after the static empty array) and the 32-bit count
// lies right after it in the object.
template<class T>
class List : public Object, public IList
{
public:
    static Moxtar::Class* BuildClass()
    {
        Moxtar::ClassBuilder<List> builder(Moxtar::kCoreLibraryName, "System.Collections.Generic", "List`1", false);
        builder.Flags(Moxtar::kClassGenericInstance)
            .template GenericArguments<T>()
            .template Implements<IList>()
            .StaticField("_emptyArray", &s_EmptyArray, Moxtar::kFieldPrivate | Moxtar::kFieldInitOnly)
            .Field("_items", &List::_items, Moxtar::kFieldPrivate)
            .Field("_size", &List::_size, Moxtar::kFieldPrivate)
            .Field("_version", &List::_version, Moxtar::kFieldPrivate)
            .template Constructor<static_cast<void (List::*)()>(&List::_ctor)>()
            .template Method<&List::Add>("Add")
            .template Method<&List::get_Count>("get_Count")
            .template Method<&List::get_Item>("get_Item")
            .template Method<&List::set_Item>("set_Item")
            .template Method<&List::Clear>("Clear");
        return builder.Get();
    }
    static List* New()
    {
        auto* list = static_cast<List*>(Moxtar::TypeOf<List>()->CreateInstance());
        list->_ctor();
        return list;
    }

    // A list whose backing array holds `capacity` elements from the start.
    static List* New(int32_t capacity)
    {
        auto* list = static_cast<List*>(Moxtar::TypeOf<List>()->CreateInstance());
        list->_ctor(capacity);
        return list;
    }

    void _ctor() { _items = EmptyArray(); }
    void _ctor(int32_t capacity)
    {
        if (capacity < 0)
            Moxtar::Throw<ArgumentOutOfRangeException>();
        _items = capacity == 0 ? EmptyArray() : Moxtar::Array<T>::New(capacity);
    }
    int32_t get_Capacity() { return _items->get_Length(); }
    // Never below the count: the elements would not fit.
    void set_Capacity(int32_t value)
    {
        if (value < _size)
            Moxtar::Throw<ArgumentOutOfRangeException>();
        if (_items != nullptr && value == _items->get_Length())
            return;
        // The new array is filled before _items is switched to it. _version stays, since the items
        // do not change.
        auto* items = value == 0 ? EmptyArray() : Moxtar::Array<T>::New(value);
        if (_size > 0)
            std::memcpy(static_cast<void*>(items->data()), _items->data(), _size * sizeof(T));
        _items = items;
    }

    int32_t get_Count() override { return _size; }
    T get_Item(int32_t index) { return (*this)[index]; }
    void set_Item(int32_t index, T value) { (*this)[index] = value; }
    T& operator[](int32_t index)
    {
        // Checked against the count, not the array: with room for 4 and 2 items, index 2 is
        // refused. The returned reference points into the current array, so it must not be kept
        // across an Add or Insert that may grow the list.
        if (index < 0 || index >= _size)
            Moxtar::Throw<ArgumentOutOfRangeException>();
        return _items->data()[index];
    }

    void Add(T item)
    {
        // This may replace _items, so the array is read only afterwards.
        EnsureCapacity(_size + 1);
        _items->data()[_size++] = item;
        ++_version;
    }
    void Insert(int32_t index, T item)
    {
        if (index < 0 || index > _size)
            Moxtar::Throw<ArgumentOutOfRangeException>();
        EnsureCapacity(_size + 1);
        // The ranges overlap, hence memmove. Inserting at 1 into three items moves two, from slots
        // 1-2 to 2-3, and slot 1 is then overwritten.
        std::memmove(_items->data() + index + 1, _items->data() + index, (_size - index) * sizeof(T));
        _items->data()[index] = item;
        ++_size;
        ++_version;
    }
    int32_t IndexOf(T item)
    {
        for (int32_t i = 0; i < _size; ++i)
            if (Moxtar::DefaultEquals(_items->data()[i], item))
                return i;
        return -1;
    }
    bool Contains(T item) { return IndexOf(item) >= 0; }
    bool Remove(T item)
    {
        int32_t index = IndexOf(item);
        if (index >= 0)
            RemoveAt(index);
        return index >= 0;
    }
    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= _size)
            Moxtar::Throw<ArgumentOutOfRangeException>();
        // Lowered first, so _size - index is the number of items behind the removed one: removing
        // index 1 of 4 gives 3 - 1 = 2 to move.
        --_size;
        std::memmove(_items->data() + index, _items->data() + index + 1, (_size - index) * sizeof(T));
        // The freed slot is reset, or it would still hold a reference and keep the object alive.
        _items->data()[_size] = T();
        ++_version;
    }
    void Clear()
    {
        // The array is kept for reuse; zeroing it drops the references. The check also covers a
        // list that has no array yet.
        if (_size > 0)
            std::memset(static_cast<void*>(_items->data()), 0, _size * sizeof(T));
        _size = 0;
        ++_version;
    }
    Moxtar::Array<T>* ToArray()
    {
        auto* array = Moxtar::Array<T>::New(_size);
        if (_size > 0)
            std::memcpy(static_cast<void*>(array->data()), _items->data(), _size * sizeof(T));
        return array;
    }

    // A list made without its constructor (as the serializer makes them) has
    // no element array yet and iterates as empty.
    T* begin() { return _items ? _items->data() : nullptr; }
    T* end() { return begin() + _size; }

    static inline Moxtar::Array<T>* s_EmptyArray = nullptr;
    Moxtar::Array<T>* _items;
    int32_t _size;
    int32_t _version;

private:
    static Moxtar::Array<T>* EmptyArray()
    {
        if (s_EmptyArray == nullptr)
            s_EmptyArray = Moxtar::Array<T>::New(0);
        return s_EmptyArray;
    }
    void EnsureCapacity(int32_t minimum)
    {
        if (_items == nullptr)
            _items = EmptyArray();
        if (minimum <= _items->get_Length())
            return;
        // Grows 0, 4, 8, 16 and so on, so adding n items copies only on the order of n in total;
        // minimum wins when it asks for more than the doubling gives.
        int32_t capacity = std::max(minimum, _items->get_Length() == 0 ? 4 : _items->get_Length() * 2);
        auto* items = Moxtar::Array<T>::New(capacity);
        std::memcpy(static_cast<void*>(items->data()), _items->data(), _size * sizeof(T));
        _items = items;
    }
};

// Dictionary<K, V>: chained buckets over two blocks of the collected heap.
template<class K, class V>
class Dictionary : public Object, public IDictionary
{
public:
    struct Entry
    {
        int32_t m_HashCode; // -1 for a free entry
        // Index of the next entry in the bucket's chain or, for a free entry, in the free list; -1
        // ends either.
        int32_t m_Next;
        K m_Key;
        V m_Value;
    };

    static Moxtar::Class* BuildClass()
    {
        Moxtar::ClassBuilder<Dictionary> builder(Moxtar::kCoreLibraryName, "System.Collections.Generic", "Dictionary`2",
                                                 false);
        builder.Flags(Moxtar::kClassGenericInstance)
            .template GenericArguments<K, V>()
            .template Implements<IDictionary>()
            .template Method<&Dictionary::Add>("Add")
            .template Method<&Dictionary::get_Count>("get_Count")
            .template Method<&Dictionary::get_Item>("get_Item")
            .template Method<&Dictionary::set_Item>("set_Item")
            .template Method<&Dictionary::ContainsKey>("ContainsKey")
            .template Method<&Dictionary::Remove>("Remove")
            .template Method<&Dictionary::Clear>("Clear");
        return builder.Get();
    }
    // No constructor call is needed: zeroed memory already means no buckets and capacity 0, and
    // m_FreeList gets its -1 from its initializer.
    static Dictionary* New() { return static_cast<Dictionary*>(Moxtar::TypeOf<Dictionary>()->CreateInstance()); }

    // Freed slots stay within m_Count: 5 used slots with 2 free hold 3 entries.
    int32_t get_Count() override { return m_Count - m_FreeCount; }

    void Add(K key, V value)
    {
        if (Find(key) >= 0)
            Moxtar::ThrowArgument("An element with the same key already exists in the dictionary.");
        Insert(key, value);
    }
    V get_Item(K key)
    {
        int32_t index = Find(key);
        if (index < 0)
            Moxtar::Throw<KeyNotFoundException>();
        return m_Entries[index].m_Value;
    }
    void set_Item(K key, V value)
    {
        int32_t index = Find(key);
        if (index >= 0)
            m_Entries[index].m_Value = value;
        else
            Insert(key, value);
    }
    bool TryGetValue(K key, V& value)
    {
        int32_t index = Find(key);
        value = index >= 0 ? m_Entries[index].m_Value : V();
        return index >= 0;
    }
    bool ContainsKey(K key) { return Find(key) >= 0; }
    bool Remove(K key)
    {
        if (m_Buckets == nullptr)
            return false;
        int32_t hash = Hash(key);
        int32_t& head = m_Buckets[hash % m_Capacity];
        // link points at the index leading to the entry, either the bucket itself or the m_Next of
        // the entry before, so one write unlinks it in both cases.
        for (int32_t* link = &head; *link >= 0; link = &m_Entries[*link].m_Next)
        {
            Entry& entry = m_Entries[*link];
            if (entry.m_HashCode == hash && Moxtar::DefaultEquals(entry.m_Key, key))
            {
                int32_t index = *link;
                *link = entry.m_Next;
                // Done after unlinking, as this overwrites m_Next with the old free-list head.
                // Freeing slot 2 and then 0 leaves 0 leading to 2, so Insert reuses 0 first.
                entry = Entry{-1, m_FreeList, K(), V()};
                m_FreeList = index;
                ++m_FreeCount;
                return true;
            }
        }
        return false;
    }
    // Keeps the buckets and entries, so a map filled and cleared every frame
    // allocates nothing once it has grown; the entries are reset so the
    // collector no longer sees the old keys and values.
    void Clear()
    {
        // Filling with 0xff bytes makes each int32_t -1, the mark of an empty bucket.
        if (m_Buckets != nullptr)
            std::memset(m_Buckets, 0xff, m_Capacity * sizeof(int32_t));
        for (int32_t i = 0; i < m_Count; ++i)
            m_Entries[i] = Entry{-1, -1, K(), V()};
        m_Count = m_FreeCount = 0;
        m_FreeList = -1;
    }

    // Visits the live entries in insertion order (until something is removed).
    template<class Visit>
    void ForEach(Visit visit)
    {
        // Key and value are passed by reference into the entry block; the callback must not
        // insert, since Resize would replace that block.
        for (int32_t i = 0; i < m_Count; ++i)
            if (m_Entries[i].m_HashCode >= 0)
                visit(m_Entries[i].m_Key, m_Entries[i].m_Value);
    }
    void VisitEntries(EntryVisitor visit, void* context) override
    {
        ForEach([&](K& key, V& value) { visit(&key, &value, context); });
    }

    int32_t* m_Buckets;
    Entry* m_Entries;
    int32_t m_Capacity;
    int32_t m_Count;
    int32_t m_FreeList = -1;
    int32_t m_FreeCount;

private:
    static int32_t Hash(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
            if (key == nullptr)
                Moxtar::ThrowArgumentNull("key");
        // Clearing the sign bit keeps the remainder a valid index and leaves -1 free to mark
        // unused entries: -5 becomes 0x7ffffffb.
        return Moxtar::DefaultHash(key) & 0x7fffffff;
    }
    int32_t Find(const K& key)
    {
        int32_t hash = Hash(key);
        if (m_Buckets == nullptr)
            return -1;
        // Different hashes share a bucket (4 and 7 both land in bucket 1 of 3), so the stored hash
        // is compared first and the costlier DefaultEquals runs only when it matches.
        for (int32_t i = m_Buckets[hash % m_Capacity]; i >= 0; i = m_Entries[i].m_Next)
            if (m_Entries[i].m_HashCode == hash && Moxtar::DefaultEquals(m_Entries[i].m_Key, key))
                return i;
        return -1;
    }
    void Insert(const K& key, const V& value)
    {
        // Callers have already made sure with Find that the key is absent; nothing here looks for
        // duplicates.
        int32_t hash = Hash(key);
        int32_t index;
        if (m_FreeCount > 0)
        {
            index = m_FreeList;
            m_FreeList = m_Entries[index].m_Next;
            --m_FreeCount;
        }
        else
        {
            // Grows only when there is no free slot left: 3, 7, 15, 31.
            if (m_Count == m_Capacity)
                Resize(m_Capacity == 0 ? 3 : m_Capacity * 2 + 1);
            index = m_Count++;
        }
        // Looked up after a possible Resize, which replaces m_Buckets and m_Capacity. The new
        // entry becomes the head of the chain and links to the former one.
        int32_t& bucket = m_Buckets[hash % m_Capacity];
        m_Entries[index] = Entry{hash, bucket, key, value};
        bucket = index;
    }
    void Resize(int32_t capacity)
    {
        // Both blocks are allocated before anything changes, so a failure leaves the dictionary as
        // it was.
        auto* buckets = static_cast<int32_t*>(Moxtar::AllocateMemory(capacity * sizeof(int32_t), false));
        auto* entries = static_cast<Entry*>(Moxtar::AllocateMemory(capacity * sizeof(Entry), true));
        if (buckets == nullptr || entries == nullptr)
            Moxtar::ThrowInvalidOperation("Out of memory");
        std::memset(buckets, 0xff, capacity * sizeof(int32_t));
        for (int32_t i = 0; i < m_Count; ++i)
        {
            // Entries keep their slots, which preserves the enumeration order; only the chains are
            // rebuilt. Hash 4 moves from bucket 1 of 3 to bucket 4 of 7.
            entries[i] = m_Entries[i];
            if (entries[i].m_HashCode >= 0)
            {
                int32_t& bucket = buckets[entries[i].m_HashCode % capacity];
                entries[i].m_Next = bucket;
                bucket = i;
            }
        }
        m_Buckets = buckets;
        m_Entries = entries;
        m_Capacity = capacity;
    }
};
} // namespace System::Collections::Generic

namespace System::Collections
{
// Object-keyed table, as native code builds it: "Add" with two arguments.
// The storage is made on first use, so a table created without running its
// constructor works too.
class Hashtable : public Object, public IDictionary
{
public:
    void _ctor() { Table(); }
    void Add(Object* key, Object* value) { Table()->Add(key, value); }
    Object* get_Item(Object* key)
    {
        Object* value = nullptr;
        // A missing key gives null, not an exception as in Dictionary.
        Table()->TryGetValue(key, value);
        return value;
    }
    void set_Item(Object* key, Object* value) { Table()->set_Item(key, value); }
    bool ContainsKey(Object* key) { return Table()->ContainsKey(key); }
    int32_t get_Count() override { return Table()->get_Count(); }
    void VisitEntries(EntryVisitor visit, void* context) override { Table()->VisitEntries(visit, context); }

    // Null until Table() is first called, so members go through Table() and not this pointer.
    Generic::Dictionary<Object*, Object*>* m_Table;

private:
    Generic::Dictionary<Object*, Object*>* Table()
    {
        if (m_Table == nullptr)
            m_Table = Generic::Dictionary<Object*, Object*>::New();
        return m_Table;
    }
};

// Object list, as native code builds it: "Add" with one argument. Like the
// table, it works with or without its constructor.
class ArrayList : public Object, public IList
{
public:
    void _ctor() { Items(); }
    int32_t Add(Object* value)
    {
        Items()->Add(value);
        // The index of the new item: 2 for the third. m_List is set by now, as Items() has just
        // run.
        return m_List->get_Count() - 1;
    }
    Object* get_Item(int32_t index) { return (*Items())[index]; }
    int32_t get_Count() override { return Items()->get_Count(); }

    Generic::List<Object*>* m_List;

private:
    Generic::List<Object*>* Items()
    {
        if (m_List == nullptr)
            m_List = Generic::List<Object*>::New();
        return m_List;
    }
};
} // namespace System::Collections
