/*
 * Checks the matrix types against known results and against each other: inverses by multiplying
 * back, affine routines against the general ones, projections by sending points through them. The
 * helpers address elements by row and column, so the inputs do not depend on the order in memory.
 * Where an inversion is expected to fail, its output starts with nonzero elements, which shows
 * that the zeros found afterwards were written by the failing call.
 */
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    return m.SetIdentity();
}

// The determinant test relies on these scales: 2 * 0.5 * 3 = 3.
Matrix4x4f SampleTRS()
{
    Matrix4x4f m;
    return m.SetTRS(Vector3f(1.0f, -2.0f, 3.0f), EulerToQuaternion(Vector3f(0.3f, -1.1f, 0.7f)),
                    Vector3f(2.0f, 0.5f, 3.0f));
}

Matrix4x4f FromRows(const float (&rows)[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

void ExpectAllZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, m[i]) << "element " << i;
}

// Treats p as (x, y, z, 1) and divides by the resulting w, so a perspective matrix yields
// normalised device coordinates. The matrix and point must not give w = 0.
Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p, float& w)
{
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
    w = out[3];
    return {out[0] / w, out[1] / w, out[2] / w};
}
} // namespace

TEST(Matrix4x4Invert, InvertsRegularMatricesInPlaceOrNot)
{
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::Invert(Identity(), inverse));
    EXPECT_TRUE(inverse.IsIdentity(0.0f));

    const Matrix4x4f m = SampleTRS();
    ASSERT_TRUE(Matrix4x4f::Invert(m, inverse));
    Matrix4x4f product;
    MultiplyMatrices4x4(m, inverse, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    Matrix4x4f inPlace = m;
    ASSERT_TRUE(Matrix4x4f::Invert(inPlace, inPlace));
    // Zero tolerance: inverting a matrix onto itself must give exactly the elements of the
    // separate call.
    EXPECT_TRUE(MatricesApproximatelyEqual(inverse, inPlace, 0.0f));
}

TEST(Matrix4x4Invert, PivotsThroughRowExchanges)
{
    // Swaps x and y: every leading entry is zero until rows are exchanged.
    const Matrix4x4f swap = FromRows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::Invert(swap, inverse));
    EXPECT_TRUE(MatricesApproximatelyEqual(swap, inverse, 0.0f));

    // The nonzero elements are powers of two, so the reciprocals 1/2, 1/4, 1/8 and 1/16 are exact
    // and the product can be compared without tolerance.
    const Matrix4x4f cycle = FromRows({{0, 0, 0, 2}, {4, 0, 0, 0}, {0, 8, 0, 0}, {0, 0, 16, 0}});
    ASSERT_TRUE(Matrix4x4f::Invert(cycle, inverse));
    Matrix4x4f product;
    MultiplyMatrices4x4(cycle, inverse, product);
    EXPECT_TRUE(product.IsIdentity(0.0f));
}

TEST(Matrix4x4Invert, OnlyAnExactlyZeroPivotIsSingular)
{
    Matrix4x4f m = SampleTRS();
    // With column 0 entirely zero, no row exchange can supply a first pivot.
    m.Get(0, 0) = m.Get(1, 0) = m.Get(2, 0) = m.Get(3, 0) = 0.0f;
    Matrix4x4f inverse = Identity();
    EXPECT_FALSE(Matrix4x4f::Invert(m, inverse));
    ExpectAllZero(inverse);

    Matrix4x4f tiny;
    // The determinant is only 1e-30, but the pivots are not zero, so a cutoff for small values in
    // Invert would break this case.
    tiny.SetScale(Vector3f(1e-10f, 1e-10f, 1e-10f));
    ASSERT_TRUE(Matrix4x4f::Invert(tiny, inverse));
    EXPECT_FLOAT_EQ(1e10f, inverse.Get(0, 0));
}

TEST(Matrix4x4InvertAffine, FailsBelowTheSquaredDeterminantLimit)
{
    Matrix4x4f scale;
    Matrix4x4f inverse;
    // The determinant is 1e-12 and its square 1e-24, which is still accepted. Half the scale, used
    // below, gives 1.25e-13 and a square of about 1.6e-26, which is refused.
    scale.SetScale(Vector3f(0.0001f, 0.0001f, 0.0001f));
    ASSERT_TRUE(Matrix4x4f::InvertAffine(scale, inverse));
    EXPECT_FLOAT_EQ(10000.0f, inverse.Get(1, 1));

    scale.SetScale(Vector3f(0.00005f, 0.00005f, 0.00005f));
    inverse = Identity();
    EXPECT_FALSE(Matrix4x4f::InvertAffine(scale, inverse));
    ExpectAllZero(inverse);
}

