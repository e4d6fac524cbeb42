#pragma once

#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ForceModules.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/RotationModules.h"
#include "Runtime/Particles/Modules/SettingsModules.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The component that shows particles: its main settings, its sixteen
// modules, its particle buffers and run-time state; play, stop, clear and
// simulate. Listed systems are updated once per frame, each in a job
// (ParticleSystemManager.h).
class ParticleSystem : public Component
{
public:
    DECLARE_CLASS_CONSTANTS(ParticleSystem)
    DECLARE_OBJECT_SERIALIZE()

    explicit ParticleSystem(MemoryLabel label);
    ~ParticleSystem() override;

    int GetClassID() const override { return kClassID; }
    // Leaves the frame's list (after the frame's jobs) before the system goes.
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void ApplyContextDefaults() override;
    void Deactivate(int mode) override;

    // Starts or restarts emission; autoPrewarm lets a restart prewarm a
    // looping system that asks for it.
    void Play(bool autoPrewarm);
    // Stops emitting; the live particles run out.
    void Stop();
    // Removes every particle; finish also brings the bounds to zero.
    void Clear(bool finish);
    // Advances by t at once and leaves the system paused.
    void Simulate(float t, bool restart);
    void AutoPrewarm();
    // Where in the cycle and over how long a simulate of t runs: false when
    // nothing would be alive or float precision no longer advances.
    bool ComputePrewarmStart(float t, float& simulatedTime);

    // The frame's pipeline: BeginUpdate on the main thread, Update in the
    // job (or the calling thread), EndUpdate on the main thread again.
    void BeginUpdate(float dt);
    // A procedural update records what its steps emit and computes the
    // particles' state at the end in closed form (only simulate asks for it).
    void Update(ParticleSystemParticles& particles, bool fixedStep, bool procedural, int64_t collisionBudget, float dt);
    void EndUpdate();
    // One step of the particles from `from`: the module pass, ageing and
    // moving, the post pass.
    void StepParticles(ParticleSystemParticles& particles, size_t from, float dt);
    void UpdateBounds(const ParticleSystemParticles& particles);

    // Whether the motion has a closed form (stored after every read) and
    // whether the closed-form bounds apply now.
    bool CanSimulateProcedurally() const;
    bool UsesProceduralBounds() const;
    // Live particles the settings can make: lifetime times rate plus the
    // largest overlap of bursts.
    size_t EstimateMaxParticleCount() const;

    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnlyState; }
    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return *m_ReadOnlyState; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleSystemParticles& GetParticles() { return m_Particles; }
    ParticleSystemParticles& GetAddedParticles() { return m_AddedParticles; }
    size_t GetParticleCount() const { return m_Particles.GetCount(); }
    bool IsPlaying() const { return m_State->playing; }

    InitialModule& GetInitialModule() { return m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return *m_SizeModule; }
    RotationModule& GetRotationModule() { return *m_RotationModule; }
    ColorModule& GetColorModule() { return *m_ColorModule; }
    UVModule& GetUVModule() { return *m_UVModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }

    // The frame driver's fields (ParticleSystemManager.cpp).
    int32_t managerIndex = -1;
    float jobDeltaTime = 1.0f;
    int32_t cachedCollisionQuality = 0;
    int32_t collisionFrameInterval = 0;
    int32_t collisionFrameCountdown = 0;
    int32_t raycastBudget = 0;

    // The process-wide list of systems that take part in the frame, and its
    // frame operations (ParticleSystemManager.cpp).
    static void AddToManager(ParticleSystem& system);
    static void RemoveFromManager(ParticleSystem& system);
    // Player-loop hook 20: prepares every listed system and schedules one job each.
    static void BeginUpdateAll();
    // Waits for the frame's jobs and finishes every listed system.
    static void SyncJobs();
    // Player-loop hook 21: SyncJobs, the collision messages, and unlists
    // the systems that finished.
    static void EndUpdateAll();
    static void UpdateCollisionBudgets();
    static void UpdateJob(void* system);
    // The class's post-initialise: the frame list and the mesh message
    // handlers of the shape module; its clean-up frees the list.
    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The length of a frame's sub-steps: the fixed step, or equal parts of
    // the scaled frame time no longer than 0.03 s.
    static float ComputeSubStep(bool fixedStep, float scaledDelta);

    // One event of one particle of the source (its state st) for sub-emitter
    // index of the kind: the target's emission over the window that ends at
    // toTime, at the particle, aimed along its velocity. In a job it is
    // queued while the queue has room, else dropped; on the main thread the
    // target's added buffer takes it at once.
    static void TriggerSubEmitter(ParticleEmissionState& emissionState, const SubEmitterData& data,
                                  const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                                  const ParticleSystemParticles& particles, int kind, int index, size_t particleIndex,
                                  float toTime, float dt, float duration);
    // Removes the particle after its death sub-emitters fired: the last one
    // takes its index; the caller resizes.
    static void KillParticle(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                             ParticleSystemParticles& particles, size_t index, size_t& count);
    // The longest span that particles of the sub-emitter targets started t
    // seconds from now live on, following each chain of targets until it
    // comes back to a system on its path.
    float GetMaxLifetimeWithSubEmitters(float t) const;

