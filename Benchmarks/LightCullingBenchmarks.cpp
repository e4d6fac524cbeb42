// Culling 10,000 point lights' spheres against a camera's six planes, with
// the screen rectangles of the visible ones, on the job threads (1 and 8
// workers) against a plain loop over the same planes, spheres and rectangles
// on the calling thread.
#include "BenchmarkRatios.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/LightCulling.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace
{
// Builds one fixed scene of lights and times two ways of classifying them as visible, fading or
// neither. The job version and the plain loop read the same shared scene, and each fills its own
// result array. The scene is built on first use, so the test environment must be started before a
// benchmark runs. Ratios are reported with the plain loop as the baseline.
constexpr int kLights = 10000;

// Spheres on a 100 x 100 grid in front of a 60 degree camera looking down
// -z: some inside, some beside the view, some far outside.
struct LightSpheres
{
    LightSpheres()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        // No view matrix is applied, so the camera sits at the world origin.
        parameters.worldToClip = projection;
        Plane planes[kFrustumPlaneCount];
        ExtractProjectionPlanes(projection, planes);
        StoreCullPlanes(parameters, planes, kFrustumPlaneCount);
        camera.worldToClip = projection;
        camera.viewDirection = Vector3f(0, 0, -1);
        camera.nearClip = 0.3f;
        storage.resize(kLights);
        for (int i = 0; i < kLights; ++i)
        {
            Light& light = storage[size_t(i)];
            // x runs from -50 to 49 and z from 0 to -99. Light 250, for example, sits at (0, 0,
            // -2).
            light.position = Vector3f(float(i % 100) - 50.0f, 0.0f, -float(i / 100));
            light.range = 2.0f;
            // These pointers refer into storage, so its elements must stay in place for as long as
            // lights is used.
            lights.push_back(&light);
            spheres.push_back({light.position, light.range});
        }
    }
    SceneCullInputs parameters;
    LightRectCamera camera;
    std::deque<Light> storage;
    dynamic_array<Light*> lights = dynamic_array<Light*>(kMemTempAlloc);
    dynamic_array<LightSphere> spheres = dynamic_array<LightSphere>(kMemTempAlloc);
};

LightSpheres& GetSpheres()
{
    // A local static delays construction until the first call, which comes after main has started
    // the environment. Later runs reuse the same scene.
    static LightSpheres spheres;
    return spheres;
}

void CullOnJobs(benchmark::State& state, int workers)
{
    // This argument counts workers only, without the calling thread.
    CreateJobScheduler(workers);
    LightSpheres& scene = GetSpheres();
    dynamic_array<LocalLightVisibility> results(kMemTempAlloc);
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleLocalLightCulling(fence, scene.parameters, scene.camera, scene.lights, scene.spheres, results);
        // The jobs write to results, so the wait has to come before results is read or the
        // scheduler is destroyed.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(results.data());
    }
    DestroyJobScheduler();
    state.SetItemsProcessed(state.iterations() * kLights);
}

void PlainLoop(benchmark::State& state)
{
    LightSpheres& scene = GetSpheres();
    dynamic_array<LocalLightVisibility> results(kMemTempAlloc);
    results.resize(scene.spheres.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.spheres.size(); ++i)
        {
            const LightSphere& sphere = scene.spheres[i];
            const float outside =
                PointOutsideDistance(sphere.center, scene.parameters.cullingPlanes, scene.parameters.cullingPlaneCount);
            LocalLightVisibility& result = results[i];
            // Clears what the previous iteration left, since a light that is neither visible nor
            // fading gets no further writes.
            result = LocalLightVisibility();
            if (sphere.radius > outside)
            {
                result.state = kLocalLightVisible;
                result.fade = 1.0f;
                result.hasScreenRect = ComputeLightScreenRect(scene.camera, *scene.lights[i], result.screenRect);
            }
            else if (outside < 2.0f * sphere.radius)
            {
                result.state = kLocalLightFading;
                // Fade falls from 1 at one radius outside to 0 at two. With radius 2 and distance
                // 3 it is 1 - (3 - 2) / 2 = 0.5.
                result.fade = 1.0f - (outside - sphere.radius) / sphere.radius;
            }
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * kLights);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    // All three use wall-clock time, so the job runs and the plain loop are compared on the same
    // measure.
    benchmark::RegisterBenchmark("PlainLoop", PlainLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs1Worker", CullOnJobs, 1)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs8Workers", CullOnJobs, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "Culling 10,000 local lights, time relative to a plain loop",
                                   {{"Jobs1Worker", "PlainLoop"}, {"Jobs8Workers", "PlainLoop"}});
}
