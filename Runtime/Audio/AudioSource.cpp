/*
 * Plays sound for a game object through one main channel and a list of one-shot channels. Play and
 * PlayOneShot obtain a channel, make this source its owner and send it through a dry group, then
 * normally a wet group holding the script filters, into one of the manager's output groups.
 * AssignProps pushes the stored settings to the channels, and Update or FixedUpdate refreshes
 * position, pan, reverb and volume. SetupGroups must run before channels are routed or filters
 * attached. Stop ends playback, Cleanup also releases the groups and units, and OnChannelDestroyed
 * drops handles to channels that have ended.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioComponentUtility.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffectBridge.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioLists.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Sound/SoundMainThread.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// The awake modes after which the last position is the current one, so that
// the first velocity is no jump from the origin.
constexpr int kAwakeTakesPosition = 0x1 | 0x4 | 0x8;
// Lower bound for the divisor in logarithmic rolloff. At distance 0 with a minimum distance of 1
// the quotient is about 1000000, which the final clamp turns into 1, instead of a division by
// zero.
constexpr float kMinimumRolloffDistance = 0.000001f;
// Reverb send levels in hundredths of a decibel.
constexpr float kReverbLevelScale = 10000.0f;
// Minus 100 decibels, used for a mix of zero, where the logarithm has no finite value.
constexpr int kSilentReverbLevel = -10000;
constexpr float kSpatializerSpread = 180.0f;
// The kit's channel index that takes any free channel.
constexpr int kFreeChannel = -1;

// Attaches a filter component added during play without a restart. Before SetupGroups has made the
// wet group this does nothing, and Play applies the filters later.
void HandleSourceDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}

void WarnWithSource(const char* message, const AudioSource& source)
{
    ReportMessage(message, 0, __FILE__, __LINE__, kLogModeScriptingWarning, source.GetInstanceID());
}
} // namespace

// One key makes a curve constant at any distance: fully 3D panning, full reverb zone mix and no
// spread. The rolloff curve gets no key here, and CalculateRolloff treats an empty one as silence
// while the maximum distance is positive.
AudioSource::AudioSource(MemoryLabel label) : AudioBehaviour(label)
{
    m_Curves[kCurvePanLevel].AddKey(Keyframe(0.0f, 1.0f));
    m_Curves[kCurveReverbZoneMix].AddKey(Keyframe(0.0f, 1.0f));
    m_Curves[kCurveSpread].AddKey(Keyframe(0.0f, 0.0f));
}

// Unlinks the source from the manager's lists before its memory goes. The one-shot loop relies on
// a deleted record taking its node out of m_OneShots.
AudioSource::~AudioSource()
{
    m_StartQueueNode.RemoveFromList();
    m_ActiveSourceNode.RemoveFromList();
    // Channels that outlive the source no longer report to it.
    ForEachChannel([](SoundChannelInstance& instance) { instance.m_OwningSource = nullptr; });
    while (!m_OneShots.IsEmpty())
        DeleteWithLabel(DataOf<OneShotRecord>(m_OneShots.First()), kMemAudio);
}

// A negative message ID means there is no message to register for, so the handler is left out.
void AudioSource::InitializeClass()
{
    if (kOnDidAddComponent.messageID >= 0)
        RegisterMessageHandler(kClassID, kOnDidAddComponent, &HandleSourceDidAddComponent, 0);
}

// Visits the main channel and then the one-shots, skipping handles whose instance is gone. Setters
// use it to reach sounds already playing. Stop gathers its one-shots separately, because stopping
// one frees the record being walked.
template<class Function>
void AudioSource::ForEachChannel(Function&& function)
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        function(*instance);
    ForEachInList<OneShotRecord>(m_OneShots, [&function](OneShotRecord& record) {
        if (SoundChannelInstance* instance = record.channel.GetInstance())
            function(*instance);
    });
}

// The index is not checked, so it must be one of the kCurve constants.
AnimationCurve& AudioSource::GetCustomCurve(int index)
{
    return m_Curves[index];
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

// Copies the handles, so the result stays usable while records are deleted. The list is a ring:
// the walk ends when it comes back to the list head.
dynamic_array<SoundChannel> AudioSource::GetOneShotChannels(MemoryLabel label) const
{
    dynamic_array<SoundChannel> channels(label);
    for (ListElement* element = m_OneShots.First(); element != &m_OneShots; element = element->m_Next)
        channels.push_back(DataOf<OneShotRecord>(element)->channel);
    return channels;
}

void AudioSource::AwakeAfterLoad(int mode)
{
    // An inactive source keeps the loaded values without pushing them; Play assigns them once it
    // has a channel.
    if (IsAddedToManager())
        AssignProps();
    if ((mode & kAwakeTakesPosition) != 0)
        m_LastPosition = GetAudioWorldPosition(*this);
    AudioBehaviour::AwakeAfterLoad(mode);
}

// Play refuses a source for which IsAddedToManager is false, so that state must be set before this
// runs.
void AudioSource::AddToManager()
{
    if (m_PlayOnAwake)
        Play(0.0);
}

// Disabling gives up the channel groups and the spatializer as well as the sound; SetupGroups
// builds them again on the next play.
void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
}

// Only an unloaded clip starts loading, so repeated plays do not request its data again in any
// other state.
void AudioSource::PrepareClip(AudioClip* clip)
{
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kUnloaded)
        clip->LoadAudioData();
}

// Has three outcomes. A paused main channel is resumed, a running one is stopped and replaced, and
// with no channel a new one is made. Without a clip, a custom filter on the game object can act as
// the sound instead.
void AudioSource::Play(double delay)
{
    AudioManager* manager = GetEnabledAudioManager();
    if (manager == nullptr)
        return;
    if (!IsAddedToManager())
    {
        WarnWithSource("Can not play a disabled audio source", *this);
        return;
    }
    // Comes before any routing because the dry group may not exist yet: Cleanup releases it
    // whenever the source is disabled.
    SetupGroups();
    AudioClip* clip = GetAudioClip();
    PrepareClip(clip);
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        instance->setChannelGroup(m_DryGroup);
        // Resuming keeps the channel and its position, so both delay and m_StartSample are
        // ignored. If the manager itself is paused, ApplyPauseState keeps the channel silent even
        // though m_Paused is now false.
        if (instance->m_Paused)
        {
            AssignProps();
            m_Paused = false;
            ApplyPauseState();
            return;
        }
        // Replaces only the main sound and lets one-shots ring on. With no one-shots left, this
        // also detaches the script filters, which ApplyFilters puts back below.
        Stop(false);
    }
    if (clip == nullptr)
    {
        if (!PlayFilterAsSound(*manager))
            return;
    }
    else
        m_Channel = clip->CreateChannel(true, 0);
    // Read again because m_Channel was just replaced, either by the clip or by PlayFilterAsSound.
    // A null instance means no channel was obtained, and the play is dropped silently.
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    // Ownership lets the channel report its end to this source, and the destructor and Stop clear
    // it again.
    instance->m_OwningSource = this;
    instance->setChannelGroup(m_DryGroup);
    ApplyFilters();
    AssignProps();
    m_Paused = false;
    instance->SetPositionPCM(m_StartSample);
    // The pause state is not applied on this path: the start, with its delay, is handed to the
    // manager. While the source waits in the start queue, IsPlaying already answers true unless it
    // is paused.
    manager->ScheduleSource(*this, delay);
}

// Plays the first script filter unit as if it were a clip. It returns false when there is no unit,
// when the unit isn't a custom filter, when the listener already holds it, or when the kit can't
// play it. On success m_Channel holds the new channel.
bool AudioSource::PlayFilterAsSound(AudioManager& manager)
{
    dynamic_array<AudioKitDSP*> dsps(kMemAudioTemp);
    // Missing units are created here, so false means the game object has no filter to offer; Play
    // then ends without a warning.
    if (!GetFilterDSPs(dsps, true))
        return false;
    AudioKitDSP* dsp = dsps[0];
    AudioCustomFilter* filter = GetCustomFilterOfDSP(*dsp, "dsp->getUserData((void**)&filter)");
    if (filter == nullptr)
    {
        const GameObject* gameObject = GetGameObjectPtr();
        WarningString(Format("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                             "audiosource (%s).",
                             gameObject != nullptr ? gameObject->GetName() : "")
                          .c_str());
        return false;
    }
    if (filter->m_PlayingListener != nullptr)
    {
        WarnWithSource("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like "
                       "lowpass are instantiated separately, the custom script DSP filter components may only be used "
                       "by either the AudioSource or AudioListener at a time. In this case it was attached to the "
                       "AudioListener first, so it remains connected to this.",
                       *this);
        return false;
    }
    // The link runs both ways: the filter knows which source plays it, and m_PlayingDSP tells
    // ApplyFilters to leave this unit alone. StopPlayingFilter undoes both sides.
    filter->m_PlayingSource = this;
    m_PlayingDSP = dsp;
    // The unit may still sit in the wet group from an earlier ApplyFilters, so it is taken out
    // before it gets a channel of its own.
    CheckAudioKitCall(dsp->Remove(), "m_PlayingDSP->remove()");
    AudioKitSystem& system = *manager.GetFMODSystem();
    AudioKitChannel* channel = nullptr;
    const AudioKitResult result = system.PlayDSP(kFreeChannel, dsp, true, &channel);
    // Running out of channels is reported as a warning; other failures are logged as errors with
    // the kit's own text.
    if (result == kAudioKitErrChannelAlloc)
    {
        WarnWithSource("Ran out of virtual channels. Sound will not be played.", *this);
        return false;
    }
    if (result != kAudioKitOK)
    {
        ReportMessage(Format("Sound could not be played. FMOD Error: %s", AudioKitErrorString(result)).c_str(), 0,
                      __FILE__, __LINE__, kLogModeScriptingError, GetInstanceID());
        return false;
    }
    CheckAudioKitCall(channel->SetMode(kAudioKitSoftware | kAudioKit3D | kAudioKitLoopNormal),
                      "fmodChannel->setMode (mode)");
    // A filter has no sample rate of its own, so its channel runs at the mixer's output rate: with
    // a 48000 Hz mixer the frequency becomes 48000.
    int rate = 0;
    CheckAudioKitCall(
        system.GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr),
        "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    CheckAudioKitCall(channel->SetFrequency(float(rate)), "fmodChannel->setFrequency(samplerate)");
    // The handle is created with an empty sound, since no clip stands behind it, and the kit's
    // channel is put in afterwards.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(channel);
    return true;
}

// The exchange clears m_PlayingDSP before anything else, so Stop can call this every time and a
// second call does nothing. Clearing the filter's back pointer ends this source's claim on it.
void AudioSource::StopPlayingFilter()
{
    AudioKitDSP* dsp = std::exchange(m_PlayingDSP, nullptr);
    if (dsp == nullptr)
        return;
    CheckAudioKitCall(dsp->Remove(), "m_PlayingDSP->remove()");
    if (AudioCustomFilter* filter = GetCustomFilterOfDSP(*dsp, "m_PlayingDSP->getUserData((void**)&filter)"))
        filter->m_PlayingSource = nullptr;
}

// Adds a channel beside those already playing and leaves the main one in place. volumeScale is
// stored on the channel, apart from the source's volume, so later SetVolume calls do not overwrite
// it.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetEnabledAudioManager();
    if (manager == nullptr)
        return;
    if (!IsAddedToManager())
    {
        WarnWithSource("Can not play a disabled audio source", *this);
        return;
    }
    SetupGroups();
    PrepareClip(&clip);
    SoundChannel channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return;
    instance->m_Flags |= SoundChannelInstance::kFlagOneShot;
    instance->m_OneShotVolume = volumeScale;
    instance->UpdateVolume();
    instance->SetLoop(false);
    instance->m_OwningSource = this;
    ApplyFilters();
    if (m_DryGroup != nullptr)
        instance->setChannelGroup(m_DryGroup);
    const AudioKitVector position = ToAudioKitVector(GetAudioWorldPosition(*this));
    instance->set3DAttributes(&position, nullptr);
    // Linked before AssignProps, because the setters find one-shots through this list and would
    // otherwise miss the new channel. OnChannelDestroyed frees the record when the channel ends.
    OneShotRecord* record = NewWithLabel<OneShotRecord>(kMemAudio);
    record->channel = channel;
    m_OneShots.PushFront(record->node);
    AssignProps();
    UpdateChannel(channel);
    manager->AddActiveSource(*this);
    // The pause flag belongs to the whole source, so playing a one-shot also resumes a paused main
    // channel, unless the manager is paused.
    m_Paused = false;
    ApplyPauseState();
}

// Ends the main sound and, if asked, the one-shots. SetAudioClip and Cleanup stop everything,
// while Play passes false to keep the one-shots.
void AudioSource::Stop(bool stopOneShots)
{
    // Cleared so that a later ApplyPauseState does not shift times belonging to a sound that has
    // ended.
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    // A channel the stop did not end is no longer the source's: nothing
    // reaches it through a handle, and it does not report back here.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->m_OwningSource = nullptr;
    m_Channel.ClearTarget();
    m_Channel = SoundChannel();
    if (stopOneShots)
    {
        // A stop frees its record, so the channels are gathered first.
        for (const SoundChannel& channel : GetOneShotChannels(kMemTempAlloc))
        {
            if (SoundChannelInstance* instance = channel.GetInstance())
                instance->Stop();
        }
    }
    StopPlayingFilter();
    // One-shots that are still sounding need the script filters and the manager's updates, so both
    // are given up only when the list is empty.
    if (m_OneShots.IsEmpty())
    {
        dynamic_array<AudioKitDSP*> dsps(kMemAudioTemp);
        // Passing false avoids creating units just to remove them.
        GetFilterDSPs(dsps, false);
        for (AudioKitDSP* dsp : dsps)
            CheckAudioKitCall(dsp->Remove(), "dsp->remove()");
        RemoveFromAudioManager();
    }
}

// Without a manager the nodes are unlinked directly, so the source never stays in a list after
// being stopped.
void AudioSource::RemoveFromAudioManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
    else
    {
        m_ActiveSourceNode.RemoveFromList();
        m_StartQueueNode.RemoveFromList();
    }
}

// A source waiting in the start queue or with one-shots counts as playing unless it is paused.
// After that the main channel decides.
bool AudioSource::IsPlaying() const
{
    if (m_StartQueueNode.IsInList() && !m_Paused)
        return true;
    if (!m_OneShots.IsEmpty() && !m_Paused)
        return true;
    const SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return false;
    bool playing = false;
    if (instance->isPlaying(&playing) != kAudioKitOK)
        return false;
    // The kit's playing flag matters only while m_Paused is set. An unpaused source whose channel
    // the kit still accepts counts as playing.
    if (!m_Paused)
        return true;
    if (!playing)
        return false;
    return !instance->m_Paused;
}

// Setting the same clip again leaves playback untouched. A different one stops the main sound and
// the one-shots, and the new clip waits for a Play call.
void AudioSource::SetAudioClip(AudioClip* clip)
{
    const PPtr<AudioClip> reference(clip);
    if (reference == m_AudioClip)
        return;
    Stop(true);
    m_AudioClip = reference;
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    float channelVolume = m_Volume;
    // With a spatializer, distance attenuation is blended in here according to the spatial blend.
    // Volume 0.8, attenuation 0.5 and blend 0.5 give 0.8 * (1 - 0.5 * 0.5) = 0.6. m_Volume keeps
    // the plain value, so repeated calls do not compound the attenuation.
    if (m_SpatializerData != nullptr)
        channelVolume *= 1.0f + (GetDistanceAttenuation() - 1.0f) * m_SpatializerData->spatialBlend;
    ForEachChannel([channelVolume](SoundChannelInstance& instance) {
        instance.m_Volume = channelVolume;
        instance.UpdateVolume();
    });
}

// A refused value leaves the previous pitch in place, on the source and on its channels.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarnWithSource("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", *this);
        return;
    }
    if (std::isnan(pitch))
    {
        WarnWithSource("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", *this);
        return;
    }
    if (const AudioClip* clip = GetAudioClip())
    {
        // Negative pitch plays backwards, which needs samples that can be read in any order: an
        // uncompressed clip or one decompressed at load.
        if (pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != SampleClip::kDecompressOnLoad)
        {
            WarnWithSource("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                           "supported for AudioClips which are stored in an uncompressed format or will be "
                           "decompressed at load time.",
                           *this);
            return;
        }
        // A clip fed by a download is limited to 0 to 3: a pitch of 5 becomes 3, and a negative
        // pitch that passed the check above becomes 0.
        if (clip->IsFedByDownloadStream())
            pitch = std::clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    ForEachChannel([pitch](SoundChannelInstance& instance) {
        instance.m_Pitch = pitch;
        instance.UpdatePitch();
    });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, kMaxPriority);
    ForEachChannel([this](SoundChannelInstance& instance) { instance.setPriority(m_Priority); });
}

// The setting concerns the main channel. One-shots are forced not to loop, since a looping one
// would not end and free its record.
void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetLoop(loop);
    ForEachInList<OneShotRecord>(m_OneShots, [](OneShotRecord& record) {
        if (SoundChannelInstance* instance = record.channel.GetInstance())
            instance->SetLoop(false);
    });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([mute](SoundChannelInstance& instance) { instance.setMute(mute); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::max(distance, 0.0f);
    ForEachChannel(
        [this](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

// The maximum never drops below the minimum: with a minimum of 10, asking for 5 stores 10.
void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = std::max(distance, m_MinDistance);
    ForEachChannel(
        [this](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::clamp(level, 0.0f, kMaxDopplerLevel);
    ForEachChannel([this](SoundChannelInstance& instance) { instance.set3DDopplerLevel(m_DopplerLevel); });
}

// Rebuilds only when the wish and the existing unit disagree, so AssignProps can call this
// repeatedly at little cost.
void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
        SetupGroups();
}

// Sends the stored values through their own setters, which clamp them and forward them to live
// channels. The minimum distance comes before the maximum, which is clamped against it.
void AudioSource::AssignProps()
{
    ApplyOutputGroups();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    // Clamped before UpdateAllChannels, which is what sends the pan to the channels.
    m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);
    UpdateAllChannels();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetSpatialize(m_Spatialize);
}

// The data pointer was handed out together with the unit, so it is dropped before the release and
// nothing writes through it afterwards.
void AudioSource::ReleaseSpatializer()
{
    m_SpatializerData = nullptr;
    if (AudioKitDSP* dsp = std::exchange(m_SpatializerDSP, nullptr))
        dsp->Release();
}

// Creates only what is missing, so it can be called before each play. It also brings the
// spatializer in line with m_Spatialize, then renews the routing and the channel values.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetEnabledAudioManager();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    AudioKitSystem& system = *manager->GetFMODSystem();
    if (m_DryGroup == nullptr)
        CheckAudioKitCall(system.CreateChannelGroup("ASrcDryGroup", &m_DryGroup),
                          "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (m_WetGroup == nullptr)
        CheckAudioKitCall(system.CreateChannelGroup("ASrcWetGroup", &m_WetGroup),
                          "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr)
    {
        AudioEffectHolder* spatializer = manager->GetSpatializerEffect();
        if (spatializer == nullptr)
            WarningString(
                "Failed to initialize spatializer. No plugin has been selected. Please check that the project "
                "audio settings and the plugin importer settings have been set up correctly.");
        else
        {
            void* data = nullptr;
            m_SpatializerDSP = CreateEffectDSP(*spatializer, system, nullptr, nullptr, &data);
            m_SpatializerData = static_cast<AudioSpatializerData*>(data);
            // On the dry group the spatializer treats the main channel and the one-shots together,
            // ahead of the script filters in the wet group. It therefore still works when
            // m_BypassEffects skips the wet group.
            if (m_SpatializerDSP != nullptr && m_DryGroup != nullptr)
                m_DryGroup->AddDSP(m_SpatializerDSP, nullptr);
        }
    }
    ApplyOutputGroups();
    // Pan, spread and volume depend on whether a spatializer exists, so playing channels are
    // refreshed after a change.
    UpdateAllChannels();
}

// Two flags choose the output: bypassing listener effects selects a NoFX group, ignoring listener
// volume an IgnoreVolume one. With neither set the output is FX_UseVolume. Groups are moved only
// when their parent differs.
void AudioSource::ApplyOutputGroups()
{
    const AudioManager* manager = GetEnabledAudioManager();
    if (manager == nullptr || m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    // Stand-in: no mixer class exists in this build, so the output is always
    // one of the listener's groups.
    AudioKitChannelGroup* output = m_BypassListenerEffects
                                       ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                                                 : manager->GetChannelGroup_NoFX_UseVolume())
                                       : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                                                 : manager->GetChannelGroup_FX_UseVolume());
    if (output == nullptr)
        return;
    AudioKitChannelGroup* parent = nullptr;
    CheckAudioKitCall(m_DryGroup->GetParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)");
    // Bypassing effects connects the dry group straight to the output, so filters in the wet group
    // are not heard while staying attached for later.
    if (m_BypassEffects)
    {
        if (parent != output)
            CheckAudioKitCall(output->AddGroup(m_DryGroup), "newParentGroup->addGroup(m_dryGroup)");
        return;
    }
    if (parent != m_WetGroup)
        CheckAudioKitCall(m_WetGroup->AddGroup(m_DryGroup), "m_wetGroup->addGroup(m_dryGroup)");
    // Reset so that the dry group's answer can't be taken for the wet group's.
    parent = nullptr;
    CheckAudioKitCall(m_WetGroup->GetParentGroup(&parent), "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != output)
        CheckAudioKitCall(output->AddGroup(m_WetGroup), "newParentGroup->addGroup(m_wetGroup)");
}

void AudioSource::ApplyFilters()
{
    if (m_WetGroup == nullptr)
        return;
    dynamic_array<AudioKitDSP*> dsps(kMemAudioTemp);
    GetFilterDSPs(dsps, true);
    for (AudioKitDSP* dsp : dsps)
    {
        // This unit is the sound source of the main channel; removing it here would cut it off
        // from that channel.
        if (dsp == m_PlayingDSP)
            continue;
        // Removing a unit before adding it lets this run again and again without attaching it
        // twice.
        CheckAudioKitCall(dsp->Remove(), "dsp->remove()");
        CheckAudioKitCall(m_WetGroup->AddDSP(dsp, nullptr), "m_wetGroup->addDSP(dsp, 0)");
    }
}

// The result looks at the whole array, so pass an empty one if true is to mean that this game
// object has filters. With create false, only existing units are wanted.
bool AudioSource::GetFilterDSPs(dynamic_array<AudioKitDSP*>& dsps, bool create)
{
    GetScriptFilterDSPs(*this, create, dsps);
    return !dsps.empty();
}

// Combines the manager's pause with the source's own. m_PauseClock holds the clock at which the
// manager's pause began, with 0 meaning none, so repeated calls during one pause keep the first
// value.
void AudioSource::ApplyPauseState()
{
    const AudioManager* manager = GetAudioManagerPtr();
    const bool managerPause = manager != nullptr && manager->IsPaused(m_IgnoreListenerPause);
    const uint64_t now = manager != nullptr ? manager->GetDSPClock() : 0;
    if (managerPause)
    {
        if (m_PauseClock == 0)
            m_PauseClock = now;
    }
    else if (m_PauseClock != 0)
    {
        // Scheduled times are absolute clock ticks and the clock runs on during a pause. Paused at
        // 1000 and resumed at 5000, a start set for 6000 moves to 10000. The source's own pause
        // does not shift them.
        if (m_HasScheduledStart || m_HasScheduledEnd)
            ShiftScheduledTimes(now - m_PauseClock);
        m_PauseClock = 0;
    }
    const bool paused = managerPause || m_Paused;
    ForEachChannel([paused](SoundChannelInstance& instance) {
        instance.m_Paused = paused;
        instance.UpdatePauseState();
    });
}

// The kit takes the 64-bit tick as two 32-bit halves: 0x100000002 is sent as high 1 and low 2.
// Without a main channel nothing is scheduled and the flag is not set.
void AudioSource::SetScheduledStart(uint64_t dspTick)
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    CheckAudioKitCall(instance->setDelay(kAudioKitDelayDSPClockStart, unsigned(dspTick >> 32), unsigned(dspTick)),
                      "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Orvex_HiWord(startTime), "
                      "Orvex_LoWord(startTime))");
    m_HasScheduledStart = true;
}

void AudioSource::ShiftScheduledTimes(uint64_t ticks)
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    const struct
    {
        bool scheduled;
        AudioKitDelayType type;
    } kDelays[] = {{m_HasScheduledStart, kAudioKitDelayDSPClockStart}, {m_HasScheduledEnd, kAudioKitDelayDSPClockEnd}};
    for (const auto& delay : kDelays)
    {
        // A delay that was not scheduled is skipped, since adding ticks to it would turn it into a
        // real start or end time.
        if (!delay.scheduled)
            continue;
        unsigned high = 0;
        unsigned low = 0;
        instance->getDelay(delay.type, &high, &low);
        // The halves are joined before the addition so that a carry reaches the high part: high 0,
        // low 0xFFFFFFFF plus 1 tick becomes high 1, low 0.
        const uint64_t shifted = ((uint64_t(high) << 32) | low) + ticks;
        instance->setDelay(delay.type, unsigned(shifted >> 32), unsigned(shifted));
    }
}

// Called when a channel ends. For the main channel it resets the handle, the schedule flags and
// the queue entry; otherwise it frees the matching one-shot record.
void AudioSource::OnChannelDestroyed(const SoundChannel& channel)
{
    // The instance check keeps an empty handle from being matched with an empty m_Channel.
    if (channel.GetInstance() != nullptr && channel == m_Channel)
    {
        m_Channel.ClearTarget();
        m_Channel = SoundChannel();
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        m_StartQueueNode.RemoveFromList();
        return;
    }
    StuckLoopGuard guard;
    for (ListElement* element = m_OneShots.First(); element != &m_OneShots;)
    {
        guard.Check();
        OneShotRecord* record = DataOf<OneShotRecord>(element);
        // Advanced before the delete, because the node is part of the record.
        element = element->m_Next;
        if (record->channel == channel)
            DeleteWithLabel(record, kMemAudio);
    }
}

// Goes from the sound outwards: channels stop first, then filter units and spatializer are
// released, and the groups that held them go last. The exchanges null the group pointers, so
// SetupGroups will create new ones and ApplyFilters does nothing until then.
void AudioSource::Cleanup()
{
    Stop(true);
    // The script filters of the game object lose their units; the next play
    // makes them again.
    dynamic_array<AudioKitDSP*> dsps(kMemAudioTemp);
    GetFilterDSPs(dsps, false);
    for (AudioKitDSP* dsp : dsps)
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(*dsp, "dsp->getUserData((void**)&filter)"))
            filter->Cleanup();
    ReleaseSpatializer();
    if (AudioKitChannelGroup* group = std::exchange(m_DryGroup, nullptr))
        CheckAudioKitCall(group->Release(), "m_dryGroup->release()");
    if (AudioKitChannelGroup* group = std::exchange(m_WetGroup, nullptr))
        CheckAudioKitCall(group->Release(), "m_wetGroup->release()");
}

int AudioSource::GetVelocityUpdateMode()
{
    // Zero means not decided yet. Without a manager or game object it stays zero and is looked up
    // again on the next call; once found, the mode is reused.
    if (m_VelocityUpdateMode == 0)
    {
        const AudioManager* manager = GetAudioManagerPtr();
        const GameObject* gameObject = GetGameObjectPtr();
        if (manager != nullptr && gameObject != nullptr)
            m_VelocityUpdateMode = manager->GetVelocityUpdateMode(*gameObject);
    }
    return m_VelocityUpdateMode;
}

// Update and FixedUpdate are split by velocity mode, so the source is refreshed in the step chosen
// for its game object rather than in both.
void AudioSource::Update()
{
    if (GetVelocityUpdateMode() == AudioManager::kVelocityUpdateFrame && IsAddedToManager())
        UpdateAllChannels();
}

void AudioSource::FixedUpdate()
{
    if (GetVelocityUpdateMode() == AudioManager::kVelocityUpdateFixed && IsAddedToManager())
        UpdateAllChannels();
}

void AudioSource::UpdateAllChannels()
{
    ForEachInList<OneShotRecord>(m_OneShots, [this](OneShotRecord& record) { UpdateChannel(record.channel); });
    if (m_Channel.IsValid())
        UpdateChannel(m_Channel);
}

// Measures to the manager's first listener. With no manager or listener the distance is 0, as if
// the source sat on the listener.
float AudioSource::GetListenerDistance(const Vector3f& position) const
{
    const AudioManager* manager = GetAudioManagerPtr();
    const IAudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    return listener != nullptr ? Magnitude(position - listener->GetLastPosition()) : 0.0f;
}

// Refreshes one channel from the transform and the distance curves. The instance check here also
// covers the pan and reverb helpers, which use the instance without testing it.
void AudioSource::UpdateChannel(const SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return;
    bool playing = false;
    // Called for its result: an invalid handle means the kit has already given up the channel. The
    // playing value itself is not used.
    if (instance->isPlaying(&playing) == kAudioKitErrInvalidHandle)
        return;
    const Vector3f position = GetAudioWorldPosition(*this);
    // Stand-in: no physics body class exists, so the velocity is always the
    // displacement since the last update.
    const Vector3f velocity = (position - m_LastPosition) * GetAudioInverseDeltaTime();
    // Velocity is displacement times the inverse time step: 0.1 units at 50 steps per second gives
    // 5 units per second.
    const AudioKitVector kitPosition = ToAudioKitVector(position);
    const AudioKitVector kitVelocity = ToAudioKitVector(velocity);
    instance->set3DAttributes(&kitPosition, &kitVelocity);
    const float distance = GetListenerDistance(position);
    UpdateLowPass(distance);
    UpdatePanAndSpread(channel, distance);
    UpdateReverbMix(channel, distance);
    UpdateSpatializerMatrices();
    m_LastPosition = position;
    // Comes last because it uses the spatial blend that UpdatePanAndSpread has just written. It
    // sets the volume of the source's other channels too.
    SetVolume(m_Volume);
}

// Curves run over distance as a fraction of the maximum: 25 of 100 is read at 0.25. Without keys
// the result is 0. A single key, or a maximum of 0, gives the first key's value, which also avoids
// dividing by zero.
float AudioSource::EvaluateDistanceCurve(int curve, float distance) const
{
    const AnimationCurve& values = m_Curves[curve];
    if (values.GetKeyCount() == 0)
        return 0.0f;
    if (m_MaxDistance > 0.0f && values.GetKeyCount() != 1)
        return values.EvaluateWithoutCache(distance / m_MaxDistance);
    return values.GetKeys()[0].value;
}

void AudioSource::UpdateLowPass(float)
{
    // Stand-in: no low-pass filter component class (or a class derived from
    // it) is registered, so no game object has one whose cutoff to set.
}

void AudioSource::UpdatePanAndSpread(const SoundChannel& channel, float distance)
{
    SoundChannelInstance& instance = *channel.GetInstance();
    const float blend = std::clamp(EvaluateDistanceCurve(kCurvePanLevel, distance), 0.0f, 1.0f);
    const float spreadValue = EvaluateDistanceCurve(kCurveSpread, distance);
    // Maps the curve's 0 to 1 range to degrees, so 0.25 becomes 90, and values outside it are held
    // at 0 or 360.
    const float spread = spreadValue < 0.0f ? 0.0f : (spreadValue > 1.0f ? 360.0f : spreadValue * 360.0f);
    const float pan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    if (m_SpatializerDSP != nullptr)
    {
        // The plugin pans and spreads, not the kit.
        CheckAudioKitCall(instance.set3DPanLevel(0.0f), "channel->set3DPanLevel (0.0f)");
        CheckAudioKitCall(instance.set3DSpread(kSpatializerSpread), "channel->set3DSpread (180.0f)");
        CheckAudioKitCall(instance.setPan(0.0f), "channel->setPan (0.0f)");
    }
    else
    {
        CheckAudioKitCall(instance.set3DPanLevel(blend), "channel->set3DPanLevel (spatialBlendLevel)");
        CheckAudioKitCall(instance.set3DSpread(spread), "channel->set3DSpread (spread * 360.0f)");
        CheckAudioKitCall(instance.setPan(pan), "channel->setPan (stereoPan)");
    }
    // The plugin receives the real blend, spread and pan here, in place of the neutral values the
    // kit was given.
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialBlend = blend;
        m_SpatializerData->spread = spread;
        m_SpatializerData->stereoPan = pan;
    }
}

void AudioSource::UpdateReverbMix(const SoundChannel& channel, float distance)
{
    SoundChannelInstance& instance = *channel.GetInstance();
    const float mix = m_BypassReverbZones
                          ? 0.0f
                          : std::clamp(EvaluateDistanceCurve(kCurveReverbZoneMix, distance), 0.0f, kMaxReverbZoneMix);
    // The current properties are read first so that writing them back changes only the room level.
    AudioKitReverbChannelProperties properties{};
    CheckAudioKitCall(instance.getReverbProperties(&properties), "channel->getReverbProperties (&props)");
    // Converts the mix to hundredths of a decibel. Above 1 it is linear: 1.1 gives 1000, or +10
    // dB. Between 0 and 1 it is logarithmic: 0.5 gives -602, about -6 dB, and 1 gives 0. The two
    // parts meet at 0.
    if (mix > 1.0f)
        properties.room = int((mix - 1.0f) * kReverbLevelScale);
    else if (mix > 0.0f)
        properties.room = int(2000.0f * std::log10(mix));
    else
        properties.room = kSilentReverbLevel;
    CheckAudioKitCall(instance.setReverbProperties(&properties), "channel->setReverbProperties(&props)");
    if (m_SpatializerData != nullptr)
        m_SpatializerData->reverbZoneMix = mix;
}

// Gives the plugin the source's local-to-world matrix and the listener's world-to-local one. It
// needs both the unit and its data, and leaves the old matrices in place when there is no
// transform.
void AudioSource::UpdateSpatializerMatrices()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr)
        return;
    const Transform* transform = GetAudioTransform(*this);
    if (transform == nullptr)
        return;
    const Matrix4x4f sourceMatrix = transform->GetLocalToWorldMatrix();
    std::memcpy(m_SpatializerData->sourceMatrix, sourceMatrix.m_Data, sizeof(sourceMatrix.m_Data));
    const AudioManager* manager = GetAudioManagerPtr();
    const IAudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    // Without a listener, the source's own matrix fills this field as well.
    const float* listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix().m_Data : sourceMatrix.m_Data;
    std::memcpy(m_SpatializerData->listenerMatrix, listenerMatrix, sizeof(m_SpatializerData->listenerMatrix));
}

// Turns a distance into a gain from 0 to 1 by the rolloff mode. A mode not handled below keeps the
// initial gain of 1.
float AudioSource::CalculateRolloff(float distance) const
{
    const AudioManager* manager = GetAudioManagerPtr();
    const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
        // The scale stretches only the part beyond the minimum distance. With minimum 1, scale 2
        // and distance 3, the distance becomes 1 + 2 * 2 = 5 and the gain 1 / 5 = 0.2.
        if (scale != 1.0f && m_MinDistance < distance)
            distance = m_MinDistance + scale * (distance - m_MinDistance);
        gain = m_MinDistance / std::max(distance, kMinimumRolloffDistance);
        break;
    case kRolloffLinear:
        // Falls from 1 at the minimum to 0 at the maximum: with 10 and 110, distance 60 gives 50 /
        // 100 = 0.5. Equal distances would divide by zero, so the gain then stays 1.
        if (m_MaxDistance - m_MinDistance > 0.0f)
            gain = (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance);
        break;
    case kRolloffCustom:
        // An empty curve is silent, whereas a maximum distance of 0 leaves the gain at 1.
        if (m_MaxDistance > 0.0f)
            gain = m_Curves[kCurveRolloff].GetKeyCount() == 0
                       ? 0.0f
                       : m_Curves[kCurveRolloff].EvaluateWithoutCache(distance / m_MaxDistance);
        break;
    default: break;
    }
    // Needed because the formulas leave the range: linear rolloff is negative beyond the maximum,
    // and both built-in modes exceed 1 inside the minimum.
    return std::clamp(gain, 0.0f, 1.0f);
}

// Starts from the rolloff gain and lets the spatializer replace it. Without a callback or state,
// or when the callback returns anything but 0, the rolloff gain stands.
float AudioSource::GetDistanceAttenuation() const
{
    const float distance = GetListenerDistance(GetAudioWorldPosition(*this));
    float attenuation = CalculateRolloff(distance);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr &&
        m_SpatializerData->distanceAttenuation != nullptr)
    {
        void* state = nullptr;
        if (m_SpatializerDSP->GetUserData(&state) == kAudioKitOK && state != nullptr)
        {
            float out = 0.0f;
            if (m_SpatializerData->distanceAttenuation(static_cast<AudioEffectState*>(state), &out, distance,
                                                       attenuation) == 0)
                attenuation = out;
        }
    }
    return attenuation;
}
