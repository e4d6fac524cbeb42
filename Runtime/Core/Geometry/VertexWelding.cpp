#include "Runtime/Core/Geometry/VertexWelding.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <bit>
#include <cstdio>

namespace
{
constexpr std::size_t kMaxVertexCount = 65536;
constexpr std::int32_t kEndOfChain = -1;

std::uint32_t HashPosition(const Vector3f& p)
{
    const std::uint32_t key = (std::bit_cast<std::uint32_t>(p.x) + 11u * std::bit_cast<std::uint32_t>(p.y) -
                               17u * std::bit_cast<std::uint32_t>(p.z)) &
                              0x7FFFFFFFu;
    return key ^ (key >> 12) ^ (key >> 22);
}

// Float comparison: -0 matches +0 and a NaN matches nothing.
bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The index buffer comes from mesh data: an index past the vertices would
// read the remap out of bounds, and more vertices than 16 bits reach would
// wrap the new indices. Either is refused before anything changes.
bool CheckWeldInput(std::size_t vertexCount, const dynamic_array<std::uint16_t>& indices)
{
    char message[128];
    if (vertexCount > kMaxVertexCount)
    {
        std::snprintf(message, sizeof(message), "WeldVertices: %zu vertices exceed the 16-bit index range",
                      vertexCount);
        ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    for (std::uint16_t index : indices)
    {
        if (index >= vertexCount)
        {
            std::snprintf(message, sizeof(message), "WeldVertices: index %u is out of range of %zu vertices",
                          static_cast<unsigned>(index), vertexCount);
            ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError);
            return false;
        }
    }
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<std::uint16_t>& indices,
                  dynamic_array<std::uint16_t>& remap)
{
    const std::size_t n = positions.size();
    if (!CheckWeldInput(n, indices))
        return false;

    const std::size_t bucketCount = std::bit_ceil(n == 0 ? std::size_t(1) : n);
    // One block: bucket heads, then the chain links of the kept vertices.
    dynamic_array<std::int32_t> table(bucketCount + n, kEndOfChain, kMemDefault);
    std::int32_t* heads = table.data();
    std::int32_t* links = table.data() + bucketCount;

    remap.resize(n);
    std::size_t kept = 0;
    for (std::size_t j = 0; j < n; ++j)
    {
        const Vector3f position = positions[j];
        const std::size_t bucket = HashPosition(position) & (bucketCount - 1);
        std::int32_t match = heads[bucket];
        while (match != kEndOfChain && !SamePosition(positions[match], position))
            match = links[match];

        if (match != kEndOfChain)
        {
            remap[j] = static_cast<std::uint16_t>(match);
            continue;
        }
        remap[j] = static_cast<std::uint16_t>(kept);
        positions[kept] = position;
        links[kept] = heads[bucket];
        heads[bucket] = static_cast<std::int32_t>(kept);
        ++kept;
    }

    if (kept == n)
        return false;
    positions.resize(kept);
    for (std::uint16_t& index : indices)
        index = remap[index];
    return true;
}