TEST(Matrix4x4InvertAffine, MatchesTheGeneralInverseAndIgnoresTheFourthRow)
{
    Matrix4x4f m = SampleTRS();
    Matrix4x4f general;
    ASSERT_TRUE(Matrix4x4f::Invert(m, general));

    // Changed only after the general inverse was taken, so a match means that InvertAffine treats
    // the fourth row as (0, 0, 0, 1) whatever it holds.
    m.Get(3, 0) = 1.0f;
    m.Get(3, 1) = 2.0f;
    m.Get(3, 2) = 3.0f;
    m.Get(3, 3) = 4.0f;
    Matrix4x4f affine;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, affine));
    EXPECT_TRUE(MatricesApproximatelyEqual(general, affine, 1e-5f));
}

TEST(Matrix4x4, SetTRInverseUndoesSetTRS)
{
    const Vector3f position(4.0f, 5.0f, -6.0f);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(1.0f, 0.2f, -0.4f));
    Matrix4x4f trs;
    // The scale has to be 1, because SetTRInverse takes no scale and could not undo one.
    trs.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::Invert(trs, inverse));
    Matrix4x4f trInverse;
    trInverse.SetTRInverse(position, rotation);
    EXPECT_TRUE(MatricesApproximatelyEqual(inverse, trInverse, 1e-5f));
}

TEST(Matrix4x4, ScaleAndTranslateMultiplyOnTheRight)
{
    const Vector3f v(2.0f, -3.0f, 0.5f);
    Matrix4x4f factor;
    Matrix4x4f expected;
    Matrix4x4f m = SampleTRS();
    MultiplyMatrices4x4(m, factor.SetScale(v), expected);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, m.Scale(v), 1e-5f));

    // Rebuilt so that the second comparison does not depend on what Scale left in m.
    m = SampleTRS();
    MultiplyMatrices4x4(m, factor.SetTranslate(v), expected);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, m.Translate(v), 1e-5f));
}

TEST(Matrix4x4, ProductsAllowAliasingAndAgreeOnAffineMatrices)
{
    const Matrix4x4f a = SampleTRS();
    Matrix4x4f b;
    b.SetTRS(Vector3f(-1.0f, 0.0f, 2.0f), EulerToQuaternion(Vector3f(-0.5f, 0.25f, 2.0f)), Vector3f(1, 4, 1));

    Matrix4x4f full;
    MultiplyMatrices4x4(a, b, full);
    Matrix4x4f affine;
    MultiplyMatrices3x4(a, b, affine);
    EXPECT_TRUE(MatricesApproximatelyEqual(full, affine, 1e-5f));

    // The output may be either operand: first the left one through *=, then the right one. An
    // implementation that wrote elements before it had finished reading them would differ from
    // full.
    Matrix4x4f aliased = a;
    aliased *= b;
    EXPECT_TRUE(MatricesApproximatelyEqual(full, aliased, 0.0f));
    aliased = b;
    MultiplyMatrices4x4(a, aliased, aliased);
    EXPECT_TRUE(MatricesApproximatelyEqual(full, aliased, 0.0f));

    Matrix4x4f transposed = a;
    TransposeMatrix4x4(transposed, transposed);
    EXPECT_EQ(a.Get(1, 3), transposed.Get(3, 1));
    EXPECT_EQ(a.Get(2, 0), transposed.Get(0, 2));
}

TEST(Matrix4x4, AxisSetters)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(10, 11, 12);
    Matrix4x4f m;
    m.SetPositionAndAxes(p, x, y, z);
    EXPECT_EQ(y, m.GetAxisY());
    EXPECT_EQ(p, m.GetPosition());
    EXPECT_EQ(1.0f, m.Get(3, 3));
    // As rows, the axes leave their first components 1, 4, 7 in column 0. The position (10, 11,
    // 12) set above must be cleared as well.
    m.SetAxesAsRows(x, y, z);
    EXPECT_EQ(Vector3f(1, 4, 7), m.GetAxisX());
    EXPECT_EQ(Vector3f(0, 0, 0), m.GetPosition());
}

