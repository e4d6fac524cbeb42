/*
 * Stores collision results under a 64-bit key made from the cell of a position and the main axis
 * of a direction. Insert and Lookup compute the key in the same way and both divert the map's
 * empty marker to a separate member. A result is found again only with the same cell size, since
 * that decides the cell.
 */
#include "Runtime/Core/Particles/CollisionCache.h"

#include "Runtime/Core/Hash/HashFunctions.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint64_t kCellHashSeed = 0xDEADBEEF186726FEull;
constexpr size_t kBucketAlignment = 16;

// floor(value) as a 32-bit integer, saturating at the range's ends; NaN gives 0.
int32_t SaturatingFloor(float value)
{
    // NaN fails both range checks below and would reach the integer conversion, which is undefined
    // for it.
    if (std::isnan(value))
        return 0;
    float floored = std::floor(value);
    // 2^31 is exact as a float, whereas INT32_MAX is not.
    if (floored >= 2147483648.0f)
        return INT32_MAX;
    // Strict, because -2^31 itself still fits.
    if (floored < -2147483648.0f)
        return INT32_MIN;
    return int32_t(floored);
}

uint64_t HashCell(int32_t x, int32_t y, int32_t z)
{
    int32_t cell[3] = {x, y, z};
    return MurmurHash64A(cell, sizeof(cell), kCellHashSeed);
}

// 0/1 for +x/-x, 2/3 for +y/-y, 4/5 for +z/-z, by the largest component; x
// wins ties, then y. NaN and zero do not count as positive.
uint64_t AxisCode(const Vector3f& d)
{
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // For (-2, 2, 1) x and y tie, so x wins and its sign gives 1.
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}
} // namespace

uint64_t CollisionCacheKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    // With cellSize 0.5, position (1.2, 3, -0.1) falls into cell (2, 1, -1): y is divided by 2,
    // and floor sends -0.1 to -1.
    float tallCellSize = 4.0f * cellSize;
    uint64_t cellHash = HashCell(SaturatingFloor(position.x / cellSize), SaturatingFloor(position.y / tallCellSize),
                                 SaturatingFloor(position.z / cellSize));
    // Changes at most the low three bits; code 0 leaves the cell hash as it is.
    return cellHash ^ AxisCode(direction);
}

uint64_t CollisionCache::EmptyMarkerKey()
{
    return HashCell(INT32_MAX, INT32_MAX, INT32_MAX);
}

uint64_t CollisionCache::DeletedMarkerKey()
{
    return HashCell(0, 0, 0);
}

CollisionCache::CollisionCache() : m_Map(0, kMemSTL, kBucketAlignment)
{
    m_Map.SetEmptyKey(EmptyMarkerKey());
    m_Map.SetDeletedKey(DeletedMarkerKey());
}

bool CollisionCache::Insert(const Vector3f& position, const Vector3f& direction, const float value[4], int32_t intA,
                            int32_t intB, float cellSize)
{
    CachedCollision entry;
    memcpy(entry.plane, value, sizeof(entry.plane));
    entry.intA = intA;
    entry.intB = intB;
    uint64_t key = CollisionCacheKey(position, direction, cellSize);
    if (key == EmptyMarkerKey())
    {
        m_EmptyMarkerEntry = entry;
        m_HasEmptyMarkerEntry = true;
        return true;
    }
    // Room must be made first, since InsertNoResize doesn't grow the map.
    m_Map.ResizeDelta(1);
    auto [it, inserted] = m_Map.InsertNoResize(key, entry);
    if (!inserted)
        it->second = entry;
    return true;
}

bool CollisionCache::Lookup(const Vector3f& position, const Vector3f& direction, float value[4], int32_t& intA,
                            int32_t& intB, float cellSize) const
{
    uint64_t key = CollisionCacheKey(position, direction, cellSize);
    const CachedCollision* entry = nullptr;
    if (key == EmptyMarkerKey())
        entry = m_HasEmptyMarkerEntry ? &m_EmptyMarkerEntry : nullptr;
    else
    {
        auto it = m_Map.Find(key);
        entry = it == m_Map.end() ? nullptr : &it->second;
    }
    if (entry == nullptr)
        return false;
    memcpy(value, entry->plane, sizeof(entry->plane));
    intA = entry->intA;
    intB = entry->intB;
    return true;
}
