/*
 * Provides the geometric tests and conversions that culling is built on: planes from a matrix,
 * boxes and spheres against planes, box overlaps and transforms, rays, and polygon clipping. A
 * plane's inside is where its signed distance is zero or more, and the plane tests reject only
 * what lies wholly outside a single plane. Boxes come either as center and half extents or as min
 * and max corners. Functions that take eight frustum corners expect the order FrustumCornerPoints
 * writes, with corner i + 4 opposite corner i along the depth axis. The functions keep no state
 * between calls.
 */
#include "Runtime/Camera/Culling/FrustumGeometry.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Half the box's width along the normal. For normal (0.6, 0, 0.8) and extent (1, 2, 3) it is 0.6 +
// 2.4 = 3.
float AbsDotExtent(const Vector3f& normal, const Vector3f& extent)
{
    return std::fabs(normal.x) * extent.x + std::fabs(normal.y) * extent.y + std::fabs(normal.z) * extent.z;
}

// Tests the corner farthest along the normal, so a box that straddles or just touches the plane
// passes. For the plane x >= 5, a box centered at x = 4 with extent 1 gives -5 + 4 + 1 = 0 and
// counts as inside.
bool BoxInsidePlane(const AABB& box, const Plane& plane)
{
    return plane.m_Distance + Dot(plane.m_Normal, box.m_Center) + AbsDotExtent(plane.m_Normal, box.m_Extent) >= 0.0f;
}

// The distance term is divided too, so results are true lengths; the sphere test relies on this
// when it adds a radius. The normal must not be zero.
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
            // Each clip limit -w <= x <= w becomes two planes facing inward. For an identity
            // matrix, axis 0 gives (1, 0, 0, 1), meaning x >= -1, then (-1, 0, 0, 1), meaning x <=
            // 1. The pairs fill slots 0-1 for x, 2-3 for y and 4-5 for z, so the array needs room
            // for six.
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
            // Spare lanes repeat the last plane, which cannot change a result, so the tests need
            // no count of valid lanes. With six planes the second pack holds planes 4, 5, 5, 5.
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

// Bit i selects planes[i], so a mask of 101 tests planes 0 and 2. The loop stops after the highest
// set bit, which the array must reach; an empty mask passes everything.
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
            // The same sum as in BoxInsidePlane, so both forms share the rule that touching counts
            // as inside.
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

// The radius is added directly to the distance, which is correct only for planes with unit
// normals.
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

// Sums the squared overshoot per axis; a point inside or on the box gives 0. For a box at the
// origin with extent 1 and the point (3, 0, -2), the axes give 4, 0 and 1, so the result is 5.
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

// The comparison is strict: a sphere that only grazes the box does not touch it, and one with
// radius 0 touches nothing, even from inside.
bool BoxTouchesSphere(const AABB& box, const SphereBounds& sphere)
{
    return SqrDistancePointToAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

// Boxes that share only a face still intersect. With centers 0 and 2 and extents 1 and 1, this
// accepts the axis, while BoxesOverlapStrict rejects it.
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

// Moves the center as a point and passes the extents through the matrix's absolute values, giving
// the tightest axis-aligned box around the transformed one. A 45 degree turn about z widens x and
// y extents of 1 to about 1.414. The fourth row is ignored, so the matrix must not be a
// projection.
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
    // The first four corners go round the z = -1 face and the last four repeat that order at z =
    // 1. FrustumSliceCorners depends on this pairing.
    static const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
    {
        float out[4];
        for (int row = 0; row < 4; ++row)
            out[row] = m.Get(row, 0) * kCorners[i][0] + m.Get(row, 1) * kCorners[i][1] +
                       m.Get(row, 2) * kCorners[i][2] + m.Get(row, 3);
        // A w this close to zero has no usable quotient, so the corner falls back to the origin.
        if (std::fabs(out[3]) <= 1e-7f)
            corners[i] = Vector3f(0.0f, 0.0f, 0.0f);
        else
            corners[i] = Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
    }
}

Vector3f MatrixMultiplyPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

// Leaves out the translation column, as suits directions and offsets.
Vector3f MatrixMultiplyVector(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// Divides by w, unlike MatrixMultiplyPoint. An origin result may also mean that w was too small to
// divide by.
Vector3f MatrixProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return MatrixMultiplyPoint(m, p) / w;
}

