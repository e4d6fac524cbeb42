// Hash throughput in bytes per second (shown as GB/s) over a 64 KiB buffer,
// with memcpy of the same bytes as the ceiling.
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/HashFunctions.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Each timed call takes in the whole 65,536-byte buffer, so the byte counter advances by this much
// per iteration, less one for the string hash.
const size_t kBytes = 64 * 1024;

// Byte i is (i * 31 + 7) mod 256, so the buffer starts 7, 38, 69. As 31 is odd, each run of 256
// bytes holds every byte value once, and every benchmark that calls this gets the same bytes.
std::vector<uint8_t> Input()
{
    std::vector<uint8_t> bytes(kBytes);
    for (size_t i = 0; i < kBytes; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}

// Builds the input before the loop, outside the timing. DoNotOptimize uses the hash value, so the
// compiler cannot drop a call whose result is otherwise ignored.
template<class Hash>
void RunHash(benchmark::State& state, Hash hash)
{
    std::vector<uint8_t> bytes = Input();
    for (auto _ : state)
        benchmark::DoNotOptimize(hash(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source = Input();
    std::vector<uint8_t> target(kBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy);

void BM_CRC32(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* data, size_t size) { return CRC32Finish(CRC32Update(CRC32Begin(), data, size)); });
}
BENCHMARK(BM_CRC32);

void BM_SpookyHash128(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* data, size_t size) {
        uint64_t hash1 = 0, hash2 = 0;
        SpookyHash128(data, size, &hash1, &hash2);
        // Folding the two halves into one value keeps both in use.
        return hash1 ^ hash2;
    });
}
BENCHMARK(BM_SpookyHash128);

void BM_MurmurHash2A(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* data, size_t size) { return MurmurHash2A(data, size, 0x9747B28C); });
}
BENCHMARK(BM_MurmurHash2A);

void BM_MurmurHash64A(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* data, size_t size) { return MurmurHash64A(data, size, 0xDEADBEEF186726FEull); });
}
BENCHMARK(BM_MurmurHash64A);

void BM_HashStringFNV1aMixed(benchmark::State& state)
{
    std::vector<char> text(kBytes, 'a');
    // The string hash is given no length and needs this terminator; 65,535 characters come before
    // it, hence kBytes - 1 below.
    text.back() = '\0';
    for (auto _ : state)
        benchmark::DoNotOptimize(HashStringFNV1aMixed(text.data()));
    state.SetBytesProcessed(state.iterations() * (kBytes - 1));
}
BENCHMARK(BM_HashStringFNV1aMixed);
} // namespace
