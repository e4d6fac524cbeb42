// Sub-emitters: the frame's copies of the targets' emission settings, the
// events of the source's particles (births, collisions, deaths), and the
// emission into the targets, at once on the main thread or queued in a job
// and carried out when the source's frame finishes.
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Particles/ParticleMath.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The queue never holds more commands than this.
constexpr size_t kMaxQueuedSubEmitterCommands = 1024;
// Spare events the estimate allows for.
constexpr size_t kSpareSubEmitterEvents = 5;
constexpr float kShortestEmitDirection = 0.00001f;
// Catch-up steps only for a usable fixed step.
constexpr float kShortestCatchUpStep = 0.0001f;
} // namespace

void ParticleSystem::PrepareSubEmitters(float dt)
{
    ParticleSystemState& st = *m_State;
    if (!m_SubModule->enabled)
        return;
    size_t targets = 0;
    for (int kind = kSubEmitterBirth; kind <= kSubEmitterDeath; ++kind)
    {
        ParticleSystem* systems[SubModule::kSlotsPerKind];
        const int count = m_SubModule->GetSubEmitters(systems, kind);
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem& target = *systems[i];
            SubEmitterData& data = st.subEmitters[kind].emplace_back();
            data.emission = target.m_EmissionModule;
            data.startLifetime = target.m_InitialModule.startLifetime.GetScalar();
            data.startDelay = target.m_ReadOnlyState->startDelay;
            data.duration = target.m_ReadOnlyState->looping ? FLT_MAX : target.m_ReadOnlyState->lengthInSec;
            data.target = &target;
            // A target emits only through its source, and its particles have no closed form.
            target.m_State->stopEmitting = true;
            target.m_State->proceduralInvalid = true;
            target.m_State->isSubEmitter = true;
        }
        targets += size_t(count);
    }
    if (st.jobMode && targets > 0)
    {
        const size_t events = EstimateSubEmitterEvents(dt);
        st.subEmitterQueueCapacity = std::min(events * targets, kMaxQueuedSubEmitterCommands);
        st.subEmitterQueue.reserve(st.subEmitterQueueCapacity);
    }
}

size_t ParticleSystem::EstimateSubEmitterEvents(float dt) const
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    const ParticleSystemState& st = *m_State;
    size_t running = m_Particles.GetCount();
    const float scaled = std::max(ro.speed, 0.0f) * dt;
    const float step = ComputeSubStep(false, scaled);
    if (!(step > 0.0f) || scaled < step)
        return running + kSpareSubEmitterEvents;
    // The frame's steps as the update will take them, each adding what the
    // emission adds to the particles that may die or collide in it. Past the
    // queue's limit the estimate need not go on.
    ParticleEmissionState scratch = st.emissionState;
    float time = st.cycleTime;
    size_t sum = 0;
    for (float pending = st.pendingTime + scaled;
         pending >= step && sum + running + kSpareSubEmitterEvents < kMaxQueuedSubEmitterCommands; pending -= step)
    {
        const float from = time;
        time = ro.looping ? std::fmod(time + step, ro.lengthInSec) : std::min(time + step, ro.lengthInSec);
        uint64_t total = 0;
        uint64_t rate = 0;
        if (m_EmissionModule.enabled && !st.stopEmitting)
            EmissionModule::Emit(scratch, total, rate, m_EmissionModule, st.emitterVelocity, from, time, step,
                                 ro.lengthInSec);
        running += size_t(std::min<uint64_t>(total, kMaxQueuedSubEmitterCommands));
        sum += running;
    }
    return sum + running + kSpareSubEmitterEvents;
}

void ParticleSystem::TriggerSubEmitter(ParticleEmissionState& emissionState, const SubEmitterData& data,
                                       const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                                       const ParticleSystemParticles& particles, int kind, int index,
                                       size_t particleIndex, float toTime, float dt, float duration)
{
    Vector3f position = particles.position[particleIndex];
    Vector3f velocity = particles.velocity[particleIndex] + particles.animatedVelocity[particleIndex];
    if (ro.moveWithTransform)
    {
        position = MultiplyPoint(st.localToWorld, position);
        velocity = MultiplyVector(st.localToWorld, velocity);
    }
    uint64_t total = 0;
    uint64_t rate = 0;
    EmissionModule::Emit(emissionState, total, rate, data.emission, velocity, std::max(toTime - dt, 0.0f), toTime, dt,
                         duration);
    if (total == 0)
        return;
    SubEmitterEmitCommand command;
    command.emissionState = emissionState;
    command.position = position;
    command.velocity = velocity;
    command.kind = kind;
    command.index = index;
    command.totalCount = int32_t(std::min<uint64_t>(total, INT32_MAX));
    command.rateCount = int32_t(std::min<uint64_t>(rate, INT32_MAX));
    command.deltaTime = dt;
    command.time = toTime;
    if (!st.jobMode)
    {
        EmitFromSubEmitterCommand(*data.target, command, true);
        return;
    }
    // Nothing outside its own state is written from a job.
    if (st.subEmitterQueue.size() < st.subEmitterQueueCapacity)
        st.subEmitterQueue.push_back(command);
}