// The present limits take part in the comparison, so a box grown from nothing must start with its
// min above its max.
void GrowMinMaxBox(MinMaxBox& box, const AABB& bounds)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        box.min[axis] = std::min(box.min[axis], bounds.m_Center[axis] - bounds.m_Extent[axis]);
        box.max[axis] = std::max(box.max[axis], bounds.m_Center[axis] + bounds.m_Extent[axis]);
    }
}

bool MinMaxBoxesOverlap(const MinMaxBox& a, const MinMaxBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.min[axis] > b.max[axis] || a.max[axis] < b.min[axis])
            return false;
    }
    return true;
}

// The region is written only on success. Boxes that merely touch succeed too and give a region
// with no thickness on that axis.
bool MinMaxBoxOverlapRegion(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& region)
{
    if (!MinMaxBoxesOverlap(a, b))
        return false;
    for (int axis = 0; axis < 3; ++axis)
    {
        region.min[axis] = std::max(a.min[axis], b.min[axis]);
        region.max[axis] = std::min(a.max[axis], b.max[axis]);
    }
    return true;
}

// Tells whether a lies inside b; shared faces are allowed.
bool BoxWithinBox(const MinMaxBox& a, const MinMaxBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.min[axis] < b.min[axis] || a.max[axis] > b.max[axis])
            return false;
    }
    return true;
}

bool BoxContainsPoint(const AABB& box, const Vector3f& point)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (point[axis] < box.m_Center[axis] - box.m_Extent[axis] ||
            point[axis] > box.m_Center[axis] + box.m_Extent[axis])
            return false;
    }
    return true;
}

Vector3f NearestPointInBox(const Vector3f& point, const AABB& box, float& sqrDistance)
{
    sqrDistance = 0.0f;
    Vector3f nearest = point;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float offset = point[axis] - box.m_Center[axis];
        const float clamped = std::clamp(offset, -box.m_Extent[axis], box.m_Extent[axis]);
        // An axis already in range keeps its coordinate exactly instead of being rebuilt from
        // center plus offset, which could round. Otherwise, for center 10, extent 2 and point 15,
        // the offset 5 clamps to 2, the nearest coordinate is 12 and 9 is added to the squared
        // distance.
        if (clamped == offset)
            continue;
        const float excess = offset - clamped;
        sqrDistance += excess * excess;
        nearest[axis] = box.m_Center[axis] + clamped;
    }
    return nearest;
}

void BoxCornerPoints(const AABB& box, Vector3f* corners)
{
    for (int i = 0; i < 8; ++i)
    {
        // Bit 0 of the index picks the x side, bit 1 the y side and bit 2 the z side. Corner 2 is
        // therefore min x, max y, whereas MinMaxBoxCornerPoints puts max x, max y there.
        for (int axis = 0; axis < 3; ++axis)
            corners[i][axis] = box.m_Center[axis] + ((i >> axis & 1) != 0 ? box.m_Extent[axis] : -box.m_Extent[axis]);
    }
}

namespace
{
MinMaxBox BoundsOfTransformedPoints(const Vector3f* points, const Matrix4x4f& matrix)
{
    // Starting from the first point avoids the need for an artificial empty box. The result
    // doesn't depend on corner order, so either corner function can supply the eight points.
    MinMaxBox bounds{MatrixMultiplyPoint(matrix, points[0]), MatrixMultiplyPoint(matrix, points[0])};
    for (int i = 1; i < 8; ++i)
    {
        const Vector3f point = MatrixMultiplyPoint(matrix, points[i]);
        for (int axis = 0; axis < 3; ++axis)
        {
            bounds.min[axis] = std::min(bounds.min[axis], point[axis]);
            bounds.max[axis] = std::max(bounds.max[axis], point[axis]);
        }
    }
    return bounds;
}
} // namespace

AABB TransformBoxViaCorners(const AABB& box, const Matrix4x4f& matrix)
{
    Vector3f corners[8];
    BoxCornerPoints(box, corners);
    const MinMaxBox bounds = BoundsOfTransformedPoints(corners, matrix);
    return AABB((bounds.min + bounds.max) * 0.5f, (bounds.max - bounds.min) * 0.5f);
}

MinMaxBox TransformAABBByCorners(const MinMaxBox& box, const Matrix4x4f& matrix)
{
    Vector3f corners[8];
    MinMaxBoxCornerPoints(box, corners);
    return BoundsOfTransformedPoints(corners, matrix);
}

