/*
 * Supplies the audio callbacks and plugin definitions for ducking, side-chain receive and send,
 * and the faders and meters of groups. Each callback works on interleaved samples and finds its
 * data through the unit's effectData: a group state, an effect record or, for ducking, a private
 * state that points back to the record. Sends add into a slice of a shared pool, and the receive
 * or duck unit at the other end reads the slice and then clears it. The definitions are built
 * once, on the first call of GetMixerEffectDefinition.
 */
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"

#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Memory/LabelledNew.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kMixerDefinitionSize = 136;
constexpr uint32_t kMixerParameterDefinitionSize = 64;
// Gains this close to 1 are applied as a copy.
constexpr float kUnityGainTolerance = 0.001f;
// Keeps the detector's envelope above 0 so that its level has a logarithm.
constexpr float kDetectorFloor = 1e-11f;
// The envelope covers 99 % of the way in the attack or release time.
constexpr float kEnvelopeRemainder = 0.01f;
constexpr float kKneeScale = 0.025f;

// A Duck Volume unit's own state, made by its create callback.
struct DuckState
{
    // Smoothed squared level of the detector signal; one value serves all channels.
    float envelope;
    float gain;
    float parameters[kDuckParameterCount];
    const AudioMixerEffectRecord* record;
};
static_assert(sizeof(DuckState) <= 64);

// name, unit, description, min, max, default (the display scale and exponent stay the host's).
struct ParameterText
{
    const char* name;
    const char* unit;
    const char* description;
    float min, max, defaultValue;
};
// Rows follow the order of AudioMixerDuckParameter, since the same index picks the row, the
// definition and the slot in DuckState::parameters.
const ParameterText kDuckParameters[kDuckParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f},
};

AudioEffectParameterDefinition gDuckParameterDefinitions[kDuckParameterCount];

// Takes the effect record the runtime passed in effectData, stores it in the new DuckState and
// puts the state in its place. From here on the other duck callbacks can cast effectData to
// DuckState.
int32_t DuckCreate(AudioEffectState* state)
{
    auto* duck = NewWithLabel<DuckState>(kMemAudio);
    std::memset(static_cast<void*>(duck), 0, sizeof(*duck));
    for (int i = 0; i < kDuckParameterCount; ++i)
        duck->parameters[i] = kDuckParameters[i].defaultValue;
    duck->gain = 1.0f;
    duck->record = static_cast<const AudioMixerEffectRecord*>(state->effectData);
    state->effectData = duck;
    return 0;
}

int32_t DuckRelease(AudioEffectState* state)
{
    DeleteWithLabel(static_cast<DuckState*>(state->effectData), kMemAudio);
    state->effectData = nullptr;
    return 0;
}

int32_t DuckSetParameter(AudioEffectState* state, int index, float value)
{
    if (index < 0 || index >= kDuckParameterCount)
        return 1;
    static_cast<DuckState*>(state->effectData)->parameters[index] = value;
    return 0;
}

// "Metering": the detector level and the gain, in dB.
int32_t DuckMeter(AudioEffectState* state, const char*, float* buffer, int count)
{
    const auto* duck = static_cast<const DuckState*>(state->effectData);
    // The envelope is a power, hence the factor 10, while the gain is an amplitude and takes 20: a
    // gain of 0.5 reads about -6 dB.
    if (count > 0)
        buffer[0] = 10.0f * std::log10(duck->envelope);
    if (count > 1)
        buffer[1] = 20.0f * std::log10(duck->gain);
    return 0;
}

