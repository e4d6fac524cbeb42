/*
 * Runs an animator controller as a playable: it keeps the controller's input, memory and
 * workspace, and builds below itself one layer mixer with a two-port mixer per layer that the
 * state machines fill. Each frame PrepareFrame steps the state machines on the parameter values
 * and turns their results into layer weights; ProcessAnimation then evaluates the graph and copies
 * curve-driven parameters back into memory. Parameter calls and GotoState write only into memory
 * and input, so they take effect at the next update. Records, graph and memory all follow the
 * layout of one constant, and are therefore rebuilt together when the controller's asset changes.
 */
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Motrix/Controller/TransitionChecks.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Serialize/Cloning/CloneObject.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using namespace motrix;

// The hide flags of a behaviour cloned for one animator.
constexpr int kClonedBehaviourHideFlags = 61;

// Answers false when the common classes or the attribute class are not there, in which case
// AttachAnimator clones the behaviour for its animator.
bool IsSharedBetweenAnimators(ScriptClass* klass)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    return common != nullptr && common->sharedBetweenAnimatorsAttribute != nullptr &&
           ScriptClassHasAttribute(klass, common->sharedBetweenAnimatorsAttribute);
}

// Null when the ID resolves to nothing or to an object of another class, so callers can pass the 0
// placeholders of m_BehaviourInstances and test only the result.
MoxtarBehaviour* ScriptBehaviourOf(InstanceID instanceID)
{
    Object* object = PPtrToObject(instanceID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), MoxtarBehaviour::kClassID)
               ? static_cast<MoxtarBehaviour*>(object)
               : nullptr;
}

// Disconnects and destroys, with its subtree, what the mixer's port holds.
void DestroyPortPlayables(AnimationPlayable& mixer, int index, memory::Allocator& allocator)
{
    // An index past the last port and an empty port are both a no-op, so callers need not know
    // whether the port was ever filled.
    if (index >= mixer.GetInputCount() || !IsRealPlayable(mixer.GetInput(index).playable))
        return;
    auto* input = static_cast<AnimationPlayable*>(mixer.GetInput(index).playable);
    // The order matters: the mixer lets go of the input before it dies, and the subtree releases
    // its resources while its playables still exist. DestroySubtree then frees the memory, so
    // `input` must not be used afterwards.
    AnimationPlayable::DisconnectQuiet(&mixer, index);
    AnimationPlayable::ReleaseSubtree(*input);
    input->DestroySubtree(allocator);
}
} // namespace

// The context holds this object's address and is handed to every state machine as the behaviour
// sender, so the playable has to stay where it was constructed.
AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    m_BehaviourContext.m_Playable = this;
    m_BehaviourContext.m_Sender = this;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    ReleaseController();
}

// Frees the records made from the constant and resets the pointers, so a repeated call, such as
// the destructor's after ReleaseResources, finds nothing left. The playables of the graph are not
// touched here; RebuildController follows up with BuildGraph for that.
void AnimatorControllerPlayable::ReleaseController()
{
    DestroyControllerInput(m_Memory.m_Input, m_Allocator);
    // A nonzero size marks memory that was flattened into a single block, which is freed as one.
    // Otherwise the memory was built piece by piece by CreateControllerMemory and has to be taken
    // apart the same way.
    if (m_Memory.m_MemorySize != 0)
        m_Allocator.Deallocate(m_Memory.m_Memory);
    else
        DestroyControllerMemory(m_Memory.m_Memory, m_Allocator);
    DestroyControllerWorkspace(m_Memory.m_Workspace, m_Allocator);
    m_Memory.m_Constant = nullptr;
    m_Memory.m_Input = nullptr;
    m_Memory.m_Memory = nullptr;
    m_Memory.m_Workspace = nullptr;
    m_Memory.m_MemorySize = 0;
    DestroyMotionSetRecords();
}

// Frees the lookup arrays only; the mixers they point to belong to the graph. Resetting pointer
// and count lets DestroySelf call this before the destructor does so again through
// ReleaseController.
void AnimatorControllerPlayable::DestroyMotionSetRecords()
{
    for (uint32_t k = 0; k < m_MotionSetRecordCount; ++k)
        m_Allocator.Deallocate(m_MotionSetRecords[k].m_Mixers);
    m_Allocator.Deallocate(m_MotionSetRecords);
    m_MotionSetRecords = nullptr;
    m_MotionSetRecordCount = 0;
}

// Compares the controller object alone. A controller that stays the same but gets a new constant
// is caught by RefreshConstant.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    RebuildController();
}

