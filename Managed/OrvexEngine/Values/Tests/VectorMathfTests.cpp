/*
 * Pins down the numeric edge cases of the script API's vectors and of Mathf. The vector tests
 * separate the tolerant operators from the exact Equals, then cover hashing, indexing,
 * normalising, interpolation and text. The Mathf tests take rounding, clamping, logarithms,
 * trigonometry, approximate equality and damping in turn, mostly by feeding in ties, NaN,
 * infinities or values on either side of a limit. Most expected values are literals, so a changed
 * formula or comparison order shows up here.
 */
#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Managed/OrvexEngine/Values/Vector.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"

#include <bit>
#include <cmath>
#include <limits>

namespace
{
using OrvexEngine::Mathf;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;
using OrvexEngine::Vector4;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

using VectorTest = ScriptValuesTest;

// Two vectors are equal when their squared distance is strictly below a constant. In the second
// case x and z each differ by about 5e-6, which gives 5e-11 and passes, while a difference of 1e-5
// sits on the limit and fails.
TEST_F(VectorTest, OperatorsCompareSquaredDistanceStrictly)
{
    struct Case
    {
        Vector3 a, b;
        bool equal, unequal;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1e-5f, 0, 0}, false, true}, // squared difference equals the constant
        {{1, 2, 3}, {1 + 5e-6f, 2, 3 - 5e-6f}, true, false},
        {{1, 2, 3}, {1, 2, 3.1f}, false, true},
        {{kNaN, 0, 0}, {kNaN, 0, 0}, false, false}, // neither equal nor unequal
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Vector3::op_Equality(c.a, c.b), c.equal) << c.a.x << " " << c.b.x;
        // Both operators are checked because neither is the negation of the other: a NaN distance
        // fails both comparisons.
        EXPECT_EQ(Vector3::op_Inequality(c.a, c.b), c.unequal) << c.a.x << " " << c.b.x;
    }
    EXPECT_FALSE(Vector2::op_Equality({0, 0}, {1e-5f, 0}));
    // The difference of 9e-6 squares to 8.1e-11, just under the limit that 1e-5 reaches.
    EXPECT_TRUE(Vector4::op_Equality({0, 0, 0, 0}, {0, 0, 0, 9e-6f}));
    EXPECT_FALSE(Vector4::op_Equality({0, 0, 0, 0}, {0, 0, 0, 1e-5f}));
}

TEST_F(VectorTest, EqualsNeedsTheSameBoxedTypeAndCountsNaNsEqual)
{
    const Vector3 v{kNaN, 1.0f, 2.0f};
    EXPECT_TRUE(v.Equals(Moxtar::Box(v)));
    // Matching NaNs in x do not settle the result; z must still agree, and 2.0 against 2.5 does
    // not.
    EXPECT_FALSE(v.Equals(Moxtar::Box(Vector3{kNaN, 1.0f, 2.5f})));
    EXPECT_FALSE(v.Equals(nullptr));
    // No conversion takes place: a boxed Vector2 with the same x and y is still a different class.
    EXPECT_FALSE((Vector3{1, 2, 0}.Equals(Moxtar::Box(Vector2{1, 2}))));
    EXPECT_FALSE((Vector4{1, 2, 3, 4}.Equals(Moxtar::Box(1.0f))));
}

TEST_F(VectorTest, HashesShiftTheFloatBits)
{
    // Negative components exercise the arithmetic right shift and the dropped high bits.
    const auto h = [](float f) { return std::bit_cast<int32_t>(f); };
    const auto shl = [](int32_t v, int n) { return static_cast<int32_t>(static_cast<uint32_t>(v) << n); };
    // The bits are 0xBFC00000, 0xC0000000, 0xC0400000 and 0x40800000. Shifting y left by 2 drops
    // all its set bits, and z shifted right by 2 is 0xF0100000, where a logical shift would give
    // 0x30100000. The hashes are therefore 0xBFC00000, 0x4FD00000 and 0x6F900000 for two, three
    // and four components.
    const Vector4 v{-1.5f, -2.0f, -3.0f, 4.0f};
    EXPECT_EQ((Vector2{v.x, v.y}.GetHashCode()), h(v.x) ^ shl(h(v.y), 2));
    EXPECT_EQ((Vector3{v.x, v.y, v.z}.GetHashCode()), h(v.x) ^ shl(h(v.y), 2) ^ (h(v.z) >> 2));
    EXPECT_EQ(v.GetHashCode(), h(v.x) ^ shl(h(v.y), 2) ^ (h(v.z) >> 2) ^ (h(v.w) >> 1));
}