AABB BoxIntoLocalSpace(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f inverse;
    // The conjugate is the inverse only for a unit quaternion. The position is subtracted before
    // rotating, which undoes a placement that rotates and then translates; scale is not undone.
    QuaternionToMatrix3x3(Conjugate(rotation), inverse);
    const Vector3f offset = box.m_Center - position;
    AABB local;
    for (int row = 0; row < 3; ++row)
    {
        float center = 0.0f;
        float extent = 0.0f;
        for (int column = 0; column < 3; ++column)
        {
            center += inverse.Get(row, column) * offset[column];
            extent += std::fabs(inverse.Get(row, column)) * box.m_Extent[column];
        }
        local.m_Center[row] = center;
        local.m_Extent[row] = extent;
    }
    return local;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product's length is the parallelogram's area, and the triangle is half of it.
    // Points on one line give 0.
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

// Narrows the ray's interval by one pair of faces per axis. From x = -5 along +x, a box at 0 with
// extent 1 gives tMin 4 and tMax 6. tMin is negative when the origin is inside. Parameters count
// in lengths of the direction vector, and after a miss the outputs hold unfinished values.
bool RayThroughBox(const Ray& ray, const AABB& box, float& tMin, float& tMax)
{
    tMin = -std::numeric_limits<float>::infinity();
    tMax = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        // Parallel to the slab: inside it the other axes decide. (Dividing by
        // zero would order itself out too, but not for an origin exactly on
        // a face, where it gives no number.)
        if (ray.direction[axis] == 0.0f)
        {
            if (std::fabs(ray.origin[axis] - box.m_Center[axis]) > box.m_Extent[axis])
                return false;
            continue;
        }
        const float inverse = 1.0f / ray.direction[axis];
        float t0 = (box.m_Center[axis] - ray.origin[axis] - box.m_Extent[axis]) * inverse;
        float t1 = (box.m_Center[axis] - ray.origin[axis] + box.m_Extent[axis]) * inverse;
        // A negative direction meets the max face first.
        if (t0 > t1)
            std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMax < tMin || tMax < 0.0f)
            return false;
    }
    return true;
}

// Only hits ahead of the origin count, so an origin on the plane itself fails. When the ray is not
// parallel, t is written even if the result is false.
bool RayHitsPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float denominator = Dot(plane.m_Normal, ray.direction);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    t = -plane.GetDistanceToPoint(ray.origin) / denominator;
    return t > 0.0f;
}

// The vertices of all polygons lie back to back, with counts giving each one's share. The rect
// holds min x, y, z and then max x, y, z, and it is only ever grown before the final clamp, so the
// caller must seed it. Clipping comes before projecting because a vertex with negative w would
// land mirrored.
void ProjectedPolygonRect(const Vector3f* vertices, const int* counts, int polygonCount, const Plane& plane,
                          const Matrix4x4f& matrix, float* rect)
{
    dynamic_array<Vector3f> polygon(kMemTempAlloc);
    dynamic_array<Vector3f> clipped(kMemTempAlloc);
    dynamic_array<Vector3f> edgePoints(kMemTempAlloc);
    for (int p = 0; p < polygonCount; ++p)
    {
        polygon.assign(vertices, vertices + counts[p]);
        // Advanced before the clip test, so that a rejected polygon still moves on to the next
        // one's vertices.
        vertices += counts[p];
        if (!ClipPolygonAgainstPlane(polygon, plane, clipped, edgePoints))
            continue;
        for (const Vector3f& vertex : clipped)
        {
            const Vector3f projected = MatrixProjectPoint(matrix, vertex);
            for (int axis = 0; axis < 3; ++axis)
            {
                rect[axis] = std::min(rect[axis], projected[axis]);
                rect[3 + axis] = std::max(rect[3 + axis], projected[axis]);
            }
        }
    }
    // Only x and y are limited to the clip square; the depths in slots 2 and 5 stay as found. A
    // rect wholly off to one side ends up inverted: x from 2 to 3 becomes min 2, max 1.
    rect[0] = std::max(rect[0], -1.0f);
    rect[1] = std::max(rect[1], -1.0f);
    rect[3] = std::min(rect[3], 1.0f);
    rect[4] = std::min(rect[4], 1.0f);
}

void MinMaxBoxCornerPoints(const MinMaxBox& box, Vector3f* corners)
{
    for (int i = 0; i < 8; ++i)
    {
        // Goes round each z face in the order used by FrustumCornerPoints: min-min, max-min,
        // max-max, min-max.
        const bool maxX = i % 4 == 1 || i % 4 == 2;
        const bool maxY = i % 4 >= 2;
        corners[i] =
            Vector3f(maxX ? box.max.x : box.min.x, maxY ? box.max.y : box.min.y, i >= 4 ? box.max.z : box.min.z);
    }
}

