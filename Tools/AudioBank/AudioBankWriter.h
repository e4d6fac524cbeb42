#pragma once

// Writes our bank container (Platform/Audio/AudioKitBank.h) from PCM sub-sounds.

#include <cstdint>
#include <vector>

struct AudioBankEntry
{
    // A PCM format of the kit: 1 8-bit, 2 16-bit, 3 24-bit, 4 32-bit, 5 float.
    int format = 2;
    int channels = 1;
    int frequency = 48000;
    // Frames of interleaved samples in the format, little-endian.
    std::vector<uint8_t> samples;
    uint32_t loopStart = 0;
    // 0: the loop covers the whole sub-sound.
    uint32_t loopEnd = 0;
};

// The bank's bytes; empty when an entry's samples are not whole frames or the
// bank would not fit the 32-bit offsets.
std::vector<uint8_t> WriteAudioBank(const std::vector<AudioBankEntry>& entries);
