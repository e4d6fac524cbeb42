// The frame update of 200 playing 3D audio sources (position, velocity,
// distance curves, reverb send and volume of each channel) against setting
// the same kit channels' 3D attributes directly.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Files/FileSystem.h"
#include "TestSupport/TestEnvironment.h"
#include "Tools/AudioBank/AudioBankWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int kSources = 200;
constexpr int kRate = 48000;

// A started audio manager on the kit's null output, a listener and 200
// sources playing one looping clip at places around it.
struct PlayingSources
{
    // Failures do not throw: an early return leaves channels short, Running() turns false and both
    // benchmarks skip with an error.
    PlayingSources()
    {
        // SDL finds no device: the kit starts on its null output.
        setenv("SDL_AUDIODRIVER", "orvex-no-such-driver", 1);
        StartTestEnvironment({.registerProgram = [] { RegisterAudio(); }});
        // The kit opens the clip's bank through the engine's file system.
        CreateFileSystem();
        manager = static_cast<AudioManager*>(
            CreateObjectOfClass(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        if (manager->GetSoundManager() == nullptr)
            return;

        AudioBankEntry entry;
        entry.format = kAudioKitFormatPCMFloat;
        entry.frequency = kRate;
        // One second of mono samples. A step of 0.05 radians at 48000 Hz is a tone of about 382
        // Hz.
        std::vector<float> samples(kRate);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(std::sin(0.05 * double(i)));
        // The entry stores raw bytes, so the 48000 floats are copied into a buffer of 192000
        // bytes.
        entry.samples.resize(samples.size() * sizeof(float));
        std::memcpy(entry.samples.data(), samples.data(), entry.samples.size());
        const std::vector<uint8_t> bank = WriteAudioBank({entry});
        // The process ID keeps runs that overlap from writing to the same file.
        path = "/tmp/orvex-audio-source-benchmark-" + std::to_string(getpid()) + ".bank";
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the clip is asked to load it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));

        clip =
            static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The clip describes the bank just written, with the whole file as its resource and one
        // channel at the same rate for one second. The fields are filled before AwakeAfterLoad,
        // which takes the clip into use.
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Size = bank.size();
        clip->m_Channels = 1;
        clip->m_Frequency = kRate;
        clip->m_Length = 1.0f;
        clip->AwakeAfterLoad(kDefaultAwakeFromLoad);

        CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
        for (int i = 0; i < kSources; ++i)
        {
            GameObject* gameObject = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
            // Lays the sources out in rows of 20 by integer division and remainder. Source 45
            // stands at (5, 0, 2) and the last one, 199, at (19, 0, 9).
            gameObject->GetTransform()->SetPosition(Vector3f(float(i % 20), 0.0f, float(i / 20)));
            // Components follow the order of the names given at creation, so index 0 is the
            // Transform and index 1 the AudioSource.
            AudioSource* source = static_cast<AudioSource*>(gameObject->GetComponentAtIndex(1));
            source->SetAudioClip(clip);
            source->SetLoop(true);
            source->Play(0.0);
            sources.push_back(source);
        }
        // Runs one manager update after the sources are told to play and before their channels are
        // looked up.
        manager->Update();
        for (AudioSource* source : sources)
        {
            // The first source without a kit channel ends the collection, so the list is either
            // complete or recognisably short. Entries are added in source order, which
            // KitChannelAttributes relies on to compute positions from the index.
            if (!source->GetChannel().IsValid() || source->GetChannel()->GetFMODChannel() == nullptr)
                return;
            channels.push_back(source->GetChannel()->GetFMODChannel());
        }
    }

    // Runs when the static instance is destroyed at exit, so the bank file stays in place for the
    // whole benchmark run.
    ~PlayingSources() { std::remove(path.c_str()); }

    bool Running() const { return int(channels.size()) == kSources; }

    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    std::string path;
    std::vector<AudioSource*> sources;
    std::vector<AudioKitChannel*> channels;
};

PlayingSources& GetPlayingSources()
{
    static PlayingSources playing;
    return playing;
}

void SourceUpdate(benchmark::State& state)
{
    PlayingSources& playing = GetPlayingSources();
    if (!playing.Running())
    {
        state.SkipWithError("the sources did not start");
        return;
    }
    for (auto _ : state)
    {
        // Calls each source directly rather than through the manager, which leaves the manager's
        // and the kit's own updates out of the time.
        for (AudioSource* source : playing.sources)
            source->Update();
    }
}

void KitChannelAttributes(benchmark::State& state)
{
    PlayingSources& playing = GetPlayingSources();
    if (!playing.Running())
    {
        state.SkipWithError("the sources did not start");
        return;
    }
    const AudioKitVector velocity{0.0f, 0.0f, 0.0f};
    for (auto _ : state)
    {
        for (size_t i = 0; i < playing.channels.size(); ++i)
        {
            // Recomputes the grid position that source i was given, so the baseline passes each
            // channel the place its source has. Velocity is zero because nothing moves.
            const AudioKitVector position{float(i % 20), 0.0f, float(i / 20)};
            playing.channels[i]->Set3DAttributes(&position, &velocity);
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("SourceUpdate", SourceUpdate)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("KitChannelAttributes", KitChannelAttributes)->Unit(benchmark::kMicrosecond);
    // The first name in the pair is divided by the second, and both must match the registered
    // strings.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"SourceUpdate", "KitChannelAttributes"}});
}
