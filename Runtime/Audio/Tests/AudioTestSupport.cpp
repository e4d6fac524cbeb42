/*
 * Gives the audio tests their world: a file system, an audio manager whose mixer is advanced by
 * hand, and sound data built in memory. AudioManagerTest makes the manager and puts it in its
 * context slot; Start then clamps and applies its settings, which SoundTest does in its own SetUp.
 * Sounds go from sample vectors through FloatBank or Wav16 to bytes, and through Resource to
 * temporary files. TearDown deletes the manager before it resets the process-wide kit memory
 * callbacks and clock, and SoundTest removes its files after that.
 */
#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Tools/AudioBank/AudioBankWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace AudioTest
{
ScopedFileSystem::ScopedFileSystem()
{
    CreateFileSystem();
}

ScopedFileSystem::~ScopedFileSystem()
{
    DestroyFileSystem();
}

// The name is kept as a pointer, so it must outlive this object, as a string literal does.
// m_HadOld tells an unset variable from one set to an empty string.
ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value)
    : m_Name(name), m_HadOld(std::getenv(name) != nullptr)
{
    if (m_HadOld)
        m_Old = std::getenv(name);
    setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_HadOld)
        setenv(m_Name, m_Old.c_str(), 1);
    else
        unsetenv(m_Name);
}

std::string WriteTempFile(const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = std::string("/tmp/orvex-audio-") + std::to_string(getpid()) + "-" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> Wav16(const std::vector<int16_t>& samples, uint32_t rate)
{
    std::vector<uint8_t> bytes;
    // Low byte first, as RIFF needs: 48000 (0xBB80) is written 80 BB 00 00.
    auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&bytes](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The size field counts what follows it: 4 for WAVE, 24 for the fmt chunk, 8 for the data
    // header, then the samples. Three samples give 36 + 6 = 42.
    u32(36 + data);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second, at two per mono frame: 48000 gives 96000.
    u32(rate * 2);
    u16(2);
    u16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    u32(data);
    for (int16_t s : samples)
        u16(static_cast<uint16_t>(s));
    return bytes;
}

std::vector<uint8_t> FloatBank(const std::vector<std::vector<float>>& subSounds)
{
    std::vector<AudioBankEntry> entries;
    for (const std::vector<float>& samples : subSounds)
    {
        AudioBankEntry& entry = entries.emplace_back();
        entry.format = kAudioKitFormatPCMFloat;
        entry.frequency = kRate;
        entry.samples.resize(samples.size() * sizeof(float));
        std::memcpy(entry.samples.data(), samples.data(), entry.samples.size());
    }
    return WriteAudioBank(entries);
}

std::vector<float> Sine(size_t frames, double frequency)
{
    std::vector<float> samples(frames);
    // The phase comes from the index, so rounding errors do not add up.
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / kRate));
    return samples;
}

void AudioManagerTest::SetUp()
{
    manager = static_cast<AudioManager*>(
        CreateObjectOfClass(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
}

void AudioManagerTest::TearDown()
{
    DeleteObject(manager);
    // The kit's memory callbacks and the audio clock are the process's: the
    // next test finds them as the first did.
    AudioKitMemoryInitialize(nullptr, nullptr, nullptr, 0);
    gAudioClock.tick = 0;
    gAudioClock.flags = 0;
    gAudioClock.sampleRate = 0;
    gAudioClock.dspBufferSize = 0;
}

void AudioManagerTest::Start()
{
    manager->CheckConsistency();
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

std::vector<float> AudioManagerTest::Pull(unsigned frames)
{
    // Two interleaved floats per frame: 256 frames fill 512.
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_EQ(Kit().MixOutput(out.data(), frames), kAudioKitOK);
    return out;
}
void SoundTest::SetUp()
{
    AudioManagerTest::SetUp();
    Start();
    ASSERT_NE(manager->GetSoundManager(), nullptr);
}

void SoundTest::TearDown()
{
    AudioManagerTest::TearDown();
    for (const std::string& path : files)
        std::remove(path.c_str());
}

StreamedResource SoundTest::Resource(const char* name, const std::vector<uint8_t>& bytes)
{
    files.push_back(WriteTempFile(name, bytes));
    StreamedResource resource;
    resource.m_Source = files.back().c_str();
    resource.m_Size = bytes.size();
    return resource;
}

void SoundTest::UpdateUntilOpened(const SoundHandle& sound)
{
    // Gives up without an error after 2000 rounds, so callers check the result themselves.
    // Validity is tested first, as a null handle has no load state to read.
    for (int i = 0; i < 2000 && sound.IsValid() && sound->GetLoadState() != SoundHandle::kLoaded &&
                    sound->GetLoadState() != SoundHandle::kFailed;
         ++i)
    {
        Kit().Update();
        Sounds().Update();
        Thread::Sleep(0.001);
    }
}
} // namespace AudioTest
