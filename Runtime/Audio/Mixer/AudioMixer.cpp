/*
 * Builds a mixer's running state on demand and connects its groups to the sound kit. Routing,
 * waking, updating and group lookup first require a running audio manager, then go through
 * EnsureRuntime, so whichever comes first creates the state. A mixer's output may be a group of
 * another mixer, which is looked up the same way and so builds that mixer too. Mute and bypass
 * changes made before the state exists are skipped, as EnsureRuntime applies both after building.
 */
#include "Runtime/Audio/Mixer/AudioMixer.h"

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"

#include <algorithm>
#include <cmath>

namespace
{
// The manager while audio is enabled and its kit runs.
AudioManager* GetRunningAudioManager()
{
    AudioManager* manager = GetEnabledAudioManager();
    return manager != nullptr && manager->GetFMODSystem() != nullptr ? manager : nullptr;
}

void ReportNotInitialized()
{
    ErrorString("Mixer is not initialized");
}

// The index of the group with the identifier, -1 when there is none.
int FindGroup(const AudioMixerConstant& constant, const AudioMixerGroupID& group)
{
    for (size_t i = 0; i < constant.groupIDs.size(); ++i)
    {
        if (constant.groupIDs[i] == group)
            return int(i);
    }
    return -1;
}
} // namespace

AudioMixer::~AudioMixer()
{
    ReleaseRuntime();
}

bool AudioMixer::EnsureRuntime()
{
    AudioManager* manager = GetRunningAudioManager();
    if (manager == nullptr)
        return false;
    // Tested after the manager, so an existing runtime still gives false while audio is disabled
    // or the kit is down.
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr || m_Allocator == nullptr)
        return false;
    m_Runtime = CreateRuntime(*m_Constant, *manager->GetFMODSystem(), *m_Allocator, m_StartSnapshot, m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // m_Runtime is already set here, so a call that comes back into EnsureRuntime returns at once
    // instead of building a second runtime.
    OnRuntimeBuilt();
    ApplyMuteSolo();
    ApplyEffectBypass();
    return true;
}

AudioKitChannelGroup* AudioMixer::GetGroupChannelGroup(const AudioMixerGroupID& group)
{
    if (GetRunningAudioManager() == nullptr)
        return nullptr;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return nullptr;
    }
    const int index = FindGroup(*m_Constant, group);
    if (index < 0)
        return nullptr;
    // The index found in the constant's groupIDs also indexes the runtime's arrays, so their order
    // must match. A muted group hands out the shared mute group, so the result goes stale when
    // mute or solo changes.
    return m_Runtime->groupMuted[index] ? m_Runtime->muteGroup : m_Runtime->groups[index];
}

void AudioMixer::RouteOutput()
{
    AudioManager* manager = GetRunningAudioManager();
    if (manager == nullptr)
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    AudioKitChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    if (m_Output.isSet)
    {
        // A missing mixer, an unknown group or a mixer that cannot build its runtime all give
        // null, which leaves the manager's group as the target.
        AudioKitChannelGroup* output =
            m_Output.mixer != nullptr ? m_Output.mixer->GetGroupChannelGroup(m_Output.group) : nullptr;
        if (output != nullptr)
            target = output;
        else
            ErrorString(Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                               m_Name.c_str())
                            .c_str());
    }
    if (target != nullptr)
        CheckAudioKitCall(target->AddGroup(m_Runtime->groups[0]), "target->addGroup(masterGroup)");
}

void AudioMixer::WakeOutputChain()
{
    if (GetRunningAudioManager() == nullptr)
        return;
    // Each mixer once: an output chain that leads back round ends there.
    dynamic_array<AudioMixer*> woken(kMemTempAlloc);
    for (AudioMixer* mixer = this; mixer != nullptr && std::find(woken.begin(), woken.end(), mixer) == woken.end();
         mixer = mixer->m_Output.isSet ? mixer->m_Output.mixer : nullptr)
    {
        // A failure ends the walk, but the mixers before it stay awake.
        if (!mixer->EnsureRuntime())
        {
            ReportNotInitialized();
            return;
        }
        SetSuspended(*mixer->m_Runtime, false);
        woken.push_back(mixer);
    }
}

void AudioMixer::Update(float deltaTime)
{
    if (GetRunningAudioManager() == nullptr)
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    // Dividing by 10 turns decibels into a power ratio rather than an amplitude: a threshold of
    // -20 gives 0.01.
    const float suspendLevel = m_EnableSuspend ? std::pow(10.0f, m_SuspendThreshold / 10.0f) : 0.0f;
    UpdateRuntime(*m_Runtime, deltaTime, suspendLevel);
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    // Taken without the enabled check, so the runtime is also destroyed while audio is disabled;
    // the kit system passed on may then be null.
    AudioManager* manager = GetAudioManagerPtr();
    DestroyRuntime(m_Runtime, manager != nullptr ? manager->GetFMODSystem() : nullptr);
    m_Runtime = nullptr;
}

void AudioMixer::ApplyMuteSolo()
{
    if (m_Runtime == nullptr)
        return;
    ::ApplyMuteSolo(*m_Runtime);
    // Sources may still hang under the group they were given before the change, so they are
    // attached anew.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ReattachSourceGroups();
}

void AudioMixer::ApplyEffectBypass()
{
    if (m_Runtime != nullptr)
        ::ApplyEffectBypass(*m_Runtime);
}
