/*
 * Builds, combines, inverts and classifies 4x4 matrices that act on column vectors, with
 * translation in column 3. The setters return the matrix itself so calls can be chained. General
 * products, transposes and Invert work from a copy, so their output may be one of their inputs.
 * MultiplyMatrices3x4 and InvertAffine write their output while still reading, so they need a
 * separate destination.
 */
#include "Runtime/Core/Math/Matrix4x4.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float kPI = 3.1415927f;

// Swaps two work rows when the lower one has the larger magnitude in the
// pivot column; equal magnitudes keep the order.
void ExchangeIfLarger(float*& upper, float*& lower, int column)
{
    // Only the pointers trade places; the floats stay where they are in the work array.
    if (std::fabs(lower[column]) > std::fabs(upper[column]))
        std::swap(upper, lower);
}

// row -= factor * pivotRow over the left columns [firstLeft, 4) and over the
// right-hand columns where the pivot row is non-zero.
void EliminateColumn(float* row, const float* pivotRow, int column, int firstLeft)
{
    // Callers have already rejected a zero pivot, which this divides by. The entry in the pivot
    // column is not cleared, because firstLeft starts after it and no later step reads it.
    const float factor = row[column] / pivotRow[column];
    for (int k = firstLeft; k < 4; ++k)
        row[k] -= factor * pivotRow[k];
    for (int k = 4; k < 8; ++k)
        if (pivotRow[k] != 0.0f)
            row[k] -= factor * pivotRow[k];
}

void SubtractScaledRight(float* row, const float* other, float factor)
{
    for (int k = 4; k < 8; ++k)
        row[k] -= other[k] * factor;
}

void ScaleRight(float* row, float factor)
{
    for (int k = 4; k < 8; ++k)
        row[k] *= factor;
}

// Sums a determinant's products separately by sign so that large terms of
// opposite sign cancel only once, at the end.
struct SignedSum
{
    float positive = 0.0f;
    float negative = 0.0f;

    void Add(float value) { (value >= 0.0f ? positive : negative) += value; }
    float Total() const { return positive + negative; }
};

float Determinant3x3BySarrus(const Matrix4x4f& m)
{
    SignedSum sum;
    sum.Add(m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2));
    sum.Add(m.Get(0, 1) * m.Get(1, 2) * m.Get(2, 0));
    sum.Add(m.Get(0, 2) * m.Get(1, 0) * m.Get(2, 1));
    sum.Add(-m.Get(0, 2) * m.Get(1, 1) * m.Get(2, 0));
    sum.Add(-m.Get(0, 1) * m.Get(1, 0) * m.Get(2, 2));
    sum.Add(-m.Get(0, 0) * m.Get(1, 2) * m.Get(2, 1));
    return sum.Total();
}

// The arguments are the nine elements row by row, expanded along the first row.
double Determinant3x3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

Matrix4x4f& SetPerspectiveDepth(Matrix4x4f& m, float zNear, float zFar)
{
    // With w = -z, depth -zNear maps to -1 and -zFar to +1 after the divide. For near 1 and far 3
    // the terms are -2 and -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3.
    m.Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    m.Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    m.Get(3, 2) = -1.0f;
    m.Get(3, 3) = 0.0f;
    return m;
}
} // namespace

Matrix4x4f::Matrix4x4f(const Matrix3x3f& other)
{
    *this = other;
}

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& other)
{
    // Supplies the fourth row and column, which the copy below does not write.
    SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = other.Get(row, column);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    return SetScale(Vector3f(1.0f, 1.0f, 1.0f));
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndAxes(Vector3f(), x, y, z);
}

