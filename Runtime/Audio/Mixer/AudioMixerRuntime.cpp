/*
 * Builds a mixer's tree of kit groups and effect units from its constant, then keeps it in step
 * with the parameter values. CreateRuntime checks the constant, allocates zeroed arrays, makes the
 * groups, side-chain slices and units in that order and ends with a first UpdateRuntime. Each
 * update computes the current values, marks those that differ from the applied ones, pushes only
 * these to groups and effects, and then decides on suspension. Mute, solo and bypass flags have
 * calls of their own. DestroyRuntime takes down a complete or a half-built runtime, relying on the
 * arrays having started zeroed.
 */
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/AudioEffectBridge.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// At or below this level a gain is exactly 0 rather than a very small number.
constexpr float kSilentDecibels = -80.0f;
constexpr float kLog2Of10 = 3.32192809f;
// No finite value equals it, so it marks both an exposed parameter without an override and an
// applied value that has not been set yet.
constexpr float kNotOverridden = -std::numeric_limits<float>::infinity();
constexpr int kDefaultSampleRate = 48000;
constexpr int kDefaultOutputChannels = 8;
// The suspend level of the first update: whatever the mixer's setting, a new
// mixer with suspension on starts suspended.
constexpr float kCreationSuspendLevel = 10000.0f;
// The embedded fader's meter: RMS 99 % of the way in 0.3 s, the peak falling
// to a tenth in 1.7 s, the held values by 0.5 dB a second after 2 s.
constexpr float kRmsFraction = 0.99f;
constexpr float kRmsSeconds = 0.3f;
constexpr float kPeakReleaseSeconds = 1.7f;
constexpr float kHoldReleaseDecibels = -0.5f;
constexpr float kHoldSeconds = 2.0f;

// The kit's errors inside the runtime go to the console, and the runtime goes on.
void CheckMixerCall(int result, int line = __builtin_LINE())
{
    // The default argument is evaluated at the call, so the line printed is that of the failing
    // kit call.
    if (result != kAudioKitOK)
        PrintConsole("FMOD error in %s line %d: code=%s (%d)\n", __FILE__, line, GetAudioKitErrorText(result), result);
}

// Hands out zeroed memory without running constructors, so T must be valid with all bytes 0. Null
// means either a count of 0 or a failed allocation; CreateRuntime tells them apart by the count.
template<class T>
T* AllocateZeroed(AudioMixerAllocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

bool InRange(int32_t index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}
bool NoneOrInRange(int32_t index, size_t count)
{
    return index == -1 || InRange(index, count);
}

// Every index the runtime follows lies inside the constant.
bool IsConsistent(const AudioMixerConstant& constant)
{
    // Runs before anything is allocated, and the other functions then index groups, effects and
    // parameters without checking again. The group, ID and name lists must have equal lengths, at
    // least one snapshot must exist and group 0 must be the root.
    const size_t groups = constant.groups.size();
    const size_t parameters = size_t(std::max(constant.parameterCount, 0));
    if (groups == 0 || constant.groupIDs.size() != groups || constant.groupNames.size() != groups ||
        constant.snapshots.empty() || constant.groups[0].parent != -1 || constant.sendTargetCount < 0)
        return false;
    for (size_t i = 0; i < groups; ++i)
    {
        const AudioMixerGroupConstant& group = constant.groups[i];
        // Parents come first, so the tree has no cycle.
        if ((i > 0 && !(group.parent >= 0 && size_t(group.parent) < i)) ||
            !NoneOrInRange(group.volumeParameter, parameters) || !NoneOrInRange(group.pitchParameter, parameters))
            return false;
    }
    for (const AudioMixerEffectConstant& effect : constant.effects)
    {
        if (!InRange(effect.group, groups) || !NoneOrInRange(effect.sendTarget, constant.effects.size()) ||
            !NoneOrInRange(effect.mixLevelParameter, parameters) ||
            !NoneOrInRange(effect.dryEffect, constant.effects.size()))
            return false;
        for (const int32_t parameter : effect.parameters)
        {
            if (!InRange(parameter, parameters))
                return false;
        }
    }
    for (const AudioMixerSnapshotConstant& snapshot : constant.snapshots)
    {
        if (snapshot.values.size() < parameters)
            return false;
        for (const AudioMixerInterpolationOverride& entry : snapshot.overrides)
        {
            if (!InRange(entry.parameter, parameters))
                return false;
        }
    }
    for (const int32_t parameter : constant.exposedParameters)
    {
        if (!InRange(parameter, parameters))
            return false;
    }
    return true;
}

bool IsPluginEffect(int32_t type)
{
    // Type 0 counts as a plugin here although FindPluginEffect finds nothing for it, so such an
    // effect ends in the plugin error message and not in a request to the kit.
    return type == 0 || type >= kMixerEffectFirstPlugin;
}

// The plugin effect the type names, null when none is loaded by that name.
// Type 0 names none: the names count from kMixerEffectFirstPlugin.
AudioEffectHolder* FindPluginEffect(const AudioMixerConstant& constant, int32_t type)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || type < kMixerEffectFirstPlugin)
        return nullptr;
    // The type encodes an index into the name list: kMixerEffectFirstPlugin + 2 is the third name.
    const size_t index = size_t(type - kMixerEffectFirstPlugin);
    if (index >= constant.pluginEffectNames.size())
        return nullptr;
    int count = 0;
    AudioEffectHolder** holders = EnumerateEffects(manager->GetEffectWrappers(), manager->IsAudioDisabled(), count);
    for (int i = 0; i < count; ++i)
    {
        if (constant.pluginEffectNames[index] == GetEffectDefinition(*holders[i]).name)
            return holders[i];
    }
    return nullptr;
}

