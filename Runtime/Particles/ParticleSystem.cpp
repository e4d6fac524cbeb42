/*
 * Runs a particle system's life around the frame's jobs: waking, playing, stopping, clearing and
 * simulating a span at once. The shared state's playing, stopEmitting and needRestart flags steer
 * it, the last making the next Play begin a new cycle. Play lists the system for the frame's
 * updates, while Simulate runs one update on the calling thread and unlists it. A restarting
 * Simulate calls Play, and a prewarming Play calls Simulate, so the order of their flag writes
 * matters.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// The component that would draw the particles; this build has no such class.
constexpr int kParticleRendererClassID = AbsentClassID(199);
// An awake of this mode leaves play-on-awake out.
constexpr int kAwakeWithoutPlayOnAwake = 16;
// The prewarm's emission is primed up to this close to its end, and the
// primed accumulator is nudged by as much.
constexpr float kPrewarmEpsilon = 0.0001f;

// The first start + k * length that is not negative.
float WrapIntoFirstCycle(float start, float length)
{
    if (start >= 0.0f)
        return start;
    // Adds as many whole cycles as cover the deficit: -7 with a length of 5 gains two and becomes
    // 3.
    start += std::ceil(-start / length) * length;
    // Rounding can leave the sum just below zero; one more cycle lifts it.
    return start < 0.0f ? start + length : start;
}

// The shape module's mesh tells the system that it changed or goes. A script
// may change a mesh while the frame's jobs read the caches: they finish first.
void OnShapeMeshModified(Object* receiver, int, MessageData&)
{
    ParticleSystem::SyncJobs();
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().DidModifyMesh();
}

void OnShapeMeshDeleted(Object* receiver, int, MessageData&)
{
    ParticleSystem::SyncJobs();
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().DidDeleteMesh();
}
} // namespace

void ParticleSystem::InitializeClass()
{
    CreateParticleSystemManager();
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &OnShapeMeshDeleted, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &OnShapeMeshModified, 0);
}

void ParticleSystem::CleanupClass()
{
    DestroyParticleSystemManager();
}

ParticleSystem::ParticleSystem(MemoryLabel label)
    : Component(label), m_ReadOnlyState(std::make_unique<ParticleSystemReadOnlyState>()),
      m_State(std::make_unique<ParticleSystemState>()), m_ShapeModule(this),
      m_SizeModule(std::make_unique<SizeModule>()), m_RotationModule(std::make_unique<RotationModule>()),
      m_ColorModule(std::make_unique<ColorModule>()), m_UVModule(std::make_unique<UVModule>()),
      m_VelocityModule(std::make_unique<VelocityModule>()), m_ForceModule(std::make_unique<ForceModule>()),
      m_ExternalForcesModule(std::make_unique<ExternalForcesModule>()),
      m_ClampVelocityModule(std::make_unique<ClampVelocityModule>()),
      m_SizeBySpeedModule(std::make_unique<SizeBySpeedModule>()),
      m_RotationBySpeedModule(std::make_unique<RotationBySpeedModule>()),
      m_ColorBySpeedModule(std::make_unique<ColorBySpeedModule>()),
      m_CollisionModule(std::make_unique<CollisionModule>()), m_SubModule(std::make_unique<SubModule>())
{
}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::CleanupBeforeDelete()
{
    // A listed system may be in a job of this frame, and the list must not
    // keep it once it is gone.
    if (managerIndex >= 0)
    {
        SyncJobs();
        RemoveFromManager(*this);
    }
    m_ShapeModule.Cleanup();
    Component::CleanupBeforeDelete();
}

void ParticleSystem::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    m_InitialModule.AwakeFromLoad(*this, *m_ReadOnlyState);
    m_ShapeModule.AwakeFromLoad(*m_ReadOnlyState);
    GameObject* gameObject = GetGameObjectPtr();
    // In the default mode, or without an active object, the modules are awake but playback and the
    // frame's list stay untouched.
    if (gameObject == nullptr || !gameObject->IsActive() || mode == kDefaultAwakeFromLoad)
        return;
    if (const Transform* transform = gameObject->GetTransform())
    {
        m_State->localToWorld = transform->GetWorldMatrixNoScale();
        Matrix4x4f::InvertAffine(m_State->localToWorld, m_State->worldToLocal);
    }
    m_State->proceduralInvalid = false;
    if (mode != kAwakeWithoutPlayOnAwake && m_ReadOnlyState->playOnAwake)
        Play(true);
    if (GetParticleCount() > 0 || m_State->playing)
        AddToManager(*this);
}

void ParticleSystem::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->FindComponentOfClass(kParticleRendererClassID) != nullptr)
        return;
    // No renderer class exists in this build, so the add always fails and
    // its text is what remains to do.
    EngineString error;
    if (AddComponentWithRequirements(*gameObject, kParticleRendererClassID, nullptr, &error) == nullptr &&
        !error.empty())
        ReportMessage(error.c_str(), 0, "", 0, kLogModeLog);
}

void ParticleSystem::Deactivate(int /*mode*/)
{
    SyncJobs();
    // Set before Clear, which unlists the system only when stopEmitting is on.
    m_State->needRestart = m_State->stopEmitting = true;
    Clear(false);
}

