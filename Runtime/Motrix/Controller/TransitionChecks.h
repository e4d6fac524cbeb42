#pragma once

#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

// Whether a transition of a state machine fires: its exit time against the
// stretch of normalised time a state covered this frame, and its conditions
// against the parameter values. Comparisons are on 32-bit floats; a NaN
// time never passes.
namespace motrix
{
// The parameters and the stretch of the tested state's normalised time.
struct TransitionWindow
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_Values = nullptr;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
};

struct TransitionCheck
{
    bool m_Fired = false;
    // The normalised time by which the exit time was passed.
    float m_Overshoot = 0.0f;
};

// What an ordered interruption's own pass is when none may try its list.
constexpr uint32_t kNoInterruptionPass = 0xFFFFFFFF;

// Modes 1, 2 (bool and trigger), 3, 4 (int and float), 6 and 7 (int); every
// other pairing fails, as does a parameter the constant lacks.
bool CheckCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray& values);
// All hold; also true without conditions.
bool CheckConditions(const OffsetArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* constant,
                     const ValueArray& values);
// The exit time, when the transition has one, then the conditions in order.
// A transition with neither never fires.
TransitionCheck CheckTransition(const TransitionConstant& transition, const TransitionWindow& window);
// Sets consumed[index] for each If condition on a trigger parameter.
void ConsumeTriggers(const OffsetArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* constant,
                     bool* consumed);

// The first state whose full path, path or name ID is the ID; -1 for none.
int32_t FindStateIndex(const StateMachineConstant& machine, uint32_t id);

// How many lists transition selection tries: 2 without an active
// transition, else by its interruption source (0 passes: nothing interrupts).
uint32_t TransitionPassCount(const TransitionConstant* active);
// The pass whose list holds an ordered interruption's own transition, by
// its interruption source and its kind (0 any-state list, 1 the current
// state's list, 2 the next state's); kNoInterruptionPass when that list is
// never tried.
uint32_t OrderedInterruptionPass(int32_t interruptionSource, uint32_t kind);
} // namespace motrix
