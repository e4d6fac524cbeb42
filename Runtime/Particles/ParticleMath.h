#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

// A point through the matrix, translation included.
inline Vector3f MultiplyPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return {m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
            m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
            m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3)};
}

// A direction through the matrix's 3x3 part.
inline Vector3f MultiplyVector(const Matrix4x4f& m, const Vector3f& v)
{
    return {m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
            m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
            m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z};
}
