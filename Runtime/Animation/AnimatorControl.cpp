// The Animator's calls from script code and from other modules: parameters,
// Play requests, speed and state queries.

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Mesh/Mesh.h"

AnimationPlayable* Animator::GetCurrentPlayable() const
{
    // A playable that has been set wins over the graph. Without one, the graph's first root stands
    // in, cast unchecked, so that root must be an AnimationPlayable. Null means there is neither,
    // and callers test for it first.
    if (m_CurrentPlayable != nullptr)
        return m_CurrentPlayable;
    if (m_Graph == nullptr || m_Graph->roots.empty())
        return nullptr;
    return static_cast<AnimationPlayable*>(m_Graph->roots[0]);
}

// Sets the parameter on every collected controller playable and combines their codes with bitwise
// or. With a current playable but no controller playable under it the result is 0, whereas the
// trigger calls return kParameterNoPlayable then.
int Animator::SetBoolID(int32_t id, bool value)
{
    if (GetCurrentPlayable() == nullptr)
        return kParameterNoPlayable;
    CollectControllerPlayables();
    const dynamic_array<AnimatorControllerPlayable*>& playables = m_ControllerPlayables;
    int result = 0;
    for (AnimatorControllerPlayable* playable : playables)
        result |= playable->SetBool(uint32_t(id), value);
    return result;
}

// Unlike SetBoolID, only the first controller playable gets the trigger.
int Animator::SetTriggerID(int32_t id)
{
    if (GetCurrentPlayable() == nullptr)
        return kParameterNoPlayable;
    CollectControllerPlayables();
    const dynamic_array<AnimatorControllerPlayable*>& playables = m_ControllerPlayables;
    return playables.empty() ? kParameterNoPlayable : playables[0]->SetTrigger(uint32_t(id));
}

// Addresses the same first playable as SetTriggerID, so a trigger is reset where it was set.
int Animator::ResetTriggerID(int32_t id)
{
    if (GetCurrentPlayable() == nullptr)
        return kParameterNoPlayable;
    CollectControllerPlayables();
    const dynamic_array<AnimatorControllerPlayable*>& playables = m_ControllerPlayables;
    return playables.empty() ? kParameterNoPlayable : playables[0]->ResetTrigger(uint32_t(id));
}

void Animator::ReportParameterError(int code, const char* name) const
{
    const char* format = nullptr;
    switch (code)
    {
    case kParameterControlledByCurve: format = "Parameter '%s' is controlled by a curve."; break;
    case kParameterNotFound: format = "Parameter '%s' does not exist."; break;
    case kParameterTypeMismatch: format = "Parameter type '%s' does not match."; break;
    // Codes without a message, 0 and kParameterNoPlayable among them, are dropped silently.
    default: return;
    }
    ReportMessage(Format(format, name).c_str(), 0, __FILE__, __LINE__, kLogModeScriptingWarning, GetInstanceID());
}

// Sends the request to every controller playable, so several copies of the controller go to the
// same state. Without a controller asset nothing happens, even when some other playable is
// current.
void Animator::Play(int32_t stateNameHash, int layer, float normalizedTime)
{
    if (m_Controller.GetInstanceID() == 0 || GetCurrentPlayable() == nullptr)
        return;
    CollectControllerPlayables();
    const dynamic_array<AnimatorControllerPlayable*>& playables = m_ControllerPlayables;
    for (AnimatorControllerPlayable* playable : playables)
        playable->GotoState(layer, uint32_t(stateNameHash), normalizedTime, 0.0f, 0.0f);
}

// Keeps the speed and hands it on to the controller playables. In normal mode -1 is stored as 0;
// in record mode -1 stays -1 and turns playback on.
void Animator::SetSpeed(float speed)
{
    // Only the recorder's modes play backwards: without them a speed not
    // above 0 (NaN too) stops the Animator.
    m_Speed = m_RecorderMode != kRecorderNormal || speed > 0.0f ? speed : 0.0f;
    // Recording with a negative speed plays the recorded frames back instead
    // of advancing the state machines.
    const bool inPlayback = m_RecorderMode == kRecorderRecord && m_Speed < 0.0f;
    // The speed is already kept in m_Speed, and Prepare hands it to the playable once a controller
    // is there.
    if (m_Controller.GetInstanceID() == 0)
        return;
    CollectControllerPlayables();
    const dynamic_array<AnimatorControllerPlayable*>& playables = m_ControllerPlayables;
    for (AnimatorControllerPlayable* playable : playables)
    {
        const AnimatorControllerPlayable::Memory& memory = playable->GetMemory();
        // A playable that has no memory yet has nowhere to keep the flag and the speed.
        if (memory.m_Memory == nullptr)
            continue;
        memory.m_Memory->m_InPlayback = inPlayback;
        memory.m_Input->m_AnimatorSpeed = m_Speed;
    }
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer)
{
    AnimatorStateInfo info;
    CollectControllerPlayables();
    const dynamic_array<AnimatorControllerPlayable*>& playables = m_ControllerPlayables;
    // A failed query may leave info partly filled, so the caller gets a default one instead. The
    // same default comes back when there is no controller playable.
    if (!playables.empty() && !playables[0]->GetLayerStateInfo(layer, 0, info))
        info = AnimatorStateInfo();
    return info;
}

// The job owns its data: it computes the pose, gives back the mesh reference and frees the block,
// so whoever schedules it must not touch jobData afterwards.
void Animator::SkinnedPoseJob(void* jobData)
{
    SkinMatrixJobData* data = static_cast<SkinMatrixJobData*>(jobData);
    ComputeSkinnedPose(*data);
    // Released only after the pose is computed, since the job's reference keeps the mesh data
    // alive until then. The mesh is otherwise read only, hence the cast.
    if (data->mesh != nullptr)
        const_cast<SharedMeshData*>(data->mesh)->Release(kMemVertexData);
    FreeWithLabel(data, kMemTempJobAlloc);
}
