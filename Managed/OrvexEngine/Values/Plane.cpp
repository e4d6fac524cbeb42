/*
 * Builds a plane from a normal and a point, and intersects rays with it by solving Dot(normal,
 * origin + enter * direction) + distance = 0 for enter.
 */
#include "Managed/OrvexEngine/Values/Plane.h"

#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Platform/Moxtar/Metadata.h"

namespace OrvexEngine
{
Plane Plane::New(Vector3 inNormal, Vector3 inPoint)
{
    const Vector3 unit = Vector3::Normalize(inNormal);
    return {unit, -Vector3::Dot(unit, inPoint)};
}

bool Plane::Raycast(Ray ray, float& enter) const
{
    const float vdot = Vector3::Dot(ray.direction, normal);
    const float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (Mathf::Approximately(vdot, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    // From height 5 straight down onto the plane y = 0: ndot is -5, vdot is -1, enter is 5.
    enter = ndot / vdot;
    return enter > 0.0f;
}

static const auto s_PlaneClass = Moxtar::ClassBuilder<Plane>("OrvexEngine.dll", "OrvexEngine", "Plane")
                                     .Field("normal", &Plane::normal)
                                     .Field("distance", &Plane::distance);
} // namespace OrvexEngine