void ParticleSystem::Play(bool autoPrewarm)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ParticleSystemState& st = *m_State;
    // A sub-emitter is listed but its stopEmitting is left alone, because its particles come
    // through its source.
    if (st.isSubEmitter)
    {
        if (!st.playing)
        {
            st.playing = st.needRestart = true;
            AddToManager(*this);
        }
        return;
    }
    st.stopEmitting = false;
    st.playing = true;
    if (st.needRestart)
    {
        // Simulate restarts through Play(false), so a prewarm cannot set off another one from
        // here.
        if (!m_ReadOnlyState->prewarm)
            st.delayRemaining = m_ReadOnlyState->startDelay;
        else if (autoPrewarm)
            AutoPrewarm();
        // A prewarm has moved the cycle time and primed the accumulator, and Simulate ends with
        // playing off. The cycle therefore begins afresh here and playing is set again, while the
        // prewarmed particles stay.
        st.cycleTime = 0.0f;
        st.loopCount = 0;
        st.proceduralInvalid = false;
        st.pendingTime = 0.0f;
        st.emissionState = ParticleEmissionState();
        st.playing = true;
    }
    // Set after a prewarm, whose own update took the flag: the start delay
    // is waited once, after the prewarmed particles are in place.
    st.firstUpdate = true;
    AddToManager(*this);
}

void ParticleSystem::Stop()
{
    // playing and the listing stay as they are, so updates can still age the live particles.
    m_State->needRestart = m_State->stopEmitting = true;
}

void ParticleSystem::Clear(bool finish)
{
    m_Particles.Resize(0);
    m_AddedParticles.Resize(0);
    m_State->proceduralRecords.clear();
    // A system that still emits stays listed and can fill up again.
    if (m_State->stopEmitting)
    {
        m_State->playing = false;
        RemoveFromManager(*this);
    }
    if (finish)
    {
        UpdateBounds(m_Particles);
        EndUpdate();
    }
}

void ParticleSystem::AutoPrewarm()
{
    // A time of 0 still simulates: with prewarm on, ComputePrewarmStart reaches back before zero
    // by the longest lifetime.
    if (m_ReadOnlyState->prewarm && m_ReadOnlyState->looping)
        Simulate(0.0f, true);
}

void ParticleSystem::Simulate(float t, bool restart)
{
    ParticleSystemState& st = *m_State;
    if (restart)
    {
        m_InitialModule.ResetSeed(*m_ReadOnlyState);
        m_ShapeModule.ResetSeed(*m_ReadOnlyState);
        // Both flags are needed: Clear then unlists the system, and Play takes its restart branch.
        st.needRestart = st.stopEmitting = true;
        Clear(true);
        Play(false);
        // Follows Play, which sets delayRemaining for a system without prewarm.
        ConsumeStartDelay(t);
        float simulated = 0.0f;
        if (!ComputePrewarmStart(t, simulated))
        {
            // Play has cleared stopEmitting, so it is set again for Clear to unlist the system.
            st.needRestart = st.stopEmitting = true;
            Clear(true);
            return;
        }
        // The start delay came off t above; the update must not wait for it again.
        RunUpdateHere(simulated, true, UsesProceduralBounds());
    }
    else
    {
        st.playing = true;
        RunUpdateHere(t, false, false);
    }
    st.playing = false;
    // A later Play continues from the simulated state instead of restarting.
    st.needRestart = false;
    RemoveFromManager(*this);
}

