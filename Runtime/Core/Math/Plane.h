#pragma once

#include "Runtime/Core/Math/Vector3.h"

// The plane of points p with Dot(m_Normal, p) + m_Distance = 0; points on the
// side the normal faces have a positive signed distance.
struct Plane
{
    Vector3f m_Normal;
    float m_Distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& normal, float distance) : m_Normal(normal), m_Distance(distance) {}

    constexpr float GetDistanceToPoint(const Vector3f& point) const { return Dot(m_Normal, point) + m_Distance; }
};
