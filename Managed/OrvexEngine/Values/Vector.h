/*
 * Defines the vectors as small structs passed by value, with the short arithmetic inline and the
 * longer methods left to Vector.cpp. The free operators at the end forward to the op_ functions,
 * so each calculation is written once and both spellings give the same result. Only set_Item
 * changes a vector in place; the other methods return new values or read the fields.
 */
#pragma once

// The script API's float vectors. Plain values with the layout of the
// engine's vectors: no gaps, a zero-filled value is the zero vector.

#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace OrvexEngine
{
// Vector2 names Vector3 in its conversions before that struct is defined. A declaration is enough
// for the signatures, but the bodies need the full type and so cannot be inline there.
struct Vector3;

// The squared length below which two vectors count as equal: 1e-5 * 1e-5 in single precision.
constexpr float kVectorEqualityEpsilon = 9.99999944e-11f;

struct Vector2
{
    // The text methods pass the address of x and a count, so the order and adjacency of the fields
    // matter.
    float x;
    float y;

    static Vector2 New(float x, float y) { return {x, y}; }
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    System::String* ToString() const;
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    float get_sqrMagnitude() const { return x * x + y * y; }
    // Saves the square root where only a comparison is needed: (3, 4) gives 25, and a length limit
    // of 6 is then tested as 36.
    static float SqrMagnitude(Vector2 a) { return a.x * a.x + a.y * a.y; }
    static Vector2 get_zero() { return {0.0f, 0.0f}; }
    static Vector2 get_one() { return {1.0f, 1.0f}; }
    static Vector2 get_up() { return {0.0f, 1.0f}; }
    static Vector2 get_right() { return {1.0f, 0.0f}; }
    static Vector2 op_Addition(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    static Vector2 op_Subtraction(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    static Vector2 op_Multiply(Vector2 a, float d) { return {a.x * d, a.y * d}; }
    // Division by zero does not throw: a nonzero component becomes an infinity and 0 / 0 becomes
    // NaN.
    static Vector2 op_Division(Vector2 a, float d) { return {a.x / d, a.y / d}; }
    static bool op_Equality(Vector2 a, Vector2 b);
    static bool op_Inequality(Vector2 a, Vector2 b);
    // Drops z, and the overload below sets it to 0, so (1, 2, 3) converted there and back is (1,
    // 2, 0).
    static Vector2 op_Implicit(Vector3 v);
    static Vector3 op_Implicit(Vector2 v);
};

struct Vector3
{
    float x;
    float y;
    float z;

    // With two arguments the vector lies in the z = 0 plane.
    static Vector3 New(float x, float y, float z = 0.0f) { return {x, y, z}; }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t);
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    static Vector3 Normalize(Vector3 v);
    // Returns a normalized copy and leaves this vector as it is; one too short to normalize gives
    // the zero vector.
    Vector3 get_normalized() const { return Normalize(*this); }
    System::String* ToString() const;
    System::String* ToString(System::String* format) const;
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Takes a square root, unlike SqrMagnitude of the difference, which is enough for ordering
    // distances.
    static float Distance(Vector3 a, Vector3 b);
    static float Magnitude(Vector3 v);
    static float SqrMagnitude(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    static Vector3 Min(Vector3 a, Vector3 b);
    static Vector3 Max(Vector3 a, Vector3 b);
    static Vector3 get_zero() { return {0.0f, 0.0f, 0.0f}; }
    static Vector3 get_one() { return {1.0f, 1.0f, 1.0f}; }
    // The named directions fix the axes: x points right, y up and z forward. Back, down and left
    // are their negatives.
    static Vector3 get_forward() { return {0.0f, 0.0f, 1.0f}; }
    static Vector3 get_back() { return {0.0f, 0.0f, -1.0f}; }
    static Vector3 get_up() { return {0.0f, 1.0f, 0.0f}; }
    static Vector3 get_down() { return {0.0f, -1.0f, 0.0f}; }
    static Vector3 get_left() { return {-1.0f, 0.0f, 0.0f}; }
    static Vector3 get_right() { return {1.0f, 0.0f, 0.0f}; }
    static Vector3 op_Addition(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static Vector3 op_Subtraction(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static Vector3 op_Multiply(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
    static Vector3 op_Division(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
    static bool op_Equality(Vector3 a, Vector3 b);
    static bool op_Inequality(Vector3 a, Vector3 b);
};

struct Vector4
{
    float x;
    float y;
    float z;
    float w;

    static Vector4 New(float x, float y, float z, float w) { return {x, y, z, w}; }
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    int32_t GetHashCode() const;
    bool Equals(System::Object* other) const;
    System::String* ToString() const;
    // The parentheses spell out left-to-right addition. Float addition is not associative, so
    // grouping the terms differently could change the last bits of the result.
    static float Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    // Goes through Dot, so it keeps the same order of additions; op_Equality for Vector4 rests on
    // this value.
    static float SqrMagnitude(Vector4 a) { return Dot(a, a); }
    float get_sqrMagnitude() const { return Dot(*this, *this); }
    static Vector4 get_zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Vector4 op_Subtraction(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    static Vector4 op_Division(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
    static bool op_Equality(Vector4 a, Vector4 b);
};

// Operators as compiled script code writes them.
inline Vector2 operator+(Vector2 a, Vector2 b)
{
    return Vector2::op_Addition(a, b);
}
inline Vector2 operator-(Vector2 a, Vector2 b)
{
    return Vector2::op_Subtraction(a, b);
}
// The scalar has to stand on the right, as there is no overload for float * Vector2.
inline Vector2 operator*(Vector2 a, float d)
{
    return Vector2::op_Multiply(a, d);
}
inline Vector2 operator/(Vector2 a, float d)
{
    return Vector2::op_Division(a, d);
}
inline Vector3 operator+(Vector3 a, Vector3 b)
{
    return Vector3::op_Addition(a, b);
}
inline Vector3 operator-(Vector3 a, Vector3 b)
{
    return Vector3::op_Subtraction(a, b);
}
inline Vector3 operator*(Vector3 a, float d)
{
    return Vector3::op_Multiply(a, d);
}
inline Vector3 operator/(Vector3 a, float d)
{
    return Vector3::op_Division(a, d);
}
// Used by op_Equality to form the difference. Vector4 has subtraction and division but no addition
// or scaling operator.
inline Vector4 operator-(Vector4 a, Vector4 b)
{
    return Vector4::op_Subtraction(a, b);
}
inline Vector4 operator/(Vector4 a, float d)
{
    return Vector4::op_Division(a, d);
}
} // namespace OrvexEngine
