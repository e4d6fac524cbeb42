/*
 * Builds the bank in memory as a header, a table of fixed-size entries and the sample data back to
 * back. A first pass checks the entries and adds up the size, so a refused bank is returned empty
 * before any byte is laid out.
 */
#include "Tools/AudioBank/AudioBankWriter.h"

#include "Platform/Audio/AudioKit.h"
#include "Platform/Audio/AudioKitBank.h"

#include <cstring>

namespace
{
// Stores the low 32 bits, lowest byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

std::vector<uint8_t> WriteAudioBank(const std::vector<AudioBankEntry>& entries)
{
    const size_t tableEnd = AudioKitBank::kHeaderSize + entries.size() * AudioKitBank::kEntrySize;
    size_t total = tableEnd;
    for (const AudioBankEntry& entry : entries)
    {
        const size_t frameBytes = static_cast<size_t>(AudioKitBytesPerSample(entry.format)) * entry.channels;
        // The zero test also guards the remainder here and the division below. With 16-bit stereo
        // a frame is 4 bytes, so 10 bytes of samples are refused.
        if (frameBytes == 0 || entry.samples.size() % frameBytes != 0)
            return {};
        total += entry.samples.size();
    }
    if (total > UINT32_MAX)
        return {};

    std::vector<uint8_t> bytes(tableEnd);
    std::memcpy(bytes.data(), AudioKitBank::kMagic, 4);
    PutU32(bytes, 4, AudioKitBank::kVersion);
    PutU32(bytes, 8, entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const AudioBankEntry& entry = entries[i];
        const size_t at = AudioKitBank::kHeaderSize + i * AudioKitBank::kEntrySize;
        const size_t frameBytes = static_cast<size_t>(AudioKitBytesPerSample(entry.format)) * entry.channels;
        PutU32(bytes, at, static_cast<uint32_t>(entry.format));
        PutU32(bytes, at + 4, static_cast<uint32_t>(entry.channels));
        PutU32(bytes, at + 8, static_cast<uint32_t>(entry.frequency));
        PutU32(bytes, at + 12, entry.samples.size() / frameBytes);
        PutU32(bytes, at + 16, entry.loopStart);
        PutU32(bytes, at + 20, entry.loopEnd);
        // The current size is where this entry's samples will start, so it has to be stored before
        // they are appended.
        PutU32(bytes, at + 24, bytes.size());
        PutU32(bytes, at + 28, entry.samples.size());
        bytes.insert(bytes.end(), entry.samples.begin(), entry.samples.end());
    }
    return bytes;
}
