#pragma once

#include "Runtime/Motrix/Avatar/AnimationSet.h"
#include "Runtime/Motrix/Controller/BlendTree.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Controller/StateMachineMemory.h"
#include "Runtime/Motrix/Memory/Allocator.h"

#include <cstdint>

class AnimationMixerPlayable;
struct StateMachineBehaviourContext;

// One evaluation of a state machine per frame: it advances the playing
// state, carries out a pending Play request, tries the transitions, blends
// and completes a transition in progress, and keeps the playables below
// each motion-set mixer up to date (input 0 the current state's mixer,
// input 1 the next state's, one clip playable per blend tree leaf).

// Filled by the controller playable before each evaluation.
struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    // The clips the blend tree leaves index.
    const motrix::AnimationSetConstant* m_Clips = nullptr;
    float m_AnimatorSpeed = 1.0f;
    const motrix::ValueArray* m_Values = nullptr;
    // Per motion set: 1 for motion set 0, a synchronised layer's weight when it affects timing, else 0.
    const float* m_MotionSetWeights = nullptr;
    // The owning layer's record; null when no layer plays motion set 0.
    motrix::GotoStateInfo* m_GotoState = nullptr;
    uint32_t m_FirstEval = motrix::kFirstEvalPending;
    StateMachineBehaviourContext* m_BehaviourSender = nullptr;
    int32_t m_LayerIndex = 0;
    motrix::memory::Allocator* m_Allocator = nullptr;
};

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    int m_CurrentMessageMask = 128;
    int m_NextMessageMask = 128;
    // Per motion set its mixer (two ports: current side, next side).
    AnimationMixerPlayable** m_MotionSetPlayables = nullptr;
    // A transition or Play request started while another transition ran.
    bool m_Interrupted = false;
};

// The blend tree records of one motion set.
struct StateMachineBlendTree
{
    motrix::BlendTreeInput* m_Input = nullptr;
    motrix::BlendTreeOutput* m_Output = nullptr;
    motrix::BlendTreeWorkspace* m_Workspace = nullptr;
};

struct StateMachineWorkspace
{
    uint32_t m_MotionSetCount = 0;
    StateMachineBlendTree* m_BlendTrees = nullptr;
    // Set by the controller playable before each evaluation.
    const motrix::ValueArrayConstant* m_ValueConstant = nullptr;
    // Per bool value, whether a transition of this frame consumed its trigger.
    bool* m_TriggerConsumed = nullptr;
};

// The state's blend tree of the motion set; null for none (index -1).
const motrix::BlendTreeConstant* GetStateBlendTree(const motrix::StateConstant& state, uint32_t motionSet);
// The greatest node count of any blend tree of any state; 0 without one.
uint32_t GetLargestBlendTreeNodeCount(const motrix::StateMachineConstant& constant);

// Null when memory cannot be had, with nothing left allocated.
StateMachineWorkspace* CreateStateMachineWorkspace(const motrix::StateMachineConstant& constant, uint32_t leafCapacity,
                                                   motrix::memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, motrix::memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(motrix::memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, motrix::memory::Allocator& allocator);

void EvaluateStateMachine(const motrix::StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, motrix::StateMachineMemory& memory,
                          StateMachineWorkspace& workspace);
// A behaviour made the controller invalid: no further machine is evaluated.
bool IsEvaluationAborted(const StateMachineInput& input);

// The state index a destination code leads to through entry and exit
// nodes; state 0 for anything unusable. Follows at most as many nodes as
// the machine has, so nodes that lead to each other cannot hang a frame.
uint32_t ResolveDestination(const motrix::StateMachineConstant& constant, const StateMachineInput& input,
                            motrix::StateMachineMemory& memory, StateMachineWorkspace& workspace, uint32_t code);

// What the controller playable keeps per frame besides the memory.
struct ControllerInput
{
    float m_AnimatorSpeed = 1.0f;
    uint32_t m_LayerCount = 0;
    // One per layer.
    motrix::GotoStateInfo* m_GotoStates = nullptr;
};

struct ControllerWorkspace
{
    uint32_t m_StateMachineCount = 0;
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    // One per bool or trigger parameter; null without one.
    uint32_t m_TriggerConsumedCount = 0;
    bool* m_TriggerConsumed = nullptr;
    // As many as the largest motion set count; null when that is 0.
    float* m_MotionSetWeights = nullptr;
    // Some state machine asked for IK on the feet in the last update.
    bool m_FootIK = false;
};

ControllerInput* CreateControllerInput(const motrix::ControllerConstant& constant,
                                       motrix::memory::Allocator& allocator);
void DestroyControllerInput(ControllerInput* input, motrix::memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const motrix::ControllerConstant& constant,
                                               motrix::memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, motrix::memory::Allocator& allocator);
