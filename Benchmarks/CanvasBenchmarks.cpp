// Rebuilding a canvas of 10,000 quads (item jobs, sort, batches and the
// geometry job into the null device's buffers) with 1 and 4 workers, against
// one thread writing the same vertices and indices in a plain loop.
#include "BenchmarkRatios.h"
#include "Runtime/Canvas/CanvasBatching.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// 10,000 quads need 40,000 vertices, numbered 0 to 39,999, which fit the 16-bit indices the plain
// loop writes. Past 16,384 quads (65,536 vertices) those indices would wrap.
constexpr int kQuads = 10000;
constexpr int kColumns = 100;

// Quads on a grid, none overlapping, all of one material: one batch.
struct CanvasScene
{
    // Creates its mesh and material by class ID, so the classes must be registered before the
    // first scene is built.
    CanvasScene()
    {
        mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f corners[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
        mesh->SetVertices(corners, 4);
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetSubMeshCount(1, false);
        mesh->SetTriangles(indices, 6, 0);
        mesh->RecalculateBounds();
        material =
            static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        for (int i = 0; i < kQuads; ++i)
        {
            CanvasRenderNode& node = nodes.emplace_back();
            node.meshData = mesh->AcquireSharedData();
            node.subMeshes[0] = mesh->GetSubMesh(0);
            node.drawCount = 1;
            node.materials[0] = material->GetInstanceID();
            // The quads are 10 wide and their cells 12 apart, which leaves a gap of 2 between
            // neighbours. Quad 205 is in column 5, row 2, and so lands at (60, 24).
            node.matrix.SetTranslate(Vector3f(float(i % kColumns) * 12.0f, float(i / kColumns) * 12.0f, 0.0f));
            node.localBounds = {corners[0], corners[2]};
            node.UpdateCanvasBounds();
        }
        // Output of the plain loop only, sized here so that its timed part never allocates.
        vertices.resize(4 * kQuads);
        indexData.resize(6 * kQuads);
    }

    Mesh* mesh = nullptr;
    Material* material = nullptr;
    dynamic_array<CanvasRenderNode> nodes{kMemRenderer};
    std::vector<UIVertex> vertices;
    std::vector<uint16_t> indexData;
};

// The scene is built on the first call and shared by all later runs. Callers fetch it before their
// timed loop, so building it is never measured.
CanvasScene& GetScene()
{
    static CanvasScene scene;
    return scene;
}

// The library may call this several times while it settles on an iteration count, so each call
// creates its own scheduler and takes it down again, leaving the next call free to use another
// number of workers.
void CanvasRebuild(benchmark::State& state, int workers)
{
    CreateJobScheduler(workers);
    CanvasScene& scene = GetScene();
    CanvasBatchData batches;
    for (auto _ : state)
    {
        batches.BuildBatches(kQuads, scene.nodes.data(), 4 * kQuads, 6 * kQuads, 1.0f);
        // Waiting inside the loop charges the jobs' work to the iteration that started it, and
        // keeps the next rebuild from starting while they still run.
        batches.WaitForJobs();
        benchmark::DoNotOptimize(batches.batches.size());
    }
    // The batches outlive the scheduler in this scope, so they are reset while it still exists.
    batches.Reset();
    DestroyJobScheduler();
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// The vertices and indices the rebuild writes, by one thread, straight from the nodes.
void PlainVertexLoop(benchmark::State& state)
{
    CanvasScene& scene = GetScene();
    const VertexData& data = scene.mesh->GetVertexData();
    // Positions are reached by pointer and stride, so the loop works whatever other channels lie
    // between them.
    const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
    const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
    const uint16_t* sourceIndices = scene.mesh->GetSubMeshIndexPointer(0);
    for (auto _ : state)
    {
        UIVertex* out = scene.vertices.data();
        uint16_t* indices = scene.indexData.data();
        for (int q = 0; q < kQuads; ++q)
        {
            const CanvasRenderNode& node = scene.nodes[size_t(q)];
            for (uint32_t v = 0; v < 4; ++v)
            {
                Vector3f position;
                // Copying the bytes avoids assuming that the channel data is aligned for a
                // Vector3f.
                std::memcpy(&position, positions + v * stride, sizeof(position));
                UIVertex& vertex = out[4 * q + int(v)];
                vertex.position = TransformCanvasPoint(node.matrix, position);
                vertex.normal = Vector3f(0, 0, -1);
                vertex.color = ColorRGBA32(255, 255, 255, 255);
                vertex.uv0 = Vector2f();
                vertex.uv1 = Vector2f();
                vertex.tangent = Vector4f(1, 0, 0, -1);
            }
            // The mesh's indices count from 0, so each quad adds the number of its first vertex:
            // quad 2 writes 8, 9, 10, 8, 10, 11.
            for (int k = 0; k < 6; ++k)
                indices[6 * q + k] = uint16_t(4 * q + sourceIndices[k]);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void RegisterCanvasBenchmarkProgram()
{
    RegisterShaders();
    RegisterMesh();
    RegisterCanvas();
}
} // namespace

int main(int argc, char** argv)
{
    // Has to come before the benchmarks run, since the first one to ask for the scene creates
    // engine objects.
    StartTestEnvironment({.registerProgram = &RegisterCanvasBenchmarkProgram});
    benchmark::RegisterBenchmark("PlainVertexLoop", PlainVertexLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CanvasRebuild1Worker", CanvasRebuild, 1)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CanvasRebuild4Workers", CanvasRebuild, 4)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    // These names must equal the registered ones. A pair whose benchmark or baseline has no
    // recorded time is left out of the table without a message.
    return RunBenchmarksWithRatios(
        argc, argv, "Rebuilding a canvas of 10,000 quads, time relative to a plain loop",
        {{"CanvasRebuild1Worker", "PlainVertexLoop"}, {"CanvasRebuild4Workers", "PlainVertexLoop"}});
}
