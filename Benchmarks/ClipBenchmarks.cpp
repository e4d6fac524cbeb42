// Forward playback of a clip of 200 streamed curves at 60 steps a second,
// each curve keyed 30 times a second (the curves' keys staggered over four
// offsets, so that frames hold a quarter of the curves each): every step
// evaluates all curves through the clip's key stream and cache. The baseline
// evaluates the same cubics from one flat array of segments, curve after
// curve, moving each curve's segment index forward by itself. A last table
// prints the clip's time relative to the flat array's.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace motrix;

namespace
{
constexpr uint32_t kCurves = 200;
constexpr int kKeysPerSecond = 30;
constexpr float kClipSeconds = 10.0f;
constexpr float kStep = 1.0f / 60.0f;

struct Segment
{
    float time;
    float c[4];
};

uint32_t Word(float value)
{
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

// The segments of every curve, and the same cubics as a clip's key stream.
struct PlaybackCurves
{
    std::vector<std::vector<Segment>> segments;
    memory::ChainedAllocator arena{4 << 20};
    Clip* clip = nullptr;

    PlaybackCurves() : segments(kCurves)
    {
        const int keys = int(kClipSeconds) * kKeysPerSecond;
        for (uint32_t curve = 0; curve < kCurves; ++curve)
        {
            // Every curve starts at 0; its later keys lie a quarter step apart from its neighbours'.
            const float offset = float(curve % 4) / float(4 * kKeysPerSecond);
            for (int k = 0; k < keys; ++k)
            {
                const float time = k == 0 ? 0.0f : float(k) / float(kKeysPerSecond) + offset;
                const float base = 0.001f * float(curve + 1) * float(k % 7);
                segments[curve].push_back({time, {base, -base, 0.5f * base, base + 1.0f}});
            }
        }
        std::vector<uint32_t> words;
        std::vector<std::pair<float, uint32_t>> starts;
        for (uint32_t curve = 0; curve < kCurves; ++curve)
        {
            for (uint32_t k = 0; k < segments[curve].size(); ++k)
                starts.push_back({segments[curve][k].time, curve * 65536 + k});
        }
        std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < starts.size();)
        {
            size_t end = i;
            while (end < starts.size() && starts[end].first == starts[i].first)
                ++end;
            words.push_back(Word(starts[i].first));
            words.push_back(uint32_t(end - i));
            for (; i < end; ++i)
            {
                const uint32_t curve = starts[i].second / 65536;
                const Segment& segment = segments[curve][starts[i].second % 65536];
                words.push_back(curve);
                for (float c : segment.c)
                    words.push_back(Word(c));
            }
        }
        // A last frame above every time played.
        words.insert(words.end(), {Word(std::numeric_limits<float>::infinity()), 1, 0, 0, 0, 0, 0});

        clip = memory::NewRecord<Clip>(&arena, 8);
        auto* stream = static_cast<uint32_t*>(arena.Allocate(words.size() * sizeof(uint32_t), 4));
        memcpy(stream, words.data(), words.size() * sizeof(uint32_t));
        clip->m_StreamedClip.data.m_Count = uint32_t(words.size());
        clip->m_StreamedClip.data.m_Data.Set(stream);
        clip->m_StreamedClip.curveCount = kCurves;
    }
};

// The next playback time: forward, starting over at the clip's end.
float Advance(float time)
{
    time += kStep;
    return time < kClipSeconds ? time : 0.0f;
}

void FlatArrayCubics(benchmark::State& state)
{
    PlaybackCurves curves;
    // All segments in one array, curve after curve; per curve its first segment's position.
    std::vector<Segment> flat;
    std::vector<uint32_t> first;
    for (const std::vector<Segment>& segments : curves.segments)
    {
        first.push_back(uint32_t(flat.size()));
        flat.insert(flat.end(), segments.begin(), segments.end());
    }
    first.push_back(uint32_t(flat.size()));
    std::vector<uint32_t> current(first.begin(), first.end() - 1);
    std::vector<float> output(kCurves);
    float time = 0.0f;
    float previous = -std::numeric_limits<float>::infinity();
    for (auto _ : state)
    {
        if (time < previous)
            std::copy(first.begin(), first.end() - 1, current.begin());
        for (uint32_t curve = 0; curve < kCurves; ++curve)
        {
            uint32_t k = current[curve];
            while (k + 1 < first[curve + 1] && flat[k + 1].time <= time)
                ++k;
            current[curve] = k;
            const Segment& s = flat[k];
            const float u = time - s.time;
            output[curve] = ((s.c[0] * u + s.c[1]) * u + s.c[2]) * u + s.c[3];
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
        previous = time;
        time = Advance(time);
    }
}

void StreamedClipPlayback(benchmark::State& state)
{
    PlaybackCurves curves;
    memory::ChainedAllocator scratch(64 * 1024);
    ClipMemory* clipMemory = CreateClipMemory(*curves.clip, kCurves, scratch);
    ClipOutput* output = CreateClipOutput(*curves.clip, scratch);
    float time = 0.0f;
    for (auto _ : state)
    {
        EvaluateClip(*curves.clip, time, *clipMemory, *output);
        benchmark::DoNotOptimize(output->m_Values);
        benchmark::ClobberMemory();
        time = Advance(time);
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("FlatArrayCubics", FlatArrayCubics);
    benchmark::RegisterBenchmark("StreamedClipPlayback", StreamedClipPlayback);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the same cubics from a flat array",
                                   {{"StreamedClipPlayback", "FlatArrayCubics"}});
}