// A unit of one of the runtime's own effects.
AudioKitDSP* CreateInternalDSP(AudioMixerInternalEffect effect, AudioKitSystem& system, void* data, float* sideChain)
{
    AudioEffectHolder* holder = CreateEffectHolder(GetMixerEffectDefinition(effect), false);
    AudioKitDSP* dsp = CreateEffectDSP(*holder, system, data, sideChain, nullptr);
    DestroyEffectHolder(holder);
    return dsp;
}

// Makes the unit for one effect and ties its record or group state to it; on null, CreateRuntime
// leaves this effect out and goes on. Side-chain slices must be handed out before the first call,
// because a send can stand before its target in the list.
AudioKitDSP* CreateEffect(AudioMixerRuntime& runtime, AudioKitSystem& system, size_t index)
{
    const AudioMixerConstant& constant = *runtime.constant;
    const AudioMixerEffectConstant& effect = constant.effects[index];
    AudioMixerEffectRecord& record = runtime.effects[index];
    switch (effect.type)
    {
    case kMixerEffectDuckVolume: return CreateInternalDSP(kMixerDuckVolume, system, &record, record.sideChain);
    case kMixerEffectReceive: return CreateInternalDSP(kMixerReceive, system, &record, record.sideChain);
    case kMixerEffectSend:
    {
        // A target without a slice would leave the send nowhere to write, so no unit is made.
        if (effect.sendTarget == -1 || runtime.effects[effect.sendTarget].sideChain == nullptr)
            return nullptr;
        const AudioMixerEffectRecord& target = runtime.effects[effect.sendTarget];
        // The send borrows its target's slice, and both records then point to the same samples.
        record.sideChain = target.sideChain;
        record.sideChainLength = target.sideChainLength;
        return CreateInternalDSP(kMixerSend, system, &record, record.sideChain);
    }
    case kMixerEffectEmbeddedFader:
    {
        AudioMixerGroupState& state = runtime.faderStates[effect.group];
        const float rate = float(runtime.sampleRate);
        // The coefficients are per frame: at 48000 Hz the RMS time is 14400 frames, which gives
        // about 0.00032, and the hold lasts 96000 frames.
        state.rmsSmoothing = MixerSmoothingCoefficient(kRmsFraction, kRmsSeconds * rate);
        state.peakRelease = std::pow(0.1f, 1.0f / (kPeakReleaseSeconds * rate));
        state.holdRelease = MixerFastPow10(kHoldReleaseDecibels / rate);
        state.holdLength = int32_t(kHoldSeconds * rate);
        AudioKitDSP* dsp = CreateInternalDSP(kMixerEmbeddedFader, system, &state, nullptr);
        if (dsp != nullptr)
        {
            // The embedded fader takes over the gain from the group's VU fader, so that it is not
            // applied twice. This happens only once the unit exists; otherwise the VU fader keeps
            // the job.
            state.flags |= kMixerGroupFader;
            runtime.meterStates[effect.group].flags &= ~uint32_t(kMixerGroupFader);
        }
        return dsp;
    }
    default: break;
    }
    if (!IsPluginEffect(effect.type))
    {
        AudioKitDSP* dsp = nullptr;
        const int type = effect.type == kMixerEffectPlainUnit ? 1 : effect.type;
        if (system.CreateDSPByType(static_cast<AudioKitDSPType>(type), &dsp) != kAudioKitOK)
            ErrorString("Could not initialise internal audio effect");
        return dsp;
    }
    AudioEffectHolder* holder = FindPluginEffect(constant, effect.type);
    AudioKitDSP* dsp =
        holder != nullptr ? CreateEffectDSP(*holder, system, nullptr, record.sideChain, nullptr) : nullptr;
    if (dsp == nullptr)
    {
        const size_t name = size_t(effect.type - kMixerEffectFirstPlugin);
        ErrorString(Format("Audio effect %s could not be found. Check that the project contains the correct native "
                           "audio plugin libraries and that the importer settings are set up correctly.",
                           effect.type >= kMixerEffectFirstPlugin && name < constant.pluginEffectNames.size()
                               ? constant.pluginEffectNames[name].c_str()
                               : "")
                        .c_str());
    }
    return dsp;
}

