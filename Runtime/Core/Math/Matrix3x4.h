#pragma once

// Three rows and four columns of floats, stored column by column: element
// (row, column) is float row + 3 * column.
class Matrix3x4f
{
public:
    float m_Data[12] = {};

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }

    friend bool operator==(const Matrix3x4f&, const Matrix3x4f&) = default;
};