// Starts over from the controller's current constant. Memory is created anew, so parameter values,
// current states and pending goto requests are lost. BuildGraph runs even without a constant,
// because it also tears down the old graph.
void AnimatorControllerPlayable::RebuildController()
{
    ReleaseController();
    const ControllerConstant* constant = m_Controller != nullptr ? m_Controller->GetAsset() : nullptr;
    if (constant != nullptr)
    {
        m_Memory.m_Constant = constant;
        m_Memory.m_Input = CreateControllerInput(*constant, m_Allocator);
        m_Memory.m_Memory = CreateControllerMemory(*constant, m_Allocator);
        m_Memory.m_Workspace = CreateControllerWorkspace(*constant, m_Allocator);
        // Without all three records the controller cannot run.
        if (m_Memory.m_Input == nullptr || m_Memory.m_Memory == nullptr || m_Memory.m_Workspace == nullptr)
            ReleaseController();
    }
    BuildGraph();
}

// Destroys the old graph, then builds this playable -> layer mixer -> one mixer per layer. Without
// a controller or constant it stops after the destruction, which is how ReleaseResources empties
// the graph.
void AnimatorControllerPlayable::BuildGraph()
{
    for (int i = GetInputCount() - 1; i >= 0; --i)
        DestroyPortPlayables(*this, i, m_Allocator);
    const ControllerConstant* constant = m_Memory.m_Constant;
    if (m_Controller == nullptr || constant == nullptr)
        return;
    AnimationLayerMixerPlayable* layerMixer = NewAnimationPlayable<AnimationLayerMixerPlayable>(m_Allocator);
    if (layerMixer == nullptr)
        return;
    // The layer mixer must sit at port 0, where GetLayerMixer looks for it. Port index -1 adds a
    // port; if the teardown left an empty one, that is used again.
    ConnectQuiet(layerMixer, this, -1, GetInputCount() == 0 ? -1 : 0);

    const uint32_t machines = constant->m_StateMachineArray.size();
    // One record per state machine, each an array of layer mixers indexed by motion set. With
    // layer 0 on machine 0, set 0, and layer 1 on machine 0, set 1, record 0 has count 2 and holds
    // the mixers of layers 0 and 1.
    if (m_MotionSetRecords == nullptr && machines != 0)
    {
        m_MotionSetRecords = static_cast<MotionSetRecord*>(
            m_Allocator.Allocate(sizeof(MotionSetRecord) * machines, alignof(MotionSetRecord)));
        if (m_MotionSetRecords == nullptr)
            return;
        // The allocator returns raw memory, so the records are constructed before anything can
        // read them, including the cleanup loop that walks m_MotionSetRecordCount entries.
        for (uint32_t k = 0; k < machines; ++k)
            new (&m_MotionSetRecords[k]) MotionSetRecord();
        m_MotionSetRecordCount = machines;
        for (uint32_t k = 0; k < machines; ++k)
        {
            const uint32_t count = constant->m_StateMachineArray[k].Get()->m_MotionSetCount;
            if (count == 0)
                continue;
            auto** mixers = static_cast<AnimationMixerPlayable**>(
                m_Allocator.Allocate(sizeof(AnimationMixerPlayable*) * count, alignof(AnimationMixerPlayable*)));
            if (mixers == nullptr)
                continue;
            // Entries that no layer claims stay null; RestoreMemory and RelinkClipStateMemories
            // test for that.
            std::memset(mixers, 0, sizeof(AnimationMixerPlayable*) * count);
            m_MotionSetRecords[k] = MotionSetRecord{mixers, count};
        }
    }
    for (uint32_t j = 0; j < constant->m_LayerArray.size(); ++j)
    {
        const LayerConstant& layer = *constant->m_LayerArray[j].Get();
        AnimationMixerPlayable* mixer = layer.m_StateMachineIndex < m_MotionSetRecordCount
                                            ? NewAnimationPlayable<AnimationMixerPlayable>(m_Allocator)
                                            : nullptr;
        if (mixer == nullptr)
        {
            // A layer without a state machine keeps an empty port, so that
            // input j stays layer j for the weights, masks and blending modes
            // set by layer index.
            layerMixer->SetInputConnection(nullptr, -1);
            continue;
        }
        ConnectQuiet(mixer, layerMixer, -1, -1);
        // Two empty ports for the state machine to fill through the motion set records.
        // RestoreMemory skips mixers that do not have exactly two inputs. SetInputConnection marks
        // the connections changed, so the flag is cleared right after.
        mixer->SetInputConnection(nullptr, -1);
        mixer->SetInputConnection(nullptr, -1);
        mixer->ClearChangedConnections();
        // Registers the mixer under its machine and motion set, the path by which
        // UpdateStateMachines hands it to EvaluateStateMachine.
        MotionSetRecord& record = m_MotionSetRecords[layer.m_StateMachineIndex];
        if (layer.m_StateMachineMotionSetIndex < record.m_MotionSetCount)
            record.m_Mixers[layer.m_StateMachineMotionSetIndex] = mixer;
    }
    layerMixer->ClearChangedConnections();
}

