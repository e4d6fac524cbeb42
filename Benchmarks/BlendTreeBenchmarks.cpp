// One evaluation of a state's blend tree of nine leaves per iteration, the
// parameters moving a little every time: a 1D tree over thresholds 0 to 8, a
// freeform cartesian 2D tree over a 3 x 3 grid (every child the neighbour of
// every other), and a direct tree of nine parameters, normalised. The
// baseline copies nine leaf outputs, what the clip players read of the
// evaluation. A last table prints each tree's time relative to the copy.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Motrix/Controller/BlendTree.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace motrix;

namespace
{
constexpr uint32_t kLeaves = 9;
// The parameters' values sweep this range, a step per iteration.
constexpr float kSweepStep = 0.01f;

// A tree of a root over nine leaves and the records of its evaluation.
struct BlendTreeFixture
{
    memory::ChainedAllocator arena{64 * 1024};
    BlendTreeConstant* tree = nullptr;
    BlendTreeNodeConstant* root = nullptr;
    ValueArrayConstant* parameters = nullptr;
    ValueArray* values = nullptr;
    BlendTreeInput input{};
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;

    // Float parameters "P0" to "P8".
    explicit BlendTreeFixture(uint32_t type)
    {
        parameters = CreateValueArrayConstant(kFloatType, kLeaves, arena);
        for (uint32_t i = 0; i < kLeaves; ++i)
            parameters->m_ValueArray[i].m_ID = HashName(("P" + std::to_string(i)).c_str());
        values = CreateValueArray(*parameters, arena);
        input = {parameters, values};

        tree = memory::NewRecord<BlendTreeConstant>(&arena, 8);
        memory::NewRecordArray(tree->m_NodeArray, kLeaves + 1, arena);
        root = NewNode();
        root->m_BlendType = type;
        root->m_BlendEventID = parameters->m_ValueArray[0].m_ID;
        root->m_BlendEventYID = parameters->m_ValueArray[1].m_ID;
        tree->m_NodeArray[0].Set(root);
        memory::NewRecordArray(root->m_ChildIndices, kLeaves, arena);
        for (uint32_t i = 0; i < kLeaves; ++i)
        {
            root->m_ChildIndices[i] = i + 1;
            BlendTreeNodeConstant* leaf = NewNode();
            leaf->m_ClipID = i;
            leaf->m_Duration = 1.0f;
            tree->m_NodeArray[i + 1].Set(leaf);
        }
        output = CreateBlendTreeOutput(kLeaves, arena);
        workspace = CreateBlendTreeWorkspace(kLeaves + 1, arena);
    }

    BlendTreeNodeConstant* NewNode()
    {
        BlendTreeNodeConstant* node = memory::NewRecord<BlendTreeNodeConstant>(&arena, 8);
        node->m_Blend1dData.Set(memory::NewRecord<Blend1dDataConstant>(&arena, 8));
        node->m_Blend2dData.Set(memory::NewRecord<Blend2dDataConstant>(&arena, 8));
        node->m_BlendDirectData.Set(memory::NewRecord<BlendDirectDataConstant>(&arena, 8));
        return node;
    }

    // Moves every parameter one step through [0, limit).
    void Sweep(float& position, float limit)
    {
        position += kSweepStep;
        if (position >= limit)
            position = 0.0f;
        for (uint32_t i = 0; i < kLeaves; ++i)
            values->m_FloatValues[i] = position + 0.1f * float(i % 3);
    }

