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
} // namespace motrix
