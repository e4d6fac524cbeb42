#pragma once

// A kit system on the pulled output for the audio module's tests.

#include "Platform/Audio/AudioKit.h"

#include <gtest/gtest.h>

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
} // namespace AudioTest