AudioEffectDefinition MakeDefinition(const char* name, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition{};
    definition.structSize = kMixerDefinitionSize;
    definition.parameterStructSize = kMixerParameterDefinitionSize;
    definition.apiVersion = kAudioEffectHostAPIVersion;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

// Fills a static table indexed by AudioMixerInternalEffect, so references to its entries stay
// valid. Only Duck Volume has create and release callbacks; the other units use the pointer handed
// in by the runtime as it is.
AudioEffectDefinition* MakeDefinitions()
{
    static AudioEffectDefinition definitions[kMixerInternalEffectCount];
    definitions[kMixerDuckVolume] = MakeDefinition("Duck Volume", &MixerDuckProcess);
    AudioEffectDefinition& duck = definitions[kMixerDuckVolume];
    duck.flags = kAudioEffectTakesSideChain;
    duck.numParameters = kDuckParameterCount;
    duck.create = &DuckCreate;
    duck.release = &DuckRelease;
    duck.setFloatParameter = &DuckSetParameter;
    duck.getFloatBuffer = &DuckMeter;
    for (int i = 0; i < kDuckParameterCount; ++i)
    {
        AudioEffectParameterDefinition& parameter = gDuckParameterDefinitions[i];
        std::strncpy(parameter.name, kDuckParameters[i].name, sizeof(parameter.name) - 1);
        std::strncpy(parameter.unit, kDuckParameters[i].unit, sizeof(parameter.unit) - 1);
        parameter.description = kDuckParameters[i].description;
        parameter.min = kDuckParameters[i].min;
        parameter.max = kDuckParameters[i].max;
        parameter.defaultValue = kDuckParameters[i].defaultValue;
    }
    duck.parameters = gDuckParameterDefinitions;
    definitions[kMixerReceive] = MakeDefinition("Receive", &MixerReceiveProcess);
    definitions[kMixerReceive].flags = kAudioEffectTakesSideChain;
    definitions[kMixerSend] = MakeDefinition("Send", &MixerSendProcess);
    definitions[kMixerEmbeddedFader] = MakeDefinition("EmbeddedFader", &MixerFaderProcess);
    definitions[kMixerVUFader] = MakeDefinition("VUFader", &MixerFaderProcess);
    return definitions;
}

// A value over the hold counter: a higher one is held anew, a held one decays once the hold has run out.
void Hold(float value, float& held, int32_t& counter, const AudioMixerGroupState& state)
{
    if (value > held)
    {
        held = value;
        counter = state.holdLength;
    }
    else if (counter > 0)
        --counter;
    else
        held *= state.holdRelease;
}

void Meter(AudioMixerGroupState& state, const float* samples, unsigned frames, int channels)
{
    const int metered = std::min(channels, kMixerMaxOutputChannels);
    for (unsigned f = 0; f < frames; ++f)
    {
        for (int c = 0; c < metered; ++c)
        {
            const float x = samples[size_t(f) * size_t(channels) + size_t(c)];
            AudioMixerGroupState::Channel& channel = state.channels[c];
            // One-pole average of the squared samples: this is a mean square, and no root is taken
            // here.
            channel.rms += (x * x - channel.rms) * state.rmsSmoothing;
            const float magnitude = std::fabs(x);
            channel.peak = magnitude > channel.peak ? magnitude : channel.peak * state.peakRelease;
            Hold(channel.peak, channel.heldPeak, channel.peakHold, state);
            Hold(channel.rms, channel.heldRms, channel.rmsHold, state);
        }
    }
    state.maxPeak = state.maxHeldPeak = state.maxRms = state.maxHeldRms = 0.0f;
    for (int c = 0; c < metered; ++c)
    {
        state.maxPeak = std::max(state.maxPeak, state.channels[c].peak);
        state.maxHeldPeak = std::max(state.maxHeldPeak, state.channels[c].heldPeak);
        state.maxRms = std::max(state.maxRms, state.channels[c].rms);
        state.maxHeldRms = std::max(state.maxHeldRms, state.channels[c].heldRms);
    }
}

// Smooths the square of each frame's loudest channel and runs down the time the mixer must stay
// awake: 48000 frames in blocks of 1024 are used up in block 47.
void TrackSuspension(AudioMixerGroupState& state, const float* samples, unsigned frames, int channels)
{
    for (unsigned f = 0; f < frames; ++f)
    {
        float loudest = 0.0f;
        for (int c = 0; c < channels; ++c)
            loudest = std::max(loudest, std::fabs(samples[size_t(f) * size_t(channels) + size_t(c)]));
        state.outputPower += (loudest * loudest - state.outputPower) * state.rmsSmoothing;
    }
    // Clamped at 0, since -1 is the mark UpdateRuntime sets for a suspended mixer.
    if (state.suspendCountdown > 0)
        state.suspendCountdown = std::max(0, state.suspendCountdown - int32_t(frames));
}
} // namespace

const AudioEffectDefinition& GetMixerEffectDefinition(AudioMixerInternalEffect effect)
{
    static AudioEffectDefinition* definitions = MakeDefinitions();
    return definitions[effect];
}

int32_t MixerFaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int channels, int)
{
    auto& group = *static_cast<AudioMixerGroupState*>(state->effectData);
    const size_t samples = size_t(length) * size_t(channels);
    if ((group.flags & kMixerGroupFader) != 0 && std::fabs(group.targetGain - 1.0f) >= kUnityGainTolerance)
    {
        const float start = group.currentGain;
        // The last frame of the ramp lands on the target, so the gain does not jump within the
        // block. Going from 1 to 0 over 4 frames gives 0.75, 0.5, 0.25 and 0.
        const float step = length > 0 ? (group.targetGain - start) / float(length) : 0.0f;
        for (unsigned f = 0; f < length; ++f)
        {
            const float gain = start + step * float(f + 1);
            for (int c = 0; c < channels; ++c)
                out[size_t(f) * size_t(channels) + size_t(c)] = in[size_t(f) * size_t(channels) + size_t(c)] * gain;
        }
        group.currentGain = group.targetGain;
    }
    else if (out != in)
        std::memcpy(out, in, samples * sizeof(float));
    // Metering and suspension read the output, so they see the level after the fader.
    if ((group.flags & kMixerGroupMetering) != 0)
        Meter(group, out, length, channels);
    if ((group.flags & kMixerGroupSuspendTracking) != 0)
        TrackSuspension(group, out, length, channels);
    return 0;
}

