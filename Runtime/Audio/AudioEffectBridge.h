#pragma once

// Audio effects described by native plugins (and by the engine itself) as
// fixed-layout effect definitions, turned into kit units whose callbacks
// forward to the definition's with an effect state that carries the audio
// clock. Holders keep one definition each and, when asked, the states of the
// units made from it.

#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class AudioKitDSP;
class AudioKitSystem;
struct AudioEffectState;

typedef int32_t (*AudioEffectCallback)(AudioEffectState* state);
typedef int32_t (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, unsigned length,
                                              int inChannels, int outChannels);
typedef int32_t (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned position);
typedef int32_t (*AudioEffectSetFloatCallback)(AudioEffectState* state, int index, float value);
typedef int32_t (*AudioEffectGetFloatCallback)(AudioEffectState* state, int index, float* value, char* valueText);
typedef int32_t (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer,
                                                     int numSamples);

// Layouts shared with native plugins: every size and offset is fixed.
struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    uint8_t unused[12];
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64);

enum AudioEffectDefinitionFlags : uint64_t
{
    kAudioEffectTakesSideChain = 1u << 0,
    kAudioEffectIsSpatializer = 1u << 1,
};

struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t numParameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    // Not used by the bridge.
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136);
static_assert(offsetof(AudioEffectDefinition, create) == 64);
static_assert(offsetof(AudioEffectDefinition, getFloatBuffer) == 128);

enum AudioEffectStateFlags : uint32_t
{
    // Bits 0 and 1 are the audio clock's (AudioClockFlags).
    kAudioEffectStateClockFlags = kAudioClockFrameUpdatesRan | kAudioClockPlayerPaused,
    // The effect's mixer group is muted (by its own mute or another's solo).
    kAudioEffectStateMuted = 1u << 2,
    kAudioEffectStateSideChainTarget = 1u << 3,
};

constexpr uint32_t kAudioEffectHostAPIVersion = 0x10300;

// What every callback of a definition receives.
struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentTick;
    uint64_t previousTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t reserved0;
    AudioClockRecord* clock;
    void* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostAPIVersion;
    uint8_t reserved1[8];
};
static_assert(sizeof(AudioEffectState) == 80);
static_assert(offsetof(AudioEffectState, clock) == 48);
static_assert(offsetof(AudioEffectState, hostAPIVersion) == 68);

// What a spatializer effect shares with the audio source that plays through
// it: identity matrices at first; the source writes the rest.
typedef int32_t (*AudioSpatializerDistanceAttenuationCallback)(AudioEffectState* state, float* attenuation,
                                                               float distance, float engineAttenuation);
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    AudioSpatializerDistanceAttenuationCallback distanceAttenuation;
};
static_assert(sizeof(AudioSpatializerData) == 152);

struct AudioEffectWrapper;
struct AudioEffectInstance;
struct AudioEffectInstanceList;

// One definition, and the states of the units made from it when it tracks them.
struct AudioEffectHolder
{
    AudioEffectWrapper* wrapper;
    // Set while an enumeration finds the holder's effect.
    int32_t present;
    // Not 0: the holder makes the kit's built-in unit of this type instead.
    int32_t kitDSPType;
    AudioEffectInstanceList* instances;
};
static_assert(sizeof(AudioEffectHolder) == 24);

// The holders the audio manager keeps: its effect-wrapper array.
typedef dynamic_array<AudioEffectHolder*> AudioEffectHolders;

// A holder of a copy of the definition (its texts and parameters copied too).
AudioEffectHolder* CreateEffectHolder(const AudioEffectDefinition& definition, bool trackInstances);
// Releases every unit still in the holder's list (which frees their states) and the holder.
void DestroyEffectHolder(AudioEffectHolder* holder);
// A unit of the holder's effect, or null. A spatializer's data goes to
// spatializerData when that is not null.
AudioKitDSP* CreateEffectDSP(AudioEffectHolder& holder, AudioKitSystem& system, void* effectData,
                             float* sideChainBuffer, void** spatializerData);
// The effects of the loaded native plugins, kept in step with them in the
// holders: a holder per definition name, found again on later calls; holders
// whose effect is gone are destroyed with their units. Null and 0 with audio
// disabled or no holder.
AudioEffectHolder** EnumerateEffects(AudioEffectHolders& holders, bool audioDisabled, int& count);
// Enumerates, then appends every holder of a spatializer to spatializers.
void GetSpatializerEffects(AudioEffectHolders& holders, bool audioDisabled,
                           dynamic_array<AudioEffectHolder*>& spatializers);

// The definition a holder keeps (its private copy; the state a unit's
// callbacks receive is the unit's user data).
const AudioEffectDefinition& GetEffectDefinition(const AudioEffectHolder& holder);

// The audio effects of the loaded native plugins, plugin by plugin, in the
// order they were loaded.
class NativePluginAudioEffects
{
public:
    virtual ~NativePluginAudioEffects() = default;
    virtual int GetPluginCount() const = 0;
    // The plugin's definitions and their count (0 when it has none).
    virtual int GetAudioEffectDefinitions(int plugin, AudioEffectDefinition*** definitions) const = 0;
};
// Stand-in: this build loads no native plugins, so the list installed by
// default is empty; tests install theirs.
NativePluginAudioEffects& GetNativePluginAudioEffects();
// Null installs the empty list again.
void SetNativePluginAudioEffects(NativePluginAudioEffects* plugins);
