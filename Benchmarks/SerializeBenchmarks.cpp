// Bytes per second of reading a 16 MB float array through the binary readers
// from 7,168-byte blocks (the serialized-file block size), against a memcpy of
// the same bytes. The byte-swapped reader reads the big-endian form.
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t kFloatCount = 4 * 1024 * 1024;
constexpr size_t kBlockSize = 7168;

struct FloatArray
{
    dynamic_array<float> m_Values = dynamic_array<float>(kMemDefault);
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
    }
};

// The stored array: its count, then the floats, split into blocks.
struct StoredArray
{
    explicit StoredArray(bool bigEndian) : bytes(4 + kFloatCount * sizeof(float))
    {
        int32_t count = int32_t(kFloatCount);
        if (bigEndian)
            SwapEndianBytes(count);
        memcpy(bytes.data(), &count, 4);
        for (size_t i = 0; i < kFloatCount; ++i)
        {
            float value = float(i) * 0.5f;
            if (bigEndian)
                SwapEndianBytes(value);
            memcpy(bytes.data() + 4 + i * sizeof(float), &value, sizeof(float));
        }
        for (size_t offset = 0; offset < bytes.size(); offset += kBlockSize)
            blocks.push_back(bytes.data() + offset);
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
};

const StoredArray& Stored(bool bigEndian)
{
    static const StoredArray little(false);
    static const StoredArray big(true);
    return bigEndian ? big : little;
}

template<class Reader, bool kBigEndian>
void BM_ReadFloatArray(benchmark::State& state)
{
    const StoredArray& stored = Stored(kBigEndian);
    MemoryCacherReadBlocks cacher(stored.blocks.data(), stored.bytes.size(), kBlockSize);
    FloatArray array;
    // Sized once, so that the loop measures the reading, not the allocation.
    array.m_Values.resize(kFloatCount);
    for (auto _ : state)
    {
        Reader reader(kSerializeNoFlags, kMemDefault, cacher, 0, stored.bytes.size());
        array.Serialize(reader);
        if (reader.End() != stored.bytes.size())
            state.SkipWithError("the array was not read whole");
        benchmark::DoNotOptimize(array.m_Values.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK_TEMPLATE(BM_ReadFloatArray, BinaryObjectReader, false);
BENCHMARK_TEMPLATE(BM_ReadFloatArray, SwappedBinaryObjectReader, true);

void BM_MemcpyFloatArray(benchmark::State& state)
{
    const StoredArray& stored = Stored(false);
    std::vector<float> destination(kFloatCount);
    for (auto _ : state)
    {
        memcpy(destination.data(), stored.bytes.data() + 4, kFloatCount * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_MemcpyFloatArray);
} // namespace