// Constants are compared by address: a controller whose asset was replaced gives another pointer,
// and everything built from the old one has to go. Callers must fetch memory and graph pointers
// again afterwards.
void AnimatorControllerPlayable::RefreshConstant()
{
    if (m_Controller != nullptr && m_Controller->GetAsset() != m_Memory.m_Constant)
        RebuildController();
}

// The cast relies on BuildGraph having put the layer mixer at port 0. Null before the first build,
// after a release, or when its allocation failed.
AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    return GetInputCount() > 0 && IsRealPlayable(GetInput(0).playable)
               ? static_cast<AnimationLayerMixerPlayable*>(GetInput(0).playable)
               : nullptr;
}

void AnimatorControllerPlayable::PrepareFrame(const DirectorFrameData& frameData)
{
    if (m_Controller == nullptr || GetLayerMixer() == nullptr || m_Memory.m_Memory == nullptr)
        return;
    RefreshConstant();
    // Tested again because RefreshConstant may just have rebuilt the controller and failed. During
    // playback the memory comes from RestoreMemory, and stepping the machines would overwrite the
    // restored state.
    if (m_Memory.m_Memory == nullptr || m_Memory.m_Memory->m_InPlayback)
        return;
    const float delta = float(frameData.time - frameData.previousTime);
    // The first evaluation is the first one with time passing. Updates with a zero delta still run
    // the machines but leave the state pending; FinishFirstEvaluation later moves it from now to
    // done.
    if (m_Memory.m_Memory->m_FirstEval == kFirstEvalPending && delta != 0.0f)
        m_Memory.m_Memory->m_FirstEval = kFirstEvalNow;
    UpdateStateMachines(delta);
}

// Evaluates the state machines one after the other against the shared parameter values, then
// resets the triggers they consumed and passes the resulting weights and blending modes to the
// layer mixer.
void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    if (m_Controller == nullptr || m_Memory.m_Constant == nullptr || m_Memory.m_Memory == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_Constant;
    ControllerMemory& memory = *m_Memory.m_Memory;
    ControllerWorkspace& workspace = *m_Memory.m_Workspace;
    ControllerInput& controllerInput = *m_Memory.m_Input;
    // The consumed flags are shared by all machines of this update, so they are cleared once here
    // and not inside the loop.
    if (workspace.m_TriggerConsumed != nullptr)
        std::memset(workspace.m_TriggerConsumed, 0, workspace.m_TriggerConsumedCount);
    workspace.m_FootIK = false;
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    uint32_t motionSetWeightCount = 0;
    // The weight buffer is shared too, so its used length is the largest motion set count of the
    // machines. With counts 1 and 3, three weights are cleared before each machine and none is
    // left over from the one before.
    for (uint32_t i = 0; i < workspace.m_StateMachineCount; ++i)
        motionSetWeightCount = std::max(motionSetWeightCount, constant.m_StateMachineArray[i].Get()->m_MotionSetCount);

    for (uint32_t i = 0; i < workspace.m_StateMachineCount; ++i)
    {
        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_Clips = bindings != nullptr ? bindings->m_Constant : nullptr;
        input.m_AnimatorSpeed = controllerInput.m_AnimatorSpeed;
        input.m_Values = &memory.Values();
        input.m_MotionSetWeights = workspace.m_MotionSetWeights;
        input.m_FirstEval = memory.m_FirstEval;
        input.m_BehaviourSender = &m_BehaviourContext;
        input.m_Allocator = &m_Allocator;
        for (uint32_t m = 0; m < motionSetWeightCount; ++m)
            workspace.m_MotionSetWeights[m] = 0.0f;
        // Gathers what the layers on machine i contribute. The layer with motion set 0 owns the
        // machine: it supplies the goto request and the layer index. Synced layers add only their
        // weight, and only if they affect timing. An owner with a synced layer of weight 0.25 that
        // affects timing gives the weights 1 and 0.25.
        for (uint32_t j = 0; j < constant.m_LayerArray.size(); ++j)
        {
            const LayerConstant& layer = *constant.m_LayerArray[j].Get();
            if (layer.m_StateMachineIndex != i)
                continue;
            const uint32_t m = layer.m_StateMachineMotionSetIndex;
            if (m == 0)
            {
                workspace.m_MotionSetWeights[0] = 1.0f;
                input.m_GotoState = &controllerInput.m_GotoStates[j];
                input.m_LayerIndex = int32_t(j);
            }
            else if (m < motionSetWeightCount)
                workspace.m_MotionSetWeights[m] = layer.m_SyncedLayerAffectsTiming ? memory.LayerWeights()[j] : 0.0f;
        }
        StateMachineWorkspace& machineWorkspace = *workspace.m_StateMachineWorkspaces[i];
        machineWorkspace.m_ValueConstant = constant.m_Values.Get();
        machineWorkspace.m_TriggerConsumed = workspace.m_TriggerConsumed;
        StateMachineOutput& output = *workspace.m_StateMachineOutputs[i];
        output.m_MotionSetPlayables = i < m_MotionSetRecordCount ? m_MotionSetRecords[i].m_Mixers : nullptr;
        EvaluateStateMachine(*constant.m_StateMachineArray[i].Get(), input, output, memory.GetStateMachine(i),
                             machineWorkspace);
        // Leaves at once, without touching memory or workspace again: this call then neither
        // resets the consumed triggers nor sets layer weights.
        if (IsEvaluationAborted(input))
            return;
        workspace.m_FootIK = workspace.m_FootIK || output.m_IKOnFeet;
    }

    ValueArray& values = memory.Values();
    // Flag k belongs to bool value k, since triggers are stored among the bools. The reset waits
    // until the machine loop is over, so it never falls between two machines of the same update.
    for (uint32_t k = 0; k < workspace.m_TriggerConsumedCount && k < values.m_BoolValues.size(); ++k)
    {
        if (workspace.m_TriggerConsumed[k])
            values.m_BoolValues[k] = false;
    }

    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    for (uint32_t j = 0; layerMixer != nullptr && j < constant.m_LayerArray.size(); ++j)
    {
        if (int(j) >= layerMixer->GetInputCount())
            break;
        const LayerConstant& layer = *constant.m_LayerArray[j].Get();
        // Layer 0 is the base and keeps the full weight whatever its stored layer weight says.
        // Other layers multiply the machine's automatic weight by the user's: 0.5 and 0.8 give
        // 0.4. A motion set index outside the machine's range counts as 0 and silences the layer.
        float weight = 1.0f;
        if (j != 0 && layer.m_StateMachineIndex < memory.m_StateMachineCount)
        {
            const StateMachineMemory& machine = memory.GetStateMachine(layer.m_StateMachineIndex);
            const float autoWeight = layer.m_StateMachineMotionSetIndex < machine.m_MotionSetCount
                                         ? machine.AutoWeights()[layer.m_StateMachineMotionSetIndex]
                                         : 0.0f;
            weight = autoWeight * memory.LayerWeights()[j];
        }
        Playable::SetInputWeight(layerMixer, int(j), weight);
        layerMixer->GetLayerInfo(int(j)).additive = layer.m_LayerBlendingMode == kLayerBlendingAdditive;
    }
}

