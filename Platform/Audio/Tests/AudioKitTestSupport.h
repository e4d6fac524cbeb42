/*
 * Gives tests a fixture that starts an audio system before each test and releases it afterwards. A
 * test turns a vector of floats into a sound, plays it, then pulls mixed frames itself and checks
 * them, all through the one system pointer the fixture holds. The free functions make the input
 * tones, describe raw data, name scratch files and run outside commands.
 */
#pragma once

// A kit system on the pulled output, and the sounds and mixes the kit's tests share.

#include "Platform/Audio/AudioKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace AudioKitTest
{
constexpr int kRate = 48000;
constexpr unsigned kBlock = 256;

// One channel, starting at phase zero. Each angle comes from the frame index, so rounding doesn't
// build up: 12000 Hz at rate 48000 gives about 0, 1, 0, -1.
inline std::vector<float> Sine(size_t frames, double frequency = 440.0, int rate = kRate)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    return samples;
}

// Raw samples carry no header, so the layout has to be told here. The length is in bytes: 256
// stereo float frames are 2048.
inline AudioKitCreateSoundInfo RawInfo(const void* data, size_t bytes, int channels, int rate = kRate,
                                       AudioKitSoundFormat format = kAudioKitFormatPCMFloat)
{
    (void)data;
    AudioKitCreateSoundInfo info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(bytes);
    info.numchannels = channels;
    info.defaultfrequency = rate;
    info.format = format;
    return info;
}

// The process id keeps test processes running at once apart; the same name within one process
// gives the same path. No file is created.
inline std::string TempPath(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/orvex-audiokit-" + std::to_string(getpid()) + "-" +
           name;
}

// Runs a command and returns what it printed.
inline std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // A command that could not be started looks the same as one that printed nothing.
    if (pipe == nullptr)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output;
}

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(StartSystem(kAudioKitOutputNoSound), kAudioKitOK); }
    void TearDown() override
    {
        // A test that releases the system itself must set the pointer to null, or it is released
        // twice.
        if (system != nullptr)
        {
            EXPECT_EQ(system->Release(), kAudioKitOK);
        }
    }

    // Overwrites the system pointer, so release a system still held before calling this again.
    // Only the result of Init is returned.
    AudioKitResult StartSystem(AudioKitOutputType output, const std::string& file = {},
                               AudioKitSpeakerMode speakers = kAudioKitSpeakerModeStereo)
    {
        AudioKitSystemCreate(&system);
        system->SetOutput(output);
        system->SetOutputFileName(file.c_str());
        system->SetSoftwareFormat(kRate, kAudioKitFormatPCMFloat, 0, 8, 0);
        system->SetDSPBufferSize(kBlock, 4);
        system->SetSpeakerMode(speakers);
        return system->Init(32, 0, nullptr);
    }

    // A sample of raw floats, kept by the kit.
    AudioKitSound* RawSound(const std::vector<float>& samples, int channels, AudioKitMode mode = kAudioKit2D)
    {
        AudioKitCreateSoundInfo info = RawInfo(samples.data(), samples.size() * sizeof(float), channels);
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

    // Frames of stereo output.
    std::vector<float> Pull(unsigned frames)
    {
        // Two floats a frame whatever speaker mode was started: 256 frames answer 512 floats.
        std::vector<float> out(frames * 2);
        EXPECT_EQ(system->MixOutput(out.data(), frames), kAudioKitOK);
        return out;
    }

    uint64_t Clock()
    {
        unsigned high = 0;
        unsigned low = 0;
        system->GetDSPClock(&high, &low);
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        return (static_cast<uint64_t>(high) << 32) | low;
    }

    AudioKitSystem* system = nullptr;
};
} // namespace AudioKitTest
