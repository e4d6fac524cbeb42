/*
 * Checks the time and colour space vectors written into a built-in value store. The first tests
 * pass time, delta times and colour space explicitly and read the fixture's own store. The later
 * ones go through the device's store, where the colour space comes from installed settings and a
 * negative time makes the time manager the source. Vectors are read back by property name, so the
 * name registry has to be running first.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/BuiltinTimeParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Init gives a built-in name a number with flag bits on top; clearing them leaves the slot in the
// store. "_Time" is 0x40000000 | 70, so slot 70 is read. Only built-in vector names make sense
// here, as an ordinary name's number would be taken for a slot.
BuiltinVector VectorNamed(const BuiltinShaderParamValues& values, const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return values.GetVectorParam(int(uint32_t(property.index) & ~FastPropertyName::kBuiltinFlagMask));
}

void ExpectBuiltin(const BuiltinVector& actual, const BuiltinVector& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// Reports one fixed space and lets the graphics caps accept it, so the outcome doesn't depend on
// the machine running the test.
class FixedColorSpace : public ColorSpaceSettings
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    std::optional<int> PlayerSettingsColorSpace() override { return m_Space; }
    bool GraphicsCapsAllowColorSpace() override { return true; }

private:
    int m_Space;
};

struct BuiltinTimeParamsTest : testing::Test
{
    // Without a registry Init would only queue the name, leaving VectorNamed without a valid slot.
    void SetUp() override { InitializePropertyNameRegistry(); }
    void TearDown() override { StartEmptyPropertyNameRegistry(); }
    BuiltinShaderParamValues values;
};
} // namespace

TEST_F(BuiltinTimeParamsTest, TimeVectorsFollowTheTime)
{
    // At t = 10, _Time holds t/20, t, 2t and 3t, while the sine and cosine vectors take t/8, t/4,
    // t/2 and t. _PiTime.x is t modulo pi: 10 - 3 * 3.141593 = 0.575222. The delta vector pairs
    // each delta with its reciprocal, hence 1 / 0.02 = 50.
    WriteBuiltinTimeShaderParams(values, 10.0f, 0.02f, 0.03f, 0);
    ExpectBuiltin(VectorNamed(values, "_Time"), {0.5f, 10, 20, 30}, "_Time");
    ExpectBuiltin(VectorNamed(values, "_SinTime"), {std::sin(1.25f), std::sin(2.5f), std::sin(5.0f), std::sin(10.0f)},
                  "_SinTime");
    ExpectBuiltin(VectorNamed(values, "_CosTime"), {std::cos(1.25f), std::cos(2.5f), std::cos(5.0f), std::cos(10.0f)},
                  "_CosTime");
    EXPECT_NEAR(VectorNamed(values, "_PiTime").x, 0.575222f, 1e-5f);
    ExpectBuiltin(VectorNamed(values, "orvex_DeltaTime"), {0.02f, 50, 0.03f, 1 / 0.03f}, "delta");
}

TEST_F(BuiltinTimeParamsTest, DeltaTimesAreClamped)
{
    // Deltas are held between 0.005 and 0.2, and the reciprocal is taken from the clamped value:
    // 0.001 is written as 0.005 with 200 beside it. Zero or negative deltas thus never reach the
    // division.
    const struct
    {
        float delta;
        float written;
    } cases[] = {{0.001f, 0.005f}, {1.0f, 0.2f}, {-3.0f, 0.005f}, {0.1f, 0.1f}};
    for (const auto& c : cases)
    {
        WriteBuiltinTimeShaderParams(values, 0.0f, c.delta, c.delta, 0);
        const BuiltinVector delta = VectorNamed(values, "orvex_DeltaTime");
        EXPECT_FLOAT_EQ(delta.x, c.written) << c.delta;
        EXPECT_FLOAT_EQ(delta.y, 1.0f / c.written) << c.delta;
        EXPECT_FLOAT_EQ(delta.z, c.written) << c.delta;
    }
}

TEST_F(BuiltinTimeParamsTest, ColorSpaceConstantsFollowTheActiveColorSpace)
{
    // The linear row holds converted constants: sRGB grey 0.5 becomes 0.21404114, and 2 becomes 2
    // to the power 2.2, about 4.594794.
    const struct
    {
        int space;
        float grey;
        float twice;
        float gammaCorrectionZ;
        float luminanceW;
    } cases[] = {
        {0, 0.5f, 2.0f, 97.005867f, 0.0f},
        {1, 0.21404114f, 4.594794f, 8.0f, 1.0f},
        // No player settings: gamma constants, except the light gamma correction.
        {-1, 0.5f, 2.0f, 8.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        WriteBuiltinTimeShaderParams(values, 1.0f, 0.02f, 0.02f, c.space);
        ExpectBuiltin(VectorNamed(values, "orvex_ColorSpaceGrey"), {c.grey, c.grey, c.grey, 0.5f}, "grey");
        ExpectBuiltin(VectorNamed(values, "orvex_ColorSpaceDouble"), {c.twice, c.twice, c.twice, 2.0f}, "double");
        EXPECT_FLOAT_EQ(VectorNamed(values, "orvex_LightGammaCorrectionConsts").z, c.gammaCorrectionZ) << c.space;
        EXPECT_FLOAT_EQ(VectorNamed(values, "orvex_ColorSpaceLuminance").w, c.luminanceW) << c.space;
    }
    // The store still holds what the last case, space -1, wrote.
    const BuiltinVector dielectric = VectorNamed(values, "orvex_ColorSpaceDielectricSpec");
    EXPECT_FLOAT_EQ(dielectric.w, 1.0f - 0.22092226f);
}

TEST_F(BuiltinTimeParamsTest, TheDeviceStoreTakesTheGivenTimeAndTheActiveColorSpace)
{
    FixedColorSpace linear(1);
    SetColorSpaceSettings(&linear);
    SetBuiltinTimeShaderParams(4.0f);
    // The settings object is a local, so its pointer is withdrawn before it goes out of scope. The
    // values are already in the device's store by then.
    SetColorSpaceSettings(nullptr);
    const BuiltinShaderParamValues& device = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_FLOAT_EQ(VectorNamed(device, "_Time").y, 4.0f);
    EXPECT_FLOAT_EQ(VectorNamed(device, "orvex_ColorSpaceGrey").x, 0.21404114f);
}

// A negative time reads the time manager: the frame time since the last scene
// load, and its delta times.
TEST_F(BuiltinTimeParamsTest, NegativeTimeCountsFromTheLastSceneLoad)
{
    VirtualClock clock(100.0);
    ScopedObject<TimeManager> time;
    SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
    const auto frame = [&](double seconds) {
        clock.Advance(seconds);
        time->Update();
    };
    frame(0.0);
    for (int i = 0; i < 10; ++i)
        frame(0.25);
    // Ten quarter-second frames pass before the load and four after it, so total time and time
    // since the load differ clearly.
    time->DidLoadScene();
    frame(0.25);
    for (int i = 0; i < 3; ++i)
        frame(0.25);
    ASSERT_GT(time->GetCurTime(), 2.0);
    const double sinceLoad = time->GetTimeSinceSceneLoad();
    ASSERT_GT(sinceLoad, 0.5);
    // With a gap above one second, a write that used the total time would fail the checks below.
    ASSERT_LT(sinceLoad, time->GetCurTime() - 1.0);

    SetBuiltinTimeShaderParams(-1.0f);
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    const BuiltinShaderParamValues& device = GetGfxDevice().GetBuiltinParamValues();
    const BuiltinVector t = VectorNamed(device, "_Time");
    EXPECT_FLOAT_EQ(t.y, float(sinceLoad));
    EXPECT_FLOAT_EQ(t.x, float(sinceLoad) * 0.05f);
    const BuiltinVector delta = VectorNamed(device, "orvex_DeltaTime");
    // The expected values need the same clamp, because a 0.25 s frame exceeds the upper bound of
    // 0.2.
    EXPECT_FLOAT_EQ(delta.x, std::clamp(time->GetDeltaTime(), 0.005f, 0.2f));
    EXPECT_FLOAT_EQ(delta.z, std::clamp(time->GetSmoothDeltaTime(), 0.005f, 0.2f));
}
