// One culling group of 100,000 spheres with four distance bands, culled
// against a camera's six planes on 8 job workers against the same culling on
// the calling thread alone.
#include "BenchmarkRatios.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Times CullSphereGroups on one scene, either with a job scheduler of the given worker count or
// with none. The scene derives six planes and their packed form from a projection and hands its
// spheres to a group; the benchmark lists that group and culls it once per iteration. The event
// sink, the group list and the scheduler are global, so a run installs what it needs before its
// loop and takes it down afterwards.
constexpr int kSpheres = 100000;
constexpr InstanceID kCamera = 1;

class DiscardingSink final : public CullingGroupEventSink
{
public:
    // Marks the batch as used and does nothing else, so no receiver's work enters the timing.
    void Deliver(CullingGroup&, const SphereStateChange* events, int count) override
    {
        benchmark::DoNotOptimize(events);
        benchmark::DoNotOptimize(count);
    }
};

// Spheres on a 500 x 200 grid in front of a camera at the origin looking
// down +z with a 60 degree field of view: some inside, some outside.
struct SphereScene
{
    SphereScene()
    {
        // Sphere 750 lands at x = 0, z = 1. Rows run to z = 199, so the last ones lie past the far
        // plane at 150.
        for (int i = 0; i < kSpheres; ++i)
            spheres.push_back({Vector3f(float(i % 500) - 250.0f, 0.0f, float(i / 500)), 0.5f});
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 150.0f);
        Matrix4x4f view;
        // The projection looks down -z, so z is mirrored to bring the spheres at positive z in
        // front of the camera.
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        projection *= view;
        ExtractProjectionPlanes(projection, parameters.cullingPlanes);
        parameters.cullingPlaneCount = kFrustumPlaneCount;
        BuildPlanePacks(parameters.cullingPlanes, kFrustumPlaneCount, parameters.cullingPlanePacks);
        group.targetCamera = kCamera;
        group.SetSpheres(spheres.data(), kSpheres);
        const float bands[] = {20.0f, 50.0f, 100.0f, 150.0f};
        group.SetBandDistances(bands, 4);
        group.beyondLastBandVisible = false;
    }

    std::vector<SphereBounds> spheres;
    SceneCullInputs parameters;
    CullingGroup group;
};

void CullSpheres(benchmark::State& state, int workers)
{
    if (workers > 0)
        CreateJobScheduler(workers);
    DiscardingSink sink;
    SetCullingGroupEventSink(&sink);
    // A list that already exists is reused and left in place at the end; one made here is
    // destroyed here.
    const bool ownsList = GetCullingGroupList() == nullptr;
    if (ownsList)
        CreateCullingGroupList();
    SphereScene scene;
    AddCullingGroup(scene.group);
    for (auto _ : state)
    {
        CullSphereGroups(scene.parameters, kCamera);
        benchmark::DoNotOptimize(scene.group.states.data());
    }
    GetCullingGroupList()->clear();
    // The list was emptied directly, so the group's own index has to be reset by hand to match.
    scene.group.listIndex = -1;
    if (ownsList)
        DestroyCullingGroupList();
    SetCullingGroupEventSink(nullptr);
    if (workers > 0)
        DestroyJobScheduler();
    state.SetItemsProcessed(state.iterations() * kSpheres);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    // Wall time is measured because work done on job workers does not show in the calling thread's
    // CPU time.
    benchmark::RegisterBenchmark("OneThread", CullSpheres, 0)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs8Workers", CullSpheres, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv,
                                   "100,000 culling-group spheres with four bands, time relative to one thread",
                                   {{"Jobs8Workers", "OneThread"}});
}
