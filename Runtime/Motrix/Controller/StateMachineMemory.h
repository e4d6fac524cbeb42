#pragma once

#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstddef>
#include <cstdint>

// What persists of a controller between evaluations: per state machine the
// playing state, the next state of a transition and their times, and for
// the controller the layer weights and parameter values. Every reference is
// self-relative, so a record can be copied into one block (its flat form)
// and used there.
namespace motrix
{
// m_TransitionIndex and m_TransitionSourceStateIndex of no transition; the
// source index of the any-state list and of a Play request.
constexpr uint32_t kNoTransitionIndex = 0xFFFFFFFF;

// Bits of m_TransitionType.
enum TransitionTypeBits : uint32_t
{
    kTransitionFromList = 1,
    kTransitionPassedEntry = 2,
    kTransitionPassedExit = 4,
};

// The controller memory's first-evaluation state.
enum FirstEvalState : uint32_t
{
    // The controller has not advanced by a non-zero step yet.
    kFirstEvalPending = 0,
    // It does so in this frame.
    kFirstEvalNow = 1,
    kFirstEvalDone = 2,
};

// A layer's request to go to a state, or the start of a transition that has
// just fired (target ID 0).
struct GotoStateInfo
{
    uint32_t m_TargetStateID = 0;
    float m_TargetTime = 0.0f;
    float m_TargetDuration = 0.0f;
    float m_TargetTransitionTime = 0.0f;
    // Seconds added to the target's start time at its first evaluation.
    float m_TargetTimeOffset = 0.0f;
    bool m_TargetFixedDuration = false;
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    // Per motion set the share of its output that carries motion.
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_TransitionIndex = kNoTransitionIndex;
    uint32_t m_TransitionSourceStateIndex = kNoTransitionIndex;
    uint32_t m_TransitionType = kTransitionFromList;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    // Seconds per normalised unit at the present speed; +infinity at speed 0.
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    // The transition completes at 1.
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    // The current side is frozen.
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    // Started by a Play request.
    bool m_InDynamicTransition = false;
    // The next evaluation reads the layer's GotoStateInfo.
    bool m_ActiveGotoState = false;
    // The transition duration is in seconds.
    bool m_FixedTransition = false;
    // Not part of the saved state: the state mixers are swapped at the start
    // of the next evaluation.
    bool m_SwapPending = false;

    float* AutoWeights() const { return m_MotionSetAutoWeightArray.Get(); }
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    // The parameter values.
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval = kFirstEvalPending;
    // The playback recorder drives the state.
    bool m_InPlayback = false;

    StateMachineMemory& GetStateMachine(uint32_t index) const { return *m_StateMachineMemory.Get()[index].Get(); }
    float* LayerWeights() const { return m_LayerWeights.Get(); }
    ValueArray& Values() const { return *m_Values.Get(); }
};

// The playing state is the machine's default state, no transition.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);

// A memory per state machine, the layers' default weights and the default
// parameter values. Null when memory cannot be had, with nothing left allocated.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
// A copy through the allocator, allocated depth first in field order: the
// record, the machines' pointer array, each machine with its weights, the
// layer weights, the value array with its elements. Null without memory.
ControllerMemory* CopyControllerMemory(const ControllerMemory& source, memory::Allocator& allocator);

// The owner's record (flatSize 0 for a structured one) becomes a flat block
// from the allocator; nothing when it is flat already or absent.
void FlattenControllerMemory(ControllerMemory*& memory, size_t& flatSize, memory::Allocator& allocator);
// Writes the flat source over the owner's record, in place when its block
// has room, else in a new block; null when no block can be had.
void CopyBackControllerMemory(const ControllerMemory& source, ControllerMemory*& memory, size_t& flatSize,
                              memory::Allocator& allocator);
} // namespace motrix
