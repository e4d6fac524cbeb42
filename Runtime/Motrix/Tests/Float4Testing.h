#pragma once

#include "Runtime/Motrix/Math/Float4.h"

#include <gtest/gtest.h>

#include <cmath>

// EXPECT_TRUE(Float4Near(a, b, tolerance)): every lane within the tolerance,
// with both values printed when not.
inline testing::AssertionResult Float4Near(const motrix::float4& actual, const motrix::float4& expected,
                                           float tolerance)
{
    const float lanes[4][2] = {
        {actual.x, expected.x}, {actual.y, expected.y}, {actual.z, expected.z}, {actual.w, expected.w}};
    for (const auto& lane : lanes)
    {
        if (!(std::fabs(lane[0] - lane[1]) <= tolerance))
        {
            return testing::AssertionFailure()
                   << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ") vs ("
                   << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << ")";
        }
    }
    return testing::AssertionSuccess();
}

inline motrix::float4 Normalized(const motrix::float4& q)
{
    const float length = std::sqrt(motrix::Dot(q, q));
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The rotation by angle radians about axis (of any length), with the
// library's sine and cosine.
inline motrix::float4 AxisAngle(const motrix::float4& axis, float angle)
{
    const float scale = std::sin(0.5f * angle) / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    return {axis.x * scale, axis.y * scale, axis.z * scale, std::cos(0.5f * angle)};
}