int32_t MixerSendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int channels, int)
{
    auto& record = *static_cast<AudioMixerEffectRecord*>(state->effectData);
    const size_t samples = size_t(length) * size_t(channels);
    if (out != in)
        std::memcpy(out, in, samples * sizeof(float));
    const size_t sent = std::min(samples, size_t(record.sideChainLength));
    const float start = record.appliedSendLevel;
    const float end = record.mixLevel;
    const float step = sent > 0 ? (end - start) / float(sent) : 0.0f;
    // Adding lets several sends share one slice. The level ramps from the last applied one to
    // mixLevel, per interleaved sample: from 0 to 1 over 4 samples it is 0.25, 0.5, 0.75 and 1.
    for (size_t i = 0; i < sent; ++i)
        record.sideChain[i] += in[i] * (start + step * float(i + 1));
    record.appliedSendLevel = end;
    return 0;
}

// What the sends put in the slice is heard once, then the slice is cleared for the next block.
int32_t MixerReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int channels, int)
{
    const auto& record = *static_cast<const AudioMixerEffectRecord*>(state->effectData);
    const size_t samples = size_t(length) * size_t(channels);
    // Without a slice the length is 0 and the unit just copies its input. What a send adds after
    // this unit has run is heard one block later.
    const size_t received = std::min(samples, size_t(record.sideChainLength));
    for (size_t i = 0; i < samples; ++i)
        out[i] = in[i] + (i < received ? record.sideChain[i] : 0.0f);
    std::fill(record.sideChain, record.sideChain + received, 0.0f);
    return 0;
}

// Compresses by the level of a detector that mixes the input with the side-chain. Below the knee
// only make-up gain applies, inside it the reduction grows quadratically, and above it the curve
// is a straight line in dB.
int32_t MixerDuckProcess(AudioEffectState* state, float* in, float* out, unsigned length, int channels, int)
{
    auto& duck = *static_cast<DuckState*>(state->effectData);
    const float* p = duck.parameters;
    const float rate = float(state->sampleRate > 0 ? state->sampleRate : 48000);
    const auto coefficient = [&](float seconds) {
        // The envelope advances once per interleaved sample, so the time is scaled by the channel
        // count: 0.1 s in stereo at 48000 Hz is 9600 steps. A time of 0 gives a coefficient of 1,
        // an immediate jump.
        const float samples = float(channels) * seconds * rate;
        return samples > 0.0f ? 1.0f - std::pow(kEnvelopeRemainder, 1.0f / samples) : 1.0f;
    };
    const float attack = coefficient(p[kDuckAttackTime]);
    const float release = coefficient(p[kDuckReleaseTime]);
    const float makeUp = MixerFastPow10(p[kDuckMakeUpGain] / 20.0f);
    // Makes the power relative to the threshold: at -10 dB the scale is about 10, so a power of
    // 0.1 gives a level of 1.
    const float thresholdScale = MixerFastPow10(-p[kDuckThreshold] / 10.0f);
    const float knee = p[kDuckKnee];
    const float kneeStart = MixerFastPow10(-knee / 10.0f);
    // The half is there because a power ratio is applied as an amplitude gain. Ratio 2 gives
    // -0.25: 10 dB over the threshold, level 10, the gain is 0.56 or -5 dB, and the output ends 5
    // dB over.
    const float slope = (1.0f / p[kDuckRatio] - 1.0f) / 2.0f;
    const float kneeDivisor = knee > 0.0f ? knee : 1.0f;
    const size_t samples = size_t(length) * size_t(channels);
    const AudioMixerEffectRecord* record = duck.record;
    const size_t sideChained = record != nullptr ? std::min(samples, size_t(record->sideChainLength)) : 0;
    for (size_t i = 0; i < samples; ++i)
    {
        const float x = in[i];
        const float side = i < sideChained ? record->sideChain[i] : 0.0f;
        // Samples past the slice count as silence; at a mix of 1 the input itself has no say.
        const float detector = x + (side - x) * p[kDuckSidechainMix];
        const float power = detector * detector + kDetectorFloor;
        duck.envelope += (power - duck.envelope) * (duck.envelope < power ? attack : release);
        const float level = duck.envelope * thresholdScale;
        float gain = makeUp;
        // The knee reaches from -knee to +knee dB around the threshold. With a knee of 0 both
        // edges are 1 and the middle branch is not reached.
        if (level >= 1.0f / kneeStart)
            gain = makeUp * std::pow(level, slope);
        else if (level >= kneeStart)
        {
            // w runs from 0 at the lower edge to twice the knee at the upper one, where both
            // curves meet. With knee 10 and ratio 2, the threshold itself has w = 10 and about
            // -1.25 dB of gain.
            const float w = 10.0f * std::log10(level) + knee;
            gain = makeUp * MixerFastPow10(w * w * slope * kKneeScale / kneeDivisor);
        }
        duck.gain = gain;
        out[i] = x * gain;
    }
    // Like a receive, the unit uses up its slice, so the sends start from silence again.
    if (record != nullptr)
        std::fill(record->sideChain, record->sideChain + sideChained, 0.0f);
    return 0;
}
