/*
 * Checks conversions between Euler angles, quaternions and matrices, along with look rotations,
 * interpolation and normalisation. Expected rotations come from AxisAngle or from turning a vector
 * with Rotate, which leaves the Euler code out of the reference value. Since q and -q are the same
 * rotation, round-trip tests flip the sign by the dot product before comparing components. The
 * last test compares exactly and therefore depends on the order of the floating-point operations.
 */
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPI = 3.1415927f;
constexpr float kTolerance = 1e-5f;

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = kTolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Compares components, so it treats q and -q as different; callers that accept either must align
// the signs first.
void ExpectNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance = kTolerance)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
}

// The matrix columns are the images of the x, y and z axes, so weighting them by the components of
// v gives the rotated vector.
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.GetColumn(0) * v.x + m.GetColumn(1) * v.y + m.GetColumn(2) * v.z;
}

// The axis must have unit length; nothing here normalises it, and a longer one would give a
// quaternion that is not a rotation.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

Matrix3x3f ToMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m;
}
} // namespace

TEST(EulerToQuaternion, SingleAxisRotationsAreHalfAngles)
{
    // A quarter turn has the half angle pi / 4, so both sine and cosine are about 0.7071.
    const float s = std::sin(kPI / 4.0f);
    const float c = std::cos(kPI / 4.0f);
    ExpectNear(Quaternionf(0.0f, s, 0.0f, c), EulerToQuaternion(Vector3f(0.0f, kPI / 2.0f, 0.0f)));
    ExpectNear(Quaternionf(s, 0.0f, 0.0f, c), EulerToQuaternion(Vector3f(kPI / 2.0f, 0.0f, 0.0f)));
}

TEST(EulerToQuaternion, AppliesZThenXThenY)
{
    // z first takes the x axis to y; x then takes y to z. The other orders
    // leave the vector elsewhere.
    ExpectNear(Vector3f(0.0f, 0.0f, 1.0f),
               Rotate(EulerToQuaternion(Vector3f(kPI / 2.0f, 0.0f, kPI / 2.0f)), Vector3f(1.0f, 0.0f, 0.0f)));
    // z first takes x to y, which y then leaves alone.
    ExpectNear(Vector3f(0.0f, 1.0f, 0.0f),
               Rotate(EulerToQuaternion(Vector3f(0.0f, kPI / 2.0f, kPI / 2.0f)), Vector3f(1.0f, 0.0f, 0.0f)));
}

TEST(QuaternionToEuler, AnglesAreBroughtIntoZeroToTwoPi)
{
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), QuaternionToEuler(Quaternionf()));
    // -0.1 is brought up by a full turn to about 6.1832.
    ExpectNear(Vector3f(0.0f, 2.0f * kPI - 0.1f, 0.0f), QuaternionToEuler(AxisAngle(Vector3f(0, 1, 0), -0.1f)));
    // Not below -0.0001, so it stays negative.
    const Vector3f tiny = QuaternionToEuler(AxisAngle(Vector3f(0, 1, 0), -0.00005f));
    EXPECT_LT(tiny.y, 0.0f);
    EXPECT_NEAR(-0.00005f, tiny.y, 1e-6f);
}

TEST(QuaternionToEuler, RoundTripsThroughEulerToQuaternion)
{
    const Vector3f angles[] = {{0.3f, 1.2f, -2.0f}, {-1.0f, 0.5f, 3.0f}, {1.4f, -3.0f, 0.1f}, {0.0f, 0.0f, 2.5f}};
    for (const Vector3f& euler : angles)
    {
        const Quaternionf q = EulerToQuaternion(euler);
        // The angles themselves may come back different, as -2.0 returns shifted by a full turn,
        // so the rotations are compared instead.
        Quaternionf back = EulerToQuaternion(QuaternionToEuler(q));
        if (Dot(back, q) < 0.0f)
            back = -back;
        ExpectNear(q, back, 1e-4f);
    }
}

