// Colliding 10,000 falling particles with the world: served from the plane
// cache with a frame's budget of 100 rays (quality 1), against exact rays of
// every particle (quality 0), both on the physics module's faked ray-cast service over 20
// static planes. A physics scene's rays cost more than the fake's, so the
// ratio understates what the cache saves.
#include "BenchmarkRatios.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "TestSupport/FakeRaycast.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kGridSide = 100;
constexpr size_t kParticleCount = size_t(kGridSide) * kGridSide;
constexpr float kStep = 0.1f;
constexpr int64_t kCachedRayBudget = 100;

// A floor at y = 0 and walls far off to the sides that the rays test as well.
struct CollisionScene
{
    CollisionScene()
    {
        StartTestEnvironment({.registerProgram = &RegisterParticles});
        raycast.batchedPlanes.push_back({Plane(Vector3f(0, 1, 0), 0.0f), 1, 1});
        for (int wall = 1; wall < 20; ++wall)
            raycast.batchedPlanes.push_back({Plane(Vector3f(1, 0, 0), 100.0f + float(wall)), 1 + wall, 1 + wall});
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = CollisionModule::kTypeWorld;
        system.GetParticles().Resize(kParticleCount);
        Reset();
    }

    // Every particle just below the floor, falling, as at the end of a step.
    void Reset()
    {
        ParticleSystemParticles& particles = system.GetParticles();
        for (size_t i = 0; i < kParticleCount; ++i)
        {
            particles.position[i] = Vector3f(0.1f * float(i % kGridSide), -0.05f, 0.1f * float(i / kGridSide));
            particles.velocity[i] = Vector3f(0.0f, -1.0f, 0.0f);
            particles.animatedVelocity[i] = Vector3f();
            particles.lifetime[i] = 0.0f;
            particles.invStartLifetime[i] = 0.0f;
        }
    }

    void Collide(int64_t budget)
    {
        Reset();
        system.GetState().collisionBudget = budget;
        system.GetCollisionModule().Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0,
                                           kStep);
    }

    FakeRaycast raycast;
    ParticleSystem system{kMemBaseObject};
};

CollisionScene& GetScene()
{
    static CollisionScene scene;
    return scene;
}

void ExactRays(benchmark::State& state)
{
    CollisionScene& scene = GetScene();
    scene.system.GetCollisionModule().quality = 0;
    for (auto _ : state)
    {
        scene.Collide(int64_t(kParticleCount));
        benchmark::DoNotOptimize(scene.system.GetParticles().velocity.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticleCount));
}

void PlaneCache(benchmark::State& state)
{
    CollisionScene& scene = GetScene();
    scene.system.GetCollisionModule().quality = 1;
    // One pass of the ray window over every particle fills the cache.
    for (size_t cast = 0; cast < kParticleCount; cast += size_t(kCachedRayBudget))
        scene.Collide(kCachedRayBudget);
    for (auto _ : state)
    {
        scene.Collide(kCachedRayBudget);
        benchmark::DoNotOptimize(scene.system.GetParticles().velocity.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kParticleCount));
}
} // namespace

int main(int argc, char** argv)
{
    GetScene();
    benchmark::RegisterBenchmark("ExactRays", ExactRays)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PlaneCache", PlaneCache)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(
        argc, argv, "World collision of 10,000 particles through the plane cache, relative to exact rays",
        {{"PlaneCache", "ExactRays"}});
}
