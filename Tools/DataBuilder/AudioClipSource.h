#pragma once

#include "Tools/AudioBank/AudioBankWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class SampleClip;

// The samples of a RIFF wave file (Data/Audio/*.wav): integer PCM of 8, 16,
// 24 or 32 bits or 32-bit float, any channel count and rate. False with a
// message when the bytes are not such a file; every size is bounded by the
// bytes that remain.
bool ReadWaveSource(const std::vector<uint8_t>& bytes, AudioBankEntry& entry, std::string& error);

// Gives the clip the description of the entry's sound, stored as a bank of
// one sub-sound at (file, offset, size), decompressed on load and preloaded.
void DescribeAudioClip(SampleClip& clip, const AudioBankEntry& entry, const std::string& file, uint64_t offset,
                       uint64_t size);
