#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

// (x, y, z) is the vector part, w the scalar part. A rotation is a unit
// quaternion; no operation normalises its input unless it says so.
struct Quaternionf
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    friend constexpr bool operator==(const Quaternionf&, const Quaternionf&) = default;
};

// Hamilton product: p * q rotates by q first, then by p.
constexpr Quaternionf operator*(const Quaternionf& p, const Quaternionf& q)
{
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
            p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}
constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr Quaternionf operator-(const Quaternionf& q)
{
    return {-q.x, -q.y, -q.z, -q.w};
}
constexpr Quaternionf operator*(const Quaternionf& q, float s)
{
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// The inverse of a unit quaternion.
constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// Euler angles in radians; applied to a vector, z acts first, then x, then y.
Quaternionf EulerToQuaternion(const Vector3f& euler);
// Each angle of the result is in [0, 2pi).
Vector3f QuaternionToEuler(const Quaternionf& q);
// False in the two gimbal cases (the x angle at +-90 degrees), where all of
// the rotation about the vertical goes into y and z is 0.
bool MatrixToEuler(const Matrix3x3f& matrix, Vector3f& euler);

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
// The result is normalised.
void MatrixToQuaternion(const Matrix3x3f& matrix, Quaternionf& out);

// False when forward is (nearly) zero or parallel to up: the matrix form then
// writes the identity, the quaternion form leaves out untouched.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

// Takes the shorter arc; t is not clamped.
Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);
