/*
 * Decides whether a state machine transition fires and in which pass a transition list is tried
 * for interruption. CheckTransition tests the exit time first and the conditions second, and each
 * condition finds its parameter by ID in the value constant, which gives the type and slot to read
 * in the value array. The parameters stay unchanged: ConsumeTriggers is a separate call that only
 * marks flags. Pass count and pass order come from two tables with the interruption source as key,
 * which must stay in step.
 */
#include "Runtime/Motrix/Controller/TransitionChecks.h"

#include <cmath>

namespace motrix
{
namespace
{
// Passes by interruption source 0 to 4.
constexpr uint32_t kPassCounts[] = {0, 2, 2, 3, 3};

// Per interruption source 1 to 4, the own pass of kinds 0, 1 and 2.
constexpr uint32_t kOrderedPasses[4][3] = {
    {0, 1, kNoInterruptionPass},
    {0, kNoInterruptionPass, 1},
    {0, 1, 2},
    {0, 2, 1},
};

// The exit time e against the window; fills the overshoot when it passes.
bool PassesExitTime(float e, float before, float now, float& overshoot)
{
    // An exit time above 1 is compared with the unwrapped times, so it belongs to one particular
    // loop; one up to 1 is compared with the fractions and can pass again in later loops.
    if (e > 1.0f)
    {
        if (!(before < e && e <= now))
            return false;
        overshoot = now - e;
        return true;
    }
    const float fb = before - std::trunc(before);
    const float fn = now - std::trunc(now);
    // From 0.9 to 1.2 the fractions are 0.9 and 0.2, so the stretch wraps. Exit time 0.1 passes
    // the first test (-0.1 to 0.2) with overshoot 0.1; 0.95 passes the second (0.9 to 1.2) with
    // overshoot 0.25.
    const bool wrapped = fb > fn;
    const float fbWrapped = wrapped ? fb - 1.0f : fb;
    const float fnWrapped = wrapped ? fn + 1.0f : fn;
    if (fbWrapped < e && e <= fn)
    {
        overshoot = fn - e;
        return true;
    }
    if (fb < e && e <= fnWrapped)
    {
        overshoot = fnWrapped - e;
        return true;
    }
    return false;
}
} // namespace

bool CheckCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray& values)
{
    const int32_t found = FindValueIndex(constant, condition.m_EventID);
    if (found < 0)
        return false;
    const ValueConstant& parameter = constant->m_ValueArray[uint32_t(found)];
    const uint32_t mode = condition.m_ConditionMode;
    const float threshold = condition.m_EventThreshold;
    switch (parameter.m_Type)
    {
    case kBoolType:
    case kTriggerType:
    {
        const bool set = values.m_BoolValues[parameter.m_Index];
        return (mode == kConditionIf && set) || (mode == kConditionIfNot && !set);
    }
    case kIntType:
    {
        // The float conversion rounds integers beyond 2^24: 16777217 equals a threshold of
        // 16777216.
        const float value = float(values.m_IntValues[parameter.m_Index]);
        return (mode == kConditionGreater && value > threshold) || (mode == kConditionLess && value < threshold) ||
               (mode == kConditionEquals && value == threshold) || (mode == kConditionNotEqual && value != threshold);
    }
    case kFloatType:
    {
        const float value = values.m_FloatValues[parameter.m_Index];
        return (mode == kConditionGreater && value > threshold) || (mode == kConditionLess && value < threshold);
    }
    default: return false;
    }
}

bool CheckConditions(const OffsetArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* constant,
                     const ValueArray& values)
{
    for (uint32_t i = 0; i < conditions.size(); ++i)
    {
        if (!CheckCondition(*conditions[i].Get(), constant, values))
            return false;
    }
    return true;
}

TransitionCheck CheckTransition(const TransitionConstant& transition, const TransitionWindow& window)
{
    TransitionCheck check;
    check.m_Fired = transition.m_ConditionConstantArray.size() != 0;
    if (transition.m_HasExitTime)
    {
        // The overshoot stays filled when a condition fails below, so it means something only
        // together with m_Fired.
        check.m_Fired = PassesExitTime(transition.m_ExitTime, window.m_PreviousTime, window.m_Time, check.m_Overshoot);
        if (!check.m_Fired)
            return check;
    }
    else if (!check.m_Fired)
        return check;
    const OffsetArray<OffsetPtr<ConditionConstant>>& conditions = transition.m_ConditionConstantArray;
    for (uint32_t i = 0; i < conditions.size() && check.m_Fired; ++i)
        check.m_Fired = CheckCondition(*conditions[i].Get(), window.m_ValueConstant, *window.m_Values);
    return check;
}

void ConsumeTriggers(const OffsetArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* constant,
                     bool* consumed)
{
    for (uint32_t i = 0; i < conditions.size(); ++i)
    {
        const ConditionConstant& condition = *conditions[i].Get();
        // An IfNot condition needs its trigger unset, so it has nothing to consume.
        if (condition.m_ConditionMode != kConditionIf)
            continue;
        const int32_t found = FindValueIndex(constant, condition.m_EventID);
        if (found >= 0 && constant->m_ValueArray[uint32_t(found)].m_Type == kTriggerType)
            consumed[constant->m_ValueArray[uint32_t(found)].m_Index] = true;
    }
}

int32_t FindStateIndex(const StateMachineConstant& machine, uint32_t id)
{
    for (uint32_t i = 0; i < machine.m_StateConstantArray.size(); ++i)
    {
        const StateConstant& state = *machine.m_StateConstantArray[i].Get();
        // The three IDs are tried state by state, so an earlier state's name match beats a later
        // state's full path match.
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return int32_t(i);
    }
    return -1;
}

uint32_t TransitionPassCount(const TransitionConstant* active)
{
    if (active == nullptr)
        return 2;
    const int32_t source = active->m_InterruptionSource;
    return source >= 0 && source < 5 ? kPassCounts[source] : 0;
}

uint32_t OrderedInterruptionPass(int32_t interruptionSource, uint32_t kind)
{
    // This check keeps the row index in 0 to 3. Source 4 with kind 1 gives pass 2, after the next
    // state's list.
    if (interruptionSource < 1 || interruptionSource > 4 || kind > 2)
        return kNoInterruptionPass;
    return kOrderedPasses[interruptionSource - 1][kind];
}
} // namespace motrix
