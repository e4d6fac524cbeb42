#pragma once

// A kit system on the pulled output for the audio module's tests, an audio
// manager started on the kit's null output, and the files and sounds both use.

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Sound/SoundHandle.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/Scripting/WWW.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioTest
{
constexpr int kRate = 48000;
constexpr unsigned kBlock = 256;

class KitSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioKitSystemCreate(&system);
        system->SetOutput(kAudioKitOutputNoSound);
        system->SetSoftwareFormat(kRate, kAudioKitFormatPCMFloat, 0, 8, 0);
        system->SetDSPBufferSize(kBlock, 4);
        ASSERT_EQ(system->Init(16, 0, nullptr), kAudioKitOK);
    }
    void TearDown() override { system->Release(); }

    // A 2D sample of raw floats.
    AudioKitSound* Constant(float value, unsigned frames, AudioKitMode mode = kAudioKit2D)
    {
        samples.assign(frames, value);
        AudioKitCreateSoundInfo info{};
        info.cbsize = sizeof(info);
        info.length = frames * sizeof(float);
        info.numchannels = 1;
        info.defaultfrequency = kRate;
        info.format = kAudioKitFormatPCMFloat;
        AudioKitSound* sound = nullptr;
        EXPECT_EQ(system->CreateSound(reinterpret_cast<const char*>(samples.data()),
                                      mode | kAudioKitOpenMemory | kAudioKitOpenRaw | kAudioKitCreateSample, &info,
                                      &sound),
                  kAudioKitOK);
        return sound;
    }

    AudioKitChannel* Play(AudioKitSound* sound, bool paused = false)
    {
        AudioKitChannel* channel = nullptr;
        EXPECT_EQ(system->PlaySound(-1, sound, paused, &channel), kAudioKitOK);
        return channel;
    }

    std::vector<float> Pull(unsigned frames)
    {
        std::vector<float> out(frames * 2);
        EXPECT_EQ(system->MixOutput(out.data(), frames), kAudioKitOK);
        return out;
    }

    AudioKitSystem* system = nullptr;
    std::vector<float> samples;
};

// The engine's file system for one test.
struct ScopedFileSystem
{
    ScopedFileSystem();
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
    std::string m_Old;
    bool m_HadOld;
};

// A file of this process's in the temporary folder; the caller removes it.
std::string WriteTempFile(const char* name, const std::vector<uint8_t>& bytes);
// A mono 16-bit WAV file's bytes.
std::vector<uint8_t> Wav16(const std::vector<int16_t>& samples, uint32_t rate = kRate);
// A bank of one float sub-sound per entry, at the test rate.
std::vector<uint8_t> FloatBank(const std::vector<std::vector<float>>& subSounds);
std::vector<float> Sine(size_t frames, double frequency = 440.0);

// An audio manager in its context slot, as the main data file makes it,
// started (AwakeAfterLoad) by the test on the kit's null output, which the
// test pulls: SDL is given an audio driver it does not have, so the kit finds
// no device.
class AudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings as they are read, then clamped and applied.
    void Start();
    AudioKitSystem& Kit() { return *manager->GetFMODSystem(); }
    std::vector<float> Pull(unsigned frames);

    ScopedFileSystem fileSystem;
    ScopedEnvironment driver{"SDL_AUDIODRIVER", "orvex-no-such-driver"};
    LogCapture console;
    AudioManager* manager = nullptr;
};

// A started audio manager and the sounds a test opens through its sound manager.
class SoundTest : public AudioManagerTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    SoundManager& Sounds() { return *manager->GetSoundManager(); }
    // A file of the bytes, removed after the test, as a clip's resource names it.
    StreamedResource Resource(const char* name, const std::vector<uint8_t>& bytes);
    // Kit and sound manager updates until the sound has loaded or failed.
    void UpdateUntilOpened(const SoundHandle& sound);

    std::vector<std::string> files;
};

// A download whose received bytes and progress the test sets.
class TestDownload final : public WWW
{
public:
    bool IsDone() const override { return progress >= 1.0f; }
    const uint8_t* GetData() const override { return bytes.data(); }
    size_t GetSize() const override { return bytes.size(); }
    const char* GetError() const override { return nullptr; }
    void Cancel() override {}
    void LockPartialData() override { ++locks; }
    void UnlockPartialData() override { --locks; }
    const uint8_t* GetPartialData() const override { return bytes.empty() ? nullptr : bytes.data(); }
    size_t GetPartialSize() const override { return bytes.size(); }
    float GetProgress() const override { return progress; }
    std::string GetUrl() const override { return url; }

    std::vector<uint8_t> bytes;
    float progress = 0;
    std::string url;
    int locks = 0;

private:
    ~TestDownload() override = default;
};

struct DownloadDeleter
{
    void operator()(TestDownload* download) const { download->Release(); }
};
using Download = std::unique_ptr<TestDownload, DownloadDeleter>;
} // namespace AudioTest
