#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Motrix/Math/Float4.h"

// Between the engine's vectors and quaternions and the evaluation core's lanes.
inline motrix::float4 ToFloat4(const Vector3f& v, float w)
{
    return {v.x, v.y, v.z, w};
}

inline motrix::float4 ToFloat4(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

inline Vector3f ToVector3(const motrix::float4& v)
{
    return {v.x, v.y, v.z};
}

inline Quaternionf ToQuaternion(const motrix::float4& q)
{
    return {q.x, q.y, q.z, q.w};
}
