#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

// A stored collision query result: the plane the query found and two
// integers the collision module keeps with it.
struct CachedCollision
{
    float plane[4];
    int32_t intA;
    int32_t intB;
};

// The key of a cell of space (cells are four times as tall as wide) and the
// main axis of a direction of motion.
uint64_t CollisionCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize);
// The key's upper half, without further mixing: the key is already a hash.
struct CollisionCacheKeyHash
{
    uint32_t operator()(uint64_t key) const { return uint32_t(uint64_t(int64_t(key) >> 32)); }
};

// Remembers a collision query result per cell and direction so that particles
// moving the same way through the same cell reuse it. Entries are never erased
// while the cache lives. Not thread-safe.
class CollisionCache
{
public:
    CollisionCache();

    // Stores the value, replacing the value of an entry with the same key.
    bool Insert(const Vector3f& position, const Vector3f& direction, const float value[4], int32_t intA, int32_t intB,
                float cellSize);
    // Copies the stored value out; false (outputs untouched) when there is none.
    bool Lookup(const Vector3f& position, const Vector3f& direction, float value[4], int32_t& intA, int32_t& intB,
                float cellSize) const;

    size_t Size() const { return m_Map.Size() + (m_HasEmptyMarkerEntry ? 1 : 0); }
    size_t BucketCount() const { return m_Map.BucketCount(); }

    // The map's markers: the key of the saturated cell and of cell (0, 0, 0), without axis codes.
    static uint64_t EmptyMarkerKey();
    static uint64_t DeletedMarkerKey();

private:
    DenseHashMap<uint64_t, CachedCollision, CollisionCacheKeyHash> m_Map;
    // The map cannot hold its own empty marker (a bucket holding it reads as
    // unused), yet a saturated position moving along +x has exactly that key:
    // such an entry is kept here instead.
    bool m_HasEmptyMarkerEntry = false;
    CachedCollision m_EmptyMarkerEntry{};
};