TEST(MatrixToEuler, GimbalCasesPutTheVerticalRotationIntoY)
{
    Vector3f euler;
    // With x at a quarter turn, y and z turn about the same vertical axis and cannot be told
    // apart. All of it goes into y, z becomes 0, and the false result reports the case.
    EXPECT_FALSE(MatrixToEuler(ToMatrix(EulerToQuaternion(Vector3f(kPI / 2.0f, 0.3f, 0.0f))), euler));
    ExpectNear(Vector3f(1.5707964f, 0.3f, 0.0f), euler, 1e-4f);

    EXPECT_FALSE(MatrixToEuler(ToMatrix(EulerToQuaternion(Vector3f(-kPI / 2.0f, 0.0f, 0.0f))), euler));
    // The -pi / 2 comes back as 3 * pi / 2 = 4.712389.
    ExpectNear(Vector3f(4.712389f, 0.0f, 0.0f), euler, 1e-4f);

    EXPECT_TRUE(MatrixToEuler(ToMatrix(EulerToQuaternion(Vector3f(0.2f, 0.3f, 0.4f))), euler));
    ExpectNear(Vector3f(0.2f, 0.3f, 0.4f), euler);
}

TEST(MatrixToQuaternion, RecoversRotationsOnBothBranches)
{
    // Trace -1: the diagonal branch, built from x.
    Matrix3x3f halfTurn;
    halfTurn.SetScale(Vector3f(1.0f, -1.0f, -1.0f));
    Quaternionf q;
    MatrixToQuaternion(halfTurn, q);
    ExpectNear(Quaternionf(1.0f, 0.0f, 0.0f, 0.0f), q);

    // The trace is 1 + 2 * cos(angle), about -0.60 for 2.5 and -0.98 for 3.0. Those two have their
    // largest diagonal element at y and z, which complements the half turn about x; the third has
    // a positive trace.
    const Quaternionf rotations[] = {AxisAngle(Vector3f(0, 1, 0), 2.5f), AxisAngle(Vector3f(0, 0, 1), 3.0f),
                                     EulerToQuaternion(Vector3f(0.2f, -0.7f, 1.1f))};
    for (const Quaternionf& rotation : rotations)
    {
        MatrixToQuaternion(ToMatrix(rotation), q);
        if (Dot(q, rotation) < 0.0f)
            q = -q;
        ExpectNear(rotation, q);
    }
}

TEST(LookRotation, BuildsTheBasisFromForwardAndUp)
{
    Quaternionf q;
    // The forward vector has length 2, so it must be normalised on the way. A quarter turn about y
    // takes +z to +x.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), q));
    ExpectNear(AxisAngle(Vector3f(0, 1, 0), kPI / 2.0f), q);
}

TEST(LookRotation, DegenerateInputFails)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // Zero has no direction, and (0, 3, 0) is parallel to up, so its cross product with up
    // vanishes and gives no side axis.
    const Vector3f forwards[] = {{0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}};
    for (const Vector3f& forward : forwards)
    {
        Matrix3x3f m;
        // Anything but identity will do here: the failing matrix call must write identity, whereas
        // the failing quaternion call must leave its output alone.
        m.SetScale(Vector3f(5.0f, 5.0f, 5.0f));
        EXPECT_FALSE(LookRotationToMatrix(forward, up, m));
        Matrix3x3f identity;
        identity.SetIdentity();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(identity[i], m[i]);

        const Quaternionf untouched(0.1f, 0.2f, 0.3f, 0.4f);
        Quaternionf q = untouched;
        EXPECT_FALSE(LookRotationToQuaternion(forward, up, q));
        EXPECT_EQ(untouched, q);
    }
}

