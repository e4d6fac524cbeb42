#include "Runtime/Camera/Culling/FrustumGeometry.h"

#include "Runtime/Core/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>

namespace
{
float AbsDotExtent(const Vector3f& normal, const Vector3f& extent)
{
    return std::fabs(normal.x) * extent.x + std::fabs(normal.y) * extent.y + std::fabs(normal.z) * extent.z;
}

bool BoxInsidePlane(const AABB& box, const Plane& plane)
{
    return plane.m_Distance + Dot(plane.m_Normal, box.m_Center) + AbsDotExtent(plane.m_Normal, box.m_Extent) >= 0.0f;
}

Plane NormalizedPlane(float a, float b, float c, float d)
{
    const float length = std::sqrt(a * a + b * b + c * c);
    return Plane(Vector3f(a / length, b / length, c / length), d / length);
}
} // namespace

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane* planes)
{
    // Row 4 plus or minus rows 1 to 3 of the matrix.
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int side = 0; side < 2; ++side)
        {
            const float sign = side == 0 ? 1.0f : -1.0f;
            planes[axis * 2 + side] =
                NormalizedPlane(m.Get(3, 0) + sign * m.Get(axis, 0), m.Get(3, 1) + sign * m.Get(axis, 1),
                                m.Get(3, 2) + sign * m.Get(axis, 2), m.Get(3, 3) + sign * m.Get(axis, 3));
        }
    }
}

void BuildPlanePacks(const Plane* planes, int count, PlanePack* packs)
{
    for (int p = 0; p < PlanePackCount(count); ++p)
    {
        for (int k = 0; k < 4; ++k)
        {
            const Plane& plane = planes[std::min(p * 4 + k, count - 1)];
            packs[p].nx[k] = plane.m_Normal.x;
            packs[p].ny[k] = plane.m_Normal.y;
            packs[p].nz[k] = plane.m_Normal.z;
            packs[p].d[k] = plane.m_Distance;
        }
    }
}

bool BoxInsidePlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!BoxInsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

bool BoxInsideMaskedPlanes(const AABB& box, const Plane* planes, unsigned mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
    {
        if ((mask & 1u) != 0 && !BoxInsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

bool BoxInsidePlanePacks(const AABB& box, const PlanePack* packs, int planeCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int p = 0; p < PlanePackCount(planeCount); ++p)
    {
        const PlanePack& pack = packs[p];
        bool outside = false;
        // Written lane by lane without early exit so that the compiler keeps
        // the four planes in one vector.
        for (int k = 0; k < 4; ++k)
        {
            const float distance = pack.d[k] + pack.nx[k] * c.x + pack.ny[k] * c.y + pack.nz[k] * c.z +
                                   std::fabs(pack.nx[k]) * e.x + std::fabs(pack.ny[k]) * e.y +
                                   std::fabs(pack.nz[k]) * e.z;
            outside |= distance < 0.0f;
        }
        if (outside)
            return false;
    }
    return true;
}

bool SphereInsidePlanePacks(const SphereBounds& sphere, const PlanePack* packs, int planeCount)
{
    const Vector3f& c = sphere.center;
    for (int p = 0; p < PlanePackCount(planeCount); ++p)
    {
        const PlanePack& pack = packs[p];
        bool outside = false;
        for (int k = 0; k < 4; ++k)
            outside |= pack.nx[k] * c.x + pack.ny[k] * c.y + pack.nz[k] * c.z + pack.d[k] + sphere.radius < 0.0f;
        if (outside)
            return false;
    }
    return true;
}

float SqrDistancePointToAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float delta = point[axis] - box.m_Center[axis];
        const float extent = box.m_Extent[axis];
        if (delta < -extent)
            sum += (delta + extent) * (delta + extent);
        else if (delta > extent)
            sum += (delta - extent) * (delta - extent);
    }
    return sum;
}

bool BoxTouchesSphere(const AABB& box, const SphereBounds& sphere)
{
    return SqrDistancePointToAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(a.m_Center[axis] - b.m_Center[axis]) > a.m_Extent[axis] + b.m_Extent[axis])
            return false;
    }
    return true;
}

bool BoxesOverlapStrict(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(a.m_Center[axis] - b.m_Center[axis]) >= a.m_Extent[axis] + b.m_Extent[axis])
            return false;
    }
    return true;
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    AABB result;
    for (int row = 0; row < 3; ++row)
    {
        result.m_Center[row] = m.Get(row, 0) * box.m_Center.x + m.Get(row, 1) * box.m_Center.y +
                               m.Get(row, 2) * box.m_Center.z + m.Get(row, 3);
        result.m_Extent[row] = std::fabs(m.Get(row, 0)) * box.m_Extent.x + std::fabs(m.Get(row, 1)) * box.m_Extent.y +
                               std::fabs(m.Get(row, 2)) * box.m_Extent.z;
    }
    return result;
}

void FrustumCornerPoints(const Matrix4x4f& m, Vector3f* corners)
{
    static const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
    {
        float out[4];
        for (int row = 0; row < 4; ++row)
            out[row] = m.Get(row, 0) * kCorners[i][0] + m.Get(row, 1) * kCorners[i][1] +
                       m.Get(row, 2) * kCorners[i][2] + m.Get(row, 3);
        if (std::fabs(out[3]) <= 1e-7f)
            corners[i] = Vector3f(0.0f, 0.0f, 0.0f);
        else
            corners[i] = Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
    }
}
