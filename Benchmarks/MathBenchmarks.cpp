// Vertices per second of the strided vertex transform and of four-bone
// skinning, in their vectorised and portable forms, against a memcpy of the
// same number of bytes.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/TransformLoops.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Measures each vertex loop by running a function picked from a table over random floats, once
// with the TransformLoops table and once with the TransformLoopsGeneric one. A shared runner per
// kind of loop gives both forms identical input, so only the function differs. Each kind has its
// own memcpy baseline, because the two vertex sizes move different amounts of memory. Input is
// only read and output goes to a separate buffer, so every iteration repeats the same work.
constexpr int kVertexCount = 16384;
// Position, normal and 8 bytes of other channels (for example a texture
// coordinate) per vertex, in and out.
constexpr std::size_t kStridedVertexBytes = 32;
// Ten floats per vertex, which makes 655,360 bytes per pass against 524,288 for the strided
// vertices.
constexpr std::size_t kSkinnedVertexBytes = 40;
constexpr int kBoneCount = 32;

std::vector<float> RandomFloats(std::size_t count)
{
    // The fixed seed gives the same values on every run and for every benchmark that asks for the
    // same count.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& value : values)
        value = distribution(engine);
    return values;
}

Matrix4x4f SampleMatrix(float angle)
{
    Matrix4x4f m;
    return m.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), EulerToQuaternion(Vector3f(angle, 0.5f, -0.25f)),
                    Vector3f(1.5f, 1.5f, 1.5f));
}

void ReportVertices(benchmark::State& state, std::size_t bytesPerVertex)
{
    state.SetItemsProcessed(state.iterations() * kVertexCount);
    // The byte count covers one buffer, not reads plus writes, and is counted the same way for
    // memcpy and the vertex loops so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * kVertexCount * bytesPerVertex);
}

void BM_MemcpyStridedBytes(benchmark::State& state)
{
    // Dividing by 4 turns bytes into floats: 16384 * 32 / 4 = 131,072.
    const std::vector<float> source = RandomFloats(kVertexCount * kStridedVertexBytes / 4);
    std::vector<float> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
    }
    ReportVertices(state, kStridedVertexBytes);
}

void RunStridedTransform(benchmark::State& state, const TransformVerticesStridedTable& table)
{
    const std::vector<float> source = RandomFloats(kVertexCount * kStridedVertexBytes / 4);
    std::vector<float> destination(source.size());
    const Matrix4x4f m = SampleMatrix(0.3f);
    // Looked up before the loop so that the table access is not timed. The 8 is the size in bytes
    // of the extra channels.
    const auto transform = table[GetTransformVerticesStridedIndex(kVertexLayoutPN, 8)];
    const float* begin = source.data();
    const float* end = begin + source.size();
    for (auto _ : state)
    {
        // Position and normal take six floats, so begin + 6 points at the first vertex's extra
        // channels. 24 bytes plus those 8 make the 32-byte stride.
        transform(begin, end, begin + 6, m, destination.data(), kStridedVertexBytes, nullptr);
        benchmark::DoNotOptimize(destination.data());
    }
    ReportVertices(state, kStridedVertexBytes);
}

void BM_TransformVerticesStrided(benchmark::State& state)
{
    RunStridedTransform(state, TransformLoops::TransformVerticesStrided);
}

void BM_TransformVerticesStridedGeneric(benchmark::State& state)
{
    RunStridedTransform(state, TransformLoopsGeneric::TransformVerticesStrided);
}

void BM_MemcpySkinnedBytes(benchmark::State& state)
{
    const std::vector<float> source = RandomFloats(kVertexCount * kSkinnedVertexBytes / 4);
    std::vector<float> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
    }
    ReportVertices(state, kSkinnedVertexBytes);
}

void RunFourBoneSkinning(benchmark::State& state, const SkinVerticesTable& table)
{
    const std::vector<float> source = RandomFloats(kVertexCount * kSkinnedVertexBytes / 4);
    std::vector<float> destination(source.size());
    std::vector<Matrix4x4f> bones(kBoneCount);
    // Angles run from 0 to 3.1, so each bone has a different matrix.
    for (int i = 0; i < kBoneCount; ++i)
        bones[i] = SampleMatrix(0.1f * i);
    std::mt19937 engine(11);
    std::vector<BoneInfluence> influences(kVertexCount);
    for (BoneInfluence& influence : influences)
        for (int k = 0; k < 4; ++k)
        {
            // Four equal weights add up to 1.
            influence.weight[k] = 0.25f;
            // The remainder keeps each index inside the 32 bones. A vertex may draw the same bone
            // more than once.
            influence.boneIndex[k] = static_cast<std::int32_t>(engine() % kBoneCount);
        }
    const SkinVerticesFunction skin = table[kSkinFourBones][kVertexLayoutPNT];
    for (auto _ : state)
    {
        // No vertex count is passed, only the ends of the source range. 163,840 floats at ten each
        // make 16,384 vertices, and influences must hold one entry for each.
        skin(bones.data(), source.data(), source.data() + source.size(), influences.data(), destination.data());
        benchmark::DoNotOptimize(destination.data());
    }
    ReportVertices(state, kSkinnedVertexBytes);
}

void BM_SkinVerticesFourBones(benchmark::State& state)
{
    RunFourBoneSkinning(state, TransformLoops::SkinVertices);
}

void BM_SkinVerticesFourBonesGeneric(benchmark::State& state)
{
    RunFourBoneSkinning(state, TransformLoopsGeneric::SkinVertices);
}
} // namespace

// Benchmarks run in the order they are registered, so each memcpy baseline is reported just ahead
// of the loops it is compared with.
BENCHMARK(BM_MemcpyStridedBytes);
BENCHMARK(BM_TransformVerticesStrided);
BENCHMARK(BM_TransformVerticesStridedGeneric);
BENCHMARK(BM_MemcpySkinnedBytes);
BENCHMARK(BM_SkinVerticesFourBones);
BENCHMARK(BM_SkinVerticesFourBonesGeneric);
