// The simulation of one particle system: preparing it on the main thread,
// emitting, the module passes, ageing and moving, killing, and the bounds.
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/ParticleMath.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kLongestSubStep = 0.03f;
constexpr float kShortestSubStep = 0.00001f;
// Frames shorter than this derive no emitter velocity.
constexpr float kShortestVelocityFrame = 0.0001f;
// Catching up after long pauses takes coarse steps.
constexpr float kCoarseStepPending = 100.0f;
constexpr float kCoarseStep = 1.0f;
constexpr float kCoarserStepPending = 1000.0f;
constexpr float kCoarserStep = 10.0f;
// Capacity grows in blocks of this many particles.
constexpr size_t kParticleCapacityBlock = 64;
// The closed-form bounds grow by this share of the largest particle size.
constexpr float kSizeBoundsMargin = 0.71f;

Matrix4x4f Identity()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// The list must hold at least one point, because the first one starts the box.
ParticleBounds BoundsOfPoints(std::initializer_list<Vector3f> points)
{
    ParticleBounds bounds{*points.begin(), *points.begin()};
    for (const Vector3f& point : points)
        bounds.Encapsulate(point);
    return bounds;
}
} // namespace

float ParticleSystem::ComputeSubStep(bool fixedStep, float scaledDelta)
{
    if (fixedStep)
    {
        // The default when no time manager exists.
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
    }
    if (scaledDelta <= kLongestSubStep)
        return scaledDelta;
    // Splits the time into the fewest equal steps no longer than 0.03: 0.1 / 0.03 rounds up to 4,
    // which gives steps of 0.025 and leaves no short step at the end.
    return scaledDelta / std::ceil(scaledDelta / kLongestSubStep);
}

void ParticleSystem::BeginUpdate(float dt)
{
    ParticleSystemState& st = *m_State;
    // Read before the matrix is replaced below, because the emitter velocity comes from the
    // difference between the two positions.
    Vector3f oldPosition = st.localToWorld.GetPosition();
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
    {
        st.localToWorld = transform->GetWorldMatrixNoScale();
        Matrix4x4f::InvertAffine(st.localToWorld, st.worldToLocal);
        st.emitterScale = transform->GetWorldScaleLossy();
    }
    const Vector3f position = st.localToWorld.GetPosition();
    if (st.firstUpdate)
    {
        // There is no earlier position on the first update. Using the current one makes the
        // velocity 0 instead of a jump from whatever the matrix held before.
        oldPosition = position;
        st.delayRemaining = m_ReadOnlyState->startDelay;
        st.firstUpdate = false;
    }
    // A move of 0.5 units in 0.02 seconds gives a velocity of 25. Particles that move with the
    // transform get 0, as they live in the emitter's own space. In very short frames and while not
    // playing, the last velocity stays.
    if (dt > kShortestVelocityFrame && st.playing)
        st.emitterVelocity = m_ReadOnlyState->moveWithTransform ? Vector3f() : (position - oldPosition) / dt;
    MergeAddedParticles();
    // Renderer hook: without a particle renderer class no system needs an
    // axis of rotation.
    if (m_RotationModule->enabled || m_RotationBySpeedModule->enabled)
    {
        m_Particles.SetUsesRotationalSpeed();
        // Both buffers need the array, because Append copies an optional array only if both sides
        // use it; otherwise merged particles would lose their rotational speed.
        m_AddedParticles.SetUsesRotationalSpeed();
    }
    const int births = m_SubModule->GetSubEmitterCount(kSubEmitterBirth);
    if (births > 0 && m_SubModule->enabled)
    {
        m_Particles.SetNumEmitAccumulators(births);
        m_AddedParticles.SetNumEmitAccumulators(births);
    }
    PrepareSubEmitters(dt);
    // The caches are set up here, before the job that uses them, and freed in EndUpdate after it.
    if (m_CollisionModule->enabled)
        m_CollisionModule->AllocateCache(*m_ReadOnlyState, st);
    if (m_ExternalForcesModule->enabled)
        ExternalForcesModule::AllocateCache(st);
}

