// Extraction of a compressed web file body into "mem:/" against decoding the
// same body with the SDK's one-shot decoder into one buffer, in decoded bytes
// per second.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/Web/FileStream.h"
#include "Runtime/Player/Web/Tests/WebFileFixtures.h"
#include "TestSupport/TestEnvironment.h"

#include <lzma/LzmaDec.h>

#include <algorithm>

using namespace webfixtures;

namespace
{
// Text-like members that compress about as well as serialized assets do.
Bytes MakeBenchmarkBody()
{
    std::vector<Member> members;
    for (int i = 0; i < 8; ++i)
    {
        std::string data;
        // The length is tested before each append, so a member ends with the line that crosses 1
        // MiB and is slightly longer than that; the eight together come to just over 8 MiB. The
        // changing number keeps neighbouring lines from being identical.
        while (data.size() < 1024 * 1024)
            data += "m_Name: object " + std::to_string(data.size() % 977) + " position " + Pattern(8, i) + "\n";
        members.push_back({"CAB-bench/member" + std::to_string(i), data});
    }
    return MakeBody(members);
}

const Bytes& Body()
{
    // Built on first use and then kept, so generating and compressing the body happens once,
    // before the timed loops.
    static const Bytes body = MakeBenchmarkBody();
    return body;
}

const Bytes& Compressed()
{
    static const Bytes compressed = Compress(Body(), 8 << 20);
    return compressed;
}

void RawLzmaDec(benchmark::State& state)
{
    const Bytes& compressed = Compressed();
    Bytes output(Body().size());
    ISzAlloc alloc = {&TestAlloc, &TestFree};
    for (auto _ : state)
    {
        // LzmaDecode overwrites both sizes with the amounts it wrote and read, so they are set
        // again on every round.
        SizeT outputSize = output.size();
        // The .lzma header is 13 bytes, 5 of properties and 8 of decoded size. The decoder takes
        // the properties from the start and the compressed data from after the header.
        SizeT inputSize = compressed.size() - 13;
        ELzmaStatus status;
        LzmaDecode(output.data(), &outputSize, compressed.data() + 13, &inputSize, compressed.data(), LZMA_PROPS_SIZE,
                   LZMA_FINISH_END, &status, &alloc);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Body().size()));
}

void ExtractToMemory(benchmark::State& state)
{
    const Bytes& compressed = Compressed();
    for (auto _ : state)
    {
        CompressedFileStreamMemory stream;
        // The body arrives in blocks as a download would, the last one cut to the bytes that
        // remain.
        for (size_t at = 0; at < compressed.size(); at += kWebStreamBlockSize)
            stream.ProcessData(compressed.data() + at, std::min<size_t>(kWebStreamBlockSize, compressed.size() - at));
        stream.Complete();
        if (!stream.GetError().empty())
            state.SkipWithError(stream.GetError().c_str());
    }
    // Counts decoded bytes, as the baseline does, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(Body().size()));
}
} // namespace

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    // The file system has to exist before the memory one is mounted, and both before the
    // benchmarks run, since the extraction writes there.
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    benchmark::RegisterBenchmark("RawLzmaDec", RawLzmaDec)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ExtractToMemory", ExtractToMemory)->Unit(benchmark::kMillisecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline", {{"ExtractToMemory", "RawLzmaDec"}});
}
