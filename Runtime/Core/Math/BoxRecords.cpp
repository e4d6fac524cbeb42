/*
 * Folds box records into one enclosing box and tests a single box against a set of planes. Both
 * work on the corner fields alone and never read a record's first float.
 */
#include "Runtime/Core/Math/BoxRecords.h"

#include <algorithm>
#include <limits>

namespace
{
Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

Vector3f Abs(const Vector3f& v)
{
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
} // namespace

MinMaxAABB ComputeBoundsOfBoxes(const BoxRecord* records, int count)
{
    // Starting from inverted infinities lets the first record set both corners without a special
    // case.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    MinMaxAABB bounds{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    for (int i = 0; i < count; ++i)
    {
        bounds.m_Min = Min(bounds.m_Min, records[i].m_Min);
        bounds.m_Max = Max(bounds.m_Max, records[i].m_Max);
    }
    return bounds;
}

bool IsBoxOutsideAnyPlane(const BoxRecord& box, const Plane* planes, int count)
{
    // Absolute half-extents keep the test right for boxes stored with a
    // corner pair in either order.
    const Vector3f center = (box.m_Min + box.m_Max) * 0.5f;
    const Vector3f extent = Abs(box.m_Max - box.m_Min) * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        // This is the half-size of the box projected on the normal, so the sum below belongs to
        // the corner farthest along it. A center at -3 with reach 2 gives -1, outside; a box just
        // touching the plane gives 0 and is kept.
        const float reach = Dot(Abs(planes[i].m_Normal), extent);
        if (planes[i].GetDistanceToPoint(center) + reach < 0.0f)
            return true;
    }
    return false;
}