void ParticleSystem::Update(ParticleSystemParticles& particles, bool fixedStep, bool procedural,
                            int64_t collisionBudget, float dt)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    ParticleSystemState& st = *m_State;
    st.collisionBudget = collisionBudget;
    const float scaledDelta = std::max(ro.speed, 0.0f) * dt;
    const float step = ComputeSubStep(fixedStep, scaledDelta);
    // A speed of 0 or less makes the variable step 0, and the update ends here with the bounds
    // unchanged. The negated comparison also stops a step that is not a number.
    if (!(step >= kShortestSubStep))
        return;
    if (st.playing)
    {
        st.pendingTime += scaledDelta;
        // Emission over distance happens once for the whole frame, since the emitter velocity is
        // known only per frame. RunSubSteps leaves its own emission out in that case.
        if (m_EmissionModule.EmitsOverDistance() && !st.stopEmitting)
        {
            const float from = st.cycleTime;
            float to = from + st.pendingTime;
            // With a cycle of 5 seconds, a cycle time of 4.9 and 0.3 pending, a looping system
            // emits up to 0.2 of the next cycle, a non-looping one up to 5.
            to = ro.looping ? std::fmod(to, ro.lengthInSec) : std::min(to, ro.lengthInSec);
            uint64_t total = 0;
            uint64_t rate = 0;
            if (m_EmissionModule.enabled)
                EmissionModule::Emit(st.emissionState, total, rate, m_EmissionModule, st.emitterVelocity, from, to,
                                     scaledDelta, ro.lengthInSec);
            EmitParticles(particles, rate, total, to, scaledDelta, 0.0f);
        }
        RunSubSteps(particles, 0, procedural, step);
        // The procedural sub-steps only collect emission records; the particles themselves are
        // built from them here, before the bounds are taken.
        if (procedural)
            FinishProceduralSimulation(particles);
    }
    UpdateBounds(particles);
}

void ParticleSystem::ConsumeStartDelay(float& time)
{
    float& delay = m_State->delayRemaining;
    if (delay <= 0.0f)
        return;
    // Pays the delay out of the pending time: a delay of 0.5 and a time of 0.2 leave 0.3 and 0. If
    // the next call brings 0.4, the delay ends and the remaining 0.1 is simulated.
    delay -= time;
    time = delay > 0.0f ? 0.0f : -delay;
    delay = std::max(delay, 0.0f);
}

void ParticleSystem::RunSubSteps(ParticleSystemParticles& particles, size_t fromIndex, bool procedural, float step)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    ParticleSystemState& st = *m_State;
    ConsumeStartDelay(st.pendingTime);
    float s = step;
    // Time shorter than a step stays in pendingTime for the next frame. The step is chosen anew in
    // each pass: with 2500 seconds pending and a long cycle it is 10 down to 1000, then 1 down to
    // 100, then the normal step.
    while (st.pendingTime >= s)
    {
        if (st.pendingTime > kCoarserStepPending)
            s = std::min(ro.lengthInSec, kCoarserStep);
        else if (st.pendingTime > kCoarseStepPending)
            s = std::min(ro.lengthInSec, kCoarseStep);
        else
            s = step;
        // A pending time so large (from an absurd speed) that no step
        // changes it cannot be caught up: it is dropped.
        if (!(st.pendingTime - s < st.pendingTime))
        {
            // This also ends the loop when a cycle length of 0 makes the coarse step 0, which
            // would otherwise never use up the pending time.
            st.pendingTime = 0.0f;
            break;
        }
        const float from = st.cycleTime;
        AdvanceCycleTime(s);
        const float to = st.cycleTime;
        // The number of steps still to come after this one: 0.1 pending with a step of 0.025 gives
        // 3. StartParticles needs it to place new particles where the emitter was at that moment.
        const float remainingSteps = std::max(st.pendingTime / s - 1.0f, 0.0f);
        // Set before the emission below, so the step that reaches the end of a non-looping cycle
        // no longer emits.
        if (to >= ro.lengthInSec && !ro.looping)
            st.needRestart = st.stopEmitting = true;
        if (procedural)
        {
            // Ageing comes before this step's emission, so a record added below is not aged by the
            // step that creates it. The same holds for StepParticles: new particles get their part
            // of the step in StartParticles instead.
            for (ProceduralEmissionRecord& record : st.proceduralRecords)
                record.age += s;
        }
        else
            StepParticles(particles, fromIndex, s);
        if (!m_EmissionModule.EmitsOverDistance() && !st.stopEmitting)
        {
            uint64_t total = 0;
            uint64_t rate = 0;
            if (m_EmissionModule.enabled)
                EmissionModule::Emit(st.emissionState, total, rate, m_EmissionModule, st.emitterVelocity, from, to, s,
                                     ro.lengthInSec);
            if (procedural)
                RecordProceduralEmission(rate, total, to, s);
            else
                EmitParticles(particles, rate, total, to, s, remainingSteps);
        }
        st.pendingTime -= s;
        MergeAddedParticles();
        // Refreshes the bounds between steps only if another step follows and external forces are
        // in use; after the last step Update does it.
        if (st.pendingTime >= s && !procedural && m_ExternalForcesModule->enabled)
            UpdateBounds(particles);
    }
}

