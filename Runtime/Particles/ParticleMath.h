/*
 * Applies a Matrix4x4f to points, directions and axis-aligned boxes, reading it as Get(row,
 * column) with the translation in column 3. The box function goes through MultiplyVector, so a
 * caller that wants the box moved as well must add the translation itself.
 */
#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cmath>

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

// The box of the eight corners of [min, max] through the matrix's 3x3 part.
inline void TransformBoundsByCorners(const Matrix4x4f& m, Vector3f& min, Vector3f& max)
{
    // The inverted start lets the first finite corner replace both ends on each axis.
    Vector3f lower(INFINITY, INFINITY, INFINITY);
    Vector3f upper(-INFINITY, -INFINITY, -INFINITY);
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 pick max over min for x, y and z: corner 5 is (max.x, min.y, max.z).
        const Vector3f point((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
        const Vector3f moved = MultiplyVector(m, point);
        for (int axis = 0; axis < 3; ++axis)
        {
            lower[axis] = moved[axis] < lower[axis] ? moved[axis] : lower[axis];
            upper[axis] = moved[axis] > upper[axis] ? moved[axis] : upper[axis];
        }
    }
    // Written last, since each corner reads both.
    min = lower;
    max = upper;
}
