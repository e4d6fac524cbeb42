// The GI kit's update of one system of 1,000, 4,000 and 16,000 input points
// with a probe set, four lights and a sky: a whole solve (every input marked
// changed) and an update in which nothing changed, each against one plain
// pass that lights every point from one light. A solve whose cost grows with
// the points alone keeps the same ratio at every size; the 16,000 points are
// also solved over four threads.

#include "Benchmarks/BenchmarkRatios.h"
#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitUpdateManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each size is four times the one before, so a cost that grows linearly also goes up by four each
// time and its ratio to PointPass stays level.
constexpr int kPointCounts[] = {1000, 4000, 16000};
constexpr int kOutputWidth = 128;
constexpr int kProbes = 64;

// Runs each task of a step on a thread of its own.
class SpawningThreadGroup final : public GIKit::ThreadGroup
{
public:
    explicit SpawningThreadGroup(int threads) : m_Threads(threads) {}
    // Deletes the object itself, so it must be created with new and not touched after the release.
    void Release() override { delete this; }
    void Start() override {}
    void Stop() override {}
    int GetNumThreads() const override { return m_Threads; }
    // Expects one task for each thread. Task 0 runs on the calling thread and the rest on new
    // ones, so a group of one spawns nothing. It returns only after all have joined. Threads are
    // started anew for each step, and that cost is part of the four-thread timing.
    void Execute(const GIKit::ThreadTask* tasks) override
    {
        std::vector<std::thread> threads;
        for (int i = 1; i < m_Threads; ++i)
            threads.emplace_back([task = tasks[i]] { GIKit::RunThreadTask(task); });
        GIKit::RunThreadTask(tasks[0]);
        for (std::thread& thread : threads)
            thread.join();
    }

private:
    int m_Threads;
};

// A rolling surface of points on a square grid, each output texel showing
// one point.
struct SurfaceScene
{
    // The blocks of these cores point into the vectors below, so the vectors must not be resized
    // once their addresses are taken.
    GIKit::RadSystemCore core;
    GIKit::InputWorkspace workspace;
    GIKit::RadProbeSetCore probeCore;
    std::vector<int32_t> texelPoints;
    std::vector<uint8_t> pointBlock;
    std::vector<GIKit::ProbePosition> probePositions;
    std::vector<float> coefficients;
    std::vector<float> sky;
    std::vector<uint8_t> albedo;
    GIKit::UpdateManager* manager = nullptr;
    GIKit::CpuSystem* system = nullptr;

