/*
 * Turns triangle strips into triangle lists in two passes over the same positions: one counts for
 * sizing the buffer, the other writes. Both use IsDegenerate, which keeps the count and the output
 * in step.
 */
#include "Runtime/Core/Geometry/TriangleStrips.h"

namespace
{
bool IsDegenerate(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    return a == b || b == c || a == c;
}
} // namespace

int CountStripTriangles(const std::uint16_t* indices, int count)
{
    int triangles = 0;
    for (int i = 0; i + 2 < count; ++i)
        if (!IsDegenerate(indices[i], indices[i + 1], indices[i + 2]))
            ++triangles;
    return triangles;
}

void StripToTriangles(const std::uint16_t* indices, int count, std::uint16_t* out)
{
    for (int i = 0; i + 2 < count; ++i)
    {
        const std::uint16_t a = indices[i];
        const std::uint16_t b = indices[i + 1];
        const std::uint16_t c = indices[i + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Parity follows the strip position, not the number of triangles written, so skipped
        // triangles still flip the winding.
        const bool odd = (i & 1) != 0;
        *out++ = odd ? b : a;
        *out++ = odd ? a : b;
        *out++ = c;
    }
}