// The plugin state a unit made by the effect bridge keeps as its user data.
AudioEffectState* GetPluginState(AudioKitDSP& dsp)
{
    void* userData = nullptr;
    CheckMixerCall(dsp.GetUserData(&userData));
    return static_cast<AudioEffectState*>(userData);
}

void SetBypass(AudioMixerRuntime& runtime, size_t index)
{
    const AudioMixerEffectConstant& effect = runtime.constant->effects[index];
    const AudioMixerEffectRecord& record = runtime.effects[index];
    if (record.dsp == nullptr)
        return;
    // Kit units and plugins can be bypassed, a send only at level 0. Ducking, receives, faders and
    // plain units stay active whatever the flags say; a bypassed fader, for one, would no longer
    // apply the group's volume.
    const bool bypassable = effect.type >= 0 || (effect.type == kMixerEffectSend && record.mixLevel == 0.0f);
    const bool bypass = bypassable && (record.mixLevel == 0.0f ||
                                       runtime.constant->groups[size_t(effect.group)].bypassEffects || effect.bypass);
    bool current = false;
    CheckMixerCall(record.dsp->GetBypass(&current));
    if (current != bypass)
        CheckMixerCall(record.dsp->SetBypass(bypass));
}

// Any channel in the group or below it.
bool HasChannels(AudioKitChannelGroup& group)
{
    int count = 0;
    if (group.GetNumChannels(&count) == kAudioKitOK && count > 0)
        return true;
    int groups = 0;
    group.GetNumGroups(&groups);
    for (int i = 0; i < groups; ++i)
    {
        AudioKitChannelGroup* child = nullptr;
        if (group.GetGroup(i, &child) == kAudioKitOK && child != nullptr && HasChannels(*child))
            return true;
    }
    return false;
}

// Computes currentValues in three steps: interpolation from startValues, then exposed overrides on
// top, then the changed flags. The flags come last so that they compare the final values, and a
// parameter held by an override is not sent again each time.
void UpdateParameters(AudioMixerRuntime& runtime)
{
    const AudioMixerConstant& constant = *runtime.constant;
    const AudioMixerSnapshotConstant& target = constant.snapshots[size_t(runtime.targetSnapshot)];
    for (int32_t i = 0; i < constant.parameterCount; ++i)
    {
        const float start = runtime.startValues[i];
        // While blending, the goal is the stored targetValues and the path is a straight line; the
        // snapshot's own interpolation is not consulted.
        if (runtime.blending)
        {
            const float goal = runtime.targetValues[i];
            runtime.currentValues[i] = start == goal ? start : start + (goal - start) * runtime.transition;
            continue;
        }
        int32_t interpolation = target.interpolation;
        for (const AudioMixerInterpolationOverride& entry : target.overrides)
        {
            // The search does not stop at a match, so the last override for a parameter wins.
            if (entry.parameter == i)
                interpolation = entry.interpolation;
        }
        runtime.currentValues[i] = MixerInterpolate(interpolation, start, target.values[size_t(i)], runtime.transition);
    }
    for (size_t i = 0; i < constant.exposedParameters.size(); ++i)
    {
        if (runtime.exposedOverrides[i] != kNotOverridden)
            runtime.currentValues[constant.exposedParameters[i]] = runtime.exposedOverrides[i];
    }
    // An exact comparison: appliedValues holds a copy of what the last update applied, so only a
    // real difference leads to kit calls.
    for (int32_t i = 0; i < constant.parameterCount; ++i)
        runtime.changed[i] = runtime.currentValues[i] != runtime.appliedValues[i];
}

