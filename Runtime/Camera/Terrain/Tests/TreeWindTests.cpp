/*
 * Checks the wind simulation of single trees, then the manager that drives them. A TreeWind is
 * stepped with absolute times: the first Advance only sets the starting time, and later ones move
 * the clocks, strength and direction by the time elapsed and rewrite the outputs. The tests
 * therefore advance once before they measure anything. The manager tests cover an update without
 * wind volumes and the player loop hook, which exists only between start-up and clean-up.
 */
#include "Runtime/Camera/Terrain/TreeWind.h"

#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Every oscillator runs at one unit per second at any strength.
TreeWind SteadyWind()
{
    TreeWind wind;
    // Oscillator i takes its speed from the ten samples that start at parameter 10 * i; equal
    // samples give the same speed wherever the curve is read.
    for (int i = 0; i < kTreeWindOscillatorCount * 10; ++i)
        wind.m_Parameters[i] = 1.0f;
    return wind;
}
} // namespace

TEST(TreeWind, TheFirstAdvanceKeepsTheClocks)
{
    TreeWind wind = SteadyWind();
    wind.Advance(true, 5.0);
    EXPECT_EQ(wind.GetClock(0), 0.0f);
    EXPECT_EQ(wind.GetOutputs()[kWindGlobal].x, 0.0f);
    // 6.5 - 5.0 = 1.5 seconds at one unit per second puts each clock at 1.5. Had the first call
    // counted from zero, they would stand at 6.5.
    wind.Advance(true, 6.5);
    EXPECT_FLOAT_EQ(wind.GetClock(0), 1.5f);
    EXPECT_FLOAT_EQ(wind.GetClock(9), 1.5f);
    EXPECT_FLOAT_EQ(wind.GetOutputs()[kWindFrondRipple].x, 1.5f);
}

TEST(TreeWind, ZeroResponsesKeepTheStrengthAndJumpTheDirection)
{
    TreeWind wind = SteadyWind();
    wind.Advance(true, 0.0);
    // With a response of zero the two quantities behave differently: the strength ignores its new
    // target of 0.8 and stays at 0, while the direction takes its target in one step.
    wind.SetTarget(Vector3f(0, 0, 1), 0.8f);
    wind.Advance(true, 1.0);
    EXPECT_EQ(wind.GetStrength(), 0.0f);
    EXPECT_EQ(wind.GetDirection(), Vector3f(0, 0, 1));
    const Vector4f vector = wind.GetOutputs()[kWindVector];
    EXPECT_EQ(vector.z, 1.0f);
    EXPECT_EQ(vector.w, 0.0f);
}

TEST(TreeWind, OppositeDirectionsPassThroughZero)
{
    TreeWind wind = SteadyWind();
    wind.Advance(true, 0.0);
    wind.SetTarget(Vector3f(1, 0, 0), 0.0f);
    // No time has passed, yet the direction arrives, because its response is still zero here. This
    // gives the reversal below a known start.
    wind.Advance(true, 0.0);
    ASSERT_EQ(wind.GetDirection(), Vector3f(1, 0, 0));

    // Opposite: the change takes the whole direction response, 2 seconds.
    wind.m_DirectionResponse = 2.0f;
    wind.SetTarget(Vector3f(-1, 0, 0), 0.0f);
    // Half of the 2 seconds has passed, so (1, 0, 0) and (-1, 0, 0) blend to the zero vector. It
    // must come out as zero, since it has no length to normalise by.
    wind.Advance(true, 1.0);
    EXPECT_EQ(wind.GetDirection(), Vector3f(0, 0, 0));
    EXPECT_EQ(wind.GetOutputs()[kWindVector].x, 0.0f);
    wind.Advance(true, 2.0);
    EXPECT_EQ(wind.GetDirection(), Vector3f(-1, 0, 0));
}

TEST(TreeWind, StrengthEasesTowardItsTarget)
{
    TreeWind wind = SteadyWind();
    wind.m_StrengthResponse = 1.0f;
    wind.Advance(true, 0.0);
    wind.SetTarget(Vector3f(1, 0, 0), 1.0f); // full change: one response
    wind.Advance(true, 0.5);
    EXPECT_FLOAT_EQ(wind.GetStrength(), 0.5f);
    // Two seconds exceed the one-second response, so the strength must stop at its target and not
    // run on to 2.
    wind.Advance(true, 2.0);
    EXPECT_FLOAT_EQ(wind.GetStrength(), 1.0f);
}

