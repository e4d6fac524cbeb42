#include "Runtime/Audio/AudioClip.h"

#include "Classes/WWW.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace
{
// The loader's awake bit that keeps a clip's current sound.
constexpr int kAwakeKeepsSound = 0x20;
// Compression formats the kit decodes in hardware.
bool IsHardwareDecoded(int compressionFormat)
{
    return compressionFormat == 4 || compressionFormat == 5 || compressionFormat == 8;
}

// Guards the queues of every run-time clip: the kit reads them on its own thread.
std::mutex gAudioClipQueueMutex;

// Reports an operation of a run-time clip asked of a clip read from a file.
void ReportNotLegacy(const char* signature)
{
    ReportMessage(Format("Trying to call %s on non-legacy AudioClip!", signature).c_str(), 0, __FILE__, __LINE__,
                  kLogModeError, 0);
}

bool IsTrackerType(AudioKitSoundType type)
{
    return type == kAudioKitSoundTypeIT || type == kAudioKitSoundTypeMOD || type == kAudioKitSoundTypeS3M ||
           type == kAudioKitSoundTypeXM;
}

bool IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}

// The clip of a sound the sound manager made, looked up from a kit thread:
// null when the sound's user data is not the manager's record of a sound or
// its clip is gone.
AudioClip* ClipOfSound(AudioKitSound* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->GetUserData(&userData) != kAudioKitOK || userData == nullptr)
        return nullptr;
    const auto* record = static_cast<const SoundUserDataGeneric<SoundHandle::Instance>*>(userData);
    if (record->tag != SoundUserDataGeneric<SoundHandle::Instance>::GetTag() || record->owner == nullptr)
        return nullptr;
    Object* clip =
        InstanceIDToObjectThreadSafe(record->owner->GetClip().GetInstanceID(), kInstanceIDToObjectThreadSafe);
    return clip != nullptr && clip->GetClassID() == AudioClip::kClassID ? static_cast<AudioClip*>(clip) : nullptr;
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

bool SampleClip::ReloadSound()
{
    if (IsAudioDisabled())
        return false;
    m_Sound.Release();
    CreateSoundFromResource();
    return m_Sound.IsValid();
}

