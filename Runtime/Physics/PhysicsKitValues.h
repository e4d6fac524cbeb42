#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>

// The kit's vectors and rotations hold the same components as ours.
inline PhysicsKitVec3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

inline PhysicsKitQuat ToKit(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

inline Vector3f FromKit(const PhysicsKitVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

inline Quaternionf FromKit(const PhysicsKitQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The gravity scenes are made with and answered without physics settings.
constexpr Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);

// Radii, lengths and masses computed from scaled settings are at least this.
constexpr float kMinimumExtent = 0.00001f;

// A shape's first simulation filter word keeps its game object's layer in
// its low bits.
constexpr uint32_t kLayerBits = 0xFF;
