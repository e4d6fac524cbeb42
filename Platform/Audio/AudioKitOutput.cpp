// The outputs behind the mixer: none (pulled by the caller), a WAV file
// (pulled, and written), and an SDL audio device, whose thread pulls.
#include "Platform/Audio/AudioKitInternal.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace AudioKitDetail
{
namespace
{
// Handles neither device nor file: the mix leaves only through the buffer the caller hands to
// MixOutput.
class NoSoundOutput final : public Output
{
public:
    AudioKitResult Start(SystemState&) override { return kAudioKitOK; }
    void Stop() override {}
};

// Stores the low byte first whatever the host's byte order, as a WAV header needs: 0x01020304
// becomes 04 03 02 01.
void PutU32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// 16-bit PCM; the sizes in the header are written when the file closes.
class WavWriterOutput final : public Output
{
public:
    AudioKitResult Start(SystemState& system) override
    {
        if (system.outputFileName.empty())
            return kAudioKitErrOutputInit;
        m_File = std::fopen(system.outputFileName.c_str(), "wb");
        if (m_File == nullptr)
            return kAudioKitErrOutputInit;
        m_Channels = system.outputChannels;
        m_Rate = system.rate;
        WriteHeader();
        return kAudioKitOK;
    }

    void Stop() override
    {
        if (m_File == nullptr)
            return;
        // Goes back over the 44 bytes written by Start, now that m_DataBytes holds the full size.
        // The header keeps its length, so the samples behind it stay intact.
        std::fseek(m_File, 0, SEEK_SET);
        WriteHeader();
        std::fclose(m_File);
        m_File = nullptr;
    }

    void Write(const float* frames, unsigned count) override
    {
        if (m_File == nullptr)
            return;
        // A frame holds one sample for each channel, so 512 stereo frames make 1024 samples and
        // 2048 bytes.
        const size_t samples = static_cast<size_t>(count) * m_Channels;
        m_Samples.resize(samples * 2);
        for (size_t i = 0; i < samples; ++i)
        {
            // The clamp keeps the scaled value within -32767 to 32767, so the cast to 16 bits
            // cannot wrap: 1.5 is written as 32767.
            const float clamped = std::clamp(frames[i], -1.0f, 1.0f);
            PutU16(&m_Samples[i * 2], static_cast<uint16_t>(static_cast<int16_t>(std::lrint(clamped * 32767.0f))));
        }
        std::fwrite(m_Samples.data(), 1, m_Samples.size(), m_File);
        m_DataBytes += static_cast<uint32_t>(m_Samples.size());
    }

private:
    void WriteHeader()
    {
        uint8_t header[44];
        std::memcpy(header, "RIFF", 4);
        // The RIFF size leaves out its own first eight bytes: 36 more header bytes plus the
        // samples.
        PutU32(header + 4, 36 + m_DataBytes);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        PutU32(header + 16, 16);
        PutU16(header + 20, 1);
        PutU16(header + 22, static_cast<uint16_t>(m_Channels));
        PutU32(header + 24, static_cast<uint32_t>(m_Rate));
        // Bytes per second: 48000 Hz in stereo gives 48000 * 2 * 2 = 192000.
        PutU32(header + 28, static_cast<uint32_t>(m_Rate * m_Channels * 2));
        PutU16(header + 32, static_cast<uint16_t>(m_Channels * 2));
        PutU16(header + 34, 16);
        std::memcpy(header + 36, "data", 4);
        PutU32(header + 40, m_DataBytes);
        std::fwrite(header, 1, sizeof(header), m_File);
    }

    FILE* m_File = nullptr;
    int m_Channels = 2;
    int m_Rate = 48000;
    uint32_t m_DataBytes = 0;
    std::vector<uint8_t> m_Samples;
};

// The device takes 32-bit floats at the mixer's rate and channel count;
// SDL converts for the driver underneath (with SDL_AUDIODRIVER=disk the
// device stream goes to SDL_DISKAUDIOFILE as it is).
class SDLOutput final : public Output
{
public:
    AudioKitResult Start(SystemState& system) override
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return kAudioKitErrOutputInit;
        // Set before the device is opened, so that Stop balances the subsystem start even when the
        // opening fails.
        m_SubsystemStarted = true;
        SDL_AudioSpec wanted{};
        wanted.freq = system.rate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(system.outputChannels);
        wanted.samples = static_cast<Uint16>(std::min<unsigned>(system.blockLength, 8192));
        wanted.callback = &Fill;
        wanted.userdata = &system;
        SDL_AudioSpec obtained{};
        // The final 0 allows SDL no change to the wanted format, so Fill can rely on float samples
        // at the system's channel count.
        m_Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (m_Device == 0)
        {
            Stop();
            return kAudioKitErrOutputInit;
        }
        // SDL opens devices paused. From here on Fill can run on the device's thread, even before
        // Start returns.
        SDL_PauseAudioDevice(m_Device, 0);
        return kAudioKitOK;
    }

    // Closing the device waits for a running Fill, which takes the system's lock, so the caller
    // must not hold that lock. The cleared fields make a second call, such as the destructor's, do
    // nothing.
    void Stop() override
    {
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
        if (m_SubsystemStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_SubsystemStarted = false;
    }
    ~SDLOutput() override { Stop(); }
    bool IsPulled() const override { return false; }

private:
    static void Fill(void* userData, Uint8* stream, int length)
    {
        auto* system = static_cast<SystemState*>(userData);
        std::lock_guard<std::recursive_mutex> guard(system->lock);
        // SDL gives the length in bytes: 4096 bytes of stereo floats are 4096 / 8 = 512 frames.
        const unsigned frames = static_cast<unsigned>(length) / (sizeof(float) * system->outputChannels);
        // Pull needs the unit graph, which exists only while the system is initialised. The system
        // can be closed while a device is still starting, and then silence is played.
        if (!system->initialized)
        {
            std::memset(stream, 0, length);
            return;
        }
        system->Pull(reinterpret_cast<float*>(stream), frames);
    }

    SDL_AudioDeviceID m_Device = 0;
    bool m_SubsystemStarted = false;
};
} // namespace

std::unique_ptr<Output> CreateOutput(AudioKitOutputType type, SystemState&)
{
    switch (type)
    {
    case kAudioKitOutputWavWriter: return std::make_unique<WavWriterOutput>();
    case kAudioKitOutputSDL: return std::make_unique<SDLOutput>();
    default: return std::make_unique<NoSoundOutput>();
    }
}

// Tells whether SDL audio can start at all, as 0 or 1, and does not count devices. SDL counts
// subsystem starts, so the probe leaves a running output alone.
int CountDrivers(AudioKitOutputType type)
{
    if (type != kAudioKitOutputSDL && type != kAudioKitOutputAutoDetect)
        return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 1;
}
} // namespace AudioKitDetail