// Changes the state only if an update with time passing has set it to now, so a call after a
// zero-delta frame leaves the first evaluation pending.
void AnimatorControllerPlayable::FinishFirstEvaluation()
{
    if (m_Controller != nullptr && m_Memory.m_Memory != nullptr && m_Memory.m_Memory->m_FirstEval == kFirstEvalNow)
        m_Memory.m_Memory->m_FirstEval = kFirstEvalDone;
}

// Dropping the controller before the rebuild makes RebuildController free memory and graph without
// creating new ones. The base class then releases what is left.
void AnimatorControllerPlayable::ReleaseResources()
{
    if (IsBound() && m_Controller != nullptr)
    {
        m_Controller = nullptr;
        RebuildController();
    }
    AnimationPlayable::ReleaseResources();
}

// The inputs write the output first; the parameters that curves drive are then read from it into
// controller memory, where the next state machine update finds them.
void AnimatorControllerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                                  const AnimationPlayableEvaluationInput& input,
                                                  AnimationOutput& output)
{
    AnimationPlayable::ProcessAnimation(constant, input, output);
    if (m_Controller == nullptr || m_Memory.m_Memory == nullptr || m_Memory.m_Constant == nullptr)
        return;
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    const AnimationSetConstant* set = bindings != nullptr ? bindings->m_Constant : nullptr;
    const ValueArrayConstant* parameters = m_Memory.m_Constant->m_Values.Get();
    // The map is indexed by parameter, so a map shorter than the parameter list, as from a set
    // that does not match this constant, is not used at all.
    if (set == nullptr || set->m_ParameterMap == nullptr || parameters == nullptr ||
        constant.m_ValueConstant == nullptr || set->m_ParameterCount < parameters->m_ValueArray.size())
        return;
    ValueArrayGather(*constant.m_ValueConstant, *output.m_Values, *parameters, m_Memory.m_Memory->Values(),
                     set->m_ParameterMap);
}

