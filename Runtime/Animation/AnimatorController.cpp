/*
 * Ties a controller's constant, its clips and its animation set bindings together over the
 * object's life. After loading, the clips are linked and the bindings are built into the same
 * arena that holds the constant. A clip's change or deletion message is passed on to the
 * controller's users, which then rebuild. Clearing drops the pointers into the arena together with
 * its blocks, so nothing taken from the controller may be used after it.
 */
#include "Runtime/Animation/AnimatorController.h"

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"

namespace
{
// A clip of the controller changed or goes away: its animators rebuild.
void ForwardClipChange(Object* receiver, int, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->NotifyUsers();
}
} // namespace

void AnimatorController::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMotion, &ForwardClipChange, kMessageParameterNone);
    RegisterMessageHandler(kClassID, kOnDidDeleteMotion, &ForwardClipChange, kMessageParameterNone);
}

void AnimatorController::CleanupBeforeDelete()
{
    ClearController();
    RuntimeAnimatorController::CleanupBeforeDelete();
}

void AnimatorController::AwakeAfterLoad(int mode)
{
    RuntimeAnimatorController::AwakeAfterLoad(mode);
    // Bindings are built once. A controller without a constant, such as one whose data was
    // rejected on reading, gets none.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    RebuildClipLinks();
    m_AnimationSetBindings = CreateControllerAnimationSet(m_Controller, GetAnimationClips(), m_Arena);
}

EngineString AnimatorController::StringFromID(uint32_t id) const
{
    // Uses find, not the index operator, so asking for an unknown id adds no entry.
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : EngineString();
}

dynamic_array<PPtr<AnimationClip>> AnimatorController::CopyAnimationClips() const
{
    dynamic_array<PPtr<AnimationClip>> copy(kMemDynamicArray);
    copy.assign(m_AnimationClips.begin(), m_AnimationClips.end());
    return copy;
}

void AnimatorController::ClearController()
{
    // The bindings and the constant live in the arena.
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Arena.Reset();
    m_AnimationClips.clear();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviourVectorDescription.Clear();
}

void AnimatorController::SetStateMachineBehaviours(const dynamic_array<PPtr<MoxtarBehaviour>>& behaviours,
                                                   const StateMachineBehaviourVectorDescription& description)
{
    m_StateMachineBehaviours = behaviours;
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges = description.m_StateMachineBehaviourRanges;
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices =
        description.m_StateMachineBehaviourIndices;
}

void AnimatorController::SetController(motrix::ControllerConstant* constant, uint32_t size)
{
    // Only stores the pointer: bindings already built are not renewed.
    m_Controller = constant;
    m_ControllerSize = size;
}
