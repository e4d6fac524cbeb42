// Per-object light lists of 8 lights (2 directional, 3 spot, 3 point) over
// 10,000 visible renderers, built on 8 job workers against the same build on
// the calling thread alone.
#include "BenchmarkRatios.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/LightCulling.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace
{
// A static LightScene provides the visible renderers and active lights, and one benchmark function
// builds the light lists from them again and again. Its second argument decides whether a job
// scheduler exists during the run: 0 creates none, 8 starts eight workers. The scene is built
// once, outside the timed loop, and both variants read the same one. main brings up the test
// environment before anything touches the scene or the scheduler.
constexpr int kRenderers = 10000;
constexpr int kColumns = 100;

// Fills in the functions BaseRenderer requires with empty or zero answers, since the benchmark
// builds lists and draws nothing.
class BenchRenderer final : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    void Render(int, const VertexChannelBindings&) override {}
};

// Renderers one unit apart on a 100 x 100 grid; the local lights sit over
// it with ranges that reach a few hundred of them each.
struct LightScene
{
    LightScene()
    {
        for (int i = 0; i < kRenderers; ++i)
        {
            VisibleEntry& entry = visible.emplace_back();
            // Entries keep plain pointers to the renderers, so the renderers must not move as more
            // are added.
            entry.renderer = &renderers.emplace_back();
            // The division is done on integers before the cast, which gives whole rows: i = 250
            // lands at x = 50, z = 2. Boxes reach 0.4 each way, so neighbours stay 0.2 apart.
            const Vector3f centre(float(i % kColumns), 0.0f, float(i / kColumns));
            entry.transformInfo.worldMatrix.SetTranslate(centre);
            entry.transformInfo.worldAABB = AABB(centre, Vector3f(0.4f, 0.4f, 0.4f));
            entry.transformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.4f, 0.4f, 0.4f));
        }
        // Lights are added one group at a time, so each group's entries are contiguous in the list
        // and agree with the counts Add keeps.
        for (int d = 0; d < 2; ++d)
            Add(kLightDirectional, Vector3f(), kLightGroupDirectional);
        for (int s = 0; s < 3; ++s)
            Add(kLightSpot, Vector3f(20.0f + 30.0f * float(s), 5.0f, 50.0f), kLightGroupSpotOnScreen);
        // Points stand at x = 15, 50 and 85. A sphere of radius 12 at height 1 cuts the renderers'
        // plane in a circle of radius about 11.96, which covers roughly 450 grid positions.
        for (int p = 0; p < 3; ++p)
            Add(kLightPoint, Vector3f(15.0f + 35.0f * float(p), 1.0f, 30.0f), kLightGroupPointOnScreen);
    }

    // Appends the light and its culling record together and raises the group's count, keeping the
    // three in step. Visibility is simply set to true, as no culling pass runs before the lists
    // are built.
    void Add(LightType type, const Vector3f& position, int group)
    {
        Light& light = sources.emplace_back();
        light.type = type;
        light.range = 12.0f;
        light.spotAngle = 60.0f;
        // Spot lights shine straight down.
        light.SetPositionAndRotation(position, Quaternionf(0.70710678f, 0.0f, 0.0f, 0.70710678f));
        ActiveLight& active = lights.lights.emplace_back();
        active.light = &light;
        active.lightVisible = active.shadowVisible = true;
        active.baseImportance = 1.0f;
        active.sphereCenter = position;
        active.sphereRadius = light.range;
        // A directional light has no position that limits it, so its box is made large enough to
        // contain the whole grid.
        active.worldBounds = type == kLightDirectional ? AABB(Vector3f(), Vector3f(1e30f, 1e30f, 1e30f))
                                                       : AABB(position, Vector3f(12.0f, 12.0f, 12.0f));
        ++lights.groupCounts[group];
    }

    // Deques, because adding at the end leaves references to earlier elements valid; the visible
    // entries and active lights point into them.
    std::deque<BenchRenderer> renderers;
    std::deque<Light> sources;
    dynamic_array<VisibleEntry> visible = dynamic_array<VisibleEntry>(kMemTempJobAlloc);
    ActiveLights lights;
};

LightScene& GetScene()
{
    static LightScene scene;
    return scene;
}

void ObjectLightLists(benchmark::State& state, int workers)
{
    // Started before the loop, so creating the threads is not timed.
    if (workers > 0)
        CreateJobScheduler(workers);
    LightScene& scene = GetScene();
    for (auto _ : state)
    {
        // Fresh arrays per iteration, so each build starts from empty output and pays for its own
        // allocation.
        dynamic_array<ObjectLightRef> perObjectLights(kMemTempJobAlloc);
        dynamic_array<int32_t> offsets(kMemTempJobAlloc);
        JobFence fence;
        BuildObjectLightLists(fence, kRenderPathForward, scene.visible, scene.lights, perObjectLights, offsets);
        // Jobs may still be writing to the arrays until this returns. It must precede both the
        // read of the size and the end of the iteration, where the arrays are destroyed.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(perObjectLights.size());
    }
    // Matches the creation above, so a later run with 0 workers finds no scheduler left over.
    if (workers > 0)
        DestroyJobScheduler();
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    // Wall-clock time is used because work done on the job threads would not show in the calling
    // thread's CPU time.
    benchmark::RegisterBenchmark("OneThread", ObjectLightLists, 0)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Jobs8Workers", ObjectLightLists, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv,
                                   "Light lists of 8 lights over 10,000 renderers, time relative to one thread",
                                   {{"Jobs8Workers", "OneThread"}});
}