void ParticleSystem::AdvanceCycleTime(float step)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    ParticleSystemState& st = *m_State;
    st.cycleTime += step;
    // Queued emissions wait until EndUpdate, so their age has to keep up with the simulated time
    // until then.
    for (SubEmitterEmitCommand& command : st.subEmitterQueue)
        command.age += step;
    if (ro.looping && st.cycleTime > ro.lengthInSec)
    {
        // One subtraction is enough as long as a step is no longer than the cycle; RunSubSteps
        // caps its coarse steps at lengthInSec. A cycle of 5 seconds turns 5.015 into 0.015 and
        // counts one loop.
        st.cycleTime -= ro.lengthInSec;
        st.loopCount += 1;
    }
    else if (!ro.looping)
        st.cycleTime = std::min(st.cycleTime, ro.lengthInSec);
}

void ParticleSystem::StepParticles(ParticleSystemParticles& particles, size_t from, float dt)
{
    // The modules come first because they set the velocities that the move uses. Sub-emitters and
    // collision follow the move and so see the new positions; the count is read again because
    // ageing may have removed particles.
    ApplyModules(particles, from, particles.GetCount(), dt);
    IntegrateParticles(particles, from, dt);
    if (m_SubModule->enabled)
        SubModule::Update(*m_ReadOnlyState, *m_State, particles, from, particles.GetCount(), dt);
    if (m_CollisionModule->enabled)
        m_CollisionModule->Update(*m_ReadOnlyState, *m_State, particles, from, dt);
}

// Serves both a whole buffer in a sub-step and a single new particle in StartParticles. The order
// shapes the result: velocity and forces come before the clamp, so the limit applies to their sum,
// and rotation by speed comes last and works with the limited velocity.
void ParticleSystem::ApplyModules(ParticleSystemParticles& particles, size_t from, size_t to, float dt)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    const ParticleSystemState& st = *m_State;
    m_InitialModule.Update(ro, st, particles, from, to, dt);
    if (m_RotationModule->enabled)
        m_RotationModule->Update(particles, from, to);
    if (m_VelocityModule->enabled)
        m_VelocityModule->Update(ro, st, particles, from, to);
    if (m_ForceModule->enabled)
        m_ForceModule->Update(ro, st, particles, from, to, dt);
    if (m_ExternalForcesModule->enabled)
        m_ExternalForcesModule->Update(ro, st, particles, from, to, dt);
    if (m_ClampVelocityModule->enabled)
        m_ClampVelocityModule->Update(ro, st, particles, from, to, dt);
    if (m_RotationBySpeedModule->enabled)
        m_RotationBySpeedModule->Update(particles, from, to);
}

