/*
 * Checks the evaluation core's vector, quaternion, transform and fast trigonometry functions
 * against independent answers: the engine's own quaternion and matrix types, the standard library,
 * values worked out by hand, and identities such as a rotation rebuilt from its axes. Results are
 * held to a tolerance, while degenerate inputs with a defined result are compared exactly. The
 * tests share only the constant rotations, so they can run in any order.
 */
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Motrix/Math/FastTrig.h"
#include "Runtime/Motrix/Math/Xform.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace motrix
{

namespace
{
Quaternionf ToCore(const float4& q)
{
    return {q.x, q.y, q.z, q.w};
}

// The core's rotation matrix applied to v, an oracle of our own rotation.
float4 RotateThroughMatrix(const float4& q, const float4& v)
{
    // The matrix's columns are the images of the three axes, so their sum weighted by v is the
    // rotated vector. The fourth lane is copied because QuatRotate carries it too.
    Matrix3x3f m;
    QuaternionToMatrix3x3(ToCore(q), m);
    const Vector3f r = m.GetColumn(0) * v.x + m.GetColumn(1) * v.y + m.GetColumn(2) * v.z;
    return {r.x, r.y, r.z, v.w};
}

// All of unit length, as QuatRotate and the conjugate as inverse require. Between them they cover
// a negative w, a half turn with w 0 and the identity.
const float4 kRotations[] = {
    Normalized({0.1f, 0.2f, 0.3f, 0.9f}),
    Normalized({-0.7f, 0.1f, 0.4f, -0.2f}),
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
};
} // namespace

TEST(MotrixQuaternion, ProductConjugateAndRotationAgreeWithTheCoreMath)
{
    for (const float4& a : kRotations)
    {
        for (const float4& b : kRotations)
        {
            // Compared without QuatAlign, so the product's sign must agree as well as its
            // rotation.
            const Quaternionf expected = ToCore(a) * ToCore(b);
            EXPECT_TRUE(Float4Near(QuatMul(a, b), {expected.x, expected.y, expected.z, expected.w}, 1e-6f));
        }
        EXPECT_TRUE(Float4Near(QuatMul(a, QuatConj(a)), QuatIdentity(), 1e-6f));
        const float4 v = {1.0f, -2.0f, 0.5f, 7.0f};
        EXPECT_TRUE(Float4Near(QuatRotate(a, v), RotateThroughMatrix(a, v), 1e-5f));
    }
}

TEST(MotrixQuaternion, NormalisationRefinesTheEstimateAndMakesDegenerateInputsTheIdentity)
{
    for (const float4& q :
         {float4{3.0f, -4.0f, 12.0f, 84.0f}, float4{1e-18f, 0.0f, 2e-18f, 0.0f}, float4{0.0f, 0.0f, 0.0f, -1e6f}})
    {
        const float4 n = QuatNormalize(q);
        EXPECT_TRUE(Float4Near(n, Normalized(q), 2e-7f));
        EXPECT_NEAR(Dot(n, n), 1.0f, 1e-6f);
    }
    // Zero length and a length whose square is below the smallest normal
    // float: the estimate would give a non-number.
    for (const float4& q : {float4{0.0f, 0.0f, 0.0f, 0.0f}, float4{1e-23f, -1e-23f, 0.0f, 1e-23f}})
        EXPECT_EQ(QuatNormalize(q), QuatIdentity());
}

TEST(MotrixQuaternion, WeightMovesTowardsTheIdentity)
{
    const float4 q = Normalized({0.3f, -0.2f, 0.5f, 0.8f});
    EXPECT_TRUE(Float4Near(qweight(q, 1.0f), q, 1e-6f));
    EXPECT_TRUE(Float4Near(qweight(q, 0.0f), QuatIdentity(), 1e-6f));
    // The weight scales the vector part alone, hence the tangent of the half angle and not the
    // angle itself.
    EXPECT_TRUE(Float4Near(qweight(q, 0.5f), Normalized({0.5f * q.x, 0.5f * q.y, 0.5f * q.z, q.w}), 1e-6f));
    // A half turn weighted by 0 has no length left: the identity, not a non-number.
    EXPECT_EQ(qweight({0.0f, 1.0f, 0.0f, 0.0f}, 0.0f), QuatIdentity());
}

TEST(MotrixXform, ProductAppliesTheRightTransformFirst)
{
    const auto apply = [](const xform& x, const float4& p) { return x.t + QuatRotate(x.q, x.s * p); };
    // The scale of a is uniform on purpose: an uneven one applied after b's rotation would shear,
    // which a translation, rotation and scale can't express.
    const xform a = {{1.0f, 2.0f, 3.0f, 0.0f}, kRotations[0], {2.0f, 2.0f, 2.0f, 1.0f}};
    const xform b = {{-0.5f, 0.25f, 4.0f, 0.0f}, kRotations[1], {1.0f, 3.0f, 0.5f, 1.0f}};
    const float4 p = {0.3f, -1.0f, 2.0f, 0.0f};
    EXPECT_TRUE(Float4Near(apply(a * b, p), apply(a, apply(b, p)), 1e-5f));
    EXPECT_EQ((XformIdentity() * b).t, b.t);
}

TEST(MotrixFastTrig, ApproximationsStayWithinTheirErrorBounds)
{
    // Steps of a hundredth of pi out to 4 pi either way, so that the reduction to a quarter turn
    // is tried over several periods.
    for (int i = -400; i <= 400; ++i)
    {
        const float radians = static_cast<float>(i) * 0.0314159f;
        EXPECT_NEAR(FastSin(radians), std::sin(radians), 4e-4f) << radians;
        EXPECT_NEAR(FastCos(radians), std::cos(radians), 4e-4f) << radians;
    }
    EXPECT_FLOAT_EQ(FastSin(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(FastCos(0.0f), 1.0f);
    // Ends at 1, as beyond it FastAsin would take the root of a negative number.
    for (int i = 0; i <= 100; ++i)
    {
        const float a = static_cast<float>(i) * 0.01f;
        EXPECT_NEAR(FastAsin(a), std::asin(a), 1e-3f) << a;
    }
    // Negative x takes the branch that flips the arcsine: at -1 it gives 1.5707964 + 1.57046 =
    // 3.14126, about 3.4e-4 short of pi.
    for (int i = -100; i <= 100; ++i)
    {
        const float a = static_cast<float>(i) * 0.01f;
        EXPECT_NEAR(FastAcos(a), std::acos(a), 1e-3f) << a;
    }
}

TEST(MotrixVector, ReciprocalsNormalsAndRotationsBetweenDirections)
{
    // The product with x measures relative error, so one tolerance suits small and large inputs.
    for (float x : {3.0f, -0.125f, 1e-3f, 7e5f})
        EXPECT_NEAR(Reciprocal(x) * x, 1.0f, 1e-6f) << x;
    EXPECT_TRUE(std::isnan(Reciprocal(0.0f)));

    // The fourth lane must not count: 9 + 16 + 144 = 169 gives 13, whereas adding 81 would not.
    const float4 v = {3.0f, -4.0f, 12.0f, 9.0f};
    EXPECT_FLOAT_EQ(Length3(v), 13.0f);
    EXPECT_TRUE(Float4Near(Normalize3(v), {3.0f / 13.0f, -4.0f / 13.0f, 12.0f / 13.0f, 0.0f}, 1e-7f));
    // A direction too short to have one turns nothing instead of giving non-numbers.
    EXPECT_EQ(Normalize3({1e-23f, 0.0f, -1e-23f, 1.0f}), (float4{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Cross({1.0f, 0.0f, 0.0f, 5.0f}, {0.0f, 1.0f, 0.0f, 5.0f}), (float4{0.0f, 0.0f, 1.0f, 0.0f}));

    const float4 a = {1.0f, 2.0f, -0.5f, 0.0f};
    const float4 b = {-3.0f, 0.5f, 2.0f, 7.0f};
    const float4 turn = RotationBetween(a, b);
    EXPECT_TRUE(Float4Near(QuatRotate(turn, Normalize3(a)), Normalize3(b), 1e-6f));
    // Many rotations take a to b; the shortest has its axis along their cross product, so
    // projecting onto that must lose no length.
    EXPECT_NEAR(Dot3(turn, Cross(a, b)) / Length3(Cross(a, b)), Length3(turn), 1e-6f);
    // The cross product is zero and the last lane is -5.25 + 5.25 = 0, which normalises to the
    // identity.
    EXPECT_EQ(RotationBetween(a, -a), QuatIdentity());

    // The axes of a rotation give it back, whichever diagonal term leads.
    for (const float4& q : kRotations)
    {
        const float4 x = QuatRotate(q, {1.0f, 0.0f, 0.0f, 0.0f});
        const float4 y = QuatRotate(q, {0.0f, 1.0f, 0.0f, 0.0f});
        const float4 z = QuatRotate(q, {0.0f, 0.0f, 1.0f, 0.0f});
        const float4 back = QuatFromAxes(x, y, z);
        // q and -q are the same rotation. The second entry comes back negated, since the
        // extraction makes its leading x positive.
        EXPECT_TRUE(Float4Near(QuatAlign(back, q), q, 1e-6f));
    }
    // A half turn has trace -1, so each axis leads to its own branch; the z one is not reached by
    // kRotations.
    for (const float4& axis :
         {float4{1.0f, 0.0f, 0.0f, 0.0f}, float4{0.0f, 1.0f, 0.0f, 0.0f}, float4{0.0f, 0.0f, 1.0f, 0.0f}})
    {
        const float4 halfTurn = {axis.x, axis.y, axis.z, 0.0f};
        const float4 back =
            QuatFromAxes(QuatRotate(halfTurn, {1.0f, 0.0f, 0.0f, 0.0f}), QuatRotate(halfTurn, {0.0f, 1.0f, 0.0f, 0.0f}),
                         QuatRotate(halfTurn, {0.0f, 0.0f, 1.0f, 0.0f}));
        EXPECT_TRUE(Float4Near(QuatAlign(back, halfTurn), halfTurn, 1e-6f));
    }
}
} // namespace motrix
