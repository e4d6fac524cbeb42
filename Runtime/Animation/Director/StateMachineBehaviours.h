#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <cstdint>

class AnimatorControllerPlayable;
class DirectorPlayer;
struct AnimatorStateInfo;
struct StateMachineBehaviourVectorDescription;

// The state machine behaviour messages, also the bits of a message mask.
enum StateMachineMessage
{
    kStateMessageEnter = 1 << 0,
    kStateMessageExit = 1 << 1,
    kStateMessageUpdate = 1 << 2,
    kStateMessageMove = 1 << 3,
    kStateMessageIK = 1 << 4,
    kStateMachineMessageEnter = 1 << 5,
    kStateMachineMessageExit = 1 << 6,
    // A mask not set this frame.
    kMessageMaskUnset = 1 << 7,
};

// The masks a side of a state machine takes: a state that starts playing, a
// state that plays on, a state that is left.
constexpr int kMessageMaskStarting = kStateMessageEnter | kStateMessageMove | kStateMessageIK;
constexpr int kMessageMaskPlaying = kStateMessageUpdate | kStateMessageMove | kStateMessageIK;
constexpr int kMessageMaskLeaving = kStateMessageExit | kStateMessageMove | kStateMessageIK;

inline bool IsMessageMaskUnset(int mask)
{
    return (mask & kMessageMaskUnset) != 0;
}

// How the state machines and the animator reach the behaviours of a running
// controller.
class IStateMachineBehaviourSender
{
public:
    // The controller still has its memory: a behaviour may have released it.
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviours() const = 0;
    // Per entry of the controller's behaviour list, the instance playing it (0 for none).
    virtual const dynamic_array<InstanceID>& GetBehaviourInstances() const = 0;
    // Null without a controller.
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

// What a behaviour message is sent with.
struct StateMachineBehaviourContext
{
    // The Animator that plays the controller (held as its base class, which
    // the director layer knows).
    DirectorPlayer* m_Animator = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    IStateMachineBehaviourSender* m_Sender = nullptr;
};

// Runs the message's method on each enabled behaviour of the state (by its
// full path ID) and layer, stopping when the controller turns invalid. True
// when at least one method returned without an exception.
bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfo& stateInfo, int layer,
                      int message);
// The same for the behaviours of a sub state machine (by its full path hash).
bool SendStateMachineMessage(const StateMachineBehaviourContext& context, uint32_t fullPathHash, int layer,
                             int message);
