// Delta-packing the state of 1,000 transforms against the previous state (as
// a view in reliable delta mode sends it; every other transform moved past
// its tolerance) against writing their ten floats raw into a bit stream.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Network/StateBitPacker.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Compares two ways of putting the same set of transforms into a bit stream. Pack feeds the fields
// to a StateBitPacker, first untimed to record a starting state, then once per iteration against
// the state recorded by the iteration before. The raw benchmark writes the same fields one float
// at a time. Both reuse one stream, which they reset in each iteration.
constexpr int kTransforms = 1000;
constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale{1.0f, 1.0f, 1.0f};
};

std::vector<TransformState> MakeTransforms()
{
    std::vector<TransformState> transforms(kTransforms);
    // Transform 9, for example, starts at (9, 2, 0.5).
    for (int i = 0; i < kTransforms; ++i)
        transforms[size_t(i)].position = Vector3f{float(i), float(i % 7), 0.5f};
    return transforms;
}

// The earlier state is passed as plain bytes, so the fields must be serialized in the same order
// on every call to line up with it.
void Pack(StateBitPacker& packer, std::vector<TransformState>& transforms)
{
    for (TransformState& transform : transforms)
    {
        packer.Serialize(transform.position, kPositionTolerance);
        packer.Serialize(transform.rotation, kRotationTolerance);
        packer.Serialize(transform.scale, kPositionTolerance);
    }
}

void DeltaPackTransforms(benchmark::State& state)
{
    std::vector<TransformState> transforms = MakeTransforms();
    BitStream stream;
    std::vector<uint8_t> previous, next;
    // There is no earlier state yet, hence the null pointer and zero size. This pass fills
    // previous for the first timed iteration; its stream output is dropped by the Reset there.
    StateBitPacker initial(stream, &previous, nullptr, 0, false);
    Pack(initial, transforms);
    float step = 0.0f;
    for (auto _ : state)
    {
        // A step of 0.001 is 100 times the position tolerance, so x counts as changed for the 500
        // even-numbered transforms.
        step += 0.001f;
        for (size_t i = 0; i < transforms.size(); i += 2)
            transforms[i].position.x = float(i) + step;
        stream.Reset();
        // Clearing keeps the vector's capacity, so later iterations can reuse its memory.
        next.clear();
        StateBitPacker packer(stream, &next, previous.data(), previous.size(), false);
        Pack(packer, transforms);
        // The state just recorded becomes the next iteration's comparison. The swap must wait
        // until Pack is done, because the packer was given a pointer into previous.
        previous.swap(next);
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}

void WriteTransformFloatsRaw(benchmark::State& state)
{
    std::vector<TransformState> transforms = MakeTransforms();
    BitStream stream;
    for (auto _ : state)
    {
        stream.Reset();
        for (const TransformState& transform : transforms)
        {
            for (int i = 0; i < 3; ++i)
                stream.Write(transform.position[i]);
            for (int i = 0; i < 4; ++i)
                stream.Write(transform.rotation[i]);
            for (int i = 0; i < 3; ++i)
                stream.Write(transform.scale[i]);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    benchmark::RegisterBenchmark("WriteTransformFloatsRaw", WriteTransformFloatsRaw)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DeltaPackTransforms", DeltaPackTransforms)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to writing the floats raw",
                                   {{"DeltaPackTransforms", "WriteTransformFloatsRaw"}});
}