bool Changed(const AudioMixerRuntime& runtime, int32_t parameter)
{
    return parameter >= 0 && runtime.changed[parameter] != 0;
}

void ApplyGroups(AudioMixerRuntime& runtime)
{
    const AudioMixerConstant& constant = *runtime.constant;
    for (size_t i = 0; i < constant.groups.size(); ++i)
    {
        const AudioMixerGroupConstant& group = constant.groups[i];
        if (Changed(runtime, group.volumeParameter))
        {
            // The group's fader unit ramps to the gain; only a group whose
            // fader could not be made takes it as the kit group's second
            // volume (both would apply it twice).
            const float gain = MixerDecibelsToGain(runtime.currentValues[group.volumeParameter]);
            bool faded = false;
            // The meter state's flag alone is not enough: its unit may have failed to be made, and
            // then the gain would be set in a state that no unit processes.
            if (runtime.meterDSPs[i] != nullptr && (runtime.meterStates[i].flags & kMixerGroupFader) != 0)
            {
                runtime.meterStates[i].targetGain = gain;
                faded = true;
            }
            if ((runtime.faderStates[i].flags & kMixerGroupFader) != 0)
            {
                runtime.faderStates[i].targetGain = gain;
                faded = true;
            }
            if (!faded)
                CheckMixerCall(runtime.groups[i]->SetVolumeFactor(gain));
        }
        if (Changed(runtime, group.pitchParameter))
            CheckMixerCall(runtime.groups[i]->SetPitch(runtime.currentValues[group.pitchParameter]));
    }
}

void ApplyEffects(AudioMixerRuntime& runtime)
{
    const AudioMixerConstant& constant = *runtime.constant;
    for (size_t i = 0; i < constant.effects.size(); ++i)
    {
        const AudioMixerEffectConstant& effect = constant.effects[i];
        AudioMixerEffectRecord& record = runtime.effects[i];
        if (record.dsp == nullptr)
            continue;
        // The mix level goes to the wet connection where there is one; ducking, receives and sends
        // have none, and a send reads the level from the record in its callback.
        if (Changed(runtime, effect.mixLevelParameter))
        {
            record.mixLevel = MixerDecibelsToGain(runtime.currentValues[effect.mixLevelParameter]);
            if (record.wet != nullptr)
                CheckMixerCall(record.wet->SetMix(record.mixLevel));
            if (record.dry != nullptr)
            {
                const AudioMixerEffectRecord* dry =
                    effect.dryEffect >= 0 ? &runtime.effects[effect.dryEffect] : nullptr;
                const float scale = dry != nullptr && dry->dry != nullptr ? MixerDecibelsToGain(dry->mixLevel) : 0.0f;
                CheckMixerCall(record.dry->SetMix((1.0f - record.mixLevel) * scale));
            }
            // The bypass depends on the level: an effect that can be bypassed is switched off when
            // its mix reaches 0 and reconsidered when it rises.
            SetBypass(runtime, i);
        }
        for (size_t p = 0; p < effect.parameters.size(); ++p)
        {
            if (Changed(runtime, effect.parameters[p]))
                CheckMixerCall(record.dsp->SetParameter(int(p), runtime.currentValues[effect.parameters[p]]));
        }
    }
}
// Releases effect units first, then each group's meter unit and the group, and the mute group
// last. The null checks let it run on a runtime whose arrays or groups were made only in part. The
// system update comes before DestroyRuntime frees the records and states that the units' callbacks
// work on.
void ReleaseKitObjects(AudioMixerRuntime& runtime, AudioKitSystem& system)
{
    const AudioMixerConstant& constant = *runtime.constant;
    for (size_t i = 0; i < constant.effects.size() && runtime.effects != nullptr; ++i)
    {
        if (runtime.effects[i].dsp != nullptr)
            CheckMixerCall(runtime.effects[i].dsp->Release());
    }
    for (size_t i = 0; i < constant.groups.size(); ++i)
    {
        if (runtime.meterDSPs != nullptr && runtime.meterDSPs[i] != nullptr)
            CheckMixerCall(runtime.meterDSPs[i]->Release());
        if (runtime.groups != nullptr && runtime.groups[i] != nullptr)
            CheckMixerCall(runtime.groups[i]->Release());
    }
    if (runtime.muteGroup != nullptr)
        CheckMixerCall(runtime.muteGroup->Release());
    CheckMixerCall(system.Update());
}
} // namespace

