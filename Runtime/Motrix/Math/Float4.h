#pragma once

#include <cfloat>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace motrix
{
// Four single-precision lanes, 16-byte aligned, the unit of all arithmetic in
// the evaluation core: positions and scales (x, y, z, the fourth lane carried
// along) and quaternions (x, y, z, w).
struct alignas(16) float4
{
    float x;
    float y;
    float z;
    float w;

    friend constexpr bool operator==(const float4&, const float4&) = default;
};

namespace detail
{
// The lanes as a compiler vector, so that the operators below compile to one
// four-wide instruction on every target.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes ToLanes(const float4& v)
{
    return __builtin_bit_cast(Lanes, v);
}

inline float4 FromLanes(Lanes v)
{
    return __builtin_bit_cast(float4, v);
}
} // namespace detail

inline float4 operator+(const float4& a, const float4& b)
{
    return detail::FromLanes(detail::ToLanes(a) + detail::ToLanes(b));
}

inline float4 operator-(const float4& a, const float4& b)
{
    return detail::FromLanes(detail::ToLanes(a) - detail::ToLanes(b));
}

inline float4 operator-(const float4& v)
{
    return detail::FromLanes(-detail::ToLanes(v));
}

// Lane by lane.
inline float4 operator*(const float4& a, const float4& b)
{
    return detail::FromLanes(detail::ToLanes(a) * detail::ToLanes(b));
}

inline float4 operator*(const float4& v, float s)
{
    return detail::FromLanes(detail::ToLanes(v) * s);
}

inline float4 operator*(float s, const float4& v)
{
    return v * s;
}

inline float4& operator+=(float4& a, const float4& b)
{
    return a = a + b;
}

inline float4& operator-=(float4& a, const float4& b)
{
    return a = a - b;
}

// Over all four lanes.
inline float Dot(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// 1 / sqrt(x) from the hardware estimate refined by two Newton-Raphson steps,
// which brings the estimate's 12 bits to full single precision.
inline float ReciprocalSqrt(float x)
{
#if defined(__SSE__)
    float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    float e = 1.0f / std::sqrt(x);
#endif
    e = e * (1.5f - 0.5f * x * e * e);
    return e * (1.5f - 0.5f * x * e * e);
}

// 1 / x from the hardware estimate refined by two Newton-Raphson steps; a
// zero x gives a non-number, as the estimate's refinement meets 0 * infinity.
inline float Reciprocal(float x)
{
#if defined(__SSE__)
    float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
#else
    float e = 1.0f / x;
#endif
    e = e * (2.0f - x * e);
    return e * (2.0f - x * e);
}

inline float4 Reciprocal(const float4& v)
{
    return {Reciprocal(v.x), Reciprocal(v.y), Reciprocal(v.z), Reciprocal(v.w)};
}

// Vector operations over the first three lanes; the results' fourth lane is 0.
inline float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

inline float4 Cross(const float4& a, const float4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// v scaled to unit length. A vector too short for the estimate becomes the
// zero vector instead of non-numbers, so that a degenerate direction (a
// straight limb's bend axis) turns nothing.
inline float4 Normalize3(const float4& v)
{
    const float lengthSquared = Dot3(v, v);
    if (lengthSquared < FLT_MIN)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float4 n = v * ReciprocalSqrt(lengthSquared);
    return {n.x, n.y, n.z, 0.0f};
}

inline float4 QuatIdentity()
{
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

// Hamilton product: a * b applies b first.
inline float4 QuatMul(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline float4 QuatConj(const float4& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// Divides by the length. A quaternion too short for the estimate (zero, or
// below the smallest normal float) becomes the identity instead of a
// non-number: a degenerate blend then leaves the rotation alone.
inline float4 QuatNormalize(const float4& q)
{
    const float lengthSquared = Dot(q, q);
    if (lengthSquared < FLT_MIN)
        return QuatIdentity();
    return q * ReciprocalSqrt(lengthSquared);
}

// q negated when it lies in the other hemisphere than reference (their dot
// product is negative), so that sums and interpolations of the two take the
// short way.
inline float4 QuatAlign(const float4& q, const float4& reference)
{
    return Dot(q, reference) < 0.0f ? -q : q;
}

// q moved towards the identity as w falls from 1 to 0.
inline float4 qweight(const float4& q, float w)
{
    return QuatNormalize({w * q.x, w * q.y, w * q.z, q.w});
}

// v (x, y, z) rotated by the unit quaternion q; the fourth lane is carried.
inline float4 QuatRotate(const float4& q, const float4& v)
{
    // v + 2w (u x v) + 2 u x (u x v), u the vector part of q.
    const float cx = 2.0f * (q.y * v.z - q.z * v.y);
    const float cy = 2.0f * (q.z * v.x - q.x * v.z);
    const float cz = 2.0f * (q.x * v.y - q.y * v.x);
    return {v.x + q.w * cx + (q.y * cz - q.z * cy), v.y + q.w * cy + (q.z * cx - q.x * cz),
            v.z + q.w * cz + (q.x * cy - q.y * cx), v.w};
}

// The shortest rotation that turns direction a onto direction b (first three
// lanes; lengths do not matter). Opposite directions give the zero
// quaternion, which normalises to the identity.
inline float4 RotationBetween(const float4& a, const float4& b)
{
    const float4 axis = Cross(a, b);
    return QuatNormalize({axis.x, axis.y, axis.z, Dot3(a, b) + std::sqrt(Dot3(a, a) * Dot3(b, b))});
}

// The rotation whose matrix has the columns x, y and z (the images of the
// three axes), by the four-case extraction that divides by the largest of
// the diagonal terms; normalised.
inline float4 QuatFromAxes(const float4& x, const float4& y, const float4& z)
{
    const float trace = x.x + y.y + z.z;
    float4 q;
    if (trace > 0.0f)
    {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
    }
    else if (x.x > y.y && x.x > z.z)
    {
        const float s = 2.0f * std::sqrt(1.0f + x.x - y.y - z.z);
        q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    }
    else if (y.y > z.z)
    {
        const float s = 2.0f * std::sqrt(1.0f + y.y - x.x - z.z);
        q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f + z.z - x.x - y.y);
        q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
    }
    return QuatNormalize(q);
}
} // namespace motrix
