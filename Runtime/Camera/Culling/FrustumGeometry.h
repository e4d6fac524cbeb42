#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Ray.h"

#include <cstdint>

class Matrix4x4f;
struct Quaternionf;

// Frustum planes always come in this order, with normals pointing inside.
enum FrustumPlane
{
    kPlaneLeft = 0,
    kPlaneRight,
    kPlaneBottom,
    kPlaneTop,
    kPlaneNear,
    kPlaneFar,
    kFrustumPlaneCount
};

// Four planes stored by component so that one box is tested against four
// planes at once. A partly used pack repeats the last plane, so no lane needs
// masking.
struct alignas(16) PlanePack
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

struct SphereBounds
{
    Vector3f center;
    float radius;
};

// The six planes of a world-to-clip matrix (clip z from -1 to 1), each divided
// by the length of its normal.
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane* planes);

inline int PlanePackCount(int planeCount)
{
    return (planeCount + 3) / 4;
}
// Fills PlanePackCount(count) packs; count > 0.
void BuildPlanePacks(const Plane* planes, int count, PlanePack* packs);

// True when the box is inside or intersects every plane; a box touching a
// plane from inside counts as inside. count <= 0 gives true.
bool BoxInsidePlanes(const AABB& box, const Plane* planes, int count);
inline bool BoxInsideSixPlanes(const AABB& box, const Plane* planes)
{
    return BoxInsidePlanes(box, planes, kFrustumPlaneCount);
}
// Only the planes whose bit (1 << index) is set in mask.
bool BoxInsideMaskedPlanes(const AABB& box, const Plane* planes, unsigned mask);
// The same test as BoxInsidePlanes, four planes at a time.
bool BoxInsidePlanePacks(const AABB& box, const PlanePack* packs, int planeCount);
// False when the sphere lies wholly outside some plane; touching counts as inside.
bool SphereInsidePlanePacks(const SphereBounds& sphere, const PlanePack* packs, int planeCount);

// Strict: a sphere that only touches the box does not count.
bool BoxTouchesSphere(const AABB& box, const SphereBounds& sphere);
// Touching boxes intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes do not overlap.
bool BoxesOverlapStrict(const AABB& a, const AABB& b);
float SqrDistancePointToAABB(const Vector3f& point, const AABB& box);

// Centre transformed as a point, extents by the absolute 3x3 part.
AABB TransformAABB(const AABB& box, const Matrix4x4f& matrix);

// The corners of the clip-space cube (-1..1) transformed by a clip-to-world
// matrix with division by w, near face first, counter-clockwise from the
// bottom left. A corner with |w| <= 1e-7 becomes the origin.
void FrustumCornerPoints(const Matrix4x4f& clipToWorld, Vector3f* corners);

// The matrix applied to a point (translation included, no division) and to a
// direction.
Vector3f MatrixMultiplyPoint(const Matrix4x4f& matrix, const Vector3f& point);
Vector3f MatrixMultiplyVector(const Matrix4x4f& matrix, const Vector3f& direction);
// The matrix applied to a point with division by w; |w| <= 1e-7 gives the origin.
Vector3f MatrixProjectPoint(const Matrix4x4f& matrix, const Vector3f& point);

struct MinMaxBox
{
    Vector3f min;
    Vector3f max;
};

// Widens the box to hold the bounds.
void GrowMinMaxBox(MinMaxBox& box, const AABB& bounds);

// Touching boxes overlap.
bool MinMaxBoxesOverlap(const MinMaxBox& a, const MinMaxBox& b);
// The common part of two boxes; false (region untouched) when they do not overlap.
bool MinMaxBoxOverlapRegion(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& region);
// Whether a lies inside b on every axis, faces included.
bool BoxWithinBox(const MinMaxBox& a, const MinMaxBox& b);
// Faces included.
bool BoxContainsPoint(const AABB& box, const Vector3f& point);
// The point of the box nearest to the given one and its squared distance;
// a point inside the box is its own nearest point at distance 0.
Vector3f NearestPointInBox(const Vector3f& point, const AABB& box, float& sqrDistance);
// The box around the eight transformed corners.
AABB TransformBoxViaCorners(const AABB& box, const Matrix4x4f& matrix);
MinMaxBox TransformAABBByCorners(const MinMaxBox& box, const Matrix4x4f& matrix);
// A world box seen from a frame at the position with the rotation: its
// centre in the frame and the extents of the rotated box.
AABB BoxIntoLocalSpace(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// (-,-,-), (+,-,-), (-,+,-), (+,+,-), then the same four with +z.
void BoxCornerPoints(const AABB& box, Vector3f* corners);
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// The slab test: the parameters where the ray enters and leaves the box;
// false when it misses or the box lies behind it.
bool RayThroughBox(const Ray& ray, const AABB& box, float& tMin, float& tMax);
// The parameter where the ray meets the plane, ahead of its origin only;
// false for a ray (nearly) parallel to the plane.
bool RayHitsPlane(const Ray& ray, const Plane& plane, float& t);

// Widens rect (min x, min y, min z, max x, max y, max z, coming in with the
// caller's start values) by the projection through the matrix of the part of
// each polygon inside the plane; then x and y are kept within -1..1.
// counts gives each polygon's vertex count, the vertices follow each other.
void ProjectedPolygonRect(const Vector3f* vertices, const int* counts, int polygonCount, const Plane& plane,
                          const Matrix4x4f& matrix, float* rect);

// Min corner first, then (max x, min y, min z), (max x, max y, min z),
// (min x, max y, min z), then the same four with max z.
void MinMaxBoxCornerPoints(const MinMaxBox& box, Vector3f* corners);

// Among the planes the point lies behind, the distance behind the nearest
// one; 0 when the point is inside every plane.
float PointOutsideDistance(const Vector3f& point, const Plane* planes, int count);

// The slice between fractions a and b of the way from each near corner to
// its far corner.
void FrustumSliceCorners(const Vector3f* corners, float a, float b, Vector3f* slice);
// The bounding sphere of a frustum slice, from its corners 0, 3, 5 and 7.
void SliceBoundingSphere(const Vector3f* corners, Vector3f& center, float& radius);

// The point where segment a-b crosses the plane; false when it is parallel or
// the crossing lies outside the segment.
bool SegmentCrossesPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);
// Sutherland-Hodgman: the part of the polygon inside the plane, with every
// crossing point also appended to newEdgePoints; false when nothing remains.
bool ClipPolygonAgainstPlane(const dynamic_array<Vector3f>& polygon, const Plane& plane,
                             dynamic_array<Vector3f>& clipped, dynamic_array<Vector3f>& newEdgePoints);
// The shadow casters' hull of a directional light: the frustum slice clipped
// by the scene bounds, each remaining point with its projection back toward
// the light onto the bounds. Appends to points.
void DirectionalCasterHull(const Vector3f* sliceCorners, const Vector3f& lightDirection, const MinMaxBox& bounds,
                           dynamic_array<Vector3f>& points);

// Whether a sphere touches a renderer's box given by its local bounds, world
// matrix and transform type (bit 1: non-uniform scale).
bool SphereTouchesPlacedBox(const AABB& localBox, const Matrix4x4f& worldMatrix, uint32_t transformType,
                            const SphereBounds& sphere);