// Approximates 2 to the power x by a parabola over the fraction, scaled by the whole power. For
// -1.5 the whole part is -2 and the fraction 0.5, giving 1.4206 / 4 = 0.3551 against an exact
// 0.3536. The two coefficients add up to 1, so the pieces join at whole numbers.
float MixerFastPow2(float x)
{
    // Bounds the exponent from below, which also covers an input of negative infinity.
    x = std::max(x, -127.0f);
    const float whole = std::floor(x);
    const float fraction = x - whole;
    return std::ldexp(1.0f + 0.6822701f * fraction + 0.31772992f * fraction * fraction, int(whole));
}

float MixerFastPow10(float x)
{
    return MixerFastPow2(x * kLog2Of10);
}

float MixerDecibelsToGain(float decibels)
{
    // For example -20 dB becomes 10 to the -1, about 0.1005 by the approximation.
    return decibels <= kSilentDecibels ? 0.0f : MixerFastPow10(decibels / 20.0f);
}

// The step factor of a one-pole filter that covers the given fraction of the way in that many
// samples: 0.99 over 14400 samples gives about 0.00032. A length of 0 or less makes the filter
// follow its input at once.
float MixerSmoothingCoefficient(float fraction, float samples)
{
    return samples <= 0.0f ? 1.0f : 1.0f - std::pow(1.0f - fraction, 1.0f / samples);
}

// Returns the value at position t of a transition. From -80 to 0 at t = 0.25, linear gives -60,
// smooth -67.5, quadratic -75 and square root -40. An unknown kind gives 0, whatever start and
// target are.
float MixerInterpolate(int32_t interpolation, float start, float target, float t)
{
    const float delta = target - start;
    switch (interpolation)
    {
    case kMixerInterpolationLinear: return start + t * delta;
    case kMixerInterpolationSmooth:
    {
        const float u = std::clamp(t, 0.0f, 1.0f);
        return start + (3.0f * u * u - 2.0f * u * u * u) * delta;
    }
    case kMixerInterpolationQuadratic: return start + t * t * delta;
    case kMixerInterpolationSquareRoot: return start + std::sqrt(t) * delta;
    case kMixerInterpolationJumpAtStart: return t > 1e-9f ? target : start;
    case kMixerInterpolationJumpAtEnd: return t < 1.0f ? start : target;
    default: return 0.0f;
    }
}

