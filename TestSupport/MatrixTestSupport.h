#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstring>

// Two matrices with the same sixteen values, bit for bit (no tolerance: the
// tests that use it expect a matrix to be passed on unchanged).
inline bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}