    SurfaceScene(int points, int threads)
    {
        // The height is rounded up: 1000 points need (1000 + 127) / 128 = 8 rows, or 1024 texels,
        // and the last 24 keep kNoInputPoint. 16,000 points fill 125 rows exactly.
        const int32_t width = kOutputWidth, height = (points + kOutputWidth - 1) / kOutputWidth;
        const GIKit::Guid guid{1, 1};
        std::memcpy(core.header, &guid, sizeof(guid));
        std::memcpy(core.header + GIKit::kSystemCoreOutputWidthOffset, &width, 4);
        std::memcpy(core.header + GIKit::kSystemCoreOutputHeightOffset, &height, 4);
        texelPoints.assign(size_t(width * height), GIKit::kNoInputPoint);
        for (int i = 0; i < points; ++i)
            texelPoints[size_t(i)] = i;
        core.blocks[0] = {texelPoints.data(), int32_t(texelPoints.size() * 4), 1, 5};

        // The smallest square that holds all points: 32 for 1000 of them, with the last row only
        // partly used.
        const int side = int(std::ceil(std::sqrt(double(points))));
        // The block is a 4-byte count followed by the points, so point i starts at 4 + i *
        // kInputPointBytes.
        pointBlock.resize(4 + size_t(points) * GIKit::kInputPointBytes);
        std::memcpy(pointBlock.data(), &points, 4);
        for (int i = 0; i < points; ++i)
        {
            const float x = float(i % side) * 0.1f, z = float(i / side) * 0.1f;
            // The derivatives of the height 0.3 sin(x) + 0.3 sin(1.3 z) / 1.3, so the normal
            // (-slopeX, 1, -slopeZ) fits the surface. It is not of unit length: at the origin it
            // is (-0.3, 1, -0.3).
            const float slopeX = 0.3f * std::cos(x), slopeZ = 0.3f * std::cos(z * 1.3f);
            const float point[6] = {x,      0.3f * std::sin(x) + 0.3f * std::sin(z * 1.3f) / 1.3f, z, -slopeX, 1.0f,
                                    -slopeZ};
            std::memcpy(pointBlock.data() + 4 + size_t(i) * GIKit::kInputPointBytes, point, sizeof(point));
        }
        workspace.blocks[0] = {pointBlock.data(), int32_t(pointBlock.size()), 1, 5};

        const GIKit::Guid probeGuid{2, 0};
        const int32_t probeCount = kProbes, coefficientCount = 4;
        std::memcpy(probeCore.header, &probeGuid, sizeof(probeGuid));
        std::memcpy(probeCore.header + GIKit::kProbeSetCoreProbeCountOffset, &probeCount, 4);
        std::memcpy(probeCore.header + GIKit::kProbeSetCoreCoefficientCountOffset, &coefficientCount, 4);
        // Eight by eight probes at height 1, spaced with the surface: a side of 32 points puts
        // them 0.4 apart, the last at 2.8 on a surface that ends at 3.1.
        for (int i = 0; i < kProbes; ++i)
            probePositions.push_back(
                {{float(i % 8) * float(side) * 0.0125f, 1.0f, float(i / 8) * float(side) * 0.0125f}});
        probeCore.blocks[0] = {probePositions.data(), int32_t(probePositions.size() * GIKit::kProbePositionBytes), 1,
                               5};
        coefficients.assign(size_t(kProbes) * GIKit::ProbeSet::kFloatsPerProbe, 0.0f);

        GIKit::UpdateManagerProperties properties;
        properties.threadGroup = new SpawningThreadGroup(threads);
        manager = GIKit::New<GIKit::UpdateManager>("UpdateManager", 16, properties);
        system = manager->CreateSystem(&core, &workspace, nullptr, 1);
        manager->AddSystem(system);
        manager->AddProbeSet(manager->CreateProbeSet(&probeCore, nullptr, nullptr, 4, coefficients.data(), kProbes));

        int albedoWidth = 0, albedoHeight = 0;
        // The size is worked out from the core, so its header and blocks have to be filled in
        // before this.
        GIKit::GetTextureAlbedoSize(&core, albedoWidth, albedoHeight);
        albedo.assign(size_t(albedoWidth * albedoHeight) * 4, 180);
        GIKit::SystemAlbedoData data;
        data.albedo = albedo.data();
        // The same texels serve as emission, so the surface gives off light as well as reflecting
        // it.
        data.emission = albedo.data();
        manager->SetParameter(guid, &GIKit::CpuSystem::SetAlbedoData, data);
        // The system refers to its sky by this identifier, and SetEnvironment below supplies the
        // data under the same one. The 8 given there must match the 8 used to size the array.
        const GIKit::Guid skyGuid{0, 8};
        manager->SetParameter(guid, &GIKit::CpuSystem::SetEnvironmentGuid, skyGuid);
        sky.assign(GIKit::GetEnvironmentFloatCount(8), 0.4f);
        manager->SetEnvironment(skyGuid, 8, sky.data());
        // One directional light and three point lights. Their identifiers 1 to 4 differ, since a
        // repeated one would stand for the same light.
        for (int i = 0; i < 4; ++i)
        {
            GIKit::InputLight light;
            light.type = i == 0 ? GIKit::kDirectionalInputLight : GIKit::kPointInputLight;
            light.enabled = 1;
            const float direction[4] = {0.3f, -1.0f, 0.2f, 0.0f}, color[4] = {1.0f, 0.9f, 0.8f, 1.0f};
            const float position[4] = {float(i) * float(side) * 0.03f, 2.0f, float(side) * 0.05f, 1.0f};
            std::memcpy(light.direction, direction, sizeof(direction));
            std::memcpy(light.color, color, sizeof(color));
            std::memcpy(light.position, position, sizeof(position));
            light.range = float(side) * 0.1f;
            manager->AddOrUpdateLight({uint64_t(i + 1), 0}, light, {});
        }
        GIKit::WorkerProperties worker;
        worker.solveMode = 2;
        manager->SetWorkerProperties(worker);
        // One update is carried through here, so set-up and the first solve stay out of the timed
        // loops.
        manager->Update();
        manager->Flush();
    }
    // The body runs before the members are destroyed, so the manager is released while the vectors
    // it was given pointers into still exist.
    ~SurfaceScene() { manager->Release(); }
    SurfaceScene(const SurfaceScene&) = delete;
};

