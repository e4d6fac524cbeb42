// Frustum culling of 100,000 bounding boxes by the culling jobs, with 1 and 8
// workers, against a plain loop over the same planes on one thread.
#include "BenchmarkRatios.h"
#include "Runtime/Camera/Culling/CullingJobs.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kBoxCount = 100000;

// The least that makes a concrete renderer. Culling works on the bounds and slots, so one instance
// can stand behind every box.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererSprite) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    void Render(int, const VertexChannelBindings&) override {}
};

// Boxes scattered around a perspective camera at the origin looking down -z,
// about a third of them in view.
struct CullingScene
{
    CullingScene()
    {
        Matrix4x4f worldToClip;
        worldToClip.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        // The planes are extracted once and kept in two forms: as they are for the plain loop, and
        // stored in the cull inputs for the jobs. Both sides therefore test against the same
        // frustum.
        ExtractProjectionPlanes(worldToClip, planes);
        StoreCullPlanes(inputs, planes, kFrustumPlaneCount);

        nodes.assign(kBoxCount, RendererSlot());
        bounds.resize(kBoxCount);
        unsigned seed = 12345;
        // A linear congruential generator that relies on unsigned wraparound. Dropping the low 8
        // bits leaves 24, which a float holds exactly, so the result lies in [0, 1). The fixed
        // seed gives the same sequence on every run.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < kBoxCount; ++i)
        {
            nodes[size_t(i)].renderer = &renderer;
            // Positions range over -800 to 800 in x, -400 to 400 in y and 0 down to -1000 in z;
            // the second vector is between 1 and 5 on each axis.
            bounds[size_t(i)] = AABB(Vector3f(next() * 1600 - 800, next() * 800 - 400, -next() * 1000),
                                     Vector3f(1 + next() * 4, 1 + next() * 4, 1 + next() * 4));
        }
        // The inputs and the output hold raw pointers into the vectors, so these must not be
        // resized afterwards, nor the scene copied.
        inputs.renderers[kListDynamic] = {bounds.data(), nodes.data(), nodes.size()};
        survivors.resize(kBoxCount);
        // Starts empty with room for every box, so the list can't overflow even if all of them
        // survive.
        output.visible[kListDynamic] = {survivors.data(), 0, kBoxCount};
    }

    BenchRenderer renderer;
    Plane planes[kFrustumPlaneCount];
    SceneCullInputs inputs;
    std::vector<RendererSlot> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> survivors;
    CullSurvivorLists output;
};

// Built on first use and shared, so all benchmarks cull the same boxes.
CullingScene& GetScene()
{
    static CullingScene scene;
    return scene;
}

void CullingJobs(benchmark::State& state, int workers)
{
    CreateJobScheduler(workers);
    CullingScene& scene = GetScene();
    for (auto _ : state)
    {
        JobFence fence;
        // The empty fence means there is nothing to wait for before the culling starts.
        ScheduleListCulling(fence, JobFence(), scene.inputs, scene.output);
        // The survivor list may be read, or written by the next iteration, only once the jobs are
        // done.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(scene.output.visible[kListDynamic].size);
    }
    DestroyJobScheduler();
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}

void PlainLoop(benchmark::State& state)
{
    CullingScene& scene = GetScene();
    for (auto _ : state)
    {
        // Writes to the same buffer as the jobs, which works because the benchmarks run one after
        // another.
        int32_t* out = scene.survivors.data();
        int32_t count = 0;
        for (int i = 0; i < kBoxCount; ++i)
        {
            // Survivors are packed as indices in ascending order: if only boxes 0, 3 and 4 pass,
            // the list holds 0, 3, 4 and the count is 3.
            if (BoxInsideSixPlanes(scene.bounds[size_t(i)], scene.planes))
                out[count++] = i;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    // Wall time throughout, since CPU time of the main thread would miss what the workers do.
    benchmark::RegisterBenchmark("PlainLoop", PlainLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CullingJobs1Worker", CullingJobs, 1)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CullingJobs8Workers", CullingJobs, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);
    // A ratio of 0.25x would mean that the jobs took a quarter of the plain loop's time.
    return RunBenchmarksWithRatios(argc, argv, "Culling 100,000 boxes, time relative to a plain loop",
                                   {{"CullingJobs1Worker", "PlainLoop"}, {"CullingJobs8Workers", "PlainLoop"}});
}