TEST_F(VectorTest, IndexersRaiseOutsideTheirComponentsAndChangeNothing)
{
    Vector3 v{1, 2, 3};
    v.set_Item(2, 7.0f);
    EXPECT_EQ(v.get_Item(2), 7.0f);
    EXPECT_EQ(RaisedMessage<System::IndexOutOfRangeException>([&] { v.set_Item(3, 9.0f); }),
              "Vector3 component index out of range.");
    EXPECT_EQ(RaisedMessage<System::IndexOutOfRangeException>([&] { v.get_Item(-1); }),
              "Vector3 component index out of range.");
    // Only the valid write of 7 remains; the rejected write at index 3 must not have touched a
    // component.
    EXPECT_TRUE(Vector3::op_Equality(v, {1, 2, 7}));
    Vector2 w{1, 2};
    RaisedMessage<System::IndexOutOfRangeException>([&] { w.set_Item(2, 0.0f); });
    Vector4 q{1, 2, 3, 4};
    EXPECT_EQ(q.get_Item(3), 4.0f);
    RaisedMessage<System::IndexOutOfRangeException>([&] { q.get_Item(4); });
}

TEST_F(VectorTest, NormalizeGivesZeroForTinyAndNaNLengths)
{
    EXPECT_TRUE(Vector3::op_Equality(Vector3::Normalize({1e-6f, 0, 0}), Vector3::get_zero()));
    EXPECT_TRUE(Vector3::op_Equality(Vector3::Normalize({2e-5f, 0, 0}), {1, 0, 0}));
    // A NaN left in the result would fail this check, since the operator is false for any NaN
    // distance.
    EXPECT_TRUE(Vector3::op_Equality(Vector3{kNaN, 0, 0}.get_normalized(), Vector3::get_zero()));
    // The differences are 3, 4 and 0, so the distance is sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 2, 3}, {4, 6, 3}), 5.0f);
}

TEST_F(VectorTest, LerpClampsTheFactorAndConversionsDropOrAddZ)
{
    const Vector3 a{0, 10, -4};
    const Vector3 b{10, 20, 4};
    // At 0.25 the components are 0 + 10 * 0.25 = 2.5, 10 + 10 * 0.25 = 12.5 and -4 + 8 * 0.25 =
    // -2. Factors of 2 and -1 are clamped and must give the end points exactly.
    const std::pair<float, Vector3> cases[] = {{0.25f, {2.5f, 12.5f, -2}}, {2.0f, b}, {-1.0f, a}, {1.0f, b}, {0.0f, a}};
    for (const auto& [t, expected] : cases)
        EXPECT_TRUE((Vector3::Lerp(a, b, t).Equals(Moxtar::Box(expected)))) << t;
    EXPECT_TRUE(std::isnan(Vector3::Lerp(a, b, kNaN).x)) << "NaN passes the clamp";

    const Vector3 lifted = Vector2::op_Implicit(Vector2{1.5f, -2.0f});
    EXPECT_TRUE(lifted.Equals(Moxtar::Box(Vector3{1.5f, -2.0f, 0.0f})));
    const Vector2 flat = Vector2::op_Implicit(Vector3{1.5f, -2.0f, 9.0f});
    EXPECT_TRUE(flat.Equals(Moxtar::Box(Vector2{1.5f, -2.0f})));
}

TEST_F(VectorTest, TextForms)
{
    // The default form has one decimal and rounds a tie away from zero, so -2.25 prints as -2.3,
    // unlike Mathf::Round, which sends ties to the even neighbour.
    EXPECT_EQ(Moxtar::ToUTF8(Vector3{1, -2.25f, 0.5f}.ToString()), "(1.0, -2.3, 0.5)");
    EXPECT_EQ(Moxtar::ToUTF8(Vector3{1, -2.25f, 0.5f}.ToString(u"F2"_s)), "(1.00, -2.25, 0.50)");
    EXPECT_EQ(Moxtar::ToUTF8(Vector2{3, 4}.ToString()), "(3.0, 4.0)");
    EXPECT_EQ(Moxtar::ToUTF8(Vector4{1, 2, 3, 4}.ToString()), "(1.0, 2.0, 3.0, 4.0)");
}

