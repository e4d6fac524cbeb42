#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>

class AnimationState;
class Component;

// The state record an Animator hands to scripts.
struct AnimatorStateInfo
{
    int32_t m_NameID = 0;
    int32_t m_PathID = 0;
    int32_t m_FullPathID = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_TagID = 0;
    int32_t m_Loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the script side reads the state record as 36 bytes");

// A clip playing in a state, and its weight there.
struct AnimatorClipInfo
{
    InstanceID m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};

// A script method to call when playback crosses a time of a clip, with the
// parameters it may take. The three run-time fields are set only while the
// method runs.
struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName;
    EngineString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    // Carried to the script side; firing does not consult it.
    int32_t messageOptions = 0;
    // The legacy animation state that fires the event; null when an Animator does.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* stateInfo = nullptr;
    const AnimatorClipInfo* clipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// What fired the event, as the script side tells it.
enum AnimationEventSource : int32_t
{
    kAnimationEventSourceNone = 0,
    kAnimationEventSourceLegacy = 1,
    kAnimationEventSourceAnimator = 2,
};

// The fields of the script class "AnimationEvent", in declaration order, right
// after the object header.
struct ScriptAnimationEventData
{
    float time;
    ScriptString* functionName;
    ScriptString* data;
    ScriptObject* objectReferenceParameter;
    float floatParameter;
    int32_t intParameter;
    int32_t messageOptions;
    int32_t source;
    ScriptObject* stateSender;
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
};

// The script side of an event: its parameters as script values, where it
// came from, and copies of the state and clip records when set.
void MakeScriptAnimationEvent(const AnimationEvent& event, ScriptAnimationEventData& data);

// Calls the event's method on every script behaviour of the target's game
// object that has a method of that name, in component order, with the one
// argument the method's parameter type asks for. 0, calling nothing, when
// the game object is not active in the hierarchy; else 1.
int FireAnimationEvent(AnimationEvent& event, Component& target, AnimationState* stateSender,
                       const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);