// Among the planes the point is behind, picks the one it is least far behind and returns that as a
// positive length. Distances of -2, -7 and 3 give 2; a point behind no plane gives 0.
float PointOutsideDistance(const Vector3f& point, const Plane* planes, int count)
{
    float nearest = 0.0f;
    bool outside = false;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && (!outside || distance > nearest))
        {
            nearest = distance;
            outside = true;
        }
    }
    return -nearest;
}

// The fractions run along the edges from the near corner (0) to the far corner (1). Both ends are
// copied before anything is written, so the slice may be the same array as the corners.
void FrustumSliceCorners(const Vector3f* corners, float a, float b, Vector3f* slice)
{
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f nearCorner = corners[i];
        const Vector3f toFar = corners[i + 4] - nearCorner;
        slice[i] = nearCorner + toFar * a;
        slice[i + 4] = nearCorner + toFar * b;
    }
}

namespace
{
// Expands along the first row: each entry is multiplied by the determinant of the 3x3 block left
// without its row and column, with the sign flipping from column to column.
double Determinant4(const double m[4][4])
{
    double result = 0.0;
    for (int column = 0; column < 4; ++column)
    {
        double minor[3][3];
        for (int row = 1; row < 4; ++row)
            for (int c = 0, k = 0; c < 4; ++c)
                if (c != column)
                    minor[row - 1][k++] = m[row][c];
        const double det3 = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                            minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                            minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
        result += (column % 2 == 0 ? 1.0 : -1.0) * m[0][column] * det3;
    }
    return result;
}

bool SphereHolds(const Vector3f& center, float squaredRadius, const Vector3f& a, const Vector3f& b)
{
    return SqrMagnitude(a - center) <= squaredRadius && SqrMagnitude(b - center) <= squaredRadius;
}
} // namespace

void SliceBoundingSphere(const Vector3f* corners, Vector3f& center, float& radius)
{
    const Vector3f points[4] = {corners[0], corners[3], corners[5], corners[7]};
    // Tries the far face's diagonal, corners 5 and 7, as the diameter first. Comparing squared
    // lengths puts off the square root until a sphere is accepted.
    center = (points[2] + points[3]) * 0.5f;
    float squared = SqrMagnitude(points[2] - center);
    if (SphereHolds(center, squared, points[0], points[1]))
    {
        radius = std::sqrt(squared);
        return;
    }
    center = (points[0] + points[1]) * 0.5f;
    squared = SqrMagnitude(points[0] - center);
    if (SphereHolds(center, squared, points[2], points[3]))
    {
        radius = std::sqrt(squared);
        return;
    }
    // The sphere through the four points.
    double rows[4][4];
    const auto fill = [&](int columnOfSquare, bool withOne) {
        for (int k = 0; k < 4; ++k)
        {
            const double xyz[3] = {points[k].x, points[k].y, points[k].z};
            const double s = xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2];
            for (int c = 0, axis = 0; c < 4; ++c)
            {
                if (c == columnOfSquare)
                    rows[k][c] = s;
                else if (withOne && c == 3)
                    rows[k][c] = 1.0;
                else
                    rows[k][c] = xyz[axis++];
            }
        }
    };
    fill(-1, true);
    const double a = Determinant4(rows);
    fill(0, true);
    const double dx = Determinant4(rows);
    fill(1, true);
    const double dy = Determinant4(rows);
    fill(2, true);
    const double dz = Determinant4(rows);
    fill(0, false);
    const double c = Determinant4(rows);
    const double cx = dx * 0.5 / a, cy = dy * 0.5 / a, cz = dz * 0.5 / a;
    center = Vector3f(float(cx), float(cy), float(cz));
    radius = float(std::sqrt(cx * cx + cy * cy + cz * cz - c / a));
}

// Both ends of the segment count as crossings. With a at distance 2 and b at -6, the denominator
// is -8 and t is 0.25. A segment nearly parallel to the plane, or very short, reports no crossing,
// and the point is left unwritten.
bool SegmentCrossesPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f delta = b - a;
    const float denominator = Dot(plane.m_Normal, delta);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    const float t = -plane.GetDistanceToPoint(a) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + delta * t;
    return true;
}