void ChangedSolve(benchmark::State& state, int points, int threads)
{
    SurfaceScene scene(points, threads);
    for (auto _ : state)
    {
        // Repeated in every iteration, since otherwise the later ones would measure an update with
        // nothing to do.
        scene.manager->MarkAllChanged();
        scene.manager->Update();
        scene.manager->Flush();
    }
    // The count also includes solves made during construction, so this is a lower bound: it
    // catches a system that skipped more solves than that.
    if (scene.system->GetSolveCount() < uint64_t(state.iterations()))
        state.SkipWithError("the system was not solved every time");
}

void UnchangedUpdate(benchmark::State& state, int points)
{
    SurfaceScene scene(points, 1);
    // Taken after construction, so any increase comes from the loop itself. The check at the end
    // makes sure the benchmark measured idle updates.
    const uint64_t solves = scene.system->GetSolveCount();
    for (auto _ : state)
    {
        scene.manager->Update();
        scene.manager->Flush();
    }
    if (scene.system->GetSolveCount() != solves)
        state.SkipWithError("an unchanged scene was solved again");
}

// Every point lit by one directional light: the least any solve must do.
void PointPass(benchmark::State& state, int points)
{
    // The normals are close to 1 / sqrt(3) on each axis, so every point gets 0.577 * (0.3 + 0.9 +
    // 0.2), or about 0.81.
    std::vector<float> normals(size_t(points) * 3, 0.577f), lit(size_t(points) * 3);
    const float direction[3] = {0.3f, 0.9f, 0.2f};
    for (auto _ : state)
    {
        for (size_t p = 0; p < size_t(points); ++p)
        {
            const float* n = &normals[p * 3];
            const float facing = std::max(n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2], 0.0f);
            for (int c = 0; c < 3; ++c)
                lit[p * 3 + size_t(c)] = facing;
        }
        // Together these make the compiler treat the results as read, so the pass cannot be
        // removed.
        benchmark::DoNotOptimize(lit.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<BenchmarkRatio> ratios;
    for (int points : kPointCounts)
    {
        const std::string suffix = std::to_string(points);
        // The arguments after the function are passed on to it behind the state: here the point
        // count and one thread.
        benchmark::RegisterBenchmark(("ChangedSolve" + suffix).c_str(), ChangedSolve, points, 1)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("UnchangedUpdate" + suffix).c_str(), UnchangedUpdate, points)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("PointPass" + suffix).c_str(), PointPass, points)->Unit(benchmark::kMicrosecond);
        ratios.push_back({"ChangedSolve" + suffix, "PointPass" + suffix});
        ratios.push_back({"UnchangedUpdate" + suffix, "PointPass" + suffix});
    }
    // 16,000 has to remain in kPointCounts, because the two ratios below refer to benchmarks that
    // the loop registers for that size.
    benchmark::RegisterBenchmark("ChangedSolve16000On4Threads", ChangedSolve, 16000, 4)->Unit(benchmark::kMicrosecond);
    ratios.push_back({"ChangedSolve16000On4Threads", "PointPass16000"});
    // Compares four threads with one on the same scene: 0.25 would be a perfect gain, and a value
    // above 1 a loss.
    ratios.push_back({"ChangedSolve16000On4Threads", "ChangedSolve16000"});
    return RunBenchmarksWithRatios(argc, argv, "Time relative to lighting every point from one light", ratios);
}