// Returns null when the constant is inconsistent, an array cannot be allocated or a group cannot
// be made; a failed effect is only logged. The runtime keeps pointers to the constant and the
// allocator, so both must outlive it. The new mixer hangs under its mute group and stays silent
// until the master group is moved to an output.
AudioMixerRuntime* CreateRuntime(const AudioMixerConstant& constant, AudioKitSystem& system,
                                 AudioMixerAllocator& allocator, int startSnapshot, bool enableSuspend)
{
    if (!IsConsistent(constant))
        return nullptr;
    const size_t groupCount = constant.groups.size();
    const size_t effectCount = constant.effects.size();
    const size_t parameterCount = size_t(constant.parameterCount);
    AudioMixerRuntime* runtime = AllocateZeroed<AudioMixerRuntime>(allocator, 1);
    if (runtime == nullptr)
        return nullptr;
    runtime->constant = &constant;
    runtime->allocator = &allocator;
    runtime->groups = AllocateZeroed<AudioKitChannelGroup*>(allocator, groupCount);
    runtime->meterDSPs = AllocateZeroed<AudioKitDSP*>(allocator, groupCount);
    runtime->meterStates = AllocateZeroed<AudioMixerGroupState>(allocator, groupCount);
    runtime->faderStates = AllocateZeroed<AudioMixerGroupState>(allocator, groupCount);
    runtime->effects = AllocateZeroed<AudioMixerEffectRecord>(allocator, effectCount);
    runtime->groupMuted = AllocateZeroed<uint8_t>(allocator, groupCount);
    runtime->startValues = AllocateZeroed<float>(allocator, parameterCount);
    runtime->targetValues = AllocateZeroed<float>(allocator, parameterCount);
    runtime->currentValues = AllocateZeroed<float>(allocator, parameterCount);
    runtime->appliedValues = AllocateZeroed<float>(allocator, parameterCount);
    runtime->changed = AllocateZeroed<uint8_t>(allocator, parameterCount);
    runtime->exposedOverrides = AllocateZeroed<float>(allocator, constant.exposedParameters.size());
    const bool allocated =
        runtime->groups != nullptr && runtime->meterDSPs != nullptr && runtime->meterStates != nullptr &&
        runtime->faderStates != nullptr && runtime->groupMuted != nullptr &&
        (effectCount == 0 || runtime->effects != nullptr) &&
        (parameterCount == 0 ||
         (runtime->startValues != nullptr && runtime->targetValues != nullptr && runtime->currentValues != nullptr &&
          runtime->appliedValues != nullptr && runtime->changed != nullptr)) &&
        (constant.exposedParameters.empty() || runtime->exposedOverrides != nullptr);
    if (!allocated)
    {
        DestroyRuntime(runtime, &system);
        return nullptr;
    }

    CheckMixerCall(system.CreateChannelGroup("MuteGroup", &runtime->muteGroup));
    if (runtime->muteGroup != nullptr)
        CheckMixerCall(runtime->muteGroup->SetMute(true));
    runtime->sampleRate = kDefaultSampleRate;
    runtime->outputChannels = kDefaultOutputChannels;
    int rate = 0;
    int channels = 0;
    if (system.GetSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr) == kAudioKitOK)
    {
        runtime->sampleRate = rate > 0 ? rate : kDefaultSampleRate;
        runtime->outputChannels = channels > 0 ? std::min(channels, kMixerMaxOutputChannels) : kDefaultOutputChannels;
    }
    CheckMixerCall(system.GetDSPBufferSize(&runtime->bufferLength, nullptr));

    bool groupsMade = runtime->muteGroup != nullptr;
    for (size_t i = 0; i < groupCount && groupsMade; ++i)
    {
        // A group starts at full gain until its volume says otherwise.
        for (AudioMixerGroupState* state : {&runtime->meterStates[i], &runtime->faderStates[i]})
            state->targetGain = state->currentGain = 1.0f;
        // By default the VU fader applies the group's volume; an embedded fader created later
        // clears this flag.
        runtime->meterStates[i].flags |= kMixerGroupFader;
        CheckMixerCall(system.CreateChannelGroup(constant.groupNames[i].c_str(), &runtime->groups[i]));
        groupsMade = runtime->groups[i] != nullptr;
        if (groupsMade)
        {
            // Parents stand before their children in the list, so the parent group already exists.
            AudioKitChannelGroup* parent = i == 0 ? runtime->muteGroup : runtime->groups[constant.groups[i].parent];
            CheckMixerCall(parent->AddGroup(runtime->groups[i]));
        }
    }
    if (!groupsMade)
    {
        DestroyRuntime(runtime, &system);
        return nullptr;
    }

    // One slice holds a block of interleaved samples: 1024 frames and 8 channels make 8192 floats.
    // With a target count of 0 the pool is null and the loop below is skipped.
    const size_t slice = size_t(runtime->bufferLength) * size_t(runtime->outputChannels);
    runtime->sideChainPool = AllocateZeroed<float>(allocator, slice * size_t(constant.sendTargetCount));
    size_t nextSlice = 0;
    for (size_t i = 0; i < effectCount && runtime->sideChainPool != nullptr; ++i)
    {
        const int32_t type = constant.effects[i].type;
        // Ducking, receives and plugins whose definition asks for a side-chain get a slice; a send
        // later borrows its target's.
        bool target = type == kMixerEffectDuckVolume || type == kMixerEffectReceive;
        if (!target && IsPluginEffect(type))
        {
            const AudioEffectHolder* holder = FindPluginEffect(constant, type);
            target = holder != nullptr && (GetEffectDefinition(*holder).flags & kAudioEffectTakesSideChain) != 0;
        }
        // More targets than the constant counted get no slice.
        if (target && nextSlice < size_t(constant.sendTargetCount))
        {
            runtime->effects[i].sideChain = runtime->sideChainPool + slice * nextSlice++;
            runtime->effects[i].sideChainLength = uint32_t(slice);
        }
    }

    for (size_t i = 0; i < effectCount; ++i)
    {
        AudioMixerEffectRecord& record = runtime->effects[i];
        record.dsp = CreateEffect(*runtime, system, i);
        if (record.dsp == nullptr)
        {
            PrintConsoleError("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not "
                              "seem to support it.\n",
                              constant.effects[i].type);
            continue;
        }
        // Units stay bypassed while the graph is being built; the bypass is lifted below, once
        // connections and start values are in place.
        CheckMixerCall(record.dsp->SetBypass(true));
        CheckMixerCall(runtime->groups[constant.effects[i].group]->AddDSP(record.dsp, nullptr));
    }
    for (size_t i = 0; i < groupCount; ++i)
    {
        // A group whose embedded fader took over needs no VU fader unless it is metered.
        if ((runtime->meterStates[i].flags & (kMixerGroupFader | kMixerGroupMetering)) == 0)
            continue;
        runtime->meterDSPs[i] = CreateInternalDSP(kMixerVUFader, system, &runtime->meterStates[i], nullptr);
        if (runtime->meterDSPs[i] == nullptr)
            continue;
        CheckMixerCall(runtime->meterDSPs[i]->SetBypass(true));
        CheckMixerCall(runtime->groups[i]->AddDSP(runtime->meterDSPs[i], nullptr));
    }

    // The wet path is the unit's output; the dry path joins its input to the
    // same output around it. An effect without a mix-level parameter plays at
    // full level.
    for (size_t i = 0; i < effectCount; ++i)
    {
        const AudioMixerEffectConstant& effect = constant.effects[i];
        AudioMixerEffectRecord& record = runtime->effects[i];
        record.mixLevel = record.dsp != nullptr ? 1.0f : 0.0f;
        // Runs after all units are added, so the input and output found here are the final
        // neighbours. Ducking, receives and sends have types below kMixerEffectEmbeddedFader and
        // get no dry path.
        if (record.dsp == nullptr || effect.type < kMixerEffectEmbeddedFader || effect.mixLevelParameter < 0)
            continue;
        AudioKitDSP* input = nullptr;
        AudioKitDSP* output = nullptr;
        if (record.dsp->GetInput(0, &input, nullptr) != kAudioKitOK ||
            record.dsp->GetOutput(0, &output, &record.wet) != kAudioKitOK || input == nullptr || output == nullptr)
            continue;
        CheckMixerCall(output->AddInput(input, &record.dry));
    }

    // An index outside the list is pulled to the nearest snapshot; IsConsistent has made sure
    // there is one.
    const int snapshot = std::clamp(startSnapshot, 0, int(constant.snapshots.size()) - 1);
    for (size_t i = 0; i < parameterCount; ++i)
    {
        runtime->startValues[i] = runtime->currentValues[i] = constant.snapshots[size_t(snapshot)].values[i];
        // Marks the value as not yet applied, so the first UpdateRuntime treats each finite one as
        // changed.
        runtime->appliedValues[i] = kNotOverridden;
    }
    for (size_t i = 0; i < constant.exposedParameters.size(); ++i)
        runtime->exposedOverrides[i] = kNotOverridden;
    runtime->transition = 1.0f;
    runtime->targetSnapshot = snapshot;

    for (size_t i = 0; i < effectCount; ++i)
    {
        if (runtime->effects[i].dsp != nullptr)
            CheckMixerCall(runtime->effects[i].dsp->SetBypass(false));
    }
    for (size_t i = 0; i < groupCount; ++i)
    {
        if (runtime->meterDSPs[i] != nullptr)
            CheckMixerCall(runtime->meterDSPs[i]->SetBypass(false));
    }
    // Only the master group is tracked, since UpdateRuntime decides on suspension for the mixer as
    // a whole.
    if (enableSuspend)
        runtime->meterStates[0].flags |= kMixerGroupSuspendTracking;
    UpdateRuntime(*runtime, 0.0f, kCreationSuspendLevel);
    return runtime;
}