void SampleClip::ReloadFromDisk()
{
    m_ModifiedClipNode.RemoveFromList();
    PersistentManager* persistent = GetPersistentManager();
    if (IsPersistent() && persistent != nullptr)
        persistent->ReloadFromDisk(*this);
    else
        ReloadSound();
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

AudioClipLegacyData::~AudioClipLegacyData()
{
    if (stream != nullptr)
        stream->Release();
    if (scriptClip != 0)
        ScriptGCHandleFree(scriptClip);
}

AudioClip::~AudioClip() = default;

void AudioClip::CleanupBeforeDelete()
{
    m_Sound.Release();
    // The clip's sound is gone, so nothing reads the stream any more.
    if (m_Legacy != nullptr && m_Legacy->stream != nullptr)
    {
        m_Legacy->stream->Release();
        m_Legacy->stream = nullptr;
    }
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
    if (m_Legacy == nullptr)
        return SampleClip::ReloadSound();
    if (IsAudioDisabled())
        return false;
    m_Sound.Release();
    m_Sound = CreateLegacySound();
    if (!m_Sound.IsValid())
        return false;
    m_Legacy->state = 0;
    return true;
}

bool AudioClip::InitStream(WWW& stream, bool asStream, bool compressed, AudioKitSoundType soundType)
{
    m_Legacy = std::make_unique<AudioClipLegacyData>();
    const std::string url = stream.GetUrl();
    if (soundType == kAudioKitSoundTypeUnknown)
    {
        const size_t dot = url.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : url.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        soundType = GetFormatFromExtension(extension.c_str());
        if (soundType == kAudioKitSoundTypeUnknown)
        {
            ReportMessage(
                Format("Unable to determine the audio type from the URL (%s) . Please specify the type.", url.c_str())
                    .c_str(),
                0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
    }
    if (asStream && IsTrackerType(soundType))
    {
        ReportMessage("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                      "before they can play.",
                      0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (soundType == kAudioKitSoundTypeOggVorbis)
    {
        const size_t dot = url.rfind('.');
        ReportMessage(Format("Streaming of '%s' on this platform is not supported",
                             dot == std::string::npos ? "" : url.c_str() + dot + 1)
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    m_Legacy->soundType = soundType;
    stream.Retain();
    m_Legacy->stream = &stream;
    m_Legacy->fed = true;
    m_Legacy->asStream = asStream;
    m_Legacy->compressed = compressed;
    m_Legacy->queue.reserve(65536);
    ReloadSound();
    return true;
}

bool AudioClip::InitQueue(const void* source)
{
    m_Legacy = std::make_unique<AudioClipLegacyData>();
    m_Legacy->queueSource = source;
    m_Legacy->fed = true;
    m_Legacy->queue.reserve(65536);
    return ReloadSound();
}

bool AudioClip::QueueAudioData(const void* data, unsigned length)
{
    if (m_Legacy == nullptr || m_Legacy->queueSource == nullptr)
    {
        ReportMessage("AudioClip::QueueAudioData needs a clip fed through its queue", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        return false;
    }
    std::lock_guard<std::mutex> lock(gAudioClipQueueMutex);
    dynamic_array<uint8_t>& queue = m_Legacy->queue;
    const size_t queued = queue.size();
    queue.resize(queued + length);
    if (length > 0)
        std::memcpy(queue.data() + queued, data, length);
    return true;
}

bool AudioClip::InitScriptCallbacks(ScriptObject* scriptClip, int sampleCount, int channels, int frequency, bool stream)
{
    // The kit is told the sound's size in bytes as one 32-bit number.
    constexpr uint64_t kMaxSoundBytes = UINT32_MAX;
    if (sampleCount <= 0 || channels <= 0 || frequency <= 0 ||
        uint64_t(sampleCount) * uint64_t(channels) * sizeof(float) > kMaxSoundBytes)
    {
        ReportMessage(Format("AudioClip: %d samples of %d channels at %d Hz do not make a sound", sampleCount, channels,
                             frequency)
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    m_Legacy = std::make_unique<AudioClipLegacyData>();
    m_Legacy->soundType = kAudioKitSoundTypeUser;
    m_Legacy->format = kAudioKitFormatPCMFloat;
    m_Legacy->scriptCallbacks = true;
    m_Legacy->sampleCount = sampleCount;
    m_Legacy->scriptStream = stream;
    if (scriptClip != nullptr)
    {
        m_Legacy->scriptClip = ScriptGCHandleNew(scriptClip);
        ScriptClass* klass = ScriptObjectClass(scriptClip);
        m_Legacy->pcmReader = ScriptClassFindMethod(klass, "InvokePCMReadCallback", 1);
        m_Legacy->pcmSetPosition = ScriptClassFindMethod(klass, "InvokePCMSetPositionCallback", 1);
    }
    m_Frequency = frequency;
    m_Channels = channels;
    return ReloadSound();
}

SoundHandle AudioClip::CreateLegacySound()
{
    AudioManager* manager = GetAudioManagerPtr();
    SoundManager* sounds = GetSoundManager();
    if (manager == nullptr || sounds == nullptr)
        return SoundHandle();
    if (m_Legacy->scriptCallbacks)
        return CreateScriptSound(*sounds);
    if (!m_Legacy->fed)
        return SoundHandle();
    AudioKitSound* sound = nullptr;
    if (m_Legacy->stream != nullptr)
    {
        if (!m_Legacy->asStream && m_Legacy->stream->GetProgress() != 1.0f)
            return SoundHandle();
        sound = manager->CreateFMODSoundFromStream(m_Legacy->stream, m_Legacy->soundType, m_Legacy->format, m_Frequency,
                                                   m_Channels, m_Legacy->asStream, m_Legacy->compressed);
    }
    else if (m_Legacy->queueSource != nullptr)
        sound = manager->CreateFMODSoundFromQueue(&AudioClip::pcmread, this);
    if (sound == nullptr)
        return SoundHandle();
    return sounds->GetHandleFromFMODSound(sound, 0, PPtr<SampleClip>(this));
}

SoundHandle AudioClip::CreateScriptSound(SoundManager& sounds)
{
    AudioKitCreateSoundInfo info{};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = m_Legacy->soundType;
    info.format = m_Legacy->format;
    info.defaultfrequency = m_Frequency;
    info.numchannels = m_Channels;
    info.length = unsigned(m_Channels) * unsigned(m_Legacy->sampleCount) * sizeof(float);
    info.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    info.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    const AudioKitMode mode = kAudioKitOpenUser | kAudioKitSoftware | kAudioKit3D | kAudioKitLoopNormal |
                              (m_Legacy->scriptStream ? kAudioKitCreateStream : kAudioKitCreateSample);
    SoundHandle sound;
    CheckAudioKitCall(sounds.createSound(GetName(), mode, &info, sound, 0, PPtr<SampleClip>(this)),
                      "GetSoundManager()->createSound(GetName(), mode, &exinfo, m_Sound, 0, this)");
    return sound;
}

bool AudioClip::GetQueuedAudioData(void** destination, unsigned length)
{
    if (m_Legacy == nullptr)
    {
        ReportNotLegacy("bool AudioClip::GetQueuedAudioData(void **, unsigned int)");
        return false;
    }
    std::lock_guard<std::mutex> lock(gAudioClipQueueMutex);
    dynamic_array<uint8_t>& queue = m_Legacy->queue;
    if (queue.size() < length)
        return false;
    memcpy(*destination, queue.data(), length);
    queue.erase(queue.begin(), queue.begin() + length);
    return true;
}

AudioKitResult AudioClip::pcmread(AudioKitSound* sound, void* data, unsigned length)
{
    void* userData = nullptr;
    if (sound != nullptr)
        sound->GetUserData(&userData);
    auto* clip = static_cast<AudioClip*>(userData);
    if (clip == nullptr)
        return kAudioKitErrFileNotFound;
    if (clip->m_Legacy == nullptr)
    {
        ReportNotLegacy("static FMOD_RESULT AudioClip::pcmread(FMOD_SOUND *, void *, unsigned int)");
        return kAudioKitErrFileNotFound;
    }
    return clip->GetQueuedAudioData(&data, length) ? kAudioKitOK : kAudioKitErrNotReady;
}

AudioKitResult AudioClip::ScriptPCMReadCallback(AudioKitSound* sound, void* data, unsigned length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return kAudioKitErrFileEOF;
    if (clip->m_Legacy == nullptr)
    {
        ReportNotLegacy("static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
        return kAudioKitErrFileEOF;
    }
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || clip->m_Legacy->scriptClip == 0 || !clip->m_Legacy->pcmReader)
        return kAudioKitOK;
    ScriptAudioBuffers& buffers = manager->GetScriptAudioBuffers();
    buffers.AttachCallingThread();
    MutexLock lock(buffers.GetPCMLock());
    ScriptArray* array = buffers.GetPCMReadArray(int(length / sizeof(float)));
    if (array == nullptr)
        return kAudioKitOK;
    ScriptingInvocation invocation(clip->m_Legacy->pcmReader);
    invocation.m_Object = ScriptGCHandleTarget(clip->m_Legacy->scriptClip);
    invocation.m_ContextInstanceID = clip->GetInstanceID();
    invocation.m_Arguments.AddArray(array);
    ScriptException* exception = nullptr;
    invocation.Invoke(&exception);
    // Without a script domain the array may be shorter than the request:
    // only what it holds is copied.
    const size_t held = size_t(ScriptArrayLength(array)) * sizeof(float);
    if (exception == nullptr && held > 0)
        std::memcpy(data, ScriptArrayElementAddress(array, 0, sizeof(float)), std::min<size_t>(length, held));
    return kAudioKitOK;
}

AudioKitResult AudioClip::ScriptPCMSetPositionCallback(AudioKitSound* sound, int, unsigned position, AudioKitTimeUnit)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return kAudioKitErrFileCouldNotSeek;
    if (clip->m_Legacy == nullptr)
    {
        ReportNotLegacy("static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, "
                        "FMOD_TIMEUNIT)");
        return kAudioKitErrFileCouldNotSeek;
    }
    if (clip->m_Legacy->scriptClip == 0 || !clip->m_Legacy->pcmSetPosition)
        return kAudioKitOK;
    ScriptingInvocation invocation(clip->m_Legacy->pcmSetPosition);
    invocation.m_Object = ScriptGCHandleTarget(clip->m_Legacy->scriptClip);
    invocation.m_ContextInstanceID = clip->GetInstanceID();
    invocation.m_Arguments.AddInt(int32_t(position));
    ScriptException* exception = nullptr;
    invocation.Invoke(&exception);
    return kAudioKitOK;
}

float AudioClip::GetLength() const
{
    if (IsAudioDisabled() || m_Legacy == nullptr)
        return m_Length;
    if (m_Legacy->queueSource != nullptr)
        return 0.0f;
    return m_Sound->GetLengthMS() * 0.001f;
}
