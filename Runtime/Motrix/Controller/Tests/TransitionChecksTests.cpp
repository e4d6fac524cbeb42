/*
 * Checks when a transition may fire, which triggers it uses up, how states are looked up by ID,
 * and how interruption sources map to passes. The fixture builds one parameter table and points a
 * transition window at it, using the default values as the live ones. Tests change those values
 * through Values, then Check sets the two times and runs the transition against the same window.
 * Changes therefore persist from one check to the next within a test, while each test starts from
 * a fresh fixture.
 */
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Motrix/Controller/TransitionChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace motrix
{
namespace
{
class TransitionChecksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Constant = m_Build.New<ControllerConstant>();
        // The builder counts kinds other than float and int as bools, so Flag takes bool index 0
        // and the trigger Jump takes index 1. Tests below rely on these indices.
        m_Build.Parameters(*m_Constant,
                           {{"Speed", kFloatType}, {"Count", kIntType}, {"Flag", kBoolType}, {"Jump", kTriggerType}});
        // Taken after Parameters, which allocates both tables and sets the pointers read here.
        m_Window.m_ValueConstant = m_Constant->m_Values.Get();
        m_Window.m_Values = m_Constant->m_DefaultValues.Get();
    }

    ValueArray& Values() { return *m_Constant->m_DefaultValues.Get(); }
    ConditionConstant* Condition(uint32_t mode, const char* parameter, float threshold = 0.0f)
    {
        ConditionConstant* condition = m_Build.New<ConditionConstant>();
        condition->m_ConditionMode = mode;
        condition->m_EventID = HashName(parameter);
        condition->m_EventThreshold = threshold;
        return condition;
    }
    bool Holds(uint32_t mode, const char* parameter, float threshold = 0.0f)
    {
        // Tests one condition alone, without a transition or a time window.
        return CheckCondition(*Condition(mode, parameter, threshold), m_Window.m_ValueConstant, Values());
    }
    TransitionConstant* ExitTime(float exitTime)
    {
        // Has no conditions, so its result depends on time alone unless a test adds some.
        TransitionConstant* transition = m_Build.New<TransitionConstant>();
        transition->m_HasExitTime = true;
        transition->m_ExitTime = exitTime;
        return transition;
    }
    TransitionCheck Check(const TransitionConstant& transition, float before, float now)
    {
        // Only the times change; the window keeps its pointers to the parameter table and values.
        m_Window.m_PreviousTime = before;
        m_Window.m_Time = now;
        return CheckTransition(transition, m_Window);
    }

    memory::ChainedAllocator m_Arena{1024};
    test::ConstantBuilder m_Build{m_Arena};
    ControllerConstant* m_Constant = nullptr;
    TransitionWindow m_Window;
};

