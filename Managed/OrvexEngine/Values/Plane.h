#pragma once

#include "Managed/OrvexEngine/Values/Bounds.h"

namespace OrvexEngine
{
// The points p with Dot(normal, p) + distance = 0; normal has unit length.
struct Plane
{
    Vector3 normal;
    float distance;

    static Plane New(Vector3 inNormal, Vector3 inPoint);
    Vector3 get_normal() const { return normal; }
    float get_distance() const { return distance; }
    // False with enter 0 for a parallel ray, false with enter <= 0 for a plane behind the origin.
    bool Raycast(Ray ray, float& enter) const;
};
} // namespace OrvexEngine