// Reports all clips of the controller and does not ask the graph, which holds playables only for
// what the state machines have put there.
void AnimatorControllerPlayable::CollectClips(dynamic_array<Motion*>& clips)
{
    if (m_Controller == nullptr || m_Memory.m_Memory == nullptr)
        return;
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        clips.push_back(static_cast<AnimationClip*>(clip));
}

// Clears the changed flags, then prepares the layers directly. Each layer receives the output the
// layer mixer kept for the same index, or null if there is none, in place of the output passed in.
void AnimatorControllerPlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                                     const AnimationOutput*)
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (m_Controller == nullptr || layerMixer == nullptr)
        return;
    m_ChangedConnections = false;
    layerMixer->ClearChangedConnections();
    const ControllerConstant* controller = m_Memory.m_Constant;
    for (int i = 0; i < layerMixer->GetInputCount(); ++i)
    {
        Playable* layer = layerMixer->GetInput(i).playable;
        if (!IsRealPlayable(layer))
            continue;
        const AnimationOutput* kept = i < layerMixer->GetLayerOutputCount() ? layerMixer->GetLayerOutput(i) : nullptr;
        static_cast<AnimationPlayable*>(layer)->PreProcessAnimation(constant, kept);
        // The mask is a pointer into the controller constant and not a copy, so it is set anew
        // here and must not outlive that constant.
        if (controller != nullptr && uint32_t(i) < controller->m_LayerArray.size())
            layerMixer->GetLayerInfo(i).humanPoseMask = &controller->m_LayerArray[uint32_t(i)].Get()->m_BodyMask;
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

// Fills m_BehaviourInstances with one ID per behaviour of the controller, in the same order. Once
// the list has entries, further calls return early; another animator can be attached only after
// ReleaseBehaviours has emptied it.
void AnimatorControllerPlayable::AttachAnimator(DirectorPlayer* animator)
{
    if (m_Controller == nullptr || !m_BehaviourInstances.empty() || m_Controller->GetAsset() == nullptr)
        return;
    const dynamic_array<PPtr<MoxtarBehaviour>>& behaviours = m_Controller->GetStateMachineBehaviours();
    m_BehaviourInstances.reserve(behaviours.size());
    m_BehaviourContext.m_Animator = animator;
    m_BehaviourContext.m_Playable = this;
    for (const PPtr<MoxtarBehaviour>& reference : behaviours)
    {
        MoxtarBehaviour* behaviour = reference;
        ScriptClass* klass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        // An entry without a behaviour keeps its place, so that the
        // description's indices still name their entries.
        if (klass == nullptr)
        {
            m_BehaviourInstances.push_back(0);
            continue;
        }
        // Shared behaviours are used as they are, under the ID of the controller's own object.
        // Others get a clone per animator, so that their fields are not shared.
        if (IsSharedBetweenAnimators(klass))
        {
            m_BehaviourInstances.push_back(reference.GetInstanceID());
            continue;
        }
        Object* clone = CloneObject(behaviour);
        const bool isBehaviour = clone != nullptr && IsDerivedFrom(clone->GetClassID(), MoxtarBehaviour::kClassID);
        m_BehaviourInstances.push_back(isBehaviour ? clone->GetInstanceID() : 0);
        if (clone != nullptr)
            clone->SetHideFlags(kClonedBehaviourHideFlags);
    }
    AnimationPlayable::AttachAnimator(animator);
}

// Destroys the clones and leaves shared behaviours alone, as those belong to the controller. The
// attribute test has to match the one in AttachAnimator, since the list itself does not record
// which entries are clones.
void AnimatorControllerPlayable::ReleaseBehaviours()
{
    for (InstanceID instanceID : m_BehaviourInstances)
    {
        MoxtarBehaviour* behaviour = ScriptBehaviourOf(instanceID);
        ScriptClass* klass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        if (klass != nullptr && !IsSharedBetweenAnimators(klass))
            ImmediateDestroyObject(behaviour, 0);
    }
    m_BehaviourInstances.clear();
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourDescription() const
{
    return m_Controller != nullptr ? &m_Controller->GetStateMachineBehaviourDescription() : nullptr;
}

// Refreshes first, so that the walk over the inputs runs on the graph of the current constant and
// not on one about to be replaced.
void AnimatorControllerPlayable::UnbindClips()
{
    RefreshConstant();
    AnimationPlayable::UnbindClips();
}

void AnimatorControllerPlayable::LinkAssetUsers(UserList& users)
{
    if (m_Controller != nullptr)
        m_Controller->AddUser(users);
    AnimationPlayable::LinkAssetUsers(users);
}

Object* AnimatorControllerPlayable::GetAsset() const
{
    return m_Controller;
}

// The record arrays go back to m_Allocator before the base class destroys the object that holds
// it.
void AnimatorControllerPlayable::DestroySelf(memory::Allocator& allocator)
{
    DestroyMotionSetRecords();
    AnimationPlayable::DestroySelf(allocator);
}

// Looks a parameter up by ID. `parameter` is written only together with kParameterDone, so callers
// must check the result before they use it. Type checks are left to the callers.
int AnimatorControllerPlayable::FindParameter(uint32_t id, bool setter, const ValueConstant*& parameter) const
{
    if (m_Memory.m_Memory == nullptr || m_Memory.m_Constant == nullptr)
        return kParameterInvalidController;
    const ValueArrayConstant* parameters = m_Memory.m_Constant->m_Values.Get();
    const int32_t found = FindValueIndex(parameters, id);
    if (found < 0)
        return kParameterNotFound;
    // Map entry -1 means that no curve drives the parameter. For a driven one a set value would be
    // overwritten by the next ProcessAnimation, so setters are refused while getters may still
    // read it.
    if (setter && m_Controller != nullptr)
    {
        const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
        const AnimationSetConstant* set = bindings != nullptr ? bindings->m_Constant : nullptr;
        if (set != nullptr && set->m_ParameterMap != nullptr && uint32_t(found) < set->m_ParameterCount &&
            set->m_ParameterMap[found] != -1)
            return kParameterControlledByCurve;
    }
    parameter = &parameters->m_ValueArray[uint32_t(found)];
    return kParameterDone;
}

// The type has to match exactly; an integer parameter is not converted. The value is stored at the
// parameter's m_Index in the float array, not at its position in the parameter list.
int AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, true, parameter);
    if (result != kParameterDone)
        return result;
    if (parameter->m_Type != kFloatType)
        return kParameterTypeMismatch;
    m_Memory.m_Memory->Values().m_FloatValues[parameter->m_Index] = value;
    return kParameterDone;
}

