#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
// The loader's awake bit that keeps a clip's current sound.
constexpr int kAwakeKeepsSound = 0x20;
// Compression formats the kit decodes in hardware.
bool IsHardwareDecoded(int compressionFormat)
{
    return compressionFormat == 4 || compressionFormat == 5 || compressionFormat == 8;
}

bool IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}
} // namespace

SampleClip::SampleClip(MemoryLabel label) : NamedObject(label) {}

SampleClip::~SampleClip() = default;

void SampleClip::CleanupBeforeDelete()
{
    m_ModifiedClipNode.RemoveFromList();
    NamedObject::CleanupBeforeDelete();
}

int SampleClip::GetEffectiveLoadType() const
{
    if (m_Channels < 3)
        return m_LoadType == kStreaming && m_Length < 0.5f ? int(kCompressedInMemory) : m_LoadType;
    return m_LoadType == kCompressedInMemory && m_CompressionFormat != 0 ? int(kStreaming) : m_LoadType;
}

AudioKitMode SampleClip::GetSoundMode() const
{
    AudioKitMode mode = kAudioKit3D | kAudioKitLoopNormal |
                        (IsHardwareDecoded(m_CompressionFormat) ? kAudioKitHardware : kAudioKitSoftware);
    if (m_IsTrackerFormat)
        mode |= kAudioKitAccurateTime;
    else if (m_LoadInBackground)
        mode |= kAudioKitNonBlocking;
    switch (GetEffectiveLoadType())
    {
    case kStreaming: return mode | kAudioKitCreateStream;
    case kCompressedInMemory: return mode | kAudioKitCreateCompressedSample;
    case kDecompressOnLoad: return mode | kAudioKitCreateSample;
    default: return 0;
    }
}

void SampleClip::CreateSoundFromResource()
{
    if (IsAudioDisabled() || !(m_PreloadAudioData || m_LoadedOnDemand) || m_Resource.m_Source.empty())
        return;
    SoundManager* sounds = GetSoundManager();
    const AudioKitMode mode = GetSoundMode();
    if (sounds == nullptr || mode == 0)
        return;
    // A clip's sound is its own unless the stored tracker music is kept
    // compressed or the sound streams: then every channel opens it again.
    uint32_t flags = 0;
    if (m_IsTrackerFormat)
    {
        if (m_LoadType == kCompressedInMemory)
            flags = kSoundHandleInstancePerChannel;
        if (m_LoadInBackground)
            ReportMessage("At present background loading of tracked music files is not supported and will therefore "
                          "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                          "when the scene is initialized.",
                          0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    }
    if (GetEffectiveLoadType() == kStreaming)
        flags = kSoundHandleInstancePerChannel;
    m_Sound = sounds->GetHandle(m_Resource, m_SubsoundIndex, mode, flags, PPtr<SampleClip>(this));
}

bool SampleClip::LoadAudioData()
{
    if (IsAudioDisabled())
        return true;
    if (m_LoadedOnDemand || m_PreloadAudioData)
        return false;
    m_LoadedOnDemand = true;
    CreateSoundFromResource();
    if (SoundManager* sounds = GetSoundManager())
        sounds->RegisterModifiedClip(*this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (IsAudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        ReportMessage("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().", 0,
                      __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (!m_LoadedOnDemand)
        return false;
    const SoundHandle::LoadState state = m_Sound->GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        ReportMessage("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                      "some scripts may be doing too many dynamic load/unload operations which will negatively "
                      "affect performance.",
                      0, __FILE__, __LINE__, kLogModeScriptingWarning, GetInstanceID());
    m_LoadedOnDemand = false;
    if (SoundManager* sounds = GetSoundManager())
        sounds->UnloadDynamicClip(this);
    m_Sound.Release();
    return true;
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (IsAudioDisabled())
        return SoundHandle::kUnloaded;
    return m_Sound->GetLoadState();
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (IsAudioDisabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        CreateSoundFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0)
        CheckAudioKitCall(
            channel->setDelay(kAudioKitDelayDSPClockStart, unsigned(startTime >> 32), unsigned(startTime)),
            "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Orvex_HiWord(startTime), "
            "Orvex_LoWord(startTime))");
    return channel;
}

void AudioClip::CleanupBeforeDelete()
{
    m_Sound.Release();
    SampleClip::CleanupBeforeDelete();
}

void AudioClip::AwakeAfterLoad(int mode)
{
    SampleClip::AwakeAfterLoad(mode);
    if ((mode & kAwakeKeepsSound) == 0)
        ReloadSound();
}

bool AudioClip::ReloadSound()
{
    if (IsAudioDisabled())
        return false;
    m_Sound.Release();
    CreateSoundFromResource();
    return m_Sound.IsValid();
}

void AudioClip::ReloadFromDisk()
{
    m_ModifiedClipNode.RemoveFromList();
    PersistentManager* persistent = GetPersistentManager();
    if (IsPersistent() && persistent != nullptr)
        persistent->ReloadFromDisk(*this);
    else
        ReloadSound();
}

float AudioClip::GetLength() const
{
    return m_Length;
}