TEST(Mathf, RoundsTiesToEven)
{
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, with the same rule below
    // zero. Values off a tie, such as 2.4999 and -0.6, go to the nearest integer.
    const std::pair<float, float> cases[] = {{2.5f, 2.0f},    {3.5f, 4.0f}, {-2.5f, -2.0f}, {-3.5f, -4.0f},
                                             {2.4999f, 2.0f}, {0.5f, 0.0f}, {1.5f, 2.0f},   {-0.6f, -1.0f}};
    for (const auto& [value, rounded] : cases)
    {
        EXPECT_EQ(Mathf::Round(value), rounded) << value;
        EXPECT_EQ(Mathf::RoundToInt(value), static_cast<int32_t>(rounded)) << value;
    }
    EXPECT_EQ(Mathf::RoundToInt(-0.5f), 0);
    // Out of the 32-bit range: the x86 conversion's answer, never undefined behaviour.
    EXPECT_EQ(Mathf::RoundToInt(3e9f), INT32_MIN);
    EXPECT_EQ(Mathf::FloorToInt(kNaN), INT32_MIN);
    EXPECT_EQ(Mathf::CeilToInt(-2.5f), -2);
}

TEST(Mathf, SignClampAndInterpolation)
{
    // Zero of either sign counts as positive, so callers get 1 rather than 0.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
    EXPECT_EQ(Mathf::Clamp(5.0f, 1.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::Clamp(0.0f, 1.0f, 3.0f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(5, 1, 3), 3);
    // NaN fails both range comparisons and comes out unchanged.
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    // Equal end points give 0 instead of a division by zero.
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 2.0f, 5.0f), 0.0f);
    // The raw fraction is 15 / 10 = 1.5, which is clamped to 1.
    EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 15.0f), 1.0f);
    EXPECT_EQ(Mathf::Lerp(0.0f, 10.0f, 2.0f), 10.0f);
    EXPECT_EQ(Mathf::Lerp(0.0f, 10.0f, -1.0f), 0.0f);
    // A NaN on either side gives the second argument.
    EXPECT_EQ(Mathf::Min(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Max(1.0f, kNaN)));
    // The result takes the sign of the length: -1 + 3 = 2, where a plain remainder would leave -1.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1.0f, 3.0f), 2.0f);
}

TEST(Mathf, TheLimitsHoldTheirBitsAndEpsilonIsTheNormalMinimum)
{
    using OrvexEngine::FloatLimits;
    EXPECT_EQ(std::bit_cast<uint32_t>(FloatLimits::MinNormal), 0x00800000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(FloatLimits::MinDenormal), 0x00000001u);
    EXPECT_TRUE(FloatLimits::FlushToZero);
    // With denormals flushed to zero, the smallest denormal would act as 0, so Epsilon has to be
    // the smallest normal value, about 1.18e-38.
    EXPECT_EQ(std::bit_cast<uint32_t>(Mathf::Epsilon), 0x00800000u) << "not the denormal minimum";
}

// Logarithms to a base follow the base library's two-argument logarithm,
// which answers NaN where a quotient of two logarithms would not.
TEST(Mathf, LogToABaseIsNaNForBaseOneAndForBaseZeroOrInfinityUnlessTheValueIsOne)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    const struct
    {
        // The value is f and the base is p. For 2 to base 0 the quotient of logarithms would be
        // 0.69 / -infinity = -0, yet NaN is expected; for 2 to base 1 it would be infinity. Only
        // the value 1 gets a zero for base 0 or infinity.
        float f, p;
        float expected; // NaN: the result is NaN
    } cases[] = {
        {8.0f, 2.0f, 3.0f}, {0.001f, 10.0f, -3.0f},  {2.0f, 1.0f, kNaN},  {1.0f, 1.0f, kNaN},
        {2.0f, 0.0f, kNaN}, {2.0f, kInfinity, kNaN}, {1.0f, 0.0f, -0.0f}, {1.0f, kInfinity, 0.0f},
        {kNaN, 1.0f, kNaN}, {-2.0f, 10.0f, kNaN},
    };
    for (const auto& c : cases)
    {
        const float result = Mathf::Log(c.f, c.p);
        // NaN never compares equal, even to itself, so those rows need their own check.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result)) << c.f << " to base " << c.p << " gave " << result;
        else
            EXPECT_FLOAT_EQ(result, c.expected) << c.f << " to base " << c.p;
    }
}

