#include "Runtime/Core/Math/Intersection.h"

#include <cmath>

bool RayHitsTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    constexpr float kParallelEpsilon = 1e-6f;
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.direction, edge2);
    const float determinant = Dot(edge1, p);
    if (std::fabs(determinant) < kParallelEpsilon)
        return false;
    const float inverse = 1.0f / determinant;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, edge1);
    const float v = Dot(ray.direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // The distance along the ray is not bounded: camera rays are unit long
    // and meet the UI far beyond one unit.
    t = Dot(edge2, q) * inverse;
    return t >= 0.0f;
}
