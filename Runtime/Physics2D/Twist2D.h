#pragma once

#include "Runtime/Core/Math/Quaternion.h"

#include <cmath>

// The angle of a rotation about world z, the only rotation the 2D world
// knows; the rotation is taken with a non-negative w.
inline float TwistAngle(Quaternionf rotation)
{
    if (rotation.w < 0.0f)
        rotation = -rotation;
    return 2.0f * std::atan2(rotation.z, rotation.w);
}

inline Quaternionf RotationAboutZ(float radians)
{
    return Quaternionf{0.0f, 0.0f, std::sin(radians * 0.5f), std::cos(radians * 0.5f)};
}

// The rotation whose twist about z is angle, keeping any tilt of rotation.
inline Quaternionf TwistTo(const Quaternionf& rotation, float angle)
{
    const Quaternionf positive = rotation.w < 0.0f ? -rotation : rotation;
    return RotationAboutZ(angle - TwistAngle(positive)) * positive;
}