void ParticleSystem::IntegrateParticles(ParticleSystemParticles& particles, size_t from, float dt)
{
    size_t count = particles.GetCount();
    const float ageStep = dt * 100.0f;
    for (size_t i = from; i < count;)
    {
        // Age is kept in percent: a step of 0.025 with a lifetime of 2 seconds, an inverse of 0.5,
        // adds 1.25.
        particles.lifetime[i] += ageStep * particles.invStartLifetime[i];
        // KillParticle moves the last particle into slot i and lowers count, so the index stays
        // and the moved particle is aged next. The arrays keep their size until the Resize after
        // the loop.
        if (particles.lifetime[i] > 100.0f)
            KillParticle(*m_ReadOnlyState, *m_State, particles, i, count);
        else
            ++i;
    }
    particles.Resize(count);
    for (size_t i = from; i < count; ++i)
        particles.position[i] = particles.position[i] + (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
    if (particles.usesRotationalSpeed)
    {
        for (size_t i = from; i < count; ++i)
            particles.rotation[i] += particles.rotationalSpeed[i] * dt;
    }
}

void ParticleSystem::RecordProceduralEmission(uint64_t rateCount, uint64_t totalCount, float t, float step)
{
    ParticleSystemState& st = *m_State;
    uint64_t recorded = 0;
    for (const ProceduralEmissionRecord& record : st.proceduralRecords)
        recorded += uint64_t(record.count);
    // The records together never exceed the particle limit: with a limit of 100, 90 already
    // recorded and 20 requested, the new record gets 10.
    const uint64_t limit =
        std::min<uint64_t>(uint64_t(std::max(m_InitialModule.maxNumParticles, 0)), recorded + totalCount);
    if (limit <= recorded)
        return;
    ProceduralEmissionRecord& record = st.proceduralRecords.emplace_back();
    record.time = t;
    record.accumulator = st.emissionState.accumulator;
    record.spacingTime = st.emissionState.spacing * step;
    record.count = int32_t(limit - recorded);
    record.rateCount = rateCount;
}

void ParticleSystem::FinishProceduralSimulation(ParticleSystemParticles& particles)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    ParticleSystemState& st = *m_State;
    // The buffer is rebuilt from the records on each call, so nothing stored in the particles
    // carries over from the previous one.
    particles.Resize(0);
    const Matrix4x4f emitMatrix = Identity();
    const Vector3f gravity = m_InitialModule.GetGravity(ro, st);
    dynamic_array<ProceduralEmissionRecord>& records = st.proceduralRecords;
    for (size_t i = 0; i < records.size();)
    {
        const ProceduralEmissionRecord& record = records[i];
        const size_t first = particles.GetCount();
        m_InitialModule.StartProcedural(ro, particles, record);
        if (particles.GetCount() == first)
        {
            // Everything it emitted has died: the last record takes its place.
            records[i] = records.back();
            // The order of the records changes, which does no harm as each is evaluated on its
            // own. Slot i now holds another record and is visited again.
            records.pop_back();
            continue;
        }
        if (m_ShapeModule.enabled)
            m_ShapeModule.Start(st, particles, emitMatrix, first);
        const float normalizedTime = record.time / ro.lengthInSec;
        for (size_t j = first; j < particles.GetCount(); ++j)
        {
            const size_t k = j - first;
            const float r = GetParticleRandomValue(particles.randomSeed[j], ParticleRandomKeys::kStartSpeed);
            particles.velocity[j] = particles.velocity[j] * m_InitialModule.startSpeed.Evaluate(normalizedTime, r);
            // The particles of the continuous rate are spread over the step, the others share the
            // record's age. With an age of 0.5, an accumulator of 0.25 and a spacing of 0.01, the
            // particle with k = 2 has lived 0.5 + 2.25 * 0.01 = 0.5225 seconds.
            const float lived =
                record.age +
                (uint64_t(k) < record.rateCount ? (float(k) + record.accumulator) * record.spacingTime : 0.0f);
            // Start position plus velocity times t plus half of gravity times t squared. It needs
            // the start velocity, so gravity is added to the velocity only afterwards.
            particles.position[j] =
                particles.position[j] + particles.velocity[j] * lived + gravity * (0.5f * lived * lived);
            particles.velocity[j] = particles.velocity[j] + gravity * lived;
        }
        ++i;
    }
    if (m_RotationModule->enabled)
        m_RotationModule->UpdateProcedural(particles);
    if (m_VelocityModule->enabled)
        m_VelocityModule->UpdateProcedural(ro, st, particles);
    if (m_ForceModule->enabled)
        m_ForceModule->UpdateProcedural(ro, st, particles);
}

