// Opens arbitrary bytes as a sound the way the kit opens clip resources:
// sniffed, or asked as our bank (the first byte chooses), as a sample or a
// stream; plays what opens, every sub-sound of a bank too, for a few blocks.
#include "Platform/Audio/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
AudioKitSystem* gSystem = nullptr;
constexpr unsigned kBlock = 256;

void PlayFor(AudioKitSound* sound, AudioKitMode mode)
{
    AudioKitChannel* channel = nullptr;
    if (gSystem->PlaySound(-1, sound, false, &channel) != kAudioKitOK)
        return;
    channel->SetMode(mode);
    channel->SetFrequency(static_cast<float>(mode & 0xFF) * 400.0f);
    static float out[kBlock * 2 * 4];
    gSystem->MixOutput(out, kBlock * 4);
    channel->Stop();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    AudioKitSystemCreate(&gSystem);
    gSystem->SetOutput(kAudioKitOutputNoSound);
    gSystem->SetDSPBufferSize(kBlock, 4);
    return gSystem->Init(8, 0, nullptr) == kAudioKitOK ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t choice = data[0];
    AudioKitCreateSoundInfo info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(size - 1);
    info.suggestedsoundtype = (choice & 1) ? kAudioKitSoundTypeBank : kAudioKitSoundTypeUnknown;
    AudioKitMode mode =
        kAudioKitOpenMemory | kAudioKit2D | ((choice & 2) ? kAudioKitCreateStream : kAudioKitCreateSample);
    if (choice & 4)
        mode |= kAudioKitMpegSearch;
    AudioKitSound* sound = nullptr;
    if (gSystem->CreateSound(reinterpret_cast<const char*>(data + 1), mode, &info, &sound) != kAudioKitOK)
        return 0;
    const AudioKitMode playMode = (choice & 8) ? kAudioKitLoopNormal : kAudioKitLoopOff;
    int subSounds = 0;
    sound->GetNumSubSounds(&subSounds);
    for (int i = 0; i < subSounds; ++i)
    {
        AudioKitSound* sub = nullptr;
        if (sound->GetSubSound(i, &sub) == kAudioKitOK)
            PlayFor(sub, playMode | (choice & 0xF0));
    }
    if (subSounds == 0)
        PlayFor(sound, playMode | (choice & 0xF0));
    unsigned length = 0;
    sound->GetLength(&length, kAudioKitTimeUnitMS);
    sound->Release();
    gSystem->Update();
    return 0;
}
