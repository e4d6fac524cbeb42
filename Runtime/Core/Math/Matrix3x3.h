#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

// Column-major 3x3 matrix: element (row r, column c) is m_Data[c * 3 + r].
// A rotation maps column vectors; its columns are the images of the axes.
class Matrix3x3f
{
public:
    float m_Data[9] = {};

    Matrix3x3f() = default;
    explicit Matrix3x3f(const Matrix4x4f& other);

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Vector3f GetColumn(int column) const { return {Get(0, column), Get(1, column), Get(2, column)}; }
    void SetColumn(int column, const Vector3f& v);

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetScale(const Vector3f& scale);
    void Transpose();

    // A singular matrix becomes the zero matrix and the result is false.
    bool Invert();
    // The normal matrix of a transform: Invert, then transpose.
    bool InvertTranspose();
};
