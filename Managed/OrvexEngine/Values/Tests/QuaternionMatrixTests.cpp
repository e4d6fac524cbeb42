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

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(QuaternionTest, EulerAnglesRotateAndReadBack)
{
    const Quaternion yaw = Quaternion::Euler(0, 90, 0);
    ExpectNear(yaw * Vector3::get_forward(), {1, 0, 0}, 1e-6f);
    ExpectNear(yaw.get_eulerAngles(), {0, 90, 0}, 1e-4f);

    // z acts first, then x, then y.
    ExpectNear(Quaternion::Euler(90, 0, 90) * Vector3{1, 0, 0}, {0, 0, 1}, 1e-6f);

    const Vector3 up = Quaternion::Euler(90, 0, 0).get_eulerAngles();
    EXPECT_NEAR(up.x, 90.0f, 1e-4f);
    EXPECT_EQ(up.z, 0.0f);
    EXPECT_NEAR(Quaternion::Euler(-90, 0, 0).get_eulerAngles().x, 270.0f, 1e-4f);

    // A zero quaternion cannot be normalised and reads as the identity.
    ExpectNear(Quaternion{0, 0, 0, 0}.get_eulerAngles(), {0, 0, 0}, 0.0f);
    const Quaternion half = Quaternion::Internal_FromEulerRad({0, 1.5707964f, 0});
    EXPECT_FLOAT_EQ(half.y, std::sin(0.78539819f));
    EXPECT_FLOAT_EQ(half.w, std::cos(0.78539819f));
}

TEST_F(QuaternionTest, InverseIsTheConjugateAndInequalityUsesTheDotProduct)
{
    const Quaternion inverse = Quaternion::Inverse({0, 0, 0, 2});
    EXPECT_EQ(inverse.w, 2.0f);
    const Quaternion q{0.1f, -0.2f, 0.3f, 0.9f};
    const Quaternion conjugate = Quaternion::Inverse(q);
    EXPECT_TRUE(conjugate.Equals(Moxtar::Box(Quaternion{-0.1f, 0.2f, -0.3f, 0.9f})));

    const Quaternion identity{0, 0, 0, 1};
    EXPECT_TRUE(Quaternion::op_Inequality(identity, {0, 0, 0, -1})); // q and -q
    EXPECT_FALSE(Quaternion::op_Inequality(identity, {0, 0, 0, 0.9999995f}));
    EXPECT_TRUE(Quaternion::op_Inequality(identity, {0, 0, 0, 0.999998f}));
}

TEST_F(MatrixTest, IndexersReachElementsColumnMajor)
{
    Matrix4x4 m = Matrix4x4::get_identity();
    m.m01 = 5.0f;
    EXPECT_EQ(m.get_Item(4), 5.0f);
    EXPECT_EQ(m.get_Item(4, 0), 5.0f); // row 4 of column 0 is element 4
    EXPECT_EQ(m.get_Item(0, 1), 5.0f);
    EXPECT_EQ(RaisedMessage<System::IndexOutOfRangeException>([&] { m.get_Item(16); }),
              "Matrix4x4 element index out of range.");
    RaisedMessage<System::IndexOutOfRangeException>([&] { m.set_Item(-1, 0.0f); });
    m.SetRow(2, {1, 2, 3, 4});
    EXPECT_TRUE(Vector4::op_Equality(m.GetColumn(3), {0, 0, 4, 1}));
}

TEST_F(MatrixTest, InverseTransposeAndIdentity)
{
    Matrix4x4 singular = Matrix4x4::get_identity();
    singular.m01 = 2.0f; // a zero column below
    singular.m00 = singular.m10 = singular.m20 = singular.m30 = 0.0f;
    EXPECT_TRUE(Matrix4x4::op_Equality(Matrix4x4::Inverse(singular), Matrix4x4::get_zero()));
    Matrix4x4 destination = Matrix4x4::get_identity();
    EXPECT_FALSE(Matrix4x4::Invert(Matrix4x4::get_zero(), destination));
    EXPECT_TRUE(Matrix4x4::op_Equality(destination, Matrix4x4::get_zero()));

    const Matrix4x4 trs = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    EXPECT_TRUE(Matrix4x4::Invert(trs, destination));
    EXPECT_TRUE((trs * destination).get_isIdentity());
    ExpectNear(trs.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3}, 1e-5f);
    EXPECT_EQ(Matrix4x4::Transpose(trs).m30, trs.m03);

    Matrix4x4 nearly = Matrix4x4::get_identity();
    nearly.m01 = 1e-5f;
    EXPECT_TRUE(nearly.get_isIdentity());
    nearly.m01 = 2e-5f;
    EXPECT_FALSE(nearly.get_isIdentity());
}

TEST_F(MatrixTest, ProjectionsMapTheDepthRange)
{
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
    b.m23 = 5e-6f;
    EXPECT_TRUE(Matrix4x4::op_Equality(a, b));
    EXPECT_FALSE(a.Equals(Moxtar::Box(b)));
    b.m23 = std::nanf("");
    EXPECT_TRUE(Matrix4x4::op_Inequality(a, b));
    EXPECT_TRUE(b.Equals(Moxtar::Box(b)));
    EXPECT_EQ(a.GetHashCode(), a.GetColumn(0).GetHashCode() ^ (a.GetColumn(1).GetHashCode() << 2) ^
                                   (a.GetColumn(2).GetHashCode() >> 2) ^ (a.GetColumn(3).GetHashCode() >> 1));
}
} // namespace