// Always writes `value`: on any failure it becomes 0, so the caller never keeps a stale number.
int AnimatorControllerPlayable::GetFloat(uint32_t id, float& value)
{
    const ValueConstant* parameter = nullptr;
    int result = FindParameter(id, false, parameter);
    if (result == kParameterDone && parameter->m_Type != kFloatType)
        result = kParameterTypeMismatch;
    value = result == kParameterDone ? m_Memory.m_Memory->Values().m_FloatValues[parameter->m_Index] : 0.0f;
    return result;
}

int AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, true, parameter);
    if (result != kParameterDone)
        return result;
    if (parameter->m_Type != kIntType)
        return kParameterTypeMismatch;
    m_Memory.m_Memory->Values().m_IntValues[parameter->m_Index] = value;
    return kParameterDone;
}

int AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value)
{
    const ValueConstant* parameter = nullptr;
    int result = FindParameter(id, false, parameter);
    if (result == kParameterDone && parameter->m_Type != kIntType)
        result = kParameterTypeMismatch;
    value = result == kParameterDone ? m_Memory.m_Memory->Values().m_IntValues[parameter->m_Index] : 0;
    return result;
}

// Bools and triggers share the bool array, and this accepts both. SetBool therefore works on a
// trigger, and SetTrigger on a plain bool sets it to true.
int AnimatorControllerPlayable::SetBoolValue(uint32_t id, bool value)
{
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, true, parameter);
    if (result != kParameterDone)
        return result;
    if (parameter->m_Type != kBoolType && parameter->m_Type != kTriggerType)
        return kParameterTypeMismatch;
    m_Memory.m_Memory->Values().m_BoolValues[parameter->m_Index] = value;
    return kParameterDone;
}

int AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    return SetBoolValue(id, value);
}

int AnimatorControllerPlayable::GetBool(uint32_t id, bool& value)
{
    const ValueConstant* parameter = nullptr;
    int result = FindParameter(id, false, parameter);
    if (result == kParameterDone && parameter->m_Type != kBoolType && parameter->m_Type != kTriggerType)
        result = kParameterTypeMismatch;
    // The && stops before `parameter` is read when the lookup failed, where it may still be null;
    // `value` is then false.
    value = result == kParameterDone && m_Memory.m_Memory->Values().m_BoolValues[parameter->m_Index];
    return result;
}

int AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    return SetBoolValue(id, false);
}

int AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    return SetBoolValue(id, true);
}

// Reports an index out of range as a warning naming the controller, but stays silent when the
// playable itself is not valid. The getters below do their own quiet range check instead.
bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    if (!IsValid())
        return false;
    if (layer >= 0 && uint32_t(layer) < m_Memory.m_Constant->m_LayerArray.size())
        return true;
    ReportMessage(Format("Invalid Layer Index '%d'", layer).c_str(), 0, __FILE__, __LINE__, kLogModeScriptingWarning,
                  m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
    return false;
}

int AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() && m_Memory.m_Constant != nullptr ? int(m_Memory.m_Constant->m_LayerArray.size()) : 0;
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

// Synced layers name the same machine as the layer they follow, so several layers can return the
// same constant. A machine index out of range gives null without a message.
const StateMachineConstant* AnimatorControllerPlayable::GetLayerStateMachineConstant(int layer) const
{
    if (!IsValid() || layer < 0 || uint32_t(layer) >= m_Memory.m_Constant->m_LayerArray.size())
        return nullptr;
    const uint32_t machine = m_Memory.m_Constant->m_LayerArray[uint32_t(layer)].Get()->m_StateMachineIndex;
    return machine < m_Memory.m_Constant->m_StateMachineArray.size()
               ? m_Memory.m_Constant->m_StateMachineArray[machine].Get()
               : nullptr;
}

StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int layer) const
{
    if (!IsValid() || layer < 0 || uint32_t(layer) >= m_Memory.m_Constant->m_LayerArray.size())
        return nullptr;
    const uint32_t machine = m_Memory.m_Constant->m_LayerArray[uint32_t(layer)].Get()->m_StateMachineIndex;
    return machine < m_Memory.m_Memory->m_StateMachineCount ? &m_Memory.m_Memory->GetStateMachine(machine) : nullptr;
}

// Names, speed and loop flag come from the constant, the timing from memory. Memory holds times
// for the current, next and exit states only, so the index decides which set applies; an index
// that is neither current nor next gets the exit state's length with a normalized time of 1.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, uint32_t stateIndex, AnimatorStateInfo& info) const
{
    const StateMachineConstant* machine = GetLayerStateMachineConstant(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (machine == nullptr || memory == nullptr || stateIndex >= machine->m_StateConstantArray.size())
        return false;
    const StateConstant& state = *machine->m_StateConstantArray[stateIndex].Get();
    info.m_NameID = int32_t(state.m_NameID);
    info.m_PathID = int32_t(state.m_PathID);
    info.m_FullPathID = int32_t(state.m_FullPathID);
    info.m_Speed = state.m_Speed;
    info.m_TagID = int32_t(state.m_TagID);
    info.m_Loop = state.m_Loop ? 1 : 0;
    if (stateIndex == memory->m_CurrentStateIndex)
    {
        info.m_NormalizedTime = memory->m_CurrentStatePreviousTime;
        info.m_Length = memory->m_CurrentStateDuration;
        info.m_SpeedMultiplier = memory->m_CurrentStateSpeedModifier;
    }
    else if (stateIndex == memory->m_NextStateIndex)
    {
        info.m_NormalizedTime = memory->m_NextStatePreviousTime;
        info.m_Length = memory->m_NextStateDuration;
        info.m_SpeedMultiplier = memory->m_NextStateSpeedModifier;
    }
    else
    {
        info.m_NormalizedTime = 1.0f;
        info.m_Length = memory->m_ExitStateDuration;
        info.m_SpeedMultiplier = memory->m_ExitStateSpeedModifier;
    }
    return true;
}

// `which` selects the current state (0), the next one (1) or the exit state (2). The next state
// exists only during a transition, so 1 fails outside of one.
bool AnimatorControllerPlayable::GetLayerStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (memory == nullptr)
        return false;
    switch (which)
    {
    case 0: return GetAnimatorStateInfo(layer, memory->m_CurrentStateIndex, info);
    case 1: return memory->m_InTransition && GetAnimatorStateInfo(layer, memory->m_NextStateIndex, info);
    case 2: return GetAnimatorStateInfo(layer, memory->m_ExitStateIndex, info);
    default: return false;
    }
}