// Advances the transition by the share of its duration that has passed: 0.5 s of a 2 s transition
// adds 0.25, and a duration of 0 counts as finished. The values are copied to appliedValues last,
// so that UpdateParameters compares with what the previous update applied.
void UpdateRuntime(AudioMixerRuntime& runtime, float deltaTime, float suspendLevel)
{
    runtime.transition = runtime.transitionDuration > 0.0f
                             ? std::min(1.0f, runtime.transition + deltaTime / runtime.transitionDuration)
                             : 1.0f;
    UpdateParameters(runtime);
    ApplyGroups(runtime);
    ApplyEffects(runtime);
    std::copy(runtime.currentValues, runtime.currentValues + runtime.constant->parameterCount, runtime.appliedValues);

    AudioMixerGroupState& master = runtime.meterStates[0];
    // Any channel in the tree wakes the mixer and restarts its grace time, so suspension can come
    // only after the last channel has gone and the countdown has run out.
    if (HasChannels(*runtime.groups[0]))
        SetSuspended(runtime, false);
    else if ((master.flags & kMixerGroupSuspendTracking) != 0 && suspendLevel > master.outputPower &&
             master.suspendCountdown == 0)
    {
        // -1 differs from both 0 and a running countdown, so later updates do not suspend again
        // until a wake-up sets a new count.
        master.suspendCountdown = -1;
        SetSuspended(runtime, true);
    }
}