void ParticleSystem::KillParticle(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                                  ParticleSystemParticles& particles, size_t index, size_t& count)
{
    // Death sub-emitters are triggered first, while the slot still holds the dying particle; the
    // copy below overwrites it.
    const dynamic_array<SubEmitterData>& deaths = st.subEmitters[kSubEmitterDeath];
    for (size_t k = 0; k < deaths.size(); ++k)
    {
        ParticleEmissionState fresh;
        TriggerSubEmitter(fresh, deaths[k], ro, st, particles, kSubEmitterDeath, int(k), index, kSubEmitterEventWindow,
                          kSubEmitterEventWindow, 1.0f);
    }
    // Closes the gap with the last live particle, so particle order is not kept. Only the caller's
    // count shrinks: the caller must look at this index again and resize the buffer when its loop
    // is done.
    particles.CopyParticle(count - 1, index);
    --count;
}

void ParticleSystem::EmitParticles(ParticleSystemParticles& particles, uint64_t rateCount, uint64_t totalCount, float t,
                                   float dt, float remainingSteps)
{
    if (totalCount == 0)
        return;
    const size_t first = GrowParticles(particles, totalCount);
    // Particles that move with the transform start in the emitter's own space and need no matrix;
    // the others are placed in the world right away.
    const Matrix4x4f emitMatrix = m_ReadOnlyState->moveWithTransform ? Identity() : m_State->localToWorld;
    StartParticles(particles, m_State->emissionState, m_State->emitterVelocity, emitMatrix, first, dt, t,
                   remainingSteps, rateCount);
}

size_t ParticleSystem::GrowParticles(ParticleSystemParticles& particles, uint64_t count) const
{
    const size_t old = particles.GetCount();
    const uint64_t budget = uint64_t(std::max(m_InitialModule.maxNumParticles, 0));
    // Merged particles may stand above the budget; emission never removes them.
    const size_t target = size_t(std::max<uint64_t>(std::min<uint64_t>(budget, old + count), old));
    // Rounds the capacity up to a multiple of 64, so a target of 100 reserves 128 and small
    // emissions do not reallocate each time. With a limit of 100, 90 particles and 20 requested,
    // the target is 100; with 120 present it stays 120.
    particles.Reserve((target + kParticleCapacityBlock - 1) / kParticleCapacityBlock * kParticleCapacityBlock);
    particles.Resize(target);
    return old;
}

void ParticleSystem::StartParticles(ParticleSystemParticles& particles, const ParticleEmissionState& emission,
                                    const Vector3f& emitterVelocity, const Matrix4x4f& emitMatrix, size_t first,
                                    float dt, float t, float remainingSteps, uint64_t rateCount)
{
    const ParticleSystemReadOnlyState& ro = *m_ReadOnlyState;
    ParticleSystemState& st = *m_State;
    m_InitialModule.Start(ro, particles, emitMatrix, first, t);
    if (m_ShapeModule.enabled)
        m_ShapeModule.Start(st, particles, emitMatrix, first);
    size_t end = particles.GetCount();
    // Happens when the particle limit left no room and GrowParticles added nothing.
    if (end <= first)
        return;

    const float normalizedTime = t / ro.lengthInSec;
    const Vector3f inherited = emitterVelocity * m_InitialModule.inheritVelocity;
    for (size_t i = first; i < end; ++i)
    {
        const float r = GetParticleRandomValue(particles.randomSeed[i], ParticleRandomKeys::kStartSpeed);
        const float speed = m_InitialModule.startSpeed.Evaluate(normalizedTime, r);
        // The inherited part is added after the multiplication, so the start speed does not scale
        // it.
        particles.velocity[i] = particles.velocity[i] * speed + inherited;
    }

    for (size_t j = first; j < end;)
    {
        float u = 0.0f;
        // u is the share of the step the particle has already lived. With an accumulator of 0.25
        // and a spacing of 0.1, the third particle gets 2.25 * 0.1 = 0.225. Particles beyond
        // rateCount keep 0 and start at the end of the step.
        if (j - first < rateCount)
            u = std::clamp((float(j - first) + emission.accumulator) * emission.spacing, 0.0f, 1.0f);
        const float lived = u * dt;
        ApplyModules(particles, j, j + 1, lived);
        // The emit matrix belongs to the end of the frame, so the particle is moved back along the
        // emitter's path. With a velocity of 10, u = 0.5, three steps to come and a step of 0.02,
        // that is 10 * 3.5 * 0.02 = 0.7 units.
        particles.position[j] = particles.position[j] - emitterVelocity * ((u + remainingSteps) * dt);
        particles.lifetime[j] += lived * 100.0f * particles.invStartLifetime[j];
        if (particles.lifetime[j] > 100.0f)
        {
            // A particle can die within the step that emits it if its lifetime is very short. The
            // last one takes its slot and is started in the next pass.
            KillParticle(*m_ReadOnlyState, *m_State, particles, j, end);
            continue;
        }
        particles.position[j] = particles.position[j] + (particles.velocity[j] + particles.animatedVelocity[j]) * lived;
        if (particles.usesRotationalSpeed)
            particles.rotation[j] += lived * particles.rotationalSpeed[j];
        if (m_SubModule->enabled)
            SubModule::Update(ro, st, particles, j, j + 1, lived);
        ++j;
    }
    particles.Resize(end);
}

