// Skinning one mesh of 10,000 vertices with positions, normals and tangents on
// the CPU, four bones per vertex, against the baseline: the same vertices
// transformed by one matrix.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Camera/Renderer/SkinnedMeshes.h"
#include "Runtime/Core/Math/TransformLoops.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Compares blending four bone matrices per vertex with applying a single matrix, on identical
// interleaved vertices. MakeVertices fills the source and Pose supplies the matrices for both
// runs. All set-up, including the skin job record, happens before the timed loops, and both report
// vertices as items processed.
constexpr uint32_t kVertexCount = 10000;
// Three floats of position, three of normal and four of tangent, which gives a stride of 40 bytes.
constexpr uint32_t kFloatsPerVertex = 10;
constexpr uint32_t kStride = kFloatsPerVertex * sizeof(float);
constexpr int kBoneCount = 32;

std::vector<float> MakeVertices()
{
    std::vector<float> vertices(kVertexCount * kFloatsPerVertex);
    for (uint32_t i = 0; i < kVertexCount; ++i)
    {
        float* v = &vertices[i * kFloatsPerVertex];
        // f runs from 0 to 1 and repeats every 101 vertices. For vertex 50 it is 0.5: position
        // (0.5, 0.5, 0.25), normal (0, 1, 0), tangent (1, 0, 0, 1).
        const float f = float(i % 101) * 0.01f;
        const float values[kFloatsPerVertex] = {f, 1.0f - f, 0.5f * f, 0, 1, 0, 1, 0, 0, 1};
        std::copy_n(values, kFloatsPerVertex, v);
    }
    return vertices;
}

// A shift along x and a stretch along y, so that neighbouring bones differ a little. Pose(3) moves
// by 0.3 and scales y by 1.03.
Matrix4x4f Pose(int index)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = float(index) * 0.1f;
    matrix.Get(1, 1) = 1.0f + float(index) * 0.01f;
    return matrix;
}

void OneMatrixTransform(benchmark::State& state)
{
    const std::vector<float> source = MakeVertices();
    std::vector<float> destination(source.size());
    const Matrix4x4f matrix = Pose(3);
    // The table entry is chosen once for the position, normal and tangent layout, so the lookup is
    // not timed.
    const TransformVerticesStridedFunction transform =
        TransformVerticesStrided[size_t(GetTransformVerticesStridedIndex(kVertexLayoutPNT, 0))];
    for (auto _ : state)
    {
        // The second argument is the end of the source; the last one points at the first vertex's
        // tangent, six floats in.
        transform(source.data(), source.data() + source.size(), nullptr, matrix, destination.data(), kStride,
                  source.data() + 6);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}

void SkinOneMeshFourBones(benchmark::State& state)
{
    const std::vector<float> source = MakeVertices();
    std::vector<float> destination(source.size());
    std::vector<BoneInfluence> influences(kVertexCount);
    for (uint32_t i = 0; i < kVertexCount; ++i)
    {
        // The first bone runs from 0 to 28, so the fourth is at most 31, the last of the 32. The
        // weights add up to 1.
        const int32_t first = int32_t(i % (kBoneCount - 3));
        influences[i] = {{0.4f, 0.3f, 0.2f, 0.1f}, {first, first + 1, first + 2, first + 3}};
    }
    SkinJobRecord* record = CreateSkinJobRecord(kBoneCount, 0);
    for (int b = 0; b < kBoneCount; ++b)
        record->boneMatrices[b] = Pose(b);
    record->bonesPerVertex = 4;
    // The record holds plain pointers into these vectors, so they must stay alive and unresized
    // until the loop is done.
    record->influences = influences.data();
    record->source = reinterpret_cast<const uint8_t*>(source.data());
    record->destination = reinterpret_cast<uint8_t*>(destination.data());
    record->sourceStride = record->destinationStride = kStride;
    record->hasNormal = record->hasTangent = true;
    // Byte offsets, not float counts: 12 is past three floats and 24 past six. They must follow
    // any change to the vertex layout.
    record->normalOffset = 12;
    record->tangentOffset = 24;
    record->vertexCount = kVertexCount;
    for (auto _ : state)
    {
        SkinOneMesh(*record);
        benchmark::ClobberMemory();
    }
    DestroySkinMeshInfo(record);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("OneMatrixTransform", OneMatrixTransform);
    benchmark::RegisterBenchmark("SkinOneMeshFourBones", SkinOneMeshFourBones);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the one-matrix transform",
                                   {{"SkinOneMeshFourBones", "OneMatrixTransform"}});
}