TEST(Slerp, TakesTheShorterArcWithoutClamping)
{
    const Quaternionf q = AxisAngle(Vector3f(0, 0, 1), 0.8f);
    // The dot product of q and -q is -1. Taking the shorter arc means flipping one input, after
    // which both ends coincide and any t gives q.
    for (float t : {0.0f, 0.5f, 1.0f})
        ExpectNear(q, Slerp(q, -q, t));

    const Quaternionf quarter = AxisAngle(Vector3f(0, 0, 1), kPI / 2.0f);
    ExpectNear(AxisAngle(Vector3f(0, 0, 1), kPI / 4.0f), Slerp(Quaternionf(), quarter, 0.5f));
    // With t = 2 the quarter turn is extrapolated to a half turn; a clamped t would stop at pi /
    // 2.
    ExpectNear(AxisAngle(Vector3f(0, 0, 1), kPI), Slerp(Quaternionf(), quarter, 2.0f));

    // Nearly parallel inputs interpolate linearly and renormalise.
    const Quaternionf small = AxisAngle(Vector3f(0, 0, 1), 0.1f);
    const Quaternionf half = Slerp(Quaternionf(), small, 0.5f);
    EXPECT_NEAR(1.0f, Dot(half, half), kTolerance);
    ExpectNear(AxisAngle(Vector3f(0, 0, 1), 0.05f), half);
}

TEST(NormalizeRobust, HandlesTinyHugeAndOrdinaryVectors)
{
    struct Case
    {
        Vector3f input;
        Vector3f expected;
        float invLength;
    };
    // Below some tiny length the result falls back to the y axis with a reciprocal of 0. Squaring
    // 1e30 gives 1e60, beyond the range of float, so the third case fails if the length is
    // computed naively.
    const Case cases[] = {
        {{0.000005f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f},
        {{-3.0f, 0.0f, 4.0f}, {-0.6f, 0.0f, 0.8f}, 0.2f},
        {{1e30f, 1e30f, 0.0f}, {0.70710677f, 0.70710677f, 0.0f}, 7.0710677e-31f},
        {{0.0f, -2.0f, 0.000001f}, {0.0f, -1.0f, 0.0f}, 0.5f},
    };
    for (const Case& c : cases)
    {
        float invLength = -1.0f;
        ExpectNear(c.expected, NormalizeRobust(c.input, invLength));
        // The tolerance is relative because the reciprocal 7.07e-31 would pass for 0 under any
        // ordinary absolute one. For the fallback it becomes 0, which demands an exact 0.
        EXPECT_NEAR(c.invLength, invLength, std::fabs(c.invLength) * 1e-5f);
    }
}

// Both normalisations divide each component by the length; multiplying by the
// reciprocal instead rounds differently in about half of all cases.
TEST(QuaternionNormalisation, DividesByTheLength)
{
    auto divided = [](const Quaternionf& q) {
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    };
    const Quaternionf q1 = EulerToQuaternion(Vector3f(0.3f, -0.2f, 0.1f));
    const Quaternionf near[] = {EulerToQuaternion(Vector3f(0.35f, -0.25f, 0.12f)),
                                EulerToQuaternion(Vector3f(0.31f, -0.1f, 0.2f)),
                                EulerToQuaternion(Vector3f(0.2f, -0.2f, 0.05f))};
    for (const Quaternionf& q2 : near)
        for (float t : {0.25f, 0.5f, 0.7f})
        {
            // Keeps the pairs close enough for the linear path; the spherical formula would not
            // match the reference below.
            ASSERT_GE(Dot(q1, q2), 0.95f);
            EXPECT_EQ(divided(q1 + (q2 - q1) * t), Slerp(q1, q2, t)) << t;
        }

    // The trace branch before its final division.
    const Matrix3x3f m = ToMatrix(EulerToQuaternion(Vector3f(0.4f, 1.1f, -0.3f)));
    // For a rotation the trace plus 1 is 4 * w * w, so r is 2 * w. Then 0.5 * r is w, and f = 1 /
    // (4 * w) scales the off-diagonal differences to x, y and z.
    const float r = std::sqrt(m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2) + 1.0f);
    const float f = 0.5f / r;
    const Quaternionf raw(f * (m.Get(2, 1) - m.Get(1, 2)), f * (m.Get(0, 2) - m.Get(2, 0)),
                          f * (m.Get(1, 0) - m.Get(0, 1)), 0.5f * r);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    EXPECT_EQ(divided(raw), q);
}