TEST(Mathf, PowSinAndCosRunInDoublePrecision)
{
    EXPECT_EQ(Mathf::Pow(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(Mathf::Pow(2.0f, 0.5f), 1.41421354f);
    EXPECT_EQ(Mathf::Pow(2.0f, -1.0f), 0.5f);
    // The float 1 / 3 is not an integer exponent, so a negative base has no real power and no cube
    // root of -2 comes back.
    EXPECT_TRUE(std::isnan(Mathf::Pow(-8.0f, 1.0f / 3.0f)));
    // The float nearest pi is not pi: its sine is the small difference, and
    // a sine taken in single precision only would lose it.
    const float pi = 3.14159265f;
    EXPECT_FLOAT_EQ(Mathf::Sin(pi), -8.74227766e-08f);
    EXPECT_EQ(Mathf::Sin(0.0f), 0.0f);
    EXPECT_EQ(Mathf::Sin(pi / 2.0f), 1.0f);
    EXPECT_EQ(Mathf::Cos(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Cos(pi), -1.0f);
    EXPECT_FLOAT_EQ(Mathf::Cos(pi / 3.0f), 0.49999997f);
}

TEST(Mathf, ApproximatelyHasARelativeToleranceAndAFloor)
{
    // Near zero a fixed floor takes over from the relative tolerance. It lies between 9e-38 and
    // 1e-37; eight times Mathf::Epsilon is about 9.4e-38.
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-37f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 9e-38f));
    // Around 1 the relative tolerance decides: a gap of about 5e-7 passes and one of 2e-6 does
    // not.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0000005f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.000002f));
}

TEST(Mathf, SmoothDampStepsTowardsTheTarget)
{
    // By hand: omega 2, x 0.2, e = 1 / 1.22108, change -10, temp -2.
    float velocity = 0.0f;
    // The step is 10 + (-10 - 2) / 1.22108, about 0.173, and the new velocity is (0 - 2 * -2) /
    // 1.22108, about 3.276. The velocity argument is both input and output, so a caller keeps it
    // between steps.
    const float step = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, 100.0f, 0.1f);
    EXPECT_NEAR(step, 10.0f - 12.0f / 1.22108f, 1e-5f);
    EXPECT_NEAR(velocity, 4.0f / 1.22108f, 1e-5f);

    // smoothTime 0 behaves as 0.0001, and a step that would pass the target ends on it.
    float v0 = 0.0f;
    float v1 = 0.0f;
    // The speed limit of 1e9 is high enough to play no part, which leaves the smoothing time as
    // the only difference.
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, v0, 0.0f, 1e9f, 0.1f),
              Mathf::SmoothDamp(0.0f, 10.0f, v1, 0.0001f, 1e9f, 0.1f));
    EXPECT_EQ(v0, v1);
    float overshoot = 1000.0f; // fast enough to carry the step past the target
    // Here omega is 2 and e is 1 / 6.8, so the raw step would be 10 + (-10 + 980) / 6.8, about
    // 152.6. Passing the target returns the target itself and resets the velocity to 0.
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, overshoot, 1.0f, 1e9f, 1.0f), 10.0f);
    EXPECT_EQ(overshoot, 0.0f);
    // The same from above, since the overshoot test depends on the side from which the target is
    // approached.
    float downwards = -1000.0f;
    EXPECT_EQ(Mathf::SmoothDamp(10.0f, 0.0f, downwards, 1.0f, 1e9f, 1.0f), 0.0f);
    EXPECT_EQ(downwards, 0.0f);

    // The speed limit caps the change taken into account.
    float limited = 0.0f;
    // A limit of 1 over a smoothing time of 1 cuts the change from 1000 to 1, so the step stays
    // near 0.017. Without the limit it would be about 17.3.
    const float slow = Mathf::SmoothDamp(0.0f, 1000.0f, limited, 1.0f, 1.0f, 0.1f);
    EXPECT_LT(slow, 1.0f);
}
} // namespace
