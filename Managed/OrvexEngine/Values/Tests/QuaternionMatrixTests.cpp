/*
 * Checks the script API's quaternion and 4x4 matrix arithmetic against values worked out by hand.
 * The quaternion tests convert Euler angles to a rotation and back, in degrees and in radians,
 * then cover the inverse and the inequality operator. The matrix tests build matrices from the
 * identity, from TRS or from the projection factories and read them back through fields, indexers,
 * rows, columns and transformed points. Exact comparisons go through a boxed Equals, while rounded
 * results use a tolerance.
 */
#include "Managed/OrvexEngine/Values/Quaternion.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"

#include <cmath>

namespace
{
using OrvexEngine::Matrix4x4;
using OrvexEngine::Quaternion;
using OrvexEngine::Vector3;
using OrvexEngine::Vector4;

using QuaternionTest = ScriptValuesTest;
using MatrixTest = ScriptValuesTest;

// The tolerance applies to each component alone, not to the distance between the points, and a
// tolerance of 0 demands equal values. EXPECT_NEAR does not stop the test, so one call can report
// up to three wrong components.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(QuaternionTest, EulerAnglesRotateAndReadBack)
{
    // A quarter turn about y carries forward (0, 0, 1) onto (1, 0, 0), which fixes the sign of a
    // positive yaw.
    const Quaternion yaw = Quaternion::Euler(0, 90, 0);
    ExpectNear(yaw * Vector3::get_forward(), {1, 0, 0}, 1e-6f);
    ExpectNear(yaw.get_eulerAngles(), {0, 90, 0}, 1e-4f);

    // z acts first, then x, then y.
    ExpectNear(Quaternion::Euler(90, 0, 90) * Vector3{1, 0, 0}, {0, 0, 1}, 1e-6f);

    // At a pitch of 90 degrees yaw and roll turn about the same axis, so the split between them is
    // ambiguous. The reading settles it by giving a roll of exactly 0, hence the comparison
    // without tolerance.
    const Vector3 up = Quaternion::Euler(90, 0, 0).get_eulerAngles();
    EXPECT_NEAR(up.x, 90.0f, 1e-4f);
    EXPECT_EQ(up.z, 0.0f);
    // Angles read back within one turn, so -90 returns as -90 + 360 = 270.
    EXPECT_NEAR(Quaternion::Euler(-90, 0, 0).get_eulerAngles().x, 270.0f, 1e-4f);

    // A zero quaternion cannot be normalised and reads as the identity.
    ExpectNear(Quaternion{0, 0, 0, 0}.get_eulerAngles(), {0, 0, 0}, 0.0f);
    // The radian form stores the sine and cosine of half the angle: 1.5707964 / 2 = 0.7853982.
    const Quaternion half = Quaternion::Internal_FromEulerRad({0, 1.5707964f, 0});
    EXPECT_FLOAT_EQ(half.y, std::sin(0.78539819f));
    EXPECT_FLOAT_EQ(half.w, std::cos(0.78539819f));
}

TEST_F(QuaternionTest, ReadingEulerAnglesDividesByTheLengthAndWrapsIntoOneTurn)
{
    // (0, 2, 3, 6) has length 7, and its components divided by 7 have length
    // exactly 1: the two read back alike only when the length divides.
    const Vector3 raw = Quaternion::Internal_ToEulerRad({0, 2, 3, 6});
    // The same quaternion already divided by its length, sqrt(4 + 9 + 36) = 7. Exact equality with
    // the raw reading shows that the conversion normalises by itself.
    const Vector3 unit = Quaternion::Internal_ToEulerRad({0, 2.0f / 7.0f, 3.0f / 7.0f, 6.0f / 7.0f});
    EXPECT_EQ(raw.x, unit.x);
    EXPECT_EQ(raw.y, unit.y);
    EXPECT_EQ(raw.z, unit.z);
    // m12 = 12/49, m02 = 24/49, m22 = 41/49, m10 = 36/49, m11 = 31/49.
    ExpectNear(raw, {6.03577086f, 0.529589599f, 0.859886954f}, 1e-6f);

    // Below -0.0001 an angle gets a turn added; just above it stays negative.
    const struct
    {
        float angle;
        float readBack;
    } wraps[] = {{-0.00005f, -0.00005f}, {-0.0002f, 6.2831855f - 0.0002f}, {1.0f, 1.0f}};
    // Each angle makes a round trip through a yaw-only quaternion. For example -0.0002 comes back
    // as 6.2831855 - 0.0002 = 6.2829855, while -0.00005 lies inside the margin and keeps its sign.
    for (const auto& w : wraps)
        EXPECT_NEAR(Quaternion::Internal_ToEulerRad(Quaternion::Internal_FromEulerRad({0, w.angle, 0})).y, w.readBack,
                    1e-6f)
            << w.angle;
}

TEST_F(QuaternionTest, InverseIsTheConjugateAndInequalityUsesTheDotProduct)
{
    // The conjugate keeps w, so a quaternion of length 2 keeps w = 2. Dividing by the squared
    // length, 4, would give 0.5 instead.
    const Quaternion inverse = Quaternion::Inverse({0, 0, 0, 2});
    EXPECT_EQ(inverse.w, 2.0f);
    const Quaternion q{0.1f, -0.2f, 0.3f, 0.9f};
    const Quaternion conjugate = Quaternion::Inverse(q);
    EXPECT_TRUE(conjugate.Equals(Moxtar::Box(Quaternion{-0.1f, 0.2f, -0.3f, 0.9f})));

    // Against the identity the dot product is simply the other quaternion's w. A w of -1 counts as
    // different although it is the same rotation, and the limit for equality lies between 0.999998
    // and 0.9999995.
    const Quaternion identity{0, 0, 0, 1};
    EXPECT_TRUE(Quaternion::op_Inequality(identity, {0, 0, 0, -1})); // q and -q
    EXPECT_FALSE(Quaternion::op_Inequality(identity, {0, 0, 0, 0.9999995f}));
    EXPECT_TRUE(Quaternion::op_Inequality(identity, {0, 0, 0, 0.999998f}));
}

TEST_F(MatrixTest, IndexersReachElementsColumnMajor)
{
    Matrix4x4 m = Matrix4x4::get_identity();
    // The field name gives row 0 and column 1, and the flat index is row + 4 * column, so m01 is
    // element 0 + 4 * 1 = 4.
    m.m01 = 5.0f;
    EXPECT_EQ(m.get_Item(4), 5.0f);
    EXPECT_EQ(m.get_Item(4, 0), 5.0f); // row 4 of column 0 is element 4
    EXPECT_EQ(m.get_Item(0, 1), 5.0f);
    EXPECT_EQ(RaisedMessage<System::IndexOutOfRangeException>([&] { m.get_Item(16); }),
              "Matrix4x4 element index out of range.");
    RaisedMessage<System::IndexOutOfRangeException>([&] { m.set_Item(-1, 0.0f); });
    // Row 2 ends in m23 = 4, so column 3 reads (m03, m13, m23, m33) = (0, 0, 4, 1), with the other
    // three left from the identity.
    m.SetRow(2, {1, 2, 3, 4});
    EXPECT_TRUE(Vector4::op_Equality(m.GetColumn(3), {0, 0, 4, 1}));
}

TEST_F(MatrixTest, InverseTransposeAndIdentity)
{
    // With its first column all zero the matrix has determinant 0. Inverse has no failure result,
    // so it answers with the zero matrix.
    Matrix4x4 singular = Matrix4x4::get_identity();
    singular.m01 = 2.0f; // a zero column below
    singular.m00 = singular.m10 = singular.m20 = singular.m30 = 0.0f;
    EXPECT_TRUE(Matrix4x4::op_Equality(Matrix4x4::Inverse(singular), Matrix4x4::get_zero()));
    // Starting from the identity shows that a failed Invert does overwrite the destination, with
    // zeros, as well as returning false.
    Matrix4x4 destination = Matrix4x4::get_identity();
    EXPECT_FALSE(Matrix4x4::Invert(Matrix4x4::get_zero(), destination));
    EXPECT_TRUE(Matrix4x4::op_Equality(destination, Matrix4x4::get_zero()));

    // TRS scales first, then rotates, then translates. The point (0, 0, 1) becomes (0, 0, 2), then
    // (2, 0, 0) after the quarter turn about y, then (3, 2, 3).
    const Matrix4x4 trs = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    EXPECT_TRUE(Matrix4x4::Invert(trs, destination));
    EXPECT_TRUE((trs * destination).get_isIdentity());
    ExpectNear(trs.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3}, 1e-5f);
    EXPECT_EQ(Matrix4x4::Transpose(trs).m30, trs.m03);

