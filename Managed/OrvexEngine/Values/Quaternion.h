#pragma once

// Rotations and 4x4 matrices of the script API, laid out as the engine's
// Quaternionf and Matrix4x4f so that natives take them by address.

#include "Managed/OrvexEngine/Values/Vector.h"

namespace OrvexEngine
{
struct Quaternion
{
    float x;
    float y;
    float z;
    float w;

    static Quaternion New(float x, float y, float z, float w) { return {x, y, z, w}; }
    static float Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    // The conjugate: not divided by the squared length.
    static Quaternion Inverse(Quaternion q);
    System::String* ToString() const;
    // Degrees, each in about [0, 360).
    Vector3 get_eulerAngles() const;
    static Quaternion Euler(float x, float y, float z);
    static Vector3 Internal_ToEulerRad(Quaternion q);
    static Quaternion Internal_FromEulerRad(Vector3 euler);
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    static Vector3 op_Multiply(Quaternion q, Vector3 v);
    // q and -q are unequal: their dot product is -1.
    static bool op_Inequality(Quaternion a, Quaternion b) { return Dot(a, b) <= 0.999999f; }
};

inline Vector3 operator*(Quaternion q, Vector3 v)
{
    return Quaternion::op_Multiply(q, v);
}

struct Matrix4x4
{
    // Column-major: mRC is row R, column C.
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;

    // No range check of its own: row 4 of column 0 reaches element 4.
    float get_Item(int32_t row, int32_t column) const { return get_Item(row + column * 4); }
    void set_Item(int32_t row, int32_t column, float value) { set_Item(row + column * 4, value); }
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    static Matrix4x4 Inverse(Matrix4x4 m);
    static Matrix4x4 Transpose(Matrix4x4 m);
    // False and the zero matrix when inMatrix is singular.
    static bool Invert(Matrix4x4 inMatrix, Matrix4x4& dest);
    Matrix4x4 get_inverse() const { return Inverse(*this); }
    Matrix4x4 get_transpose() const { return Transpose(*this); }
    bool get_isIdentity() const;
    Vector4 GetColumn(int32_t i) const;
    Vector4 GetRow(int32_t i) const;
    void SetColumn(int32_t i, Vector4 v);
    void SetRow(int32_t i, Vector4 v);
    Vector3 MultiplyPoint(Vector3 p) const;
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    static Matrix4x4 Scale(Vector3 v);
    static Matrix4x4 get_zero() { return {}; }
    static Matrix4x4 get_identity();
    static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
    System::String* ToString() const;
    System::String* ToString(System::String* format) const;
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar);
    static Matrix4x4 op_Multiply(const Matrix4x4& a, const Matrix4x4& b);
    static Vector4 op_Multiply(const Matrix4x4& m, Vector4 v);
    static bool op_Equality(const Matrix4x4& a, const Matrix4x4& b);
    static bool op_Inequality(const Matrix4x4& a, const Matrix4x4& b) { return !op_Equality(a, b); }

private:
    const float* Elements() const { return &m00; }
    float* Elements() { return &m00; }
};

inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b)
{
    return Matrix4x4::op_Multiply(a, b);
}
} // namespace OrvexEngine
