#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>

// Robert Jenkins' 32-bit integer mix: cheap, and spreads sequential IDs (the
// instance IDs step by 2) evenly over a power-of-two bucket array.
struct DenseHashMapIntegerHash
{
    uint32_t operator()(uint32_t a) const
    {
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

// Open-addressing hash map: power-of-two bucket arrays of at least 32 buckets,
// triangular probing (offsets 1, 3, 6, 10, ... from the home bucket), growth
// once half the buckets are used and shrinking below a fifth after erasures.
// Two keys are reserved as markers: the empty key (never-used buckets) and the
// deleted key (erased buckets). SetEmptyKey must be called before any other
// operation and neither marker may be inserted. Not thread-safe.
template<class Key, class Value, class HashFunction = DenseHashMapIntegerHash, class KeyEqual = std::equal_to<Key>>
class DenseHashMap
{
public:
    struct Bucket
    {
        Key first;
        Value second;
    };

    static constexpr size_t kMinBucketCount = 32;

    template<class MapType, class BucketType>
    class IteratorBase
    {
    public:
        IteratorBase(MapType* map, BucketType* bucket) : m_Map(map), m_Bucket(bucket) { SkipEmptyAndDeleted(); }
        BucketType& operator*() const { return *m_Bucket; }
        BucketType* operator->() const { return m_Bucket; }
        IteratorBase& operator++()
        {
            ++m_Bucket;
            SkipEmptyAndDeleted();
            return *this;
        }
        bool operator==(const IteratorBase& other) const { return m_Bucket == other.m_Bucket; }
        bool operator!=(const IteratorBase& other) const { return m_Bucket != other.m_Bucket; }

    private:
        friend class DenseHashMap;
        struct AtBucket
        {
        };
        IteratorBase(MapType* map, BucketType* bucket, AtBucket) : m_Map(map), m_Bucket(bucket) {}
        // Positions on a bucket without skipping, for lookups that found it.
        static IteratorBase At(MapType* map, BucketType* bucket) { return IteratorBase(map, bucket, AtBucket()); }
        void SkipEmptyAndDeleted()
        {
            while (m_Bucket != m_Map->BucketsEnd() && !m_Map->IsLive(*m_Bucket))
                ++m_Bucket;
        }

        MapType* m_Map;
        BucketType* m_Bucket;
    };

    typedef IteratorBase<DenseHashMap, Bucket> iterator;
    typedef IteratorBase<const DenseHashMap, const Bucket> const_iterator;

    // The bucket array is allocated under label with the given alignment (at
    // least the bucket's own).
    explicit DenseHashMap(size_t minimumBuckets = 0, MemoryLabel label = kMemSTL, size_t alignment = alignof(Bucket))
        : m_BucketCount(MinimumBucketsFor(0, minimumBuckets)), m_Label(label),
          m_Alignment(alignment < alignof(Bucket) ? alignof(Bucket) : alignment)
    {
        ResetThresholds();
    }

    ~DenseHashMap() { FreeBuckets(m_Buckets, m_BucketCount); }

    DenseHashMap(const DenseHashMap&) = delete;
    DenseHashMap& operator=(const DenseHashMap&) = delete;

    void SetEmptyKey(const Key& key)
    {
        m_UseEmpty = true;
        m_EmptyBucket = Bucket{key, Value()};
        FreeBuckets(m_Buckets, m_BucketCount);
        m_Buckets = AllocateEmptyBuckets(m_BucketCount);
    }

    // Buckets erased under an earlier deleted key are dropped first: under the
    // new key they would read as live entries.
    void SetDeletedKey(const Key& key)
    {
        SquashDeleted();
        m_UseDeleted = true;
        m_DeletedBucket = Bucket{key, Value()};
    }

    const Key& GetEmptyKey() const { return m_EmptyBucket.first; }
    const Key& GetDeletedKey() const { return m_DeletedBucket.first; }

    iterator begin() { return iterator(this, m_Buckets); }
    iterator end() { return iterator(this, BucketsEnd()); }
    const_iterator begin() const { return const_iterator(this, m_Buckets); }
    const_iterator end() const { return const_iterator(this, BucketsEnd()); }

    // Number of live keys.
    size_t Size() const { return m_ElementCount - m_DeletedCount; }
    bool Empty() const { return Size() == 0; }
    size_t BucketCount() const { return m_BucketCount; }

    iterator Find(const Key& key)
    {
        Bucket* bucket = FindBucket(key);
        return bucket != nullptr ? iterator::At(this, bucket) : end();
    }

    const_iterator Find(const Key& key) const
    {
        const Bucket* bucket = FindBucket(key);
        return bucket != nullptr ? const_iterator::At(this, bucket) : end();
    }

    // Inserting an existing key leaves its value unchanged and answers false.
    std::pair<iterator, bool> Insert(const Key& key, const Value& value)
    {
        ResizeDelta(1);
        return InsertNoResize(key, value);
    }

    std::pair<iterator, bool> InsertNoResize(const Key& key, const Value& value)
    {
        Position position = FindPosition(key);
        if (position.found != kNone)
            return {iterator::At(this, m_Buckets + position.found), false};
        Bucket& bucket = m_Buckets[position.insert];
        if (HasDeletedBuckets() && IsDeletedKey(bucket.first))
            --m_DeletedCount;
        else
            ++m_ElementCount;
        bucket.first = key;
        bucket.second = value;
        return {iterator::At(this, &bucket), true};
    }

    size_t Erase(const Key& key)
    {
        iterator it = Find(key);
        if (it == end())
            return 0;
        *it.m_Bucket = m_DeletedBucket;
        ++m_DeletedCount;
        m_ConsiderShrink = true;
        return 1;
    }

    // Makes room for delta more keys; true when the bucket array was rebuilt.
    bool ResizeDelta(size_t delta, size_t minimumBuckets = 0)
    {
        bool rebuilt = false;
        if (m_ConsiderShrink)
            rebuilt = MaybeShrink();
        if (m_BucketCount > minimumBuckets && m_ElementCount + delta <= m_EnlargeThreshold)
            return rebuilt;
        size_t needed = MinimumBucketsFor(m_ElementCount + delta, minimumBuckets);
        if (needed <= m_BucketCount)
            return rebuilt;
        Rebuild(MinimumBucketsFor(m_ElementCount + delta - m_DeletedCount, minimumBuckets));
        return true;
    }

    // Rebuilds the bucket array without its erased buckets, at the size the
    // live keys need.
    void SquashDeleted()
    {
        if (m_DeletedCount > 0)
            Rebuild(MinimumBucketsFor(Size(), 0));
    }

    // Frees the bucket array and starts over at the minimum size.
    void Clear()
    {
        FreeBuckets(m_Buckets, m_BucketCount);
        m_Buckets = nullptr;
        m_BucketCount = kMinBucketCount;
        m_ElementCount = 0;
        m_DeletedCount = 0;
        m_ConsiderShrink = false;
        ResetThresholds();
        if (m_UseEmpty)
            m_Buckets = AllocateEmptyBuckets(m_BucketCount);
    }

protected:
    // The probe of FindPosition without the insert position. A bucket that
    // holds the key is the answer unless the key is a marker: a bucket
    // holding the empty key is empty, one holding the deleted key (while
    // erased buckets exist) is erased, and neither is ever found. An empty
    // bucket ends the probe. With nothing live there is no hashing.
    Bucket* FindBucket(const Key& key) const
    {
        if (m_ElementCount == m_DeletedCount)
            return nullptr;
        const size_t mask = Mask();
        size_t bucket = HomeBucket(key);
        for (size_t probe = 1;; ++probe)
        {
            const Key& held = m_Buckets[bucket].first;
            if (m_Equal(held, key))
                return IsEmptyKey(key) || (HasDeletedBuckets() && IsDeletedKey(key)) ? nullptr : m_Buckets + bucket;
            if (IsEmptyKey(held))
                return nullptr;
            bucket = (bucket + probe) & mask;
        }
    }

private:
    static constexpr size_t kNone = ~size_t(0);

    struct Position
    {
        size_t found;
        size_t insert;
    };

    Bucket* BucketsEnd() const { return m_Buckets + (m_Buckets ? m_BucketCount : 0); }
    size_t Mask() const { return m_BucketCount - 1; }
    size_t HomeBucket(const Key& key) const { return size_t(m_Hash(key)) & Mask(); }
    bool IsEmptyKey(const Key& key) const { return m_Equal(key, m_EmptyBucket.first); }
    bool IsDeletedKey(const Key& key) const { return m_Equal(key, m_DeletedBucket.first); }
    bool HasDeletedBuckets() const { return m_UseDeleted && m_DeletedCount != 0; }
    bool IsLive(const Bucket& bucket) const
    {
        return !IsEmptyKey(bucket.first) && !(HasDeletedBuckets() && IsDeletedKey(bucket.first));
    }

    Position FindPosition(const Key& key) const
    {
        size_t bucket = HomeBucket(key);
        size_t firstDeleted = kNone;
        for (size_t probe = 1;; ++probe)
        {
            const Key& held = m_Buckets[bucket].first;
            if (IsEmptyKey(held))
                return {kNone, firstDeleted != kNone ? firstDeleted : bucket};
            if (HasDeletedBuckets() && IsDeletedKey(held))
            {
                if (firstDeleted == kNone)
                    firstDeleted = bucket;
            }
            else if (m_Equal(held, key))
                return {bucket, kNone};
            bucket = (bucket + probe) & Mask();
        }
    }

    // The smallest power of two, at least 32 and minimumBuckets, of which the
    // count fills less than half.
    static size_t MinimumBucketsFor(size_t count, size_t minimumBuckets)
    {
        size_t buckets = kMinBucketCount;
        while (buckets < minimumBuckets || float(count) >= float(buckets) * 0.5f)
            buckets *= 2;
        return buckets;
    }

    bool MaybeShrink()
    {
        m_ConsiderShrink = false;
        size_t live = Size();
        if (live >= m_ShrinkThreshold || m_BucketCount <= kMinBucketCount)
            return false;
        size_t buckets = m_BucketCount / 2;
        while (buckets > kMinBucketCount && float(live) < float(buckets) * 0.2f)
            buckets /= 2;
        Rebuild(buckets);
        return true;
    }

    void Rebuild(size_t bucketCount)
    {
        Bucket* buckets = AllocateEmptyBuckets(bucketCount);
        size_t mask = bucketCount - 1;
        for (Bucket* old = m_Buckets; old != BucketsEnd(); ++old)
        {
            if (!IsLive(*old))
                continue;
            size_t bucket = size_t(m_Hash(old->first)) & mask;
            for (size_t probe = 1; !IsEmptyKey(buckets[bucket].first); ++probe)
                bucket = (bucket + probe) & mask;
            buckets[bucket] = std::move(*old);
        }
        FreeBuckets(m_Buckets, m_BucketCount);
        m_Buckets = buckets;
        m_ElementCount = Size();
        m_DeletedCount = 0;
        m_BucketCount = bucketCount;
        m_ConsiderShrink = false;
        ResetThresholds();
    }

    void ResetThresholds()
    {
        m_ShrinkThreshold = size_t(float(m_BucketCount) * 0.2f);
        m_EnlargeThreshold = size_t(float(m_BucketCount) * 0.5f);
    }

    Bucket* AllocateEmptyBuckets(size_t count) const
    {
        Bucket* buckets =
            static_cast<Bucket*>(AllocateRequired(ArrayBytes(count, sizeof(Bucket)), int(m_Alignment), m_Label));
        for (size_t i = 0; i < count; ++i)
            new (buckets + i) Bucket(m_EmptyBucket);
        return buckets;
    }

    void FreeBuckets(Bucket* buckets, size_t count) const
    {
        if (buckets == nullptr)
            return;
        std::destroy_n(buckets, count);
        FreeWithLabel(buckets, m_Label);
    }

    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount;
    size_t m_ElementCount = 0;
    size_t m_DeletedCount = 0;
    size_t m_ShrinkThreshold = 0;
    size_t m_EnlargeThreshold = 0;
    MemoryLabel m_Label;
    size_t m_Alignment;
    bool m_UseEmpty = false;
    bool m_UseDeleted = false;
    bool m_ConsiderShrink = false;
    Bucket m_EmptyBucket{};
    Bucket m_DeletedBucket{};
    [[no_unique_address]] HashFunction m_Hash;
    [[no_unique_address]] KeyEqual m_Equal;
};