TEST_F(TransitionChecksTest, ExitTimesPassOnceBetweenTheTimeBeforeAndNow)
{
    struct Case
    {
        float exitTime, before, now;
        bool fired;
        float overshoot;
    };
    // Exit times up to one are compared within a loop: from 1.7 to 1.8 the fractions 0.7 and 0.8
    // enclose 0.75, leaving an overshoot of 0.05. From 0.9 to 1.1 the fraction wraps to 0.1, which
    // is 0.05 past 0.05. An exit time of 2.5 is compared with the whole time, so it fires from 2.4
    // to 2.6 but not from 3.4 to 3.6. A time before that is not a number fires nothing.
    const Case cases[] = {
        {0.75f, 1.7f, 1.8f, true, 0.05f},  // fractional parts, whether or not the state loops
        {0.75f, 0.75f, 0.8f, false, 0.0f}, // the exit time must lie after the time before
        {0.05f, 0.9f, 1.1f, true, 0.05f},  // wrapped over a loop
        {2.5f, 2.4f, 2.6f, true, 0.1f},    {2.5f, 3.4f, 3.6f, false, 0.0f}, // a later loop does not fire it again
        {2.5f, 2.5f, 2.6f, false, 0.0f},   {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.6f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        const TransitionCheck check = Check(*ExitTime(c.exitTime), c.before, c.now);
        EXPECT_EQ(check.m_Fired, c.fired) << c.exitTime << " from " << c.before << " to " << c.now;
        if (c.fired)
        {
            // The tolerance absorbs float rounding in differences such as 0.8 - 0.75.
            EXPECT_NEAR(check.m_Overshoot, c.overshoot, 1e-5f) << c.exitTime;
        }
    }
}

TEST_F(TransitionChecksTest, TransitionNeedsAnExitTimeOrConditionsAndAllConditionsHold)
{
    TransitionConstant* bare = m_Build.New<TransitionConstant>();
    // With neither an exit time nor conditions there is nothing to fire on, however much time
    // passes.
    EXPECT_FALSE(Check(*bare, 0.0f, 1.0f).m_Fired);

    TransitionConstant* both = ExitTime(0.5f);
    m_Build.Point(both->m_ConditionConstantArray, {Condition(kConditionIf, "Flag")});
    // The window encloses 0.5, but Flag is still false.
    EXPECT_FALSE(Check(*both, 0.4f, 0.6f).m_Fired);
    Values().m_BoolValues[0] = true;
    EXPECT_TRUE(Check(*both, 0.4f, 0.6f).m_Fired);
    // Flag now holds, but 0.5 already lies before the window, so a condition that comes true late
    // does not make up for a missed exit time.
    EXPECT_FALSE(Check(*both, 0.6f, 0.7f).m_Fired);

    TransitionConstant* conditional = m_Build.New<TransitionConstant>();
    m_Build.Point(conditional->m_ConditionConstantArray,
                  {Condition(kConditionIf, "Flag"), Condition(kConditionGreater, "Speed", 1.0f)});
    // Flag is still true from above, so only Speed at 0 against a threshold of 1 holds this back.
    EXPECT_FALSE(Check(*conditional, 0.0f, 0.1f).m_Fired);
    Values().m_FloatValues[0] = 2.0f;
    EXPECT_TRUE(Check(*conditional, 0.0f, 0.1f).m_Fired);
}

TEST_F(TransitionChecksTest, ConditionsHoldOnlyForTheirParameterKinds)
{
    Values().m_IntValues[0] = 3;
    Values().m_FloatValues[0] = 3.0f;
    Values().m_BoolValues[0] = true;
    // Index 1 is the trigger Jump, which shares the bool array with Flag.
    Values().m_BoolValues[1] = true;
    struct Case
    {
        uint32_t mode;
        const char* parameter;
        float threshold;
        bool holds;
    };
    // Equals fails on Speed although its value is exactly 3, and Greater fails on Flag although
    // true would count as more than -1, so the kind decides before the value. Comparisons are
    // strict: 3 is not less than 3. A missing parameter fails IfNot as well as If, so it is not
    // treated as false.
    const Case cases[] = {
        {kConditionEquals, "Count", 3.0f, true},   {kConditionNotEqual, "Count", 3.0f, false},
        {kConditionGreater, "Count", 2.0f, true},  {kConditionLess, "Count", 3.0f, false},
        {kConditionIf, "Count", 0.0f, false},      {kConditionIf, "Speed", 0.0f, false},
        {kConditionEquals, "Speed", 3.0f, false},  {kConditionGreater, "Speed", 2.5f, true},
        {kConditionIf, "Flag", 0.0f, true},        {kConditionIfNot, "Flag", 0.0f, false},
        {kConditionIf, "Jump", 0.0f, true},        {kConditionGreater, "Flag", -1.0f, false},
        {kConditionIf, "Missing", 0.0f, false},    {5, "Count", 3.0f, false},
        {kConditionIfNot, "Missing", 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Holds(c.mode, c.parameter, c.threshold), c.holds) << c.mode << " " << c.parameter;
}

TEST_F(TransitionChecksTest, OnlyIfConditionsOnTriggersConsumeThem)
{
    OffsetArray<OffsetPtr<ConditionConstant>> conditions;
    // Jump appears under both modes, so its mark can be traced to the If condition, while Flag
    // shows that a plain bool is left alone under the same mode.
    m_Build.Point(conditions, {Condition(kConditionIf, "Flag"), Condition(kConditionIfNot, "Jump"),
                               Condition(kConditionIf, "Jump")});
    // Indexed like the bool values: Flag at 0, Jump at 1.
    bool consumed[2] = {false, false};
    ConsumeTriggers(conditions, m_Window.m_ValueConstant, consumed);
    EXPECT_FALSE(consumed[0]);
    EXPECT_TRUE(consumed[1]);
}

TEST_F(TransitionChecksTest, StatesAreFoundByAnyOfTheirThreeIDs)
{
    StateConstant* idle = m_Build.State("Idle", {}, {});
    StateConstant* run = m_Build.State("Run", {}, {});
    // The path IDs are arbitrary numbers, distinct from each other and from the 99 used for the
    // failed lookup.
    run->m_PathID = 77;
    run->m_FullPathID = 88;
    StateMachineConstant* machine = m_Build.New<StateMachineConstant>();
    m_Build.Point(machine->m_StateConstantArray, {idle, run});
    // The result is the position in the machine's state array, with -1 for an ID that no state
    // carries.
    EXPECT_EQ(FindStateIndex(*machine, HashName("Idle")), 0);
    EXPECT_EQ(FindStateIndex(*machine, 77), 1);
    EXPECT_EQ(FindStateIndex(*machine, 88), 1);
    EXPECT_EQ(FindStateIndex(*machine, 99), -1);
}

TEST(TransitionPassesTest, PassesAndOrderedInterruptionFollowTheInterruptionSource)
{
    EXPECT_EQ(TransitionPassCount(nullptr), 2u);
    TransitionConstant active;
    // Indexed by interruption source. Source 0 allows no passes, and neither does 5, which lies
    // past the last source with any.
    const uint32_t counts[] = {0, 2, 2, 3, 3, 0};
    for (int32_t source = 0; source < 6; ++source)
    {
        active.m_InterruptionSource = source;
        EXPECT_EQ(TransitionPassCount(&active), counts[source]) << source;
    }
    const uint32_t none = kNoInterruptionPass;
    // Rows are sources 1 to 4, columns the three kinds. Source 2 skips kind 1, so kind 2 moves up
    // to pass 1; source 4 runs kind 2 before kind 1. Pass numbers in each row stay below the count
    // given above for that source.
    const uint32_t own[4][3] = {{0, 1, none}, {0, none, 1}, {0, 1, 2}, {0, 2, 1}};
    for (int32_t source = 1; source <= 4; ++source)
    {
        for (uint32_t kind = 0; kind < 3; ++kind)
            EXPECT_EQ(OrderedInterruptionPass(source, kind), own[source - 1][kind]) << source << " " << kind;
    }
    EXPECT_EQ(OrderedInterruptionPass(0, 0), none);
}
} // namespace
} // namespace motrix
