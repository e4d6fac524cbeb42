#pragma once

#include <atomic>
#include <cstdint>

// The audio clock: the output's DSP tick as the master unit counts it while
// it mixes, and what the effects read with it. The audio manager writes the
// flags, rate and buffer size on the main thread; the mixer thread advances
// the tick; effects read all four on the mixer thread, without a lock.
struct AudioClockRecord
{
    std::atomic<uint64_t> tick{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};

enum AudioClockFlags : uint32_t
{
    // Set by every audio frame update.
    kAudioClockFrameUpdatesRan = 1u << 0,
    // Set while the player's pause state is not 0.
    kAudioClockPlayerPaused = 1u << 1,
};

extern AudioClockRecord gAudioClock;
