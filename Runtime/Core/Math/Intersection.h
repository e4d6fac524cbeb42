#pragma once

#include "Runtime/Core/Math/Ray.h"

// Whether the ray meets the triangle (a, b, c) at or ahead of its origin,
// from either side, and the ray parameter t where it does. A ray (nearly)
// parallel to the triangle's plane, whose determinant's magnitude is below
// 1e-6, never hits.
bool RayHitsTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