Matrix4x4f& Matrix4x4f::SetAxesAsRows(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // For perpendicular unit axes, having them as rows gives the inverse of the rotation that
    // SetAxes builds.
    SetAxes(a, b, c);
    return Transpose();
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                           const Vector3f& z)
{
    // Treating the position as a fourth column lets one loop fill everything; the bottom row
    // becomes 0, 0, 0, 1.
    const Vector3f columns[4] = {x, y, z, position};
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = columns[column][row];
        Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    *this = Matrix4x4f();
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    Get(0, 3) = translation.x;
    Get(1, 3) = translation.y;
    Get(2, 3) = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    // Scaling the columns equals multiplying by a scale matrix on the right, so the scale acts
    // before the existing transform.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            Get(row, column) *= scale[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& translation)
{
    // Multiplies by a translation on the right, so the offset is taken along the matrix's own
    // axes. Row 3 is included, which keeps the result right for projections too.
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * translation.x + Get(row, 1) * translation.y + Get(row, 2) * translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    MultiplyMatrices4x4(*this, other, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    TransposeMatrix4x4(*this, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(rotation, *this);
    Get(0, 3) = position.x;
    Get(1, 3) = position.y;
    Get(2, 3) = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    // Scaling the three rotation columns gives translation * rotation * scale; column 3 is left
    // out so the position is not scaled.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) *= scale[column];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    // The inverse of translation * rotation is the inverse rotation times the opposite
    // translation, which Translate appends on the right. The conjugate is the inverse only for a
    // unit quaternion.
    QuaternionToMatrix(Conjugate(rotation), *this);
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f();
    // Each axis maps its range to -1..1, so the two limits of a pair must differ. With left 0 and
    // right 800, the scale is 0.0025 and the offset -1, taking x = 800 to 1. The view looks down
    // negative z.
    Get(0, 0) = 2.0f / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    *this = Matrix4x4f();
    // Here top comes before bottom in the parameters, the reverse of SetOrtho. The terms in column
    // 2 shift an off-center window and are zero for a symmetric one.
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zNear + zFar) / (zFar - zNear);
    Get(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    Get(3, 2) = -1.0f;
    Get(3, 3) = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // The field of view is in degrees: 90 gives a half angle of pi/4 and a cotangent of 1.
    const float halfAngle = ((fovY * 0.5f) / 360.0f) * 2.0f * kPI;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow the call above, which clears the matrix and writes the plain cotangent here.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    *this = Matrix4x4f();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    return SetPerspectiveDepth(*this, zNear, zFar);
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            const float expected = row == column ? 1.0f : 0.0f;
            // The negated comparison makes a NaN element fail, where a plain "greater than" test
            // would let it through.
            if (!(std::fabs(Get(row, column) - expected) <= tolerance))
                return false;
        }
    return true;
}

double Matrix4x4f::GetDeterminant() const
{
    // Laplace expansion along the first row, every product in double.
    double result = 0.0;
    for (int column = 0; column < 4; ++column)
    {
        double minor[9];
        int n = 0;
        // Collects the 3x3 block left after removing row 0 and the current column, row by row as
        // Determinant3x3 expects.
        for (int row = 1; row < 4; ++row)
            for (int c = 0; c < 4; ++c)
                if (c != column)
                    minor[n++] = Get(row, c);
        const double cofactor =
            Determinant3x3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
        result += (column % 2 == 0 ? 1.0 : -1.0) * Get(0, column) * cofactor;
    }
    return result;
}

bool Matrix4x4f::Invert(const Matrix4x4f& source, Matrix4x4f& destination)
{
    // Gauss elimination on the source with the identity beside it: once the left half is reduced,
    // the right half holds the inverse.
    float work[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            work[r][c] = source.Get(r, c);
            work[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    float* row0 = work[0];
    float* row1 = work[1];
    float* row2 = work[2];
    float* row3 = work[3];

    auto fail = [&destination]() {
        destination = Matrix4x4f();
        return false;
    };

    // Working from the bottom up carries the largest magnitude to row0. For 1, 2, 5, 3 in column
    // 0, the 5 passes the 2 and then the 1. Large pivots limit rounding error.
    ExchangeIfLarger(row2, row3, 0);
    ExchangeIfLarger(row1, row2, 0);
    ExchangeIfLarger(row0, row1, 0);
    // The pivot is the largest entry left, so zero means the whole column is zero and the matrix
    // is singular.
    if (row0[0] == 0.0f)
        return fail();
    EliminateColumn(row1, row0, 0, 1);
    EliminateColumn(row2, row0, 0, 1);
    EliminateColumn(row3, row0, 0, 1);

    ExchangeIfLarger(row2, row3, 1);
    ExchangeIfLarger(row1, row2, 1);
    if (row1[1] == 0.0f)
        return fail();
    EliminateColumn(row2, row1, 1, 2);
    EliminateColumn(row3, row1, 1, 2);

    ExchangeIfLarger(row2, row3, 2);
    if (row2[2] == 0.0f)
        return fail();
    // Last elimination step; what remains in row3[3] is the final pivot.
    const float factor = row3[2] / row2[2];
    for (int k = 3; k < 8; ++k)
        row3[k] -= factor * row2[k];
    if (row3[3] == 0.0f)
        return fail();

    // Back substitution from the bottom row up. Each row loses its multiples of the rows below
    // before being divided by its own pivot. Only right halves change, so the left halves still
    // supply the original coefficients and pivots.
    ScaleRight(row3, 1.0f / row3[3]);
    SubtractScaledRight(row2, row3, row2[3]);
    ScaleRight(row2, 1.0f / row2[2]);
    SubtractScaledRight(row1, row3, row1[3]);
    SubtractScaledRight(row0, row3, row0[3]);
    SubtractScaledRight(row1, row2, row1[2]);
    ScaleRight(row1, 1.0f / row1[1]);
    SubtractScaledRight(row0, row2, row0[2]);
    SubtractScaledRight(row0, row1, row0[1]);
    ScaleRight(row0, 1.0f / row0[0]);

    // Reading through the pointers gives the rows in pivot order, whatever swaps took place in the
    // work array.
    const float* rows[4] = {row0, row1, row2, row3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            destination.Get(r, c) = rows[r][4 + c];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& source, Matrix4x4f& destination)
{
    const float det = Determinant3x3BySarrus(source);
    // The squared test ignores the sign and rejects magnitudes below about 3.2e-13. A uniform
    // scale of 1e-4 has determinant 1e-12 and passes; 1e-5 gives 1e-15 and is treated as singular.
    if (static_cast<double>(det * det) < 1e-25)
    {
        destination = Matrix4x4f();
        return false;
    }

    const float s = 1.0f / det;
    auto a = [&source](int r, int c) { return source.Get(r, c); };
    Matrix4x4f& d = destination;
    // The inverse of the 3x3 part is its transposed cofactors divided by the determinant.
    d.Get(0, 0) = (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * s;
    d.Get(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * s;
    d.Get(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * s;
    d.Get(1, 0) = (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * s;
    d.Get(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * s;
    d.Get(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * s;
    d.Get(2, 0) = (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * s;
    d.Get(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * s;
    d.Get(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * s;
    // Uses the inverse 3x3 part just written, so it must come after it. With scale 2 and
    // translation 6 along x, the result is -(0.5 * 6) = -3.
    for (int r = 0; r < 3; ++r)
        d.Get(r, 3) = -(d.Get(r, 0) * a(0, 3) + d.Get(r, 1) * a(1, 3) + d.Get(r, 2) * a(2, 3));
    // The source's bottom row is never read; it is taken to be 0, 0, 0, 1.
    d.Get(3, 0) = 0.0f;
    d.Get(3, 1) = 0.0f;
    d.Get(3, 2) = 0.0f;
    d.Get(3, 3) = 1.0f;
    return true;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            result.Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                                      a.Get(row, 2) * b.Get(2, column) + a.Get(row, 3) * b.Get(3, column);
    out = result;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            // The bottom row of b is taken as 0, 0, 0, 1, so a's translation enters only in column
            // 3.
            const float sum =
                a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
            out.Get(row, column) = column == 3 ? a.Get(row, 3) + sum : sum;
        }
        out.Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
}

void CopyMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination)
{
    destination = source;
}

void TransposeMatrix4x4(const Matrix4x4f& source, Matrix4x4f& destination)
{
    const Matrix4x4f copy = source;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            destination.Get(row, column) = copy.Get(column, row);
}

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // A NaN in either matrix makes them unequal, as in IsIdentity.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

TransformScaleKind ClassifyScale(const Matrix4x4f& m, float tolerance)
{
    const float lengths[3] = {Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ())};
    const double minLength = *std::min_element(lengths, lengths + 3);
    const double maxLength = *std::max_element(lengths, lengths + 3);
    const double tol = tolerance;
    // Every axis length must lie within the tolerance of 1. With 0.01, lengths of 0.995 and 1.005
    // still count as no scale.
    if (minLength >= 1.0 - tol && maxLength <= 1.0 + tol)
        return kNoScaleTransform;
    // A collapsed axis is answered here, before the ratio would divide by zero.
    if (minLength == 0.0)
        return kNonUniformScaleTransform;
    // Comparing longest to shortest ignores overall size: lengths 2, 2, 2 give 1 and are uniform
    // for a positive tolerance, while 1, 1, 2 give 2 and are non-uniform for tolerances up to 1.
    const float ratio = static_cast<float>(maxLength) / static_cast<float>(minLength);
    return static_cast<double>(ratio) >= 1.0 + tol ? kNonUniformScaleTransform : kUniformScaleTransform;
}
