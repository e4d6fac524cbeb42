// The audio update of a frame with 512 live channels (the audio manager's
// update, which includes the kit's, then the sound manager's pass over every
// channel instance) against the kit's update alone on the same channels.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "TestSupport/TestEnvironment.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kChannels = 512;
// At the 48000 Hz declared below, this is a tenth of a second of sound, which loops.
constexpr int kFrames = 4800;

// A started audio manager on the kit's null output with 512 looping channels.
struct LiveChannels
{
    LiveChannels()
    {
        // SDL finds no device: the kit starts on its null output.
        setenv("SDL_AUDIODRIVER", "orvex-no-such-driver", 1);
        StartTestEnvironment({.registerProgram = [] { RegisterAudio(); }});
        manager = static_cast<AudioManager*>(
            CreateObjectOfClass(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
        // Starts from the current settings and changes the voice count alone. 1024 leaves room for
        // the 512 channels, and the change is made before AwakeAfterLoad so that the manager
        // starts with it.
        AudioOutputSettings settings = manager->GetOutputSettings();
        settings.virtualVoiceCount = 1024;
        manager->SetOutputSettings(settings);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < kFrames; ++i)
            samples.push_back(static_cast<float>(std::sin(0.01 * i)));
        AudioKitCreateSoundInfo info{};
        info.cbsize = sizeof(info);
        // The length is in bytes: 4800 mono floats make 19200. The samples are complete before
        // their address is taken, since a later push_back could move them.
        info.length = static_cast<unsigned>(samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = kAudioKitFormatPCMFloat;
        SoundManager* sounds = manager->GetSoundManager();
        // The null test comes first, so a manager that did not start ends the setup here. As with
        // a failed createSound, channels stays empty and Running() reports false.
        if (sounds == nullptr || sounds->createSound(reinterpret_cast<const char*>(samples.data()),
                                                     kAudioKit3D | kAudioKitLoopNormal | kAudioKitOpenMemory |
                                                         kAudioKitOpenRaw | kAudioKitCreateSample,
                                                     &info, sound, 0, {}) != kAudioKitOK)
            return;
        for (int i = 0; i < kChannels; ++i)
        {
            SoundChannel channel = sound.CreateChannel(true);
            if (!channel.IsValid())
                return;
            // The channel joins its group while still paused, then the flag is cleared and
            // UpdatePauseState applies it.
            channel->setChannelGroup(manager->GetChannelGroup_FX_UseVolume());
            channel->m_Paused = false;
            channel->UpdatePauseState();
            channels.push_back(channel);
        }
    }

    // True for the full 512 alone. Setup stops at the first invalid channel, so a partial set
    // makes the benchmarks skip rather than report a time for less work.
    bool Running() const { return static_cast<int>(channels.size()) == kChannels; }

    AudioManager* manager = nullptr;
    std::vector<float> samples;
    SoundHandle sound;
    std::vector<SoundChannel> channels;
};

// Both benchmarks use this one instance, so they run on the same playing channels, and building
// them falls outside the timed loops.
LiveChannels& GetLiveChannels()
{
    static LiveChannels live;
    return live;
}

void AudioUpdate(benchmark::State& state)
{
    LiveChannels& live = GetLiveChannels();
    if (!live.Running())
    {
        state.SkipWithError("the channels did not start");
        return;
    }
    for (auto _ : state)
    {
        live.manager->Update();
        live.manager->GetSoundManager()->Update();
    }
}

void KitUpdate(benchmark::State& state)
{
    LiveChannels& live = GetLiveChannels();
    if (!live.Running())
    {
        state.SkipWithError("the channels did not start");
        return;
    }
    // This work is also part of AudioUpdate, so the ratio shows what the engine's own bookkeeping
    // adds: a result of 1.5 would mean half as much again.
    for (auto _ : state)
        live.manager->GetFMODSystem()->Update();
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("AudioUpdate", AudioUpdate)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("KitUpdate", KitUpdate)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline", {{"AudioUpdate", "KitUpdate"}});
}