TEST(Matrix4x4, DeterminantIsTheProductOfTheScales)
{
    EXPECT_NEAR(3.0, SampleTRS().GetDeterminant(), 1e-5);
    // The second row is twice the first, and the small integers keep the arithmetic exact, so the
    // result is compared with plain zero.
    const Matrix4x4f singular = FromRows({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(0.0, singular.GetDeterminant());
}

TEST(Matrix4x4, IsIdentityToleranceIsInclusive)
{
    struct Case
    {
        int row;
        int column;
        float value;
        bool expected;
    };
    // The first case deviates by exactly the tolerance and passes. Comparisons with NaN are false,
    // so a test written as "fail if the difference is greater" would let the last case through.
    const Case cases[] = {
        {0, 1, 0.00001f, true},
        {0, 1, 0.0001f, false},
        {2, 2, 1.0001f, false},
        {3, 0, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = Identity();
        m.Get(c.row, c.column) = c.value;
        EXPECT_EQ(c.expected, m.IsIdentity(0.00001f)) << c.value;
    }
}

TEST(Matrix4x4, ClassifyScale)
{
    struct Case
    {
        Vector3f scale;
        TransformScaleKind expected;
    };
    const Case cases[] = {
        {{1, 1, 1}, kNoScaleTransform},
        {{2, 2, 2}, kUniformScaleTransform},
        {{1, 1, 2}, kNonUniformScaleTransform},
        {{1, 0, 1}, kNonUniformScaleTransform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // Rotation and translation are added so that the kind has to come from the scale alone,
        // not from the raw diagonal.
        m.SetTRS(Vector3f(5, 6, 7), EulerToQuaternion(Vector3f(0.4f, 1.0f, -2.0f)), c.scale);
        EXPECT_EQ(c.expected, ClassifyScale(m, 0.00001f));
    }
}

TEST(Matrix4x4Projection, MapsTheViewVolumeToClipSpace)
{
    Matrix4x4f m;
    float w;
    // Half of 90 degrees has cotangent 1, which is element (1, 1); dividing by the aspect ratio 2
    // gives 0.5 for x. The view looks down -z, with near at -1 and far at +1 in depth.
    m.SetPerspective(90.0f, 2.0f, 1.0f, 100.0f);
    EXPECT_NEAR(1.0f, m.Get(1, 1), 1e-6f);
    EXPECT_NEAR(0.5f, m.Get(0, 0), 1e-6f);
    EXPECT_NEAR(-1.0f, TransformPoint(m, Vector3f(0, 0, -1), w).z, 1e-5f);
    EXPECT_NEAR(1.0f, TransformPoint(m, Vector3f(0, 0, -100), w).z, 1e-5f);

    // The corner below is right = 2, bottom = -1 and far = 10, so it must land on (1, -1, 1).
    m.SetOrtho(-2.0f, 2.0f, -1.0f, 3.0f, 0.5f, 10.0f);
    const Vector3f corner = TransformPoint(m, Vector3f(2.0f, -1.0f, -10.0f), w);
    EXPECT_NEAR(1.0f, corner.x, 1e-6f);
    EXPECT_NEAR(-1.0f, corner.y, 1e-6f);
    EXPECT_NEAR(1.0f, corner.z, 1e-6f);

    // Element (1, 1) is positive when the third argument exceeds the fourth: 2 * 1 / (1 - -1) = 1.
    // SetOrtho above takes its y limits the other way round.
    m.SetFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 100.0f);
    EXPECT_EQ(1.0f, m.Get(1, 1));
    m.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_EQ(-1.0f, m.Get(1, 1));
}

TEST(Matrix3x3, InvertAndNormalMatrix)
{
    Matrix3x3f m;
    m.SetScale(Vector3f(2.0f, 4.0f, 8.0f));
    m.Get(0, 1) = 1.0f;
    ASSERT_TRUE(m.InvertTranspose());
    // The inverse of [[2, 1], [0, 4]] is [[0.5, -0.125], [0, 0.25]], transposed.
    EXPECT_FLOAT_EQ(-0.125f, m.Get(1, 0));
    EXPECT_FLOAT_EQ(0.0f, m.Get(0, 1));
    EXPECT_FLOAT_EQ(0.125f, m.Get(2, 2));

    // A zero y scale makes the determinant zero; the failed in-place inversion overwrites all nine
    // elements.
    Matrix3x3f singular;
    singular.SetScale(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(0.0f, singular[i]);
}
