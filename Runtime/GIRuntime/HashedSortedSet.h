#pragma once

#include "Platform/GI/GIKitObjects.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Hash/HashFunctions.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

// The kit identifier of a 128-bit hash: its first 8 bytes as a little-endian
// word, then its last 8. Hashes sort by this.
inline GIKit::Guid HashToGuid(const Hash128& hash)
{
    GIKit::Guid guid;
    for (int i = 7; i >= 0; --i)
    {
        guid.a = guid.a << 8 | hash.bytes[i];
        guid.b = guid.b << 8 | hash.bytes[8 + i];
    }
    return guid;
}

inline Hash128 GuidToHash(const GIKit::Guid& guid)
{
    Hash128 hash;
    for (int i = 0; i < 8; ++i)
    {
        hash.bytes[i] = uint8_t(guid.a >> (8 * i));
        hash.bytes[8 + i] = uint8_t(guid.b >> (8 * i));
    }
    return hash;
}

// Inserts into a sorted vector of identifiers unless it holds the identifier.
inline void InsertSortedGuid(std::vector<GIKit::Guid>& guids, const GIKit::Guid& guid)
{
    auto place = std::lower_bound(guids.begin(), guids.end(), guid);
    if (place == guids.end() || !(*place == guid))
        guids.insert(place, guid);
}

struct Hash128GuidLess
{
    bool operator()(const Hash128& left, const Hash128& right) const { return HashToGuid(left) < HashToGuid(right); }
};

// A set of records keyed by the kit identifier at their start, kept as an
// array that is sorted (and rid of repeated keys) only when it is read, with
// a content hash over its keys that two sets compare to skip a merge.
template<class T>
class HashedSortedSet
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= sizeof(GIKit::Guid));

public:
    explicit HashedSortedSet(MemoryLabel label = kMemDefault) : m_Label(label), m_Elements(label) {}

    static GIKit::Guid KeyOf(const T& element)
    {
        GIKit::Guid key;
        std::memcpy(static_cast<void*>(&key), &element, sizeof(key));
        return key;
    }

    void Append(const T& element)
    {
        m_Elements.push_back(element);
        MarkChanged();
    }

    // Moves the last element into the removed one's place; false when absent.
    bool Remove(const GIKit::Guid& key)
    {
        T* found = FindElement(key);
        if (found == nullptr)
            return false;
        *found = m_Elements.back();
        m_Elements.resize(m_Elements.size() - 1);
        MarkChanged();
        return true;
    }

    const T* Find(const GIKit::Guid& key) { return FindElement(key); }
    bool Contains(const GIKit::Guid& key) { return FindElement(key) != nullptr; }

    // Empties the set and gives back its buffer.
    void Clear()
    {
        m_Elements = dynamic_array<T>(m_Label);
        MarkChanged();
    }

    size_t Size()
    {
        Normalize();
        return m_Elements.size();
    }
    const T* begin()
    {
        Normalize();
        return m_Elements.begin();
    }
    const T* end()
    {
        Normalize();
        return m_Elements.end();
    }

    // SpookyHash128 chained over the sorted keys from the seed pair (0, 0).
    GIKit::Guid GetContentHash()
    {
        if (m_HashPending)
        {
            Normalize();
            m_ContentHash = {};
            for (const T& element : m_Elements)
            {
                GIKit::Guid key = KeyOf(element);
                SpookyHash128(&key, sizeof(key), &m_ContentHash.a, &m_ContentHash.b);
            }
            m_HashPending = false;
        }
        return m_ContentHash;
    }

private:
    void MarkChanged()
    {
        m_SortPending = true;
        m_HashPending = true;
    }

    void Normalize()
    {
        if (!m_SortPending)
            return;
        m_SortPending = false;
        if (m_Elements.size() < 2)
            return;
        auto byKey = [](const T& left, const T& right) { return KeyOf(left) < KeyOf(right); };
        std::stable_sort(m_Elements.begin(), m_Elements.end(), byKey);
        T* last = std::unique(m_Elements.begin(), m_Elements.end(),
                              [](const T& left, const T& right) { return KeyOf(left) == KeyOf(right); });
        m_Elements.resize(size_t(last - m_Elements.begin()));
    }

    T* FindElement(const GIKit::Guid& key)
    {
        Normalize();
        T* found =
            std::lower_bound(m_Elements.begin(), m_Elements.end(), key,
                             [](const T& element, const GIKit::Guid& wanted) { return KeyOf(element) < wanted; });
        return found != m_Elements.end() && KeyOf(*found) == key ? found : nullptr;
    }

    MemoryLabel m_Label;
    dynamic_array<T> m_Elements;
    bool m_SortPending = false;
    GIKit::Guid m_ContentHash;
    bool m_HashPending = true;
};

using HashedGuidSet = HashedSortedSet<GIKit::Guid>;

// The keys only in `added` (B) and only in `removed` (A) of two sets.
struct HashedSetChanges
{
    dynamic_array<GIKit::Guid> added{kMemTempAlloc};
    dynamic_array<GIKit::Guid> removed{kMemTempAlloc};
};

// Appends to `changes` the keys only in b ("added") and only in a
// ("removed"), in key order, and answers how many there are. Sets of equal
// content hash are not merged at all; a's content hash covers only its keys.
template<class T>
size_t HashedSetDifference(HashedSortedSet<T>& a, HashedGuidSet& b, HashedSetChanges& changes)
{
    if (a.GetContentHash() == b.GetContentHash())
        return 0;
    const T* left = a.begin();
    const GIKit::Guid* right = b.begin();
    size_t count = 0;
    while (left != a.end() || right != b.end())
    {
        if (right == b.end() || (left != a.end() && HashedSortedSet<T>::KeyOf(*left) < *right))
            changes.removed.push_back(HashedSortedSet<T>::KeyOf(*left++));
        else if (left == a.end() || *right < HashedSortedSet<T>::KeyOf(*left))
            changes.added.push_back(*right++);
        else
        {
            ++left;
            ++right;
            continue;
        }
        ++count;
    }
    return count;
}