    Matrix4x4 nearly = Matrix4x4::get_identity();
    // The identity test has a tolerance: an element off by 1e-5 still passes and one off by 2e-5
    // does not.
    nearly.m01 = 1e-5f;
    EXPECT_TRUE(nearly.get_isIdentity());
    nearly.m01 = 2e-5f;
    EXPECT_FALSE(nearly.get_isIdentity());
}

TEST_F(MatrixTest, TRSScalesTheColumnsOfAnUnnormalisedRotation)
{
    // (1, 0, 0, 1) is not normalised: its rotation columns are (1, 0, 0),
    // (0, -1, 2) and (0, -2, -1), then scaled by 2, 3 and 4.
    const Matrix4x4 trs = Matrix4x4::TRS({5, 6, 7}, {1, 0, 0, 1}, {2, 3, 4});
    // Normalising the quaternion first would make it a quarter turn about x, and column 1 would be
    // (0, 0, 3) rather than (0, -3, 6).
    Matrix4x4 expected = Matrix4x4::get_zero();
    expected.SetColumn(0, {2, 0, 0, 0});
    expected.SetColumn(1, {0, -3, 6, 0});
    expected.SetColumn(2, {0, -8, -4, 0});
    expected.SetColumn(3, {5, 6, 7, 1});
    EXPECT_TRUE(trs.Equals(Moxtar::Box(expected))) << Moxtar::ToUTF8(trs.ToString());
}