TEST(TreeWind, CurvesBlendNeighbouringSamples)
{
    TreeWind wind;
    for (int i = 0; i < 10; ++i)
        wind.m_Parameters[102 + i] = float(10 * i);
    // Ten samples span 0 to 1, so 0.5 falls at position 4.5, midway between 40 and 50. At 1.0 the
    // last sample has no right-hand neighbour, and a position below 0 is held at the first sample.
    EXPECT_FLOAT_EQ(wind.SampleCurve(102, 0.5f), 45.0f);
    EXPECT_FLOAT_EQ(wind.SampleCurve(102, 1.0f), 90.0f);
    EXPECT_FLOAT_EQ(wind.SampleCurve(102, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(wind.SampleCurve(102, -0.5f), 0.0f);
}

// Each single parameter holds its own index and each curve its first index
// at every sample; oscillator i runs at i + 1 units per second. One second
// in, every output shows which parameter or clock it read.
TEST(TreeWind, EachOutputReadsItsParametersAndClocks)
{
    TreeWind wind;
    for (int i = 0; i < kTreeWindParameterCount; ++i)
        wind.m_Parameters[i] = float(i);
    // Runs after the plain fill because it overwrites part of it. Equal samples within a curve
    // make the result independent of the strength at which it is read.
    for (int first : {102, 112, 122, 132, 142, 155, 165, 175, 188, 198, 208, 218, 228, 244, 254, 264, 274, 284, 300})
        std::fill_n(wind.m_Parameters + first, 10, float(first));
    for (int oscillator = 0; oscillator < kTreeWindOscillatorCount; ++oscillator)
        std::fill_n(wind.m_Parameters + 10 * oscillator, 10, float(oscillator + 1));
    wind.m_ScaleBranchAdherence[1] = true;
    wind.Advance(true, 0.0);
    // Exactly one second after the first call, so each clock equals its oscillator's speed: clock
    // 0 reads 1 and clock 9 reads 10.
    wind.Advance(true, 1.0);

    const float anchorLength = Magnitude(Vector3f(329, 330, 331));
    struct Case
    {
        TreeWindOutput output;
        Vector4f expected;
        // How many leading components are compared; the zeros after them in expected are fillers
        // and are not checked.
        int components;
    };
    // In kWindGlobal, for example, 1 is clock 0, 102 the curve that starts there, 1 / 100 the
    // inverse of parameter 100, and 101 the parameter of that index.
    const Case cases[] = {
        {kWindGlobal, Vector4f(1, 102, 1.0f / 100, 101), 4},
        {kWindBranch, Vector4f(2, 122, 3, 155), 4},
        {kWindBranchTwitch, Vector4f(153, 154, 186, 187), 4},
        {kWindBranchWhip, Vector4f(142, 175, 0, 0), 2},
        {kWindBranchAnchor, Vector4f(329 / anchorLength, 330 / anchorLength, 331 / anchorLength, anchorLength), 4},
        {kWindBranchAdherences, Vector4f(112, 132, 165 * 332, 0), 3},
        {kWindTurbulences, Vector4f(152, 185, 0, 0), 2},
        {kWindLeaf1Ripple, Vector4f(4, 188, 243, 0), 3},
        {kWindLeaf1Tumble, Vector4f(5, 198, 208, 218), 4},
        {kWindLeaf1Twitch, Vector4f(228, 238 * 10.0f / 6, 6, 0), 3},
        {kWindLeaf2Ripple, Vector4f(7, 244, 299, 0), 3},
        {kWindLeaf2Tumble, Vector4f(8, 254, 264, 274), 4},
        {kWindLeaf2Twitch, Vector4f(284, 294 * 10.0f / 9, 9, 0), 3},
        {kWindFrondRipple, Vector4f(10, 300, 310, 311), 4},
    };
    for (const Case& c : cases)
    {
        const float* actual = &wind.GetOutputs()[c.output].x;
        const float* expected = &c.expected.x;
        for (int component = 0; component < c.components; ++component)
            EXPECT_FLOAT_EQ(actual[component], expected[component]) << "output " << c.output << "." << component;
    }
}

TEST(TreeWind, DisabledWindWritesTheRestingOutputs)
{
    TreeWind wind = SteadyWind();
    wind.m_Parameters[332] = 2.0f; // anchor distance
    wind.Advance(true, 0.0);
    // Saved while the wind is on, because switching it off clears the anchor's x but must leave
    // this component as it was.
    const float anchorLength = wind.GetOutputs()[kWindBranchAnchor].w;
    wind.Advance(false, 1.0);
    const Vector4f* out = wind.GetOutputs();
    EXPECT_EQ(out[kWindVector].x, 1.0f);
    EXPECT_EQ(out[kWindGlobal].z, 1.0f);
    EXPECT_EQ(out[kWindGlobal].w, 1.0f);
    EXPECT_EQ(out[kWindLeaf1Ripple].z, 1.0f);
    EXPECT_EQ(out[kWindFrondRipple].w, 1.0f);
    EXPECT_EQ(out[kWindBranchAnchor].x, 0.0f);
    EXPECT_EQ(out[kWindBranchAnchor].w, anchorLength);
}

TEST(TreeWindManager, WithoutWindVolumesFlaggedTreesEaseToNoWind)
{
    TreeWindManager manager;
    TreeWind tree = SteadyWind();
    TreeWind idle = SteadyWind();
    manager.GetTrees().push_back({&tree, true});
    manager.GetTrees().push_back({&idle, false});
    manager.Update(3.0);
    EXPECT_EQ(manager.GetGlobalWind(), Vector3f(0, 0, 0));
    EXPECT_EQ(tree.GetStrength(), 0.0f);
    EXPECT_FALSE(manager.GetTrees()[0].needsUpdate);
    // The unflagged tree is still advanced to the new time; its flag does not exempt it from the
    // clock.
    EXPECT_EQ(idle.GetLastTime(), 3.0);
}

// The start-up pass runs once per process: the module's whole life runs in a
// process of its own.
TEST(TreeWindManager, TheModuleInstallsThePlayerLoopHookWhileItRuns)
{
    if (RunTestInFreshProcess())
        return;
    RegisterTreeWindStartup();
    // Registering alone installs nothing; the hook appears when the start-up callbacks run.
    EXPECT_EQ(GetPlayerLoopHooks().WindUpdateHook, nullptr);
    RunStartupCallbacks();
    ASSERT_NE(GetTreeWindManager(), nullptr);
    ASSERT_NE(GetPlayerLoopHooks().WindUpdateHook, nullptr);
    GetPlayerLoopHooks().WindUpdateHook(); // over empty lists
    EXPECT_TRUE(GetTreeWindManager()->GetTrees().empty());
    RunCleanupCallbacks();
    EXPECT_EQ(GetTreeWindManager(), nullptr);
    // The hook must go together with the manager, or the player loop would call into a module that
    // has ended.
    EXPECT_EQ(GetPlayerLoopHooks().WindUpdateHook, nullptr);
}