// A wake-up, from suspension too, keeps the mixer awake for a second of output.
void SetSuspended(AudioMixerRuntime& runtime, bool suspend)
{
    AudioKitDSP* head = nullptr;
    CheckMixerCall(runtime.groups[0]->GetDSPHead(&head));
    if (head == nullptr)
        return;
    // Counted in frames: the sample rate is one second, and TrackSuspension runs it down as output
    // is processed.
    if (!suspend)
        runtime.meterStates[0].suspendCountdown = runtime.sampleRate;
    CheckMixerCall(head->SetActive(!suspend));
}

bool IsSuspended(const AudioMixerRuntime& runtime)
{
    AudioKitDSP* head = nullptr;
    bool active = true;
    if (runtime.groups[0]->GetDSPHead(&head) == kAudioKitOK && head != nullptr)
        head->GetActive(&active);
    return !active;
}

// Works out which groups are muted and passes the answer to plugin effects; it moves no kit group
// itself. With any solo, mute flags are ignored and a group is heard if it or an ancestor is
// soloed. For a master, its soloed child and a grandchild, groupMuted becomes 1, 0, 0: the master
// is marked because it is not soloed itself.
void ApplyMuteSolo(AudioMixerRuntime& runtime)
{
    const AudioMixerConstant& constant = *runtime.constant;
    const bool anySolo =
        std::any_of(constant.groups.begin(), constant.groups.end(), [](const auto& group) { return group.solo; });
    for (size_t i = 0; i < constant.groups.size(); ++i)
    {
        // Parents come first: a group inherits its parent's answer.
        const AudioMixerGroupConstant& group = constant.groups[i];
        // The meaning flips with the mode: with a solo the parent passes down that it is heard,
        // otherwise that it is muted.
        const bool parentSays =
            i > 0 && (anySolo ? !runtime.groupMuted[group.parent] : runtime.groupMuted[group.parent]);
        runtime.groupMuted[i] = anySolo ? !(group.solo || parentSays) : (group.mute || parentSays);
    }
    for (size_t i = 0; i < constant.effects.size(); ++i)
    {
        const AudioMixerEffectConstant& effect = constant.effects[i];
        AudioKitDSP* dsp = runtime.effects[i].dsp;
        // The cast in GetPluginState does not fit a kit unit, whose user data is no plugin state;
        // the mixer's own effects are passed over too.
        if (dsp == nullptr || !IsPluginEffect(effect.type))
            continue;
        if (AudioEffectState* state = GetPluginState(*dsp))
        {
            if (runtime.groupMuted[effect.group])
                state->flags |= kAudioEffectStateMuted;
            else
                state->flags &= ~uint32_t(kAudioEffectStateMuted);
        }
    }
}

// Needed after a change of a bypass flag, and after CreateRuntime, which lifts every bypass and
// then sets it only for effects whose mix level has a parameter.
void ApplyEffectBypass(AudioMixerRuntime& runtime)
{
    for (size_t i = 0; i < runtime.constant->effects.size(); ++i)
        SetBypass(runtime, i);
}

// Accepts null and runtimes that CreateRuntime gave up on halfway. With a null system the kit
// objects are left alone and only the memory is returned.
void DestroyRuntime(AudioMixerRuntime* runtime, AudioKitSystem* system)
{
    if (runtime == nullptr)
        return;
    // Taken out first, because the runtime that holds it is itself freed, as the last entry of the
    // list.
    AudioMixerAllocator& allocator = *runtime->allocator;
    if (system != nullptr)
        ReleaseKitObjects(*runtime, *system);
    for (void* memory : {static_cast<void*>(runtime->groups), static_cast<void*>(runtime->meterDSPs),
                         static_cast<void*>(runtime->meterStates), static_cast<void*>(runtime->faderStates),
                         static_cast<void*>(runtime->effects), static_cast<void*>(runtime->groupMuted),
                         static_cast<void*>(runtime->startValues), static_cast<void*>(runtime->targetValues),
                         static_cast<void*>(runtime->currentValues), static_cast<void*>(runtime->appliedValues),
                         static_cast<void*>(runtime->changed), static_cast<void*>(runtime->exposedOverrides),
                         static_cast<void*>(runtime->sideChainPool), static_cast<void*>(runtime)})
    {
        if (memory != nullptr)
            allocator.Free(memory);
    }
}