TEST_F(MatrixTest, ProjectionElementsFollowTheirFormulas)
{
    // The box spans x 0 to 4, y 0 to 2 and depth 1 to 3. The scales are 2 / 4, 2 / 2 and -2 / 2,
    // and the offsets are -(4 + 0) / 4, -(2 + 0) / 2 and -(3 + 1) / 2.
    Matrix4x4 ortho = Matrix4x4::Ortho(0, 4, 0, 2, 1, 3);
    Matrix4x4 expected = Matrix4x4::get_zero();
    expected.m00 = 0.5f;
    expected.m03 = -1.0f;
    expected.m11 = 1.0f;
    expected.m13 = -1.0f;
    expected.m22 = -1.0f;
    expected.m23 = -2.0f;
    expected.m33 = 1.0f;
    EXPECT_TRUE(ortho.Equals(Moxtar::Box(expected))) << Moxtar::ToUTF8(ortho.ToString());

    // A quarter turn of view: the cotangent of its half is 1.
    Matrix4x4 perspective = Matrix4x4::Perspective(90.0f, 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(perspective.m11, 1.0f, 1e-6f);
    EXPECT_EQ(perspective.m00, perspective.m11 / 2.0f);
    // With near 1 and far 3, m22 is -(3 + 1) / (3 - 1) = -2 and m23 is -2 * 3 * 1 / (3 - 1) = -3.
    EXPECT_EQ(perspective.m22, -2.0f);
    EXPECT_EQ(perspective.m23, -3.0f);
    EXPECT_EQ(perspective.m32, -1.0f);
    // Clearing the elements already checked leaves a matrix that must be all zeros, m33 included.
    perspective.m00 = perspective.m11 = perspective.m22 = perspective.m23 = perspective.m32 = 0.0f;
    EXPECT_TRUE(perspective.Equals(Moxtar::Box(Matrix4x4::get_zero()))) << Moxtar::ToUTF8(perspective.ToString());
}

TEST_F(MatrixTest, ProjectionsMapTheDepthRange)
{
    // The view looks down negative z, and MultiplyPoint divides by w. At z = -0.5 the projected z
    // is -0.5 and w is 0.5, which gives -1 on the near plane; the far plane gives 1.
    const Matrix4x4 perspective = Matrix4x4::Perspective(60.0f, 1.5f, 0.5f, 100.0f);
    EXPECT_NEAR(perspective.MultiplyPoint({0, 0, -0.5f}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(perspective.MultiplyPoint({0, 0, -100.0f}).z, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(perspective.m00 * 1.5f, perspective.m11);

    const Matrix4x4 ortho = Matrix4x4::Ortho(-2, 2, -1, 1, 0.1f, 10.0f);
    ExpectNear(ortho.MultiplyPoint({2, -1, -10.0f}), {1, -1, 1}, 1e-5f);
}

TEST_F(MatrixTest, EqualityAndHashGoByColumns)
{
    Matrix4x4 a = Matrix4x4::get_identity();
    Matrix4x4 b = a;
    // The operators allow a small difference between columns, so 5e-6 passes them but not the
    // exact Equals.
    b.m23 = 5e-6f;
    EXPECT_TRUE(Matrix4x4::op_Equality(a, b));
    EXPECT_FALSE(a.Equals(Moxtar::Box(b)));
    b.m23 = std::nanf("");
    // A NaN makes the matrices unequal, whereas two Vector3 values holding NaN are neither equal
    // nor unequal. Equals still matches NaN with NaN.
    EXPECT_TRUE(Matrix4x4::op_Inequality(a, b));
    EXPECT_TRUE(b.Equals(Moxtar::Box(b)));
    // Columns hash to 0x3F800000, 0xFE000000, 0x0FE00000 and 0x1FC00000;
    // shifted by <<2, >>2 and >>1 they combine to 0xCB980000.
    EXPECT_EQ(a.GetHashCode(), int32_t(0xCB980000u));
}

TEST_F(MatrixTest, TextFormsListTheElementsRowByRow)
{
    Matrix4x4 m = Matrix4x4::get_identity();
    m.m01 = 2.0f;
    m.m10 = 3.0f;
    // The default form has five decimals. Each element takes seven characters and a separator, so
    // 48 characters cover the first six elements.
    EXPECT_EQ(Moxtar::ToUTF8(m.ToString()).substr(0, 48), "1.00000\t2.00000\t0.00000\t0.00000\n3.00000\t1.00000\t");
    EXPECT_EQ(Moxtar::ToUTF8(m.ToString(u"F1"_s)), "1.0\t2.0\t0.0\t0.0\n3.0\t1.0\t0.0\t0.0\n0.0\t0.0\t1.0\t0.0\n"
                                                   "0.0\t0.0\t0.0\t1.0\n");
}
} // namespace
