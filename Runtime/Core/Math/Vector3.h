#pragma once

#include <cmath>

struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    friend constexpr bool operator==(const Vector3f&, const Vector3f&) = default;
};

constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3f operator-(const Vector3f& v)
{
    return {-v.x, -v.y, -v.z};
}
constexpr Vector3f operator*(const Vector3f& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3f operator*(float s, const Vector3f& v)
{
    return v * s;
}
constexpr Vector3f operator/(const Vector3f& v, float s)
{
    return {v.x / s, v.y / s, v.z / s};
}

constexpr float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(SqrMagnitude(v));
}

// Normalises without overflow or underflow for any finite input: components of
// magnitude 1e-5 or less count as zero, the zero vector yields (0, 1, 0) with
// invLength 0. invLength receives the reciprocal of the input's length.
Vector3f NormalizeRobust(const Vector3f& v, float& invLength);
