// orvex-audiobank OUTPUT INPUT...: packs sound files the kit reads (WAV, Ogg
// Vorbis, MPEG audio) into one bank, one 16-bit sub-sound per file, in order.
#include "Platform/Audio/AudioKit.h"
#include "Tools/AudioBank/AudioBankWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Decodes a whole sound into the entry as 16-bit little-endian samples. The loop fields keep their
// defaults, and a sound that can't be opened leaves the entry untouched.
bool ReadSound(AudioKitSystem& system, const char* path, AudioBankEntry& entry)
{
    AudioKitSound* sound = nullptr;
    if (system.CreateSound(path, kAudioKitCreateStream | kAudioKit2D, nullptr, &sound) != kAudioKitOK)
        return false;
    float frequency = 0;
    sound->GetFormat(nullptr, nullptr, &entry.channels);
    sound->GetDefaults(&frequency, nullptr);
    entry.frequency = static_cast<int>(frequency);
    entry.format = kAudioKitFormatPCM16;
    // Room for 4096 frames with one float per channel: 8192 floats for stereo.
    std::vector<float> frames(4096 * static_cast<size_t>(entry.channels));
    unsigned read = 0;
    while (sound->ReadData(frames.data(), 4096, &read) == kAudioKitOK && read > 0)
    {
        for (size_t i = 0; i < read * static_cast<size_t>(entry.channels); ++i)
        {
            // Clamping comes first so that the product fits 16 bits: 1.0 becomes 32767, -1.0
            // becomes -32767 and anything louder ends at those limits.
            const auto value = static_cast<int16_t>(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
            entry.samples.push_back(static_cast<uint8_t>(value));
            // The low byte went first; the high byte is taken from the unsigned value, so -2
            // (0xFFFE) is stored as FE FF.
            entry.samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
        }
    }
    sound->Release();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Three arguments are the program's name, the output and one input. Wrong usage exits with 2,
    // a failed run with 1.
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: orvex-audiobank OUTPUT INPUT...\n");
        return 2;
    }
    AudioKitSystem* system = nullptr;
    AudioKitSystemCreate(&system);
    system->SetOutput(kAudioKitOutputNoSound);
    if (system->Init(1, 0, nullptr) != kAudioKitOK)
        return 1;
    std::vector<AudioBankEntry> entries;
    for (int i = 2; i < argc; ++i)
    {
        AudioBankEntry entry;
        if (!ReadSound(*system, argv[i], entry))
        {
            std::fprintf(stderr, "orvex-audiobank: cannot read %s\n", argv[i]);
            system->Release();
            return 1;
        }
        entries.push_back(std::move(entry));
    }
    // The entries hold their own copies of the samples, so the kit can go before the bank is
    // built.
    system->Release();
    const std::vector<uint8_t> bank = WriteAudioBank(entries);
    // An empty bank means the writer refused the entries; the output is then not opened, which
    // leaves an existing file as it was.
    FILE* file = bank.empty() ? nullptr : std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(bank.data(), 1, bank.size(), file) != bank.size())
    {
        std::fprintf(stderr, "orvex-audiobank: cannot write %s\n", argv[1]);
        if (file != nullptr)
            std::fclose(file);
        return 1;
    }
    std::fclose(file);
    return 0;
}