void ParticleSystem::RunUpdateHere(float dt, bool startDelayTaken, bool procedural)
{
    // With jobMode off, sub-emitter events emit into their targets at once instead of being
    // queued.
    m_State->jobMode = false;
    BeginUpdate(dt);
    if (startDelayTaken)
        m_State->delayRemaining = 0.0f;
    Update(m_Particles, true, procedural, 0, dt);
    EndUpdate();
}

bool ParticleSystem::ComputePrewarmStart(float t, float& simulatedTime)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    const float fixedStep = ComputeSubStep(true, 0.0f);
    const float lifetime = m_InitialModule.startLifetime.FindMax();
    const float duration = ro.lengthInSec;
    // The last particle of a single cycle is gone by duration plus lifetime: with 5 and 3, a t of
    // 9 shows nothing.
    if (!ro.looping && lifetime + duration < t)
        return false;

    // Particles born earlier than this span before t are dead by t, so only the span needs
    // simulating.
    const float span = std::max(lifetime, m_SubModule->enabled ? GetMaxLifetimeWithSubEmitters(lifetime) : 0.0f);
    const float remainder = std::fmod(t, fixedStep);
    // start plus simulatedTime equals t: t 10, span 3 and no remainder give 7 and 3.
    float start = t - span - remainder;
    simulatedTime = remainder + span;
    if (!ro.prewarm)
    {
        // Without prewarm nothing precedes time zero: t 2 and span 3 give a start of -1, raised to
        // 0, and 2 seconds to run.
        start = std::max(start, 0.0f);
        simulatedTime = std::min(simulatedTime, t);
    }
    // Noted before wrapping loses the sign, which decides how the accumulator is used below.
    const bool beforeStart = start < 0.0f;
    const float offset = std::fabs(start);
    start = WrapIntoFirstCycle(start, duration);
    // The priming loop covers the distance of the unwrapped start from zero: -5 in a cycle of 3
    // wraps to 1 and runs to 6.
    const float end = offset + start;
    // A start that was not negative may still lie cycles ahead: 7 in a cycle of 5 becomes 2.
    m_State->cycleTime = std::fmod(start, duration);

    // A step lost to rounding would keep the loop below from ending: near 1000000 floats lie
    // 0.0625 apart, so adding 0.02 changes nothing. The negated comparisons also catch NaN.
    if (!(fixedStep + end > end) || !(fixedStep + start > start))
    {
        ReportMessage("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a "
                      "too large value.",
                      0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }

    ParticleEmissionState primed;
    float accumulator = 0.0f;
    // The margin keeps a start that rounding left just short of end from taking an extra step.
    if (start + kPrewarmEpsilon < end)
    {
        do
        {
            if (m_EmissionModule.enabled)
            {
                // The counts are discarded; the steps run only to carry the fractional emission
                // forward in primed.
                uint64_t total = 0;
                uint64_t rate = 0;
                EmissionModule::Emit(primed, total, rate, m_EmissionModule, Vector3f(), std::fmod(start, duration),
                                     std::fmod(start + fixedStep, duration), fixedStep, duration);
            }
            start += fixedStep;
        } while (start + kPrewarmEpsilon < end);
        accumulator = primed.accumulator;
    }
    // From a start before zero the complement is taken: an accumulator of 0.3 becomes 0.7001,
    // otherwise 0.3001.
    m_State->emissionState.accumulator = (beforeStart ? 1.0f - accumulator : accumulator) + kPrewarmEpsilon;
    return true;
}
