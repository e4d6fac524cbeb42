#pragma once

// The mixer runtime's own effects, described to the effect bridge as plugin
// definitions: ducking by a side-chain, receiving and sending a side-chain,
// and the fader-and-meter units of groups. They run on the kit's mixer
// thread on the records the runtime hands them (AudioMixerRuntime.h).

#include "Runtime/Audio/AudioEffectBridge.h"

enum AudioMixerInternalEffect
{
    // Its unit's data: the effect's record (AudioMixerEffectRecord).
    kMixerDuckVolume,
    kMixerReceive,
    kMixerSend,
    // Its unit's data: a group state (AudioMixerGroupState).
    kMixerEmbeddedFader,
    kMixerVUFader,
    kMixerInternalEffectCount,
};

// The "Duck Volume" parameters, in definition order.
enum AudioMixerDuckParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount,
};

const AudioEffectDefinition& GetMixerEffectDefinition(AudioMixerInternalEffect effect);

// The unit callbacks, also reached directly by tests.
int32_t MixerFaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                          int outChannels);
int32_t MixerSendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                         int outChannels);
int32_t MixerReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                            int outChannels);
int32_t MixerDuckProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                         int outChannels);