// Walks the edges, adding a crossing wherever an edge changes sides and then the edge's end if it
// is inside, which keeps the outline in order. The input must not be the clipped array, since that
// is cleared first. The edge points are appended without clearing, so a caller can collect the cut
// of several polygons. A polygon that merely touches the plane may return true with fewer than
// three points.
bool ClipPolygonAgainstPlane(const dynamic_array<Vector3f>& polygon, const Plane& plane,
                             dynamic_array<Vector3f>& clipped, dynamic_array<Vector3f>& newEdgePoints)
{
    clipped.clear();
    const size_t count = polygon.size();
    if (count < 3)
        return false;
    for (size_t k = 0; k < count; ++k)
    {
        const Vector3f& from = polygon[k];
        const Vector3f& to = polygon[(k + 1) % count];
        const bool fromInside = plane.GetDistanceToPoint(from) >= 0.0f;
        const bool toInside = plane.GetDistanceToPoint(to) >= 0.0f;
        Vector3f crossing;
        if (fromInside != toInside && SegmentCrossesPlane(from, to, plane, crossing))
        {
            clipped.push_back(crossing);
            newEdgePoints.push_back(crossing);
        }
        if (toInside)
            clipped.push_back(to);
    }
    return !clipped.empty();
}

namespace
{
// The exit parameter of the ray through the box; false when it misses.
bool RayExitThroughBox(const Vector3f& origin, const Vector3f& direction, const MinMaxBox& box, float& exit)
{
    constexpr float kHuge = 1e30f;
    float tMin = -kHuge, tMax = kHuge;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Almost parallel to this pair of faces: the axis can only rule the ray out, not shorten
        // it.
        if (std::fabs(direction[axis]) <= 1e-10f)
        {
            if (origin[axis] < box.min[axis] || origin[axis] > box.max[axis])
                return false;
            continue;
        }
        float t0 = (box.min[axis] - origin[axis]) / direction[axis];
        float t1 = (box.max[axis] - origin[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        tMin = std::max(tMin, std::max(t0, -kHuge));
        tMax = std::min(tMax, std::min(t1, kHuge));
    }
    // A negative tMax puts the box behind the origin. A negative tMin is accepted, because the
    // origin may lie inside the box.
    if (tMax < tMin || tMax < 0.0f)
        return false;
    exit = tMax;
    return true;
}
} // namespace

// Collects points that span the slice cut down to the bounds, plus its extension toward the light
// as far as the bounds reach. The slice's faces are clipped by the six sides in turn, and each
// remaining point is then added along with its exit point. Points are appended and may repeat,
// since neighboring faces share corners.
void DirectionalCasterHull(const Vector3f* slice, const Vector3f& lightDirection, const MinMaxBox& bounds,
                           dynamic_array<Vector3f>& points)
{
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    const Plane clipPlanes[6] = {
        Plane(Vector3f(0, 1, 0), -bounds.min.y), Plane(Vector3f(0, -1, 0), bounds.max.y),
        Plane(Vector3f(1, 0, 0), -bounds.min.x), Plane(Vector3f(-1, 0, 0), bounds.max.x),
        Plane(Vector3f(0, 0, 1), -bounds.min.z), Plane(Vector3f(0, 0, -1), bounds.max.z),
    };
    dynamic_array<dynamic_array<Vector3f>> polygons(kMemTempAlloc);
    for (const auto& face : kFaces)
    {
        dynamic_array<Vector3f>& polygon = polygons.emplace_back(kMemTempAlloc);
        for (int corner : face)
            polygon.push_back(slice[corner]);
    }
    dynamic_array<Vector3f> clipped(kMemTempAlloc);
    for (int p = 0; p < 6; ++p)
    {
        // Shared by all polygons for this one plane, so it gathers the whole outline of the hole
        // the plane cuts.
        dynamic_array<Vector3f> edgePoints(kMemTempAlloc);
        dynamic_array<dynamic_array<Vector3f>> kept(kMemTempAlloc);
        for (const dynamic_array<Vector3f>& polygon : polygons)
        {
            if (ClipPolygonAgainstPlane(polygon, clipPlanes[p], clipped, edgePoints))
                kept.emplace_back(clipped);
        }
        // The hole is closed with a new polygon so that later planes can cut it as well. After the
        // last plane nothing is left to cut, and its crossing points are already in the clipped
        // faces. The points come in the order the faces were cut, not sorted round the hole.
        if (p < 5 && !edgePoints.empty())
            kept.emplace_back(edgePoints);
        polygons.swap(kept);
    }
    const Vector3f towardLight = -lightDirection;
    for (const dynamic_array<Vector3f>& polygon : polygons)
    {
        for (const Vector3f& point : polygon)
        {
            points.push_back(point);
            float exit;
            // For light falling along (0, -1, 0), a point at y = 2 under bounds ending at y = 10
            // has exit 8 and adds a second point at y = 10.
            if (RayExitThroughBox(point, towardLight, bounds, exit))
                points.push_back(point - lightDirection * exit);
        }
    }
}

bool SphereTouchesPlacedBox(const AABB& localBox, const Matrix4x4f& m, uint32_t transformType,
                            const SphereBounds& sphere)
{
    constexpr uint32_t kNonUniformScale = 2;
    if ((transformType & kNonUniformScale) == 0)
    {
        // With uniform scale the sphere is moved into the box's space. Each axis vector carries
        // the scale s, so its dot product is s times too long and the result still has to be
        // divided by s, hence the squared factor. For s = 2, an offset of 6 along x gives 12 *
        // 0.25 = 3, and a radius of 1 becomes 0.5.
        const float scale = transformType != 0 ? 1.0f / Magnitude(m.GetAxisX()) : 1.0f;
        const Vector3f offset = sphere.center - m.GetPosition();
        const Vector3f local =
            Vector3f(Dot(m.GetAxisX(), offset), Dot(m.GetAxisY(), offset), Dot(m.GetAxisZ(), offset)) * (scale * scale);
        const float radius = sphere.radius * scale;
        return SqrDistancePointToAABB(local, localBox) < radius * radius;
    }
    // Uneven scale would turn the sphere into an ellipsoid in local space, so this path works in
    // world space instead.
    const Vector3f delta = sphere.center - MatrixMultiplyPoint(m, localBox.m_Center);
    if (SqrMagnitude(delta) < sphere.radius * sphere.radius)
        return true;
    const Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    Vector3f directions[3];
    float halfSizes[3];
    for (int j = 0; j < 3; ++j)
    {
        const float length = Magnitude(axes[j]);
        // A collapsed axis gets a zero direction, so its gap below is 0 and it doesn't separate
        // the two by itself.
        directions[j] = length > 0.0f ? axes[j] / length : Vector3f(0, 0, 0);
        halfSizes[j] = localBox.m_Extent[j] * length;
    }
    // The largest cosine between two axes: 0 when all are perpendicular, as they are without
    // shear.
    const float skew =
        std::max({std::fabs(Dot(directions[0], directions[1])), std::fabs(Dot(directions[0], directions[2])),
                  std::fabs(Dot(directions[1], directions[2]))});
    const bool skewed = skew > 1e-4f;
    if (skewed)
    {
        // Face normals: the rows of the inverse of the unit-axes matrix, with
        // the box's extents projected onto them.
        Matrix4x4f unitAxes;
        unitAxes.SetIdentity();
        unitAxes.SetAxes(directions[0], directions[1], directions[2]);
        Matrix4x4f inverse;
        Matrix4x4f::Invert(unitAxes, inverse);
        for (int j = 0; j < 3; ++j)
        {
            Vector3f normal(inverse.Get(j, 0), inverse.Get(j, 1), inverse.Get(j, 2));
            const float length = Magnitude(normal);
            normal = length > 0.0f ? normal / length : normal;
            directions[j] = normal;
            halfSizes[j] = 0.0f;
            for (int k = 0; k < 3; ++k)
                halfSizes[j] += std::fabs(Dot(axes[k] * localBox.m_Extent[k], normal));
        }
    }
    float gaps[3];
    // How far the sphere's center lies beyond the box's faces in each direction; 0 when it is
    // between them.
    for (int j = 0; j < 3; ++j)
        gaps[j] = std::max(0.0f, std::fabs(Dot(delta, directions[j])) - std::fabs(halfSizes[j]));
    // Gaps along slanted directions cannot be summed as squares. The largest one never exceeds the
    // true distance, so a sphere near an edge or corner may be accepted without touching, but one
    // that overlaps isn't dropped.
    if (skewed)
        return std::max({gaps[0], gaps[1], gaps[2]}) < sphere.radius;
    // Perpendicular gaps combine by Pythagoras. Gaps of 3, 4 and 0 give 25, which a radius of 5
    // only reaches and so does not count as touching.
    return gaps[0] * gaps[0] + gaps[1] * gaps[1] + gaps[2] * gaps[2] < sphere.radius * sphere.radius;
}