// Turns layer -1 into a real layer and checks that it can take a goto request. `layer` is changed
// for the caller. With a given layer the state ID is not looked up, so success does not prove that
// the state exists.
bool AnimatorControllerPlayable::ValidateGotoState(int& layer, uint32_t stateID) const
{
    if (!IsValid())
        return false;
    const ControllerConstant& constant = *m_Memory.m_Constant;
    if (layer == -1 && stateID == 0)
        layer = 0;
    else if (layer == -1)
    {
        // Takes the first layer that owns its machine and knows the state. If layer 1 is synced to
        // layer 0 and the state is in layer 2's machine, layer 1 is skipped and the result is 2.
        for (uint32_t j = 0; j < constant.m_LayerArray.size() && layer == -1; ++j)
        {
            const LayerConstant& candidate = *constant.m_LayerArray[j].Get();
            if (candidate.m_StateMachineMotionSetIndex == 0 &&
                candidate.m_StateMachineIndex < constant.m_StateMachineArray.size() &&
                FindStateIndex(*constant.m_StateMachineArray[candidate.m_StateMachineIndex].Get(), stateID) != -1)
                layer = int(j);
        }
        if (layer == -1)
            WarningString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& chosen = *constant.m_LayerArray[uint32_t(layer)].Get();
    // This index is refused without a message, while any other index beyond the machine array is
    // reported.
    if (chosen.m_StateMachineIndex == 0xFFFFFFFF)
        return false;
    if (chosen.m_StateMachineIndex >= constant.m_StateMachineArray.size())
    {
        WarningString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    // UpdateStateMachines passes on the goto slot of the motion set 0 layer only, so a request
    // stored for a synced layer would never be read.
    if (chosen.m_StateMachineMotionSetIndex != 0)
    {
        WarningString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

bool AnimatorControllerPlayable::GotoState(int layer, uint32_t stateID, float normalizedTime, float transitionDuration,
                                           float transitionTime)
{
    if (!ValidateGotoState(layer, stateID))
        return false;
    // Negative infinity asks to enter the state only if it is not already the current one, matched
    // by full path, path or name. If it is, nothing is requested and playback goes on; otherwise
    // the state starts at time 0.
    if (normalizedTime == -std::numeric_limits<float>::infinity())
    {
        AnimatorStateInfo current;
        const bool found = GetLayerStateInfo(layer, 0, current);
        if (stateID == uint32_t(current.m_FullPathID) || stateID == uint32_t(current.m_PathID) ||
            stateID == uint32_t(current.m_NameID))
            return found;
        normalizedTime = 0.0f;
    }
    GetLayerStateMachineMemory(layer)->m_ActiveGotoState = true;
    // One slot per layer: a second call before the next update replaces the first.
    GotoStateInfo& target = m_Memory.m_Input->m_GotoStates[layer];
    target.m_TargetStateID = stateID;
    target.m_TargetTime = normalizedTime;
    target.m_TargetDuration = transitionDuration;
    target.m_TargetTransitionTime = transitionTime;
    return true;
}

// Packs the memory into one block and records its size, which tells ReleaseController how to free
// it. Clip playables point at state machine memories inside the old layout, so they have to be
// relinked right away.
void AnimatorControllerPlayable::FlattenMemory(memory::Allocator& allocator)
{
    FlattenControllerMemory(m_Memory.m_Memory, m_Memory.m_MemorySize, allocator);
    RelinkClipStateMemories();
}

// Loads recorded memory and enters playback, in which PrepareFrame no longer steps the machines.
void AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& source, memory::Allocator& allocator)
{
    CopyBackControllerMemory(source, m_Memory.m_Memory, m_Memory.m_MemorySize, allocator);
    if (m_Memory.m_Memory == nullptr)
        return;
    m_Memory.m_Memory->m_InPlayback = true;
    // The state playables were built for the states before the restore, so both ports of every
    // layer mixer are emptied. The mixers stay, because the records and the layer mixer still
    // refer to them.
    for (uint32_t k = 0; k < m_MotionSetRecordCount; ++k)
    {
        const MotionSetRecord& record = m_MotionSetRecords[k];
        for (uint32_t m = 0; record.m_Mixers != nullptr && m < record.m_MotionSetCount; ++m)
        {
            AnimationMixerPlayable* mixer = record.m_Mixers[m];
            if (mixer == nullptr || mixer->GetInputCount() != 2)
                continue;
            DestroyPortPlayables(*mixer, 1, allocator);
            DestroyPortPlayables(*mixer, 0, allocator);
        }
    }
}

// Walks from each machine's records through the layer mixers and their state mixers to the clips,
// and points each clip found at the machine's present memory. Inputs of a state mixer that are not
// clip playables are passed over.
void AnimatorControllerPlayable::RelinkClipStateMemories()
{
    if (m_Memory.m_Memory == nullptr)
        return;
    for (uint32_t k = 0; k < m_MotionSetRecordCount && k < m_Memory.m_Memory->m_StateMachineCount; ++k)
    {
        const StateMachineMemory* machine = &m_Memory.m_Memory->GetStateMachine(k);
        const MotionSetRecord& record = m_MotionSetRecords[k];
        for (uint32_t m = 0; record.m_Mixers != nullptr && m < record.m_MotionSetCount; ++m)
        {
            AnimationMixerPlayable* mixer = record.m_Mixers[m];
            for (int side = 0; mixer != nullptr && side < mixer->GetInputCount(); ++side)
            {
                Playable* stateMixer = mixer->GetInput(side).playable;
                for (int i = 0; IsRealPlayable(stateMixer) && i < stateMixer->GetInputCount(); ++i)
                {
                    if (auto* clip = dynamic_cast<AnimationClipPlayable*>(stateMixer->GetInput(i).playable))
                        clip->m_StateMemory = machine;
                }
            }
        }
    }
}
