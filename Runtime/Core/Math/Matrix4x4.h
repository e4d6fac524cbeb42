#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
struct Quaternionf;

// Kinds of scale that ClassifyScale tells apart.
enum TransformScaleKind
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};

// Column-major 4x4 matrix: element (row r, column c) is m_Data[c * 4 + r].
// Columns 0 to 2 are the images of the axes, column 3 the translation; a
// point p maps to M * (p, 1), a direction d to M * (d, 0).
class Matrix4x4f
{
public:
    float m_Data[16] = {};

    Matrix4x4f() = default;
    explicit Matrix4x4f(const Matrix3x3f& other);
    Matrix4x4f& operator=(const Matrix3x3f& other);

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    float Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Vector3f GetAxisX() const { return {Get(0, 0), Get(1, 0), Get(2, 0)}; }
    Vector3f GetAxisY() const { return {Get(0, 1), Get(1, 1), Get(2, 1)}; }
    Vector3f GetAxisZ() const { return {Get(0, 2), Get(1, 2), Get(2, 2)}; }
    Vector3f GetPosition() const { return {Get(0, 3), Get(1, 3), Get(2, 3)}; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetAxesAsRows(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    // M = M * S(scale) and M = M * T(translation).
    Matrix4x4f& Scale(const Vector3f& scale);
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& operator*=(const Matrix4x4f& other);
    Matrix4x4f& Transpose();

    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The inverse of SetTR for a unit quaternion.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // Projections map view space to the clip range -1..1 in z. They divide
    // without checks: degenerate arguments give infinities or NaNs.
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // The vertical bounds come top first; passing bottom first flips y.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    // fovY in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);

    bool IsIdentity(float tolerance) const;
    double GetDeterminant() const;

    // General inverse by Gauss-Jordan elimination with partial pivoting; only
    // an exactly zero pivot counts as singular. On failure the destination is
    // the zero matrix. The destination may be the source.
    static bool Invert(const Matrix4x4f& source, Matrix4x4f& destination);
    // Inverse of the upper 3x4 (the fourth row is taken as 0, 0, 0, 1); fails,
    // leaving the zero matrix, when det^2 < 1e-25. Source and destination must differ.
    static bool InvertAffine(const Matrix4x4f& source, Matrix4x4f& destination);
};

// out = a * b; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Affine product treating both fourth rows as (0, 0, 0, 1); out must differ from a and b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
void CopyMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination);
// destination may be the source.
void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination);
bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);
// Compares the lengths of the three axes; callers pass 0.00001.
TransformScaleKind ClassifyScale(const Matrix4x4f& m, float tolerance);