void ParticleSystem::EmitFromSubEmitterCommand(ParticleSystem& target, const SubEmitterEmitCommand& command,
                                               bool intoAddedBuffer)
{
    if (command.totalCount <= 0)
        return;
    const ParticleSystemReadOnlyState& ro = *target.m_ReadOnlyState;
    ParticleSystemState& st = *target.m_State;
    // The new particles head along the source particle's motion, the up
    // vector leaning from z to y as that motion turns toward z.
    const float speed = Magnitude(command.velocity);
    const Vector3f forward = speed > kShortestEmitDirection ? command.velocity / speed : Vector3f();
    const float alongZ = std::fabs(forward.z);
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * alongZ + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - alongZ);
    Quaternionf rotation;
    if (!LookRotationToQuaternion(forward, up, rotation))
        rotation = Quaternionf();
    Matrix4x4f emitMatrix;
    emitMatrix.SetTR(command.position, rotation);
    Vector3f velocity = command.velocity;
    if (ro.moveWithTransform)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(st.worldToLocal, emitMatrix, local);
        emitMatrix = local;
        velocity = MultiplyVector(st.worldToLocal, velocity);
    }
    const float t = ro.looping ? std::fmod(command.time, ro.lengthInSec) : command.time;
    ParticleSystemParticles& buffer = intoAddedBuffer ? target.m_AddedParticles : target.m_Particles;
    const size_t first = target.GrowParticles(buffer, uint64_t(command.totalCount));
    target.StartParticles(buffer, command.emissionState, velocity, emitMatrix, first, command.deltaTime, t, 0.0f,
                          uint64_t(command.rateCount));
    const GameObject* gameObject = target.GetGameObjectPtr();
    if (first == 0 && gameObject != nullptr && gameObject->IsActive())
    {
        st.playing = true;
        st.stopEmitting = true;
        AddToManager(target);
    }
    // The new particles make up for the time the command waited.
    const TimeManager* time = GetTimeManagerPtr();
    const float fixedStep = time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
    if (!(fixedStep > kShortestCatchUpStep))
        return;
    for (float waited = command.age; waited >= fixedStep; waited -= fixedStep)
        target.StepParticles(buffer, first, fixedStep);
}

void ParticleSystem::EmitQueuedSubEmitterParticles()
{
    ParticleSystemState& st = *m_State;
    if (st.subEmitterQueue.empty())
        return;
    // The targets are listed again: one may have gone since the frame began.
    ParticleSystem* targets[3][SubModule::kSlotsPerKind];
    int counts[3];
    for (int kind = kSubEmitterBirth; kind <= kSubEmitterDeath; ++kind)
        counts[kind] = m_SubModule->GetSubEmitters(targets[kind], kind);
    for (const SubEmitterEmitCommand& command : st.subEmitterQueue)
    {
        if (command.kind < kSubEmitterBirth || command.kind > kSubEmitterDeath)
            continue;
        if (command.index >= 0 && command.index < counts[command.kind])
            EmitFromSubEmitterCommand(*targets[command.kind][command.index], command, false);
    }
    st.subEmitterQueue.clear();
}

void ParticleSystem::ReleaseSubEmitters()
{
    ParticleSystemState& st = *m_State;
    for (dynamic_array<SubEmitterData>& data : st.subEmitters)
        data = dynamic_array<SubEmitterData>(kMemTempAlloc);
    st.subEmitterQueue = dynamic_array<SubEmitterEmitCommand>(kMemTempAlloc);
    st.subEmitterQueueCapacity = 0;
}

float ParticleSystem::GetMaxLifetimeWithSubEmitters(float t) const
{
    std::vector<const ParticleSystem*> path{this};
    return MaxLifetimeAlongPath(t, path);
}

float ParticleSystem::MaxLifetimeAlongPath(float t, std::vector<const ParticleSystem*>& path) const
{
    float result = 0.0f;
    ParticleSystem* targets[SubModule::kSlotCount];
    const int count = m_SubModule->GetSubEmitters(targets);
    for (int i = 0; i < count; ++i)
    {
        const ParticleSystem* target = targets[i];
        // A chain that comes back to a system on its path ends there.
        if (std::find(path.begin(), path.end(), target) != path.end())
            continue;
        const float lived = t + target->m_InitialModule.startLifetime.FindMax();
        path.push_back(target);
        result = std::max({result, lived, target->MaxLifetimeAlongPath(lived, path)});
        path.pop_back();
    }
    return result;
}
