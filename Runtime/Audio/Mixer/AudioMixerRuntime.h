#pragma once

// The mixer runtime: the kit objects built from a mixer's constant (one kit
// channel group per mixer group, one unit per effect, and the runtime's own
// units for faders, meters, sends, receives and ducking), moved once per
// frame towards the current snapshot, with mute, solo and bypass applied and
// the whole mixer suspended while it is silent. Built, updated and destroyed
// on the main thread; its units process on the kit's mixer thread and share
// the group states and effect records with the main thread without locks
// (single floats and ints, each written by one side).

#include "Runtime/Audio/Mixer/AudioMixerConstant.h"

#include <cstddef>
#include <cstdint>

class AudioKitChannelGroup;
class AudioKitDSP;
class AudioKitDSPConnection;
class AudioKitSystem;

// Where a mixer's runtime memory comes from.
class AudioMixerAllocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Free(void* memory) = 0;

protected:
    ~AudioMixerAllocator() = default;
};

constexpr int kMixerMaxOutputChannels = 8;

enum AudioMixerGroupStateFlags : uint32_t
{
    kMixerGroupFader = 1u << 0,
    kMixerGroupMetering = 1u << 1,
    kMixerGroupSuspendTracking = 1u << 2,
};

// What a fader or meter unit keeps of one group.
struct AudioMixerGroupState
{
    float targetGain;
    float currentGain;
    float rmsSmoothing;
    float peakRelease;
    float holdRelease;
    // Smoothed power of the loudest channel, which the suspend test reads.
    float outputPower;
    int32_t holdLength;
    uint32_t flags;
    // Samples the group stays awake for after a wake-up.
    int32_t suspendCountdown;
    struct Channel
    {
        float peak;
        float heldPeak;
        float rms;
        float heldRms;
        int32_t peakHold;
        int32_t rmsHold;
    } channels[kMixerMaxOutputChannels];
    float maxPeak;
    float maxHeldPeak;
    float maxRms;
    float maxHeldRms;
};
static_assert(sizeof(AudioMixerGroupState) <= 256);

struct AudioMixerEffectRecord
{
    AudioKitDSP* dsp;
    // The connection carrying the effect's output, and the one around it.
    AudioKitDSPConnection* wet;
    AudioKitDSPConnection* dry;
    float mixLevel;
    // A send's level at the end of its last block.
    float appliedSendLevel;
    // The side-chain slice the effect reads (a send: the one it writes) and its length in floats.
    float* sideChain;
    uint32_t sideChainLength;
};

struct AudioMixerRuntime
{
    const AudioMixerConstant* constant;
    AudioMixerAllocator* allocator;
    int sampleRate;
    int outputChannels;
    unsigned bufferLength;
    AudioKitChannelGroup** groups;
    AudioKitDSP** meterDSPs;
    // Two per group: the meter unit's, then the embedded fader's.
    AudioMixerGroupState* meterStates;
    AudioMixerGroupState* faderStates;
    AudioMixerEffectRecord* effects;
    uint8_t* groupMuted;
    float* startValues;
    float* targetValues;
    float* currentValues;
    float* appliedValues;
    uint8_t* changed;
    // Negative infinity: not overridden.
    float* exposedOverrides;
    float transition;
    float transitionDuration;
    bool blending;
    int32_t targetSnapshot;
    float* sideChainPool;
    AudioKitChannelGroup* muteGroup;
};

// A level in dB as a gain: 0 at -80 dB and below.
float MixerDecibelsToGain(float decibels);
// 2^x and 10^x by the runtime's fast approximation.
float MixerFastPow2(float x);
float MixerFastPow10(float x);
// The per-sample coefficient that covers the fraction of the way in that many samples.
float MixerSmoothingCoefficient(float fraction, float samples);
// A parameter between its start and target value at transition progress t.
float MixerInterpolate(int32_t interpolation, float start, float target, float t);

// Null when the constant's indices do not hold or the kit refuses the groups.
AudioMixerRuntime* CreateRuntime(const AudioMixerConstant& constant, AudioKitSystem& system,
                                 AudioMixerAllocator& allocator, int startSnapshot, bool enableSuspend);
// suspendLevel: the power under which a silent mixer suspends (0 never).
void UpdateRuntime(AudioMixerRuntime& runtime, float deltaTime, float suspendLevel);
// Without a kit system (the kit already closed, with every object of the
// runtime) only the memory is freed.
void DestroyRuntime(AudioMixerRuntime* runtime, AudioKitSystem* system);
void SetSuspended(AudioMixerRuntime& runtime, bool suspend);
// Mutes every group that is not soloed (or below a soloed one) while any
// group is soloed, else every group with a muted ancestor or its own mute.
void ApplyMuteSolo(AudioMixerRuntime& runtime);
void ApplyEffectBypass(AudioMixerRuntime& runtime);
bool IsSuspended(const AudioMixerRuntime& runtime);
