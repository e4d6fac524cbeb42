// One second of 32 stereo voices: the kit's mixer (its unit graph, the
// voices' resampling, pan and volume) against a plain loop that sums the
// same samples with their gains.
#include "Benchmarks/BenchmarkRatios.h"
#include "Platform/Audio/AudioKit.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int kVoices = 32;
constexpr int kRate = 48000;
constexpr unsigned kBlock = 1024;

// Gives each voice one second of interleaved stereo, 96000 floats. The sine runs over the
// interleaved index, so left and right take alternate points of it, and its step grows with the
// voice number. Voice 0 at index 1000 is sin(1), about 0.841.
std::vector<std::vector<float>> MakeVoices()
{
    std::vector<std::vector<float>> voices(kVoices, std::vector<float>(kRate * 2));
    for (int v = 0; v < kVoices; ++v)
    {
        for (int i = 0; i < kRate * 2; ++i)
            voices[v][i] = static_cast<float>(std::sin(0.001 * (v + 1) * i));
    }
    return voices;
}

float Gain(int voice)
{
    // Runs from 0.5 for voice 0 down to 1/33 for voice 31. The float numerator avoids integer
    // division, and the offset keeps the divisor above zero.
    return 1.0f / (voice + 2);
}

void PlainSum(benchmark::State& state)
{
    const std::vector<std::vector<float>> voices = MakeVoices();
    std::vector<float> out(kRate * 2);
    for (auto _ : state)
    {
        // The inner loop accumulates, so the buffer has to be cleared or each iteration would add
        // to the last.
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v)
        {
            const float gain = Gain(v);
            const float* in = voices[v].data();
            for (int i = 0; i < kRate * 2; ++i)
                out[i] += in[i] * gain;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void KitMix(benchmark::State& state)
{
    const std::vector<std::vector<float>> voices = MakeVoices();
    AudioKitSystem* system = nullptr;
    AudioKitSystemCreate(&system);
    // Output, format, buffer size and channel count are set before Init. The mixer runs at the
    // voices' own rate and in float.
    system->SetOutput(kAudioKitOutputNoSound);
    system->SetSoftwareFormat(kRate, kAudioKitFormatPCMFloat, 0, 8, 0);
    system->SetDSPBufferSize(kBlock, 4);
    system->SetSoftwareChannels(kVoices);
    if (system->Init(kVoices, 0, nullptr) != kAudioKitOK)
    {
        state.SkipWithError("the kit did not start");
        system->Release();
        return;
    }
    for (int v = 0; v < kVoices; ++v)
    {
        AudioKitCreateSoundInfo info{};
        info.cbsize = sizeof(info);
        // Raw memory has no header, so these fields are the sound's whole description. The length
        // is in bytes: 96000 floats make 384000.
        info.length = static_cast<unsigned>(voices[v].size() * sizeof(float));
        info.numchannels = 2;
        info.defaultfrequency = kRate;
        info.format = kAudioKitFormatPCMFloat;
        AudioKitSound* sound = nullptr;
        AudioKitChannel* channel = nullptr;
        // The second call is reached only if the first succeeds, so PlaySound never gets the null
        // sound. Looping matters because one iteration uses up the voice's full second.
        if (system->CreateSound(reinterpret_cast<const char*>(voices[v].data()),
                                kAudioKitOpenMemory | kAudioKitOpenRaw | kAudioKitCreateSample | kAudioKit2D |
                                    kAudioKitLoopNormal,
                                &info, &sound) != kAudioKitOK ||
            system->PlaySound(-1, sound, false, &channel) != kAudioKitOK)
        {
            state.SkipWithError("a voice did not start");
            system->Release();
            return;
        }
        channel->SetVolume(Gain(v));
    }
    std::vector<float> out(kRate * 2);
    for (auto _ : state)
    {
        // The count is in frames: 48000 stereo frames fill the 96000 floats of out.
        system->MixOutput(out.data(), kRate);
        benchmark::DoNotOptimize(out.data());
    }
    system->Release();
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("PlainSum", PlainSum)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("KitMix", KitMix)->Unit(benchmark::kMillisecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline", {{"KitMix", "PlainSum"}});
}