void ParticleSystem::MergeAddedParticles()
{
    if (m_AddedParticles.GetCount() == 0)
        return;
    m_Particles.Append(m_AddedParticles);
    m_AddedParticles.Resize(0);
}

// Called from SyncJobs after the jobs have finished, because it changes the particle arrays and
// frees the caches they use.
void ParticleSystem::EndUpdate()
{
    EmitQueuedSubEmitterParticles();
    ReleaseSubEmitters();
    CollisionModule::FreeCache(*m_State);
    ExternalForcesModule::FreeCache(*m_State);
    MergeAddedParticles();
}

void ParticleSystem::UpdateBounds(const ParticleSystemParticles& particles)
{
    ParticleSystemState& st = *m_State;
    const size_t count = particles.GetCount();
    if (count == 0)
    {
        st.bounds = ParticleBounds();
        return;
    }
    // The closed form works from the largest values the curves can reach and does not look at
    // single particles, so it covers the whole lifetime at once.
    if (UsesProceduralBounds())
    {
        const float lifetime = m_InitialModule.startLifetime.FindMax();
        const FloatRange speed = m_InitialModule.startSpeed.FindMinMax();
        const float nearTravel = lifetime * speed.min;
        const float farTravel = lifetime * speed.max;
        // The start point and the farthest travel along z span the box: a lifetime of 5 with
        // speeds from 2 to 4 gives z values of 0, 10 and 20.
        st.bounds = BoundsOfPoints({Vector3f(), Vector3f(0.0f, 0.0f, nearTravel), Vector3f(0.0f, 0.0f, farTravel)});
        if (m_ShapeModule.enabled)
            m_ShapeModule.CalculateProceduralBounds(st.bounds, st.emitterScale, nearTravel, farTravel);
        const Vector3f fall = m_InitialModule.GetGravity(*m_ReadOnlyState, st) * (0.5f * lifetime * lifetime);
        for (int axis = 0; axis < 3; ++axis)
        {
            // Gravity widens the box only on the side it pulls to. With a lifetime of 2 and -9.81
            // on y the fall is -19.62, which lowers min.y and leaves max.y where it was.
            st.bounds.max[axis] += std::max(fall[axis], 0.0f);
            st.bounds.min[axis] += std::min(fall[axis], 0.0f);
        }
        Vector3f moduleMin, moduleMax;
        if (m_VelocityModule->enabled)
        {
            m_VelocityModule->CalculateProceduralBounds(moduleMin, moduleMax, st.localToWorld, lifetime);
            st.bounds.min = st.bounds.min + moduleMin;
            st.bounds.max = st.bounds.max + moduleMax;
        }
        if (m_ForceModule->enabled)
        {
            m_ForceModule->CalculateProceduralBounds(moduleMin, moduleMax, st.localToWorld, lifetime);
            st.bounds.min = st.bounds.min + moduleMin;
            st.bounds.max = st.bounds.max + moduleMax;
        }
    }
    else
    {
        st.bounds = ParticleBounds{particles.position[0], particles.position[0]};
        for (size_t i = 1; i < count; ++i)
            st.bounds.Encapsulate(particles.position[i]);
    }
    // The positions are centres, so the box has to grow by the particle size. Multiplying the
    // maxima of the curves assumes they coincide, which can make the box too large but not too
    // small: a start size of 2 and a curve maximum of 0.5 give 0.71.
    float size = kSizeBoundsMargin * m_InitialModule.startSize.FindMax();
    if (m_SizeModule->enabled)
        size *= m_SizeModule->curve.FindMax();
    if (m_SizeBySpeedModule->enabled)
        size *= m_SizeBySpeedModule->curve.FindMax();
    const Vector3f margin(std::max(size, 0.0f), std::max(size, 0.0f), std::max(size, 0.0f));
    st.bounds.min = st.bounds.min - margin;
    st.bounds.max = st.bounds.max + margin;
}

