#pragma once

#include "Runtime/Motrix/Math/Float4.h"

namespace motrix
{
// A transform: translation, rotation quaternion, scale.
struct xform
{
    float4 t;
    float4 q;
    float4 s;

    friend constexpr bool operator==(const xform&, const xform&) = default;
};

inline xform XformIdentity()
{
    return {{0.0f, 0.0f, 0.0f, 0.0f}, QuatIdentity(), {1.0f, 1.0f, 1.0f, 1.0f}};
}

// b placed in the space of a: b's translation is scaled and rotated by a.
inline xform operator*(const xform& a, const xform& b)
{
    return {a.t + QuatRotate(a.q, a.s * b.t), QuatNormalize(QuatMul(a.q, b.q)), a.s * b.s};
}

// The transform that undoes x: x * XformInverse(x) is the identity (for a
// scale without zero lanes).
inline xform XformInverse(const xform& x)
{
    const float4 s = Reciprocal(x.s);
    const float4 q = QuatConj(x.q);
    return {-(s * QuatRotate(q, x.t)), q, s};
}
} // namespace motrix