private:
    // Takes what the start delay still waits from time.
    void ConsumeStartDelay(float& time);
    void RunSubSteps(ParticleSystemParticles& particles, size_t fromIndex, bool procedural, float step);
    void RecordProceduralEmission(uint64_t rateCount, uint64_t totalCount, float t, float step);
    void FinishProceduralSimulation(ParticleSystemParticles& particles);
    void AdvanceCycleTime(float step);
    void ApplyModules(ParticleSystemParticles& particles, size_t from, size_t to, float dt);
    void IntegrateParticles(ParticleSystemParticles& particles, size_t from, float dt);
    void EmitParticles(ParticleSystemParticles& particles, uint64_t rateCount, uint64_t totalCount, float t, float dt,
                       float remainingSteps);
    void StartParticles(ParticleSystemParticles& particles, const ParticleEmissionState& emission,
                        const Vector3f& emitterVelocity, const Matrix4x4f& emitMatrix, size_t first, float dt, float t,
                        float remainingSteps, uint64_t rateCount);
    size_t GrowParticles(ParticleSystemParticles& particles, uint64_t count) const;
    void MergeAddedParticles();
    // The sub-emitters' part of the frame's preparation (ParticleSubEmitters.cpp):
    // the targets' data, which mark the targets, and in a job the queue's room.
    void PrepareSubEmitters(float dt);
    size_t EstimateSubEmitterEvents(float dt) const;
    void EmitQueuedSubEmitterParticles();
    void ReleaseSubEmitters();
    static void EmitFromSubEmitterCommand(ParticleSystem& target, const SubEmitterEmitCommand& command,
                                          bool intoAddedBuffer);
    float MaxLifetimeAlongPath(float t, std::vector<const ParticleSystem*>& path) const;
    // BeginUpdate, Update with the fixed step and EndUpdate on the calling
    // thread; startDelayTaken when the caller already took the delay off dt.
    void RunUpdateHere(float dt, bool startDelayTaken, bool procedural);

    ParticleSystemParticles m_Particles;
    ParticleSystemParticles m_AddedParticles;
    std::unique_ptr<ParticleSystemReadOnlyState> m_ReadOnlyState;
    std::unique_ptr<ParticleSystemState> m_State;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    std::unique_ptr<SizeModule> m_SizeModule;
    std::unique_ptr<RotationModule> m_RotationModule;
    std::unique_ptr<ColorModule> m_ColorModule;
    std::unique_ptr<UVModule> m_UVModule;
    std::unique_ptr<VelocityModule> m_VelocityModule;
    std::unique_ptr<ForceModule> m_ForceModule;
    std::unique_ptr<ExternalForcesModule> m_ExternalForcesModule;
    std::unique_ptr<ClampVelocityModule> m_ClampVelocityModule;
    std::unique_ptr<SizeBySpeedModule> m_SizeBySpeedModule;
    std::unique_ptr<RotationBySpeedModule> m_RotationBySpeedModule;
    std::unique_ptr<ColorBySpeedModule> m_ColorBySpeedModule;
    std::unique_ptr<CollisionModule> m_CollisionModule;
    std::unique_ptr<SubModule> m_SubModule;
};
