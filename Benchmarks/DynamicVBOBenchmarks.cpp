// The shared dynamic vertex buffer in steady state: a frame of 256 chunks of
// 64 vertices of 24 bytes and 96 indices, each requested, written and
// released, then the frame ended; the baseline copies the same bytes into
// memory allocated once.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// A chunk carries 64 * 24 = 1536 vertex bytes and 96 * 2 = 192 index bytes, so a frame moves 256 *
// 1728 = 442,368 bytes.
constexpr uint32_t kChunksPerFrame = 256;
constexpr uint32_t kVertices = 64;
constexpr uint32_t kStride = 24;
constexpr uint32_t kIndices = 96;

// Both benchmarks report through this one formula, so their bytes per second can be compared
// directly. A change to what either loop copies has to be matched here.
void SetChunkBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kChunksPerFrame *
                            (kVertices * kStride + kIndices * sizeof(uint16_t)));
}

void Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> vertices(kVertices * kStride, 1);
    const std::vector<uint16_t> indices(kIndices, 2);
    // The targets hold a whole frame and each chunk has its own place in them (chunk 255 starts at
    // vertex byte 391,680), so the baseline writes across a frame's worth of memory instead of one
    // small cached block.
    std::vector<uint8_t> vertexTarget(kChunksPerFrame * vertices.size());
    std::vector<uint16_t> indexTarget(kChunksPerFrame * indices.size());
    for (auto _ : state)
    {
        for (uint32_t chunk = 0; chunk < kChunksPerFrame; ++chunk)
        {
            std::memcpy(vertexTarget.data() + chunk * vertices.size(), vertices.data(), vertices.size());
            std::memcpy(indexTarget.data() + chunk * indices.size(), indices.data(), kIndices * sizeof(uint16_t));
        }
        benchmark::ClobberMemory();
    }
    SetChunkBytes(state);
}

void ChunkFrame(benchmark::State& state)
{
    const std::vector<uint8_t> vertices(kVertices * kStride, 1);
    const std::vector<uint16_t> indices(kIndices, 2);
    NullGfxDevice device;
    GenericDynamicVBO vbo(device, GenericDynamicVBO::kUsageSubAllocate, 4194304, 65536);
    for (auto _ : state)
    {
        for (uint32_t chunk = 0; chunk < kChunksPerFrame; ++chunk)
        {
            DynamicVBOChunkHandle handle;
            // A refused chunk ends the run with an error, because a frame with fewer chunks would
            // look faster than it is.
            if (!vbo.GetChunk(kStride, kVertices, kIndices, kPrimitiveTriangles, handle))
            {
                state.SkipWithError("no chunk");
                return;
            }
            // The handle's pointers are written only between GetChunk and ReleaseChunk.
            std::memcpy(handle.vertices, vertices.data(), vertices.size());
            std::memcpy(handle.indices, indices.data(), kIndices * sizeof(uint16_t));
            vbo.ReleaseChunk(handle, kVertices, kIndices);
        }
        // Ending the frame is inside the timed loop, so its cost is spread over the 256 chunks.
        vbo.EndFrame();
        benchmark::ClobberMemory();
    }
    SetChunkBytes(state);
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    // The names registered here are the ones the ratio pair below refers to, so they have to
    // change together.
    benchmark::RegisterBenchmark("Memcpy", Memcpy);
    benchmark::RegisterBenchmark("DynamicVBOChunkFrame", ChunkFrame);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline", {{"DynamicVBOChunkFrame", "Memcpy"}});
}
