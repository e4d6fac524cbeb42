#pragma once

// The constant description of a mixer that the mixer runtime is built from:
// a tree of groups (group 0 is the master), the effects in them, the
// parameters and their snapshots, the exposed parameters and the names of
// plugin effects. The mixer object builds it once and keeps it; the runtime
// only reads it and checks every index in it before use.

#include <cstdint>
#include <string>
#include <vector>

struct AudioMixerGroupID
{
    uint32_t words[4] = {};
    bool operator==(const AudioMixerGroupID&) const = default;
};

enum AudioMixerEffectType : int32_t
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectEmbeddedFader = -2,
    // The kit's plain unit (its type 1).
    kMixerEffectPlainUnit = -1,
    // 1 to 999 are kit unit types; from here on plugin effects, type
    // kMixerEffectFirstPlugin + k naming the plugin effect name k.
    kMixerEffectFirstPlugin = 1000,
};

// How a parameter moves from its start value to a snapshot's over a transition.
enum AudioMixerInterpolation : int32_t
{
    kMixerInterpolationLinear = 0,
    kMixerInterpolationSmooth = 1,
    kMixerInterpolationQuadratic = 2,
    kMixerInterpolationSquareRoot = 3,
    kMixerInterpolationJumpAtStart = 4,
    kMixerInterpolationJumpAtEnd = 5,
};

struct AudioMixerGroupConstant
{
    // -1 for the master group.
    int32_t parent = -1;
    // Parameters holding the volume in dB and the pitch; -1 for none.
    int32_t volumeParameter = -1;
    int32_t pitchParameter = -1;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

struct AudioMixerEffectConstant
{
    int32_t type = kMixerEffectPlainUnit;
    int32_t group = 0;
    // The effect a send writes to; -1 for none.
    int32_t sendTarget = -1;
    // The parameter holding the wet level in dB; -1 for none.
    int32_t mixLevelParameter = -1;
    // The effect whose mix level scales this one's dry path; -1 for none.
    int32_t dryEffect = -1;
    bool bypass = false;
    // The mixer parameters behind the unit's parameters, by unit parameter number.
    std::vector<int32_t> parameters;
};

struct AudioMixerInterpolationOverride
{
    int32_t parameter = 0;
    int32_t interpolation = kMixerInterpolationLinear;
};

struct AudioMixerSnapshotConstant
{
    // One value per mixer parameter.
    std::vector<float> values;
    int32_t interpolation = kMixerInterpolationLinear;
    std::vector<AudioMixerInterpolationOverride> overrides;
};

struct AudioMixerConstant
{
    std::vector<AudioMixerGroupConstant> groups;
    // In group order, one each.
    std::vector<AudioMixerGroupID> groupIDs;
    std::vector<std::string> groupNames;
    std::vector<AudioMixerEffectConstant> effects;
    // How many effects take a side-chain buffer.
    int32_t sendTargetCount = 0;
    int32_t parameterCount = 0;
    std::vector<AudioMixerSnapshotConstant> snapshots;
    std::vector<int32_t> exposedParameters;
    std::vector<std::string> pluginEffectNames;
};
