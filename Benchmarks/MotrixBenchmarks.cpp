// The value-array blends of the animation mixers over 200 floats and 50
// quaternions, against a plain scalar loop that adds the same arrays with a
// weight, without masks, weights or quaternion alignment. A last table prints
// each blend's time relative to the loop.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace motrix;

namespace
{
// Each benchmark builds its own BlendArrays, which lays out one constant and creates the value
// arrays, masks and weights from it, then times repeated blends of the input into the output with
// weight 0.3. The arrays are created outside the timed loop, while the output mask is put back to
// a known state inside it. Output values are not reset between iterations. The scalar loop walks
// the same storage directly and is the baseline for both blends.
constexpr uint32_t kFloats = 200;
constexpr uint32_t kQuaternions = 50;

// A constant of the two kinds and the arrays the blends walk, in one arena.
struct BlendArrays
{
    // Declared before the pointers that refer into it. Nothing is released one by one; the memory
    // goes with the arena when the struct is destroyed.
    memory::ChainedAllocator arena{64 * 1024};
    ValueArrayConstant* constant = nullptr;
    ValueArray* output = nullptr;
    ValueArray* input = nullptr;
    ValueArray* defaults = nullptr;
    ValueArrayMask* outputMask = nullptr;
    ValueArrayMask* inputMask = nullptr;
    ValueArrayWeight* weights = nullptr;

    BlendArrays()
    {
        // All 250 entries start out as floats; the loop that follows turns the last 50 into
        // quaternions.
        constant = CreateValueArrayConstant(kFloatType, kFloats + kQuaternions, arena);
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            ValueConstant& entry = constant->m_ValueArray[kFloats + i];
            entry.m_Type = kQuaternionType;
            // The index counts within the quaternions, not across the whole constant: entry 200
            // gets 0 and entry 249 gets 49.
            entry.m_Index = i;
        }
        // The arrays take their layout from the constant, so its entries must have their final
        // types by now.
        output = CreateValueArray(*constant, arena);
        input = CreateValueArray(*constant, arena);
        defaults = CreateValueArray(*constant, arena);
        outputMask = CreateValueArrayMask(*constant, arena);
        inputMask = CreateValueArrayMask(*constant, arena);
        weights = CreateValueArrayWeight(*constant, arena);
        // Switches on each input value, so the blends have no masked-out entries to skip.
        SetValueArrayMask(*inputMask, true);
        for (uint32_t i = 0; i < kFloats; ++i)
            input->m_FloatValues[i] = 0.01f * static_cast<float>(i);
        for (uint32_t i = 0; i < kQuaternions; ++i)
        {
            const float angle = 0.05f * static_cast<float>(i);
            // Sine and cosine of the same angle give a unit quaternion. For i = 10 the angle is
            // 0.5 and the value is about (0.479, 0, 0, 0.878).
            input->m_QuaternionValues[i] = {std::sin(angle), 0.0f, 0.0f, std::cos(angle)};
        }
    }
};

void ScalarLoop(benchmark::State& state)
{
    BlendArrays arrays;
    float* out = arrays.output->m_FloatValues.data();
    const float* in = arrays.input->m_FloatValues.data();
    // Views the quaternions as a flat run of 4 * 50 = 200 floats, which relies on x coming first
    // and the four components lying together without padding.
    float* outQuaternions = &arrays.output->m_QuaternionValues.data()->x;
    const float* inQuaternions = &arrays.input->m_QuaternionValues.data()->x;
    for (auto _ : state)
    {
        // The sums carry over between iterations: in[100] is 1.0, so out[100] grows by 0.3 each
        // time.
        for (uint32_t i = 0; i < kFloats; ++i)
            out[i] += 0.3f * in[i];
        for (uint32_t i = 0; i < 4 * kQuaternions; ++i)
            outQuaternions[i] += 0.3f * inQuaternions[i];
        benchmark::ClobberMemory();
    }
}

void BlendAccumulate(benchmark::State& state)
{
    BlendArrays arrays;
    for (auto _ : state)
    {
        // Without this, later iterations would start with the mask left by the one before. The
        // weights are not reset here.
        ClearValueArrayMask(*arrays.outputMask);
        ValueArrayBlendAccumulate(*arrays.output, *arrays.weights, *arrays.outputMask, *arrays.input, *arrays.inputMask,
                                  0.3f);
        benchmark::ClobberMemory();
    }
}

void LayerBlend(benchmark::State& state)
{
    BlendArrays arrays;
    for (auto _ : state)
    {
        // Gives each iteration the same fully set output mask, whatever the previous blend did to
        // it.
        SetValueArrayMask(*arrays.outputMask, true);
        ValueArrayLayerBlend(*arrays.defaults, *arrays.input, *arrays.inputMask, false, *arrays.output,
                             *arrays.outputMask, 0.3f);
        benchmark::ClobberMemory();
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("ScalarLoop", ScalarLoop);
    benchmark::RegisterBenchmark("BlendAccumulate", BlendAccumulate);
    benchmark::RegisterBenchmark("LayerBlend", LayerBlend);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the plain scalar loop",
                                   {{"BlendAccumulate", "ScalarLoop"}, {"LayerBlend", "ScalarLoop"}});
}
