// The particle frame of 100 systems of 1,000 particles each, one job per
// system on the workers against the same frame on one thread; and one step
// of 1,000 particles (module pass, ageing, moving) against a plain loop doing
// the same arithmetic on the same arrays.
#include "BenchmarkRatios.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// Runs two pairs of benchmarks on one scene that GetScene builds once and keeps for the whole
// process. The frame pair runs the same Frame and differs only in whether a job scheduler exists
// around the timed loop. The step pair takes the first system of the scene, whose lifetimes and
// gravity GetSteppedSystem overwrites for good. The frame pair is therefore registered first, so
// that it meets the systems as the scene made them.
constexpr int kSystemCount = 100;
constexpr int kParticlesPerSystem = 1000;
constexpr int kFramesPerSecond = 60;
constexpr float kFrame = 1.0f / float(kFramesPerSecond);

// 100 playing systems on their game objects, each at its budget of 1,000
// particles that live half a second.
struct ParticleScene
{
    ParticleScene()
    {
        StartTestEnvironment({.registerProgram = &RegisterParticles});
        BuildMessageRegistry();
        FinalizeMessageHandlers();
        GameObject::InitializeClass();
        CreateParticleSystemManager();
        // The time manager has to exist and be in the context before the first Frame, which the
        // warm-up at the end of this constructor already calls.
        time = static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, 0));
        time->SetCaptureFramerate(kFramesPerSecond);
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        for (int i = 0; i < kSystemCount; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(
                CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            gameObject->Reset();
            auto* transform = static_cast<Transform*>(
                CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            gameObject->Activate();
            auto* system = static_cast<ParticleSystem*>(
                CreateObjectOfClass(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            ParticleSystemReadOnlyState& ro = system->GetReadOnlyState();
            // Switched off before the system joins its game object, which is already active, so
            // that the explicit Play below is what starts it.
            ro.playOnAwake = false;
            // Seeds run from 1 to 100, so they differ between systems and are the same on every
            // run.
            ro.randomSeed = uint32_t(i + 1);
            InitialModule& initial = system->GetInitialModule();
            initial.maxNumParticles = kParticlesPerSystem;
            initial.gravityModifier = 0.0f;
            initial.startLifetime.SetScalar(0.5f);
            initial.startSpeed.SetMinMaxState(kMinMaxRandomBetweenScalars);
            // 4,000 particles a second living half a second would keep 2,000 alive, twice the
            // budget of 1,000. The budget is thus reached after about 0.25 s, or 15 frames, and
            // stays the limit from then on.
            system->GetEmissionModule().rate.SetScalar(4.0f * kParticlesPerSystem);
            gameObject->AddComponentInternal(system);
            system->Play(false);
            systems.push_back(system);
        }
        // One second of warm-up is two particle lifetimes, so the timed frames see full systems in
        // which old particles expire and new ones take their place.
        for (int frame = 0; frame < kFramesPerSecond; ++frame)
            Frame();
    }

    // Time moves on before the systems update. Begin and End follow each other directly, so one
    // call holds the whole update and leaves nothing pending for the next.
    void Frame()
    {
        time->Update();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

    TimeManager* time = nullptr;
    std::vector<ParticleSystem*> systems;
};

ParticleScene& GetScene()
{
    static ParticleScene scene;
    return scene;
}

void FrameOnOneThread(benchmark::State& state)
{
    ParticleScene& scene = GetScene();
    for (auto _ : state)
        scene.Frame();
    // Counts the budget of 100,000 particles per frame, not the particles found alive.
    state.SetItemsProcessed(state.iterations() * kSystemCount * kParticlesPerSystem);
}

void FrameOnWorkers(benchmark::State& state)
{
    ParticleScene& scene = GetScene();
    // Leaves one hardware thread to the caller: 8 threads give 7 workers. The count may be
    // reported as 0, so it is made signed before the subtraction, and -1 then becomes 1 instead of
    // wrapping round. Creating the scheduler here keeps thread start-up out of the timed loop.
    CreateJobScheduler(std::max(int(std::thread::hardware_concurrency()) - 1, 1));
    for (auto _ : state)
        scene.Frame();
    DestroyJobScheduler();
    state.SetItemsProcessed(state.iterations() * kSystemCount * kParticlesPerSystem);
}

// A full buffer of particles that outlive the benchmark, so that every step
// has the same work.
ParticleSystem& GetSteppedSystem()
{
    ParticleSystem& system = *GetScene().systems.front();
    // The static makes the preparation run once, whichever of the two step benchmarks comes first;
    // the second goes on with the arrays as the first left them.
    static const bool prepared = [&system] {
        ParticleSystemParticles& particles = system.GetParticles();
        // With this value a step adds only about 1.7e-9 to a lifetime that counts up to 100, so
        // even a million steps age a particle by next to nothing.
        std::fill(particles.invStartLifetime.begin(), particles.invStartLifetime.end(), 1e-9f);
        std::fill(particles.lifetime.begin(), particles.lifetime.end(), 0.0f);
        system.GetInitialModule().gravityModifier = 0.5f;
        return true;
    }();
    (void)prepared;
    return system;
}

void StepParticles(benchmark::State& state)
{
    ParticleSystem& system = GetSteppedSystem();
    for (auto _ : state)
    {
        system.StepParticles(system.GetParticles(), 0, kFrame);
        benchmark::DoNotOptimize(system.GetParticles().position.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(system.GetParticleCount()));
}

// The step's arithmetic written out: gravity, the per-step reset, ageing and moving.
void PlainLoop(benchmark::State& state)
{
    ParticleSystem& system = GetSteppedSystem();
    ParticleSystemParticles& particles = system.GetParticles();
    const Vector3f gravity =
        system.GetInitialModule().GetGravity(system.GetReadOnlyState(), system.GetState()) * kFrame;
    const size_t count = particles.GetCount();
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            particles.velocity[i] = particles.velocity[i] + gravity;
            // Cleared and then added again below, which changes no position but costs the same
            // memory traffic as the step being compared.
            particles.animatedVelocity[i] = Vector3f();
        }
        // Lifetime is a percentage. A particle living half a second has an inverse of 2 and gains
        // 1/60 * 100 * 2 = 3.33 per step, reaching 100 after 30 steps.
        for (size_t i = 0; i < count; ++i)
            particles.lifetime[i] += kFrame * 100.0f * particles.invStartLifetime[i];
        for (size_t i = 0; i < count; ++i)
            particles.position[i] =
                particles.position[i] + (particles.velocity[i] + particles.animatedVelocity[i]) * kFrame;
        benchmark::DoNotOptimize(particles.position.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));
}
} // namespace

int main(int argc, char** argv)
{
    // Builds and warms up the scene here, so that its cost falls outside every benchmark.
    GetScene();
    // Wall-clock time is needed because the main thread's CPU time leaves out what the workers do.
    // The single-threaded run uses it too, so that the two can be divided.
    benchmark::RegisterBenchmark("FrameOnOneThread", FrameOnOneThread)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FrameOnWorkers", FrameOnWorkers)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PlainLoop", PlainLoop)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("StepParticles", StepParticles)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv,
                                   "Particles: 100 systems of 1,000 on the workers, one step of 1,000, relative to "
                                   "one thread and a plain loop",
                                   {{"FrameOnWorkers", "FrameOnOneThread"}, {"StepParticles", "PlainLoop"}});
}