bool ParticleSystem::UsesProceduralBounds() const
{
    // No particle renderer class exists to ask for bounds of its own.
    return m_State->proceduralCapable && !m_State->proceduralInvalid;
}

bool ParticleSystem::CanSimulateProcedurally() const
{
    const auto fits = [](const MinMaxCurve& curve) { return curve.FitsPolynomialCurves(); };
    const int lifetimeState = m_InitialModule.startLifetime.GetMinMaxState();
    // The records keep no emitter path, so particles must move with the transform and may not be
    // emitted over distance.
    if (!m_ReadOnlyState->moveWithTransform || (lifetimeState != kMinMaxScalar && lifetimeState != kMinMaxCurve) ||
        m_EmissionModule.EmitsOverDistance())
        return false;
    // FinishProceduralSimulation has no step for these modules, so one of them is enough to
    // require the stepwise simulation.
    if (m_ExternalForcesModule->enabled || m_ClampVelocityModule->enabled || m_RotationBySpeedModule->enabled ||
        m_CollisionModule->enabled || m_SubModule->enabled)
        return false;
    if (m_RotationModule->enabled && !fits(m_RotationModule->curve))
        return false;
    if (m_VelocityModule->enabled &&
        !(fits(m_VelocityModule->x) && fits(m_VelocityModule->y) && fits(m_VelocityModule->z)))
        return false;
    // A force drawn anew each frame cannot be computed from a particle's age alone.
    if (m_ForceModule->enabled && (m_ForceModule->randomizePerFrame || !fits(m_ForceModule->x) ||
                                   !fits(m_ForceModule->y) || !fits(m_ForceModule->z)))
        return false;
    return true;
}

size_t ParticleSystem::EstimateMaxParticleCount() const
{
    // Far more than any budget (a 32-bit count); estimates from stored curves count as this many.
    constexpr float kMostParticles = 4294967295.0f;
    const float lifetime = m_InitialModule.startLifetime.FindMax();
    const float rate = m_EmissionModule.rate.FindMax();
    // A rate of 10 per second with a lifetime of 5 keeps about 50 particles alive at a time.
    const float continuous = lifetime * rate;
    uint64_t largestBurst = 0;
    const int burstCount = std::min<int>(m_EmissionModule.m_BurstCount, EmissionModule::kMaxBursts);
    for (int i = 0; i < burstCount; ++i)
    {
        uint64_t overlap = m_EmissionModule.cnt[i];
        for (int j = i + 1; j < burstCount; ++j)
        {
            // Adds up the bursts that can be alive together. For bursts of 30, 20 and 10 at 0, 1
            // and 4 seconds and a lifetime of 2, the first overlaps the second, which gives 50 as
            // the largest sum.
            if (m_EmissionModule.time[j] <= m_EmissionModule.time[i] + lifetime)
                overlap += m_EmissionModule.cnt[j];
        }
        largestBurst = std::max(largestBurst, overlap);
    }
    // Limited before the conversion, because turning a float that is too large into an integer is
    // undefined. A negative product or one that is not a number fails the comparison and counts as
    // 0.
    const float whole = continuous > 0.0f ? std::trunc(std::min(continuous, kMostParticles)) : 0.0f;
    return size_t(whole) + size_t(largestBurst);
}
