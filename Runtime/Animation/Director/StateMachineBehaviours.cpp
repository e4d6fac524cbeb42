/*
 * Delivers state and state machine messages to script behaviours. The two senders at the end build
 * a key from a path hash and a layer and supply a lambda that adds their arguments. The shared
 * dispatcher looks up the key's range in the behaviour description, follows each index in it to a
 * live behaviour instance and invokes the matching script method. The result is true when at least
 * one method ran without an exception, so a missing sender, a missing range or a set of disabled
 * behaviours gives false.
 */
#include "Runtime/Animation/Director/StateMachineBehaviours.h"

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"

namespace
{
// The script message of a behaviour message code, -1 for an unknown code.
int BehaviourMessageMethod(int message)
{
    switch (message)
    {
    case kStateMessageEnter: return kScriptMethodOnStateEnter;
    case kStateMessageExit: return kScriptMethodOnStateExit;
    case kStateMessageUpdate: return kScriptMethodOnStateUpdate;
    case kStateMessageMove: return kScriptMethodOnStateMove;
    case kStateMessageIK: return kScriptMethodOnStateIK;
    case kStateMachineMessageEnter: return kScriptMethodOnStateMachineEnter;
    case kStateMachineMessageExit: return kScriptMethodOnStateMachineExit;
    default: return -1;
    }
}

// Runs the message on the behaviours of the key's range. addArguments adds
// the message's own arguments (argumentCount of them); a method that takes
// one more gets the controller playable's script object last.
template<class AddArguments>
bool DispatchBehaviourMessage(const StateMachineBehaviourContext& context, const StateKey& key, int message,
                              int argumentCount, AddArguments addArguments)
{
    const IStateMachineBehaviourSender* sender = context.m_Sender;
    if (sender == nullptr || !sender->IsValid())
        return false;
    const StateMachineBehaviourVectorDescription* description = sender->GetBehaviourDescription();
    const StateRange* range = description != nullptr ? description->FindRange(key) : nullptr;
    if (range == nullptr)
        return false;
    bool ran = false;
    for (uint32_t k = 0; k < range->m_Count; ++k)
    {
        // A method run earlier may have released the controller.
        if (!sender->IsValid())
            break;
        // The sum is made in 64 bits: in 32 bits, 4294967295 + 1 would wrap to 0 and pass the
        // bounds test below.
        const uint64_t position = uint64_t(range->m_StartIndex) + k;
        if (position >= description->m_StateMachineBehaviourIndices.size())
            break;
        const uint32_t index = description->m_StateMachineBehaviourIndices[size_t(position)];
        // Fetched again on each pass, so the bounds test uses the list as it stands after the
        // methods already run. An index outside it skips one entry only, whereas a position past
        // the index list ends the loop, since later positions are greater still.
        const dynamic_array<InstanceID>& instances = sender->GetBehaviourInstances();
        if (index >= instances.size())
            continue;
        Object* object = PPtrToObject(instances[index]);
        // The class test must come before the static_cast below, which checks nothing itself.
        if (object == nullptr || !IsDerivedFrom(object->GetClassID(), MoxtarBehaviour::kClassID))
            continue;
        auto* behaviour = static_cast<MoxtarBehaviour*>(object);
        ScriptObject* instance = behaviour->GetInstance();
        if (instance == nullptr || !behaviour->GetEnabled())
            continue;
        const int methodIndex = BehaviourMessageMethod(message);
        // Tested per behaviour, after the instance and enabled checks, so an unknown code is
        // logged once for each behaviour that gets this far and not at all when none does.
        if (methodIndex < 0)
        {
            ReportMessage(Format("Unknow Message ID: %x", message).c_str(), 0, __FILE__, __LINE__,
                          kLogModeScriptingWarning,
                          context.m_Animator != nullptr ? context.m_Animator->GetInstanceID() : 0);
            continue;
        }
        const ScriptMethodRef method = behaviour->GetMethod(methodIndex);
        if (!method)
            continue;
        ScriptingInvocation invocation(method);
        invocation.m_Object = instance;
        invocation.m_ContextInstanceID = behaviour->GetInstanceID();
        addArguments(invocation.m_Arguments);
        // With argumentCount 3, a method of four parameters gets the extra object and one of three
        // does not. Without a playable a null is still added, so the argument count matches the
        // method.
        if (ScriptMethodParameterCount(method.method) == argumentCount + 1)
            invocation.m_Arguments.AddObject(context.m_Playable != nullptr ? context.m_Playable->GetScriptObject()
                                                                           : nullptr);
        ScriptException* exception = nullptr;
        invocation.Invoke(&exception);
        // A method that throws neither stops the loop nor clears an earlier success.
        ran = ran || exception == nullptr;
    }
    return ran;
}

ScriptObject* AnimatorScriptObject(const StateMachineBehaviourContext& context)
{
    return context.m_Animator != nullptr ? GetOrCreateScriptObject(context.m_Animator) : nullptr;
}
} // namespace

bool SendStateMessage(const StateMachineBehaviourContext& context, const AnimatorStateInfo& stateInfo, int layer,
                      int message)
{
    // The script side receives the record by value: each call gets its own copy.
    AnimatorStateInfo argument = stateInfo;
    // The layer is part of the key, so the same state path on another layer has its own range.
    const StateKey key{uint32_t(stateInfo.m_FullPathID), layer};
    return DispatchBehaviourMessage(context, key, message, 3, [&](ScriptCallArguments& arguments) {
        // All calls of this dispatch share the one local, passed by address, so it is reset here
        // in case an earlier method changed it. It is declared outside the lambda to outlive the
        // Invoke that follows.
        argument = stateInfo;
        arguments.AddObject(AnimatorScriptObject(context));
        arguments.AddStruct(&argument);
        arguments.AddInt(layer);
    });
}

bool SendStateMachineMessage(const StateMachineBehaviourContext& context, uint32_t fullPathHash, int layer, int message)
{
    const StateKey key{fullPathHash, layer};
    return DispatchBehaviourMessage(context, key, message, 2, [&](ScriptCallArguments& arguments) {
        arguments.AddObject(AnimatorScriptObject(context));
        // The script side gets the hash as a signed number: 4294967295 arrives as -1, while the
        // key above keeps the unsigned value.
        arguments.AddInt(int32_t(fullPathHash));
    });
}