    void Run(benchmark::State& state, float limit)
    {
        float position = 0.0f;
        for (auto _ : state)
        {
            Sweep(position, limit);
            EvaluateBlendTree(*tree, input, *output, *workspace, nullptr);
            benchmark::DoNotOptimize(output->m_Leaves);
            benchmark::ClobberMemory();
        }
    }
};

void CopyLeafOutputs(benchmark::State& state)
{
    std::vector<BlendTreeLeafOutput> source(kLeaves);
    std::vector<BlendTreeLeafOutput> destination(kLeaves);
    for (uint32_t i = 0; i < kLeaves; ++i)
        source[i] = {1.0f / kLeaves, i, 1.0f, false, 0.0f, i};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source.data());
        memcpy(destination.data(), source.data(), sizeof(BlendTreeLeafOutput) * kLeaves);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

void Blend1dTree(benchmark::State& state)
{
    BlendTreeFixture fixture(kBlendTree1d);
    OffsetArray<float>& thresholds = fixture.root->m_Blend1dData.Get()->m_ChildThresholdArray;
    memory::NewRecordArray(thresholds, kLeaves, fixture.arena);
    for (uint32_t i = 0; i < kLeaves; ++i)
        thresholds[i] = float(i);
    fixture.Run(state, float(kLeaves));
}

// Pair (i, j) holds the vector from child i to child j and its inverse
// squared length: a child's weight falls to 0 at each neighbour.
void Blend2dTree(benchmark::State& state)
{
    BlendTreeFixture fixture(kBlendTreeFreeformCartesian2d);
    Blend2dDataConstant& data = *fixture.root->m_Blend2dData.Get();
    memory::ChainedAllocator& arena = fixture.arena;
    memory::NewRecordArray(data.m_ChildPositionArray, kLeaves, arena);
    for (uint32_t i = 0; i < kLeaves; ++i)
        data.m_ChildPositionArray[i] = {float(i % 3) - 1.0f, float(i / 3) - 1.0f};
    memory::NewRecordArray(data.m_ChildPairVectorArray, kLeaves * kLeaves, arena);
    memory::NewRecordArray(data.m_ChildPairAvgMagInvArray, kLeaves * kLeaves, arena);
    memory::NewRecordArray(data.m_ChildNeighborListArray, kLeaves, arena);
    for (uint32_t i = 0; i < kLeaves; ++i)
    {
        memory::NewRecordArray(data.m_ChildNeighborListArray[i].m_NeighborArray, kLeaves - 1, arena);
        uint32_t next = 0;
        for (uint32_t j = 0; j < kLeaves; ++j)
        {
            const float2 a = data.m_ChildPositionArray[i];
            const float2 b = data.m_ChildPositionArray[j];
            const float2 v{b.x - a.x, b.y - a.y};
            data.m_ChildPairVectorArray[i + kLeaves * j] = v;
            data.m_ChildPairAvgMagInvArray[i + kLeaves * j] = i == j ? 0.0f : 1.0f / (v.x * v.x + v.y * v.y);
            if (j != i)
                data.m_ChildNeighborListArray[i].m_NeighborArray[next++] = j;
        }
    }
    fixture.Run(state, 1.0f);
}

void DirectTree(benchmark::State& state)
{
    BlendTreeFixture fixture(kBlendTreeDirect);
    BlendDirectDataConstant& data = *fixture.root->m_BlendDirectData.Get();
    memory::NewRecordArray(data.m_ChildBlendEventIDArray, kLeaves, fixture.arena);
    for (uint32_t i = 0; i < kLeaves; ++i)
        data.m_ChildBlendEventIDArray[i] = fixture.parameters->m_ValueArray[i].m_ID;
    data.m_NormalizedBlendValues = true;
    fixture.Run(state, 1.0f);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("CopyLeafOutputs", CopyLeafOutputs);
    benchmark::RegisterBenchmark("EvaluateBlendTree1d", Blend1dTree);
    benchmark::RegisterBenchmark("EvaluateBlendTree2d", Blend2dTree);
    benchmark::RegisterBenchmark("EvaluateBlendTreeDirect", DirectTree);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to copying the leaf outputs",
                                   {{"EvaluateBlendTree1d", "CopyLeafOutputs"},
                                    {"EvaluateBlendTree2d", "CopyLeafOutputs"},
                                    {"EvaluateBlendTreeDirect", "CopyLeafOutputs"}});
}
