/*
 * Basic 3x3 operations, with inversion handed to the 4x4 elimination code.
 */
#include "Runtime/Core/Math/Matrix3x3.h"

#include "Runtime/Core/Math/Matrix4x4.h"

#include <utility>

// Keeps the upper-left 3x3 block; the fourth row and column are dropped.
Matrix3x3f::Matrix3x3f(const Matrix4x4f& other)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
}

void Matrix3x3f::SetColumn(int column, const Vector3f& v)
{
    Get(0, column) = v.x;
    Get(1, column) = v.y;
    Get(2, column) = v.z;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    return SetScale(Vector3f(1.0f, 1.0f, 1.0f));
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    *this = Matrix3x3f();
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    return *this;
}

void Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
}

bool Matrix3x3f::Invert()
{
    // Widening fills the fourth row and column from the identity, so the inverse's upper-left
    // block is the 3x3 inverse. Using m as source and destination works because Invert copies its
    // source first.
    Matrix4x4f m(*this);
    const bool result = Matrix4x4f::Invert(m, m);
    *this = Matrix3x3f(m);
    return result;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool result = Invert();
    Transpose();
    return result;
}
