/*
 * Owns the audio kit's life: it starts the kit from the stored settings, builds the channel groups
 * and the master unit, drives the kit each frame and takes it all down for a restart or at
 * deletion. AwakeAfterLoad starts or restarts the kit; Update then moves queued sources to the
 * active list, updates listeners and sources, lets the kit work and finally carries out requested
 * resets and script notifications. Sources and listeners hang in intrusive lists by nodes of their
 * own. A restart closes and reuses the same kit system, and only CleanupBeforeDelete releases it.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioClock.h"
#include "Runtime/Audio/AudioComponentUtility.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/AudioLists.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kSettingMetaFlags = 0x800;
constexpr unsigned kStreamBufferSize = 64000;
constexpr int kMaxInputChannels = 8;
constexpr int kMaxNotificationDepth = 2;
constexpr unsigned kAllMemoryTypes = 0xFFFFFFFFu;
constexpr uint32_t kMasterDSPDefinitionSize = 136;
constexpr uint32_t kParameterDefinitionSize = 64;

// Read when the kit's output is started, so a change shows at the next start. A path set here
// selects the WAV writer, ahead of any device.
std::string gAudioOutputFile;

struct AudioSession
{
    uint32_t category = 1;
    bool mixWithOthers = true;
};
AudioSession gAudioSession;

// What the kit's output on the device is told of the application's audio
// session: its category, then whether the speaker is forced and whether other
// applications' audio keeps playing.
struct ExtraDriverData
{
    uint32_t sessionCategory;
    uint8_t forceSpeakerOutput;
    uint8_t mixWithOthers;
};

// NaN reads as the lower bound, so the kit never receives it.
void ClampSetting(float& value, float maximum)
{
    value = value > 0.0f ? std::min(value, maximum) : 0.0f;
}

void ClampSetting(int32_t& value, int32_t minimum, int32_t maximum)
{
    value = std::clamp(value, minimum, maximum);
}

// Seconds of output at the rate, truncated toward zero; a time too large for
// the clock saturates rather than overflowing.
uint64_t OutputTicks(double seconds, int rate)
{
    // 1.5 seconds at 48000 give 72000. The negated comparison sends negative and not-a-number
    // times to 0.
    const double ticks = seconds * rate;
    if (!(ticks > 0.0))
        return 0;
    // The bound is the largest double below 2^64; a conversion from beyond the range of uint64_t
    // would be undefined.
    return ticks < 18446744073709549568.0 ? static_cast<uint64_t>(ticks) : UINT64_MAX;
}

// Runs visit on every live object of the class, in instance-ID order.
template<class T, class Visit>
void ForEachObject(Visit&& visit)
{
    std::vector<Object*> objects;
    FindObjectsOfClass(T::kClassID, objects, true);
    for (Object* object : objects)
        visit(*static_cast<T*>(object));
}

void ResetScriptAudioBuffersOfManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetScriptAudioBuffers().Reset();
}

// The speaker is not forced.
ExtraDriverData GetExtraDriverData()
{
    return ExtraDriverData{gAudioSession.category, 0, static_cast<uint8_t>(gAudioSession.mixWithOthers)};
}
} // namespace

void SetAudioOutputFile(const std::string& path)
{
    gAudioOutputFile = path;
}

void SetAudioSession(uint32_t category, bool mixWithOthers)
{
    gAudioSession = AudioSession{category, mixWithOthers};
}

// ---- Settings -----------------------------------------------------------------

AudioManager::AudioManager(MemoryLabel label) : GlobalGameManager(label), m_EffectWrappers(kMemDynamicArray)
{
    Reset();
    GetGlobalCallbacks().scriptDomainReloaded.Register(&ResetScriptAudioBuffersOfManager);
}

AudioManager::~AudioManager()
{
    GetGlobalCallbacks().scriptDomainReloaded.Unregister(&ResetScriptAudioBuffersOfManager);
}

// Touches only the stored settings; a running kit keeps its old ones until AwakeAfterLoad applies
// them.
void AudioManager::Reset()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_OutputSettings = AudioOutputSettings();
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
}

// Zero stays allowed for the sample rate and the buffer size, where InitializeFMODOutput takes it
// as the kit's own value; both voice counts need at least 1.
void AudioManager::CheckConsistency()
{
    ClampSetting(m_Volume, kMaxVolume);
    ClampSetting(m_RolloffScale, kMaxRolloffScale);
    ClampSetting(m_DopplerFactor, kMaxDopplerFactor);
    ClampSetting(m_OutputSettings.speakerMode, kAudioKitSpeakerModeMono, kAudioKitSpeakerModeMatrixStereo);
    ClampSetting(m_OutputSettings.sampleRate, 0, kMaxSampleRate);
    ClampSetting(m_OutputSettings.dspBufferSize, 0, kMaxDSPBufferSize);
    ClampSetting(m_OutputSettings.virtualVoiceCount, 1, kMaxVirtualVoiceCount);
    ClampSetting(m_OutputSettings.realVoiceCount, 1, kMaxRealVoiceCount);
}

void AudioManager::AwakeAfterLoad(int)
{
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitializeFMOD();
        m_ListenerPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    // Only the output settings need the kit started again.
    if (m_OutputSettings != m_ActiveOutputSettings)
    {
        // A successful first start has already made the active settings equal to the wanted ones,
        // so it does not lead to a second start here.
        ResetSoundSystem();
        if (m_FMODSystem == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    // The volume goes to the UseVolume groups, the leaves of the group tree, so sounds placed in
    // their parents keep their level.
    for (AudioKitChannelGroup* group : {m_ChannelGroup_FX_UseVolume, m_ChannelGroup_NoFX_UseVolume})
    {
        if (group != nullptr)
            group->SetVolume(m_Volume);
    }
    m_FMODSystem->Set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

template<class TransferFunction>
void AudioManager::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.Transfer(m_Volume, "m_Volume", kSettingMetaFlags);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_OutputSettings.speakerMode, "Default Speaker Mode");
    transfer.Transfer(m_OutputSettings.sampleRate, "m_SampleRate");
    transfer.Transfer(m_OutputSettings.dspBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_OutputSettings.virtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_OutputSettings.realVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    // The last field is a single bool, so the data is padded back to alignment for whatever
    // follows.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

// ---- Start-up and shut-down -----------------------------------------------------

bool AudioManager::CheckFMODResult(AudioKitResult result, const char* message)
{
    if (result == kAudioKitOK)
        return true;
    m_LastFMODError.text = GetAudioKitErrorText(result);
    m_LastFMODError.code = result;
    ErrorString((std::string(message) + m_LastFMODError.text).c_str());
    return false;
}

// Starts the kit, for the first time or again after CloseFMOD. Groups and units are made only
// after InitializeFMODOutput has the system running, and SoundManager comes last, on the finished
// system. The first failure seen by CheckFMODResult ends the start with false, its text and code
// in m_LastFMODError.
bool AudioManager::InitializeFMOD()
{
    if (m_DisableAudio)
        return false;
    // This kit has no debug levels; the value is handed on all the same.
    const std::string debugLevel = GetFirstValueForArgument("fmoddebuglevel");
    AudioKitSetDebugLevel(debugLevel.empty() ? 0 : std::atoi(debugLevel.c_str()));
    // After CloseFMOD the system is still there, only closed, so memory hooks and file callbacks
    // are not installed again. The hooks come before the system's first allocation.
    if (m_FMODSystem == nullptr)
    {
        AudioKitMemoryInitialize(&AudioMemoryAllocate, &AudioMemoryReallocate, &AudioMemoryFree, kAllMemoryTypes);
        if (!CheckFMODResult(AudioKitSystemCreate(&m_FMODSystem), "FMOD failed to initialize ... "))
            return false;
        m_FMODSystem->SetFileSystem(&AudioFileOpen, &AudioFileClose, &AudioFileRead, &AudioFileSeek, -1);
    }
    if (!InitializeFMODOutput())
        return false;
    AudioKitSystem& system = *m_FMODSystem;
    if (!CheckFMODResult(system.SetStreamBufferSize(kStreamBufferSize, kAudioKitTimeUnitRawBytes),
                         "FMOD failed to initialize ... ") ||
        !CheckFMODResult(system.SetCallback(&SystemCallback), "FMOD failed to setup system callbacks ... ") ||
        !CheckFMODResult(system.Set3DRolloffCallback(&AudioRolloff), "FMOD failed to setup channel callbacks ... ") ||
        !CheckFMODResult(system.GetMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                         "FMOD failed to setup channel groups ... "))
        return false;
    int rate = 0;
    // The rate is asked back from the kit, since it may have refused the one in the settings.
    system.GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    gAudioClock.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    gAudioClock.dspBufferSize.store(static_cast<uint32_t>(m_OutputSettings.dspBufferSize), std::memory_order_relaxed);
    // Setting the tick from the kit's own clock before the master unit is made gives the unit's
    // later additions their base.
    gAudioClock.tick.store(GetDSPClock(), std::memory_order_relaxed);

    // The master unit counts the mixed frames on the audio clock.
    AudioEffectDefinition definition{};
    definition.structSize = kMasterDSPDefinitionSize;
    definition.parameterStructSize = kParameterDefinitionSize;
    std::strcpy(definition.name, "MasterDSP");
    definition.process = &MasterDSPProcess;
    AudioEffectHolder* holder = CreateEffectHolder(definition, false);
    m_MasterDSP = CreateEffectDSP(*holder, system, nullptr, nullptr, nullptr);
    // The holder serves only to make the unit. It is not entered in m_EffectWrappers, so it has to
    // be destroyed here.
    DestroyEffectHolder(holder);
    CheckAudioKitCall(m_ChannelGroup_FMODMaster->AddDSP(m_MasterDSP, nullptr),
                      "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");

    const std::pair<const char*, AudioKitChannelGroup**> groups[] = {
        {"FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume},
        {"FX_UseVol", &m_ChannelGroup_FX_UseVolume},
        {"NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume},
        {"NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume},
    };
    for (const auto& [name, group] : groups)
    {
        if (!CheckFMODResult(system.CreateChannelGroup(name, group), "FMOD failed to setup channel groups ... "))
            return false;
    }
    // Each UseVolume group is a child of the IgnoreVolume group of its kind, so the filters that
    // AudioListener adds to FX_IgnoreVolume process the sound of both FX groups.
    const std::pair<AudioKitChannelGroup*, AudioKitChannelGroup*> tree[] = {
        {m_ChannelGroup_FMODMaster, m_ChannelGroup_FX_IgnoreVolume},
        {m_ChannelGroup_FX_IgnoreVolume, m_ChannelGroup_FX_UseVolume},
        {m_ChannelGroup_FMODMaster, m_ChannelGroup_NoFX_IgnoreVolume},
        {m_ChannelGroup_NoFX_IgnoreVolume, m_ChannelGroup_NoFX_UseVolume},
    };
    for (const auto& [parent, child] : tree)
    {
        if (!CheckFMODResult(parent->AddGroup(child), "FMOD failed to setup channel groups ... "))
            return false;
    }
    RouteReverbThroughMasterDSP();
    // InitializeFMODOutput may have lowered the active speaker mode to the driver's. Storing the
    // wanted settings again keeps AwakeAfterLoad from seeing a difference and restarting the kit
    // at each call.
    m_ActiveOutputSettings = m_OutputSettings;
    m_SoundManager = NewWithLabel<SoundManager>(kMemAudio, system);
    return true;
}

// Chooses the output, fits speaker mode, buffer size and sample rate to driver and kit, then
// initialises the system. These settings come before Init, as the kit takes them only while it is
// not initialised. Three requests have a fallback when the kit refuses them: the speaker mode
// falls back to stereo, the rate to the kit's own and the device to the silent output.
bool AudioManager::InitializeFMODOutput()
{
    AudioKitSystem& system = *m_FMODSystem;
    int drivers = 0;
    if (!CheckFMODResult(system.GetNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    if (!gAudioOutputFile.empty())
    {
        system.SetOutput(kAudioKitOutputWavWriter);
        system.SetOutputFileName(gAudioOutputFile.c_str());
    }
    else if (drivers == 0 || m_DisableAudio)
    {
        if (!CheckFMODResult(system.SetOutput(kAudioKitOutputNoSound), "FMOD failed to initialize nosound device ... "))
            return false;
    }
    int driver = 0;
    system.GetDriver(&driver);
    if (!CheckFMODResult(system.GetDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    m_ActiveOutputSettings = m_OutputSettings;
    // A driver with a smaller speaker mode caps the wanted one; matrix stereo is exempt from the
    // comparison.
    if (m_DriverSpeakerMode < m_ActiveOutputSettings.speakerMode &&
        m_ActiveOutputSettings.speakerMode != kAudioKitSpeakerModeMatrixStereo)
        m_ActiveOutputSettings.speakerMode = m_DriverSpeakerMode;
    ExtraDriverData extraDriverData = GetExtraDriverData();

    AudioKitResult result = system.SetSpeakerMode(static_cast<AudioKitSpeakerMode>(m_ActiveOutputSettings.speakerMode));
    if (result != kAudioKitOK)
    {
        WarningString("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        result = system.SetSpeakerMode(kAudioKitSpeakerModeStereo);
    }
    if (!CheckFMODResult(result, "FMOD failed to set speaker mode ... "))
        return false;
    // Zero keeps the kit's buffer length. Otherwise only the length changes: the current buffer
    // count is read first and passed back.
    if (m_OutputSettings.dspBufferSize != 0)
    {
        unsigned length = 0;
        int count = 0;
        if (!CheckFMODResult(system.GetDSPBufferSize(&length, &count), "FMOD failed to get DSP Buffer size ... ") ||
            !CheckFMODResult(system.SetDSPBufferSize(static_cast<unsigned>(m_OutputSettings.dspBufferSize), count),
                             "FMOD failed to set DSP Buffer size ... "))
            return false;
    }
    int rate = 0;
    AudioKitSoundFormat format = kAudioKitFormatNone;
    int resampler = 0;
    if (!CheckFMODResult(system.GetSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    // Zero in the settings stands for the kit's own rate, which also serves as the fallback below.
    const int wantedRate = m_ActiveOutputSettings.sampleRate != 0 ? m_ActiveOutputSettings.sampleRate : rate;
    result = system.SetSoftwareFormat(wantedRate, format, 0, kMaxInputChannels, resampler);
    // A rate the kit does not take keeps the kit's own.
    if (result == kAudioKitErrInvalidParam)
        result = system.SetSoftwareFormat(rate, format, 0, kMaxInputChannels, resampler);
    if (!CheckFMODResult(result, "FMOD failed to get driver capabilities ... ") ||
        !CheckFMODResult(system.SetSoftwareChannels(m_OutputSettings.realVoiceCount),
                         "FMOD failed to set software channel count ... "))
        return false;
    result = system.Init(m_OutputSettings.virtualVoiceCount, 0, &extraDriverData);
    if (result != kAudioKitOK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        // The silent output needs no device, so the start can go on although nothing will be
        // heard.
        system.SetOutput(kAudioKitOutputNoSound);
        result = system.Init(m_OutputSettings.virtualVoiceCount, 0, &extraDriverData);
    }
    if (!CheckFMODResult(result, "FMOD failed to initialize ... "))
        return false;
    AudioKitOutputType output = kAudioKitOutputNoSound;
    system.GetOutput(&output);
    // Only the WAV writer is pulled by PullOutputByTime. Start time and frame count are reset
    // together, as the frames due are measured from this start.
    m_PullsOutputByTime = output == kAudioKitOutputWavWriter;
    m_OutputStartTime = GetTimeSinceStartup();
    m_PulledFrames = 0;
    return true;
}

// The kit's reverb unit feeds the output directly; it is moved below the
// master group's fader, so that the reverb passes through the master unit too.
void AudioManager::RouteReverbThroughMasterDSP()
{
    if (m_FMODSystem == nullptr)
        return;
    m_FMODSystem->Update();
    AudioKitDSP* dspMaster = nullptr;
    AudioKitDSP* dspMasterParent = nullptr;
    AudioKitDSP* dspTarget = nullptr;
    // Two steps down input 0 from the master head lead to dspTarget, the unit the reverb will
    // feed; the head's output 0 is the parent whose inputs are searched. A missing unit anywhere
    // along the way leaves the connections unchanged.
    if (!CheckAudioKitCall(m_ChannelGroup_FMODMaster->GetDSPHead(&dspMaster),
                           "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)") ||
        dspMaster == nullptr ||
        !CheckAudioKitCall(dspMaster->GetOutput(0, &dspMasterParent, nullptr),
                           "dspMaster->getOutput(0, &dspMasterParent, NULL)") ||
        dspMasterParent == nullptr ||
        !CheckAudioKitCall(dspMaster->GetInput(0, &dspTarget, nullptr), "dspMaster->getInput(0, &dspTarget, NULL)") ||
        dspTarget == nullptr ||
        !CheckAudioKitCall(dspTarget->GetInput(0, &dspTarget, nullptr), "dspTarget->getInput(0, &dspTarget, NULL)") ||
        dspTarget == nullptr)
        return;
    int inputs = 0;
    if (!CheckAudioKitCall(dspMasterParent->GetNumInputs(&inputs), "dspMasterParent->getNumInputs(&numInputs)"))
        return;
    for (int n = 0; n < inputs; ++n)
    {
        AudioKitDSP* dspToBeRerouted = nullptr;
        if (!CheckAudioKitCall(dspMasterParent->GetInput(n, &dspToBeRerouted, nullptr),
                               "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)") ||
            dspToBeRerouted == nullptr)
            continue;
        char name[32] = {};
        if (!CheckAudioKitCall(dspToBeRerouted->GetInfo(name, nullptr, nullptr),
                               "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)") ||
            std::strcmp(name, "SFX Reverb") != 0)
            continue;
        // The false keeps the reverb's own inputs; only its outputs are cut before it is connected
        // to the new target.
        CheckAudioKitCall(dspToBeRerouted->DisconnectAll(false, true), "dspToBeRerouted->disconnectAll(false, true)");
        CheckAudioKitCall(dspTarget->AddInput(dspToBeRerouted, nullptr), "dspTarget->addInput(dspToBeRerouted, NULL)");
        // The unit left this parent's inputs: the next one moved into its place.
        --n;
        // With the reverb at index 1 of 3 inputs, n goes back to 0 and inputs to 2, so the loop
        // next looks at index 1, the former index 2.
        --inputs;
    }
}

// Takes down what was made on the kit while the kit still runs, users before what they use:
// filters and sources, then groups and the master unit, then clip sounds and SoundManager. The
// system object itself survives, closed, so that InitializeFMOD can start it again.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // A filter's unit goes with the kit: its bypass is kept for the restart.
    ForEachObject<MoxtarBehaviour>([](MoxtarBehaviour& behaviour) {
        AudioKitDSP* dsp = behaviour.GetExistingAudioCustomFilter();
        if (dsp == nullptr)
            return;
        AudioCustomFilter* customFilter =
            GetCustomFilterOfDSP(*dsp, "result = dsp->getUserData((void**)&customFilter)");
        if (customFilter == nullptr)
            return;
        CheckAudioKitCall(dsp->GetBypass(&customFilter->m_SavedBypassState),
                          "result = dsp->getBypass(&customFilter->m_SavedBypassState)");
        // Closing the kit frees every unit: the filter makes a new one when
        // it is next asked for it, and none is left pointing at a freed one.
        customFilter->Cleanup();
    });
    ForEachObject<AudioSource>([](AudioSource& source) { source.Cleanup(); });
    for (AudioKitChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                         &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume})
    {
        if (*group != nullptr)
            (*group)->Release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->Release();
    m_MasterDSP = nullptr;
    // The master group was obtained from the kit, not created here, so it is dropped without a
    // release.
    m_ChannelGroup_FMODMaster = nullptr;
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.ReleaseSound(); });
    DeleteWithLabel(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    m_FMODSystem->Close();
}

// Restarts the kit with the current settings and rebuilds what CloseFMOD took down, in order of
// dependence: clips reload before the sources awake, and filter bypass states come last, when
// sources and listeners have been set up again. Scripts are then told of the new configuration.
void AudioManager::ResetSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitializeFMOD();
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.ReloadFromDisk(); });
    ForEachObject<AudioSource>([](AudioSource& source) { source.AwakeAfterLoad(kDefaultAwakeFromLoad); });
    ForEachInList<IAudioListener>(m_Listeners, [](IAudioListener& listener) { listener.ApplyFilters(); });
    ForEachObject<MoxtarBehaviour>([](MoxtarBehaviour& behaviour) {
        AudioKitDSP* dsp = behaviour.GetAudioCustomFilter();
        if (dsp == nullptr)
            return;
        const AudioCustomFilter* customFilter =
            GetCustomFilterOfDSP(*dsp, "result = dsp->getUserData((void**)&customFilter)");
        if (customFilter == nullptr)
        {
            // Without a custom filter there is no saved state, so the component's enabled flag
            // decides.
            CheckAudioKitCall(dsp->SetBypass(!behaviour.GetEnabled()), "dsp->setBypass(!behaviour->GetEnabled())");
            return;
        }
        CheckAudioKitCall(dsp->SetBypass(customFilter->m_SavedBypassState),
                          "dsp->setBypass(customFilter->m_SavedBypassState)");
    });
    if (m_ScriptAudioBuffers != nullptr)
        m_ScriptAudioBuffers->Reset();
    m_ConfigurationChangePending = true;
    InvokeConfigurationChanged();
}

void AudioManager::ReattachSourceGroups()
{
    // Stand-in: no mixer class exists in this build, so there are no mixer
    // groups to re-attach.
    ForEachInList<IAudioSource>(m_ActiveSources, [](IAudioSource& source) { source.ApplyOutputGroups(); });
}

void AudioManager::CleanupBeforeDelete()
{
    // The nodes are members of sources and listeners; unlinking lets these objects outlive the
    // manager without pointing into its lists.
    m_ActiveSources.UnlinkAll();
    m_Listeners.UnlinkAll();
    m_StartQueue.UnlinkAll();
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->Release();
        m_FMODSystem = nullptr;
    }
    DeleteWithLabel(m_ScriptAudioBuffers, kMemAudio);
    m_ScriptAudioBuffers = nullptr;
    for (AudioEffectHolder* holder : m_EffectWrappers)
        DestroyEffectHolder(holder);
    m_EffectWrappers.clear();
    GlobalGameManager::CleanupBeforeDelete();
}

// ---- Scripts and the device --------------------------------------------------------

void AudioManager::InvokeConfigurationChanged()
{
    if (!m_ConfigurationChangePending)
        return;
    // Cleared before the script runs, so that a change made by the script sets it again and is not
    // lost when this call returns.
    m_ConfigurationChangePending = false;
    // Taking the flag resets it, so a nested notification reports true only if the device changed
    // again.
    const bool deviceWasChanged = std::exchange(m_DeviceWasChanged, false);
    // A script that reconfigures audio from the notification is told at most twice.
    if (m_NotificationDepth++ < kMaxNotificationDepth)
    {
        // Depths 0 and 1 reach the script; a third nested call, at depth 2, only logs the error.
        if (ScriptDomainGet() != nullptr)
        {
            ScriptingInvocation invocation("OrvexEngine.dll", "OrvexEngine", "AudioSettings",
                                           "InvokeOnAudioConfigurationChanged");
            if (invocation.m_Method)
            {
                invocation.m_Arguments.AddBoolean(deviceWasChanged);
                invocation.InvokeChecked();
            }
        }
    }
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}

// Handles only a change of the device list. It switches to driver 0 and leaves flags for Update,
// which does the notification and, when the switch failed, the restart; the sound system is not
// torn down inside the kit's own callback.
AudioKitResult AudioManager::SystemCallback(AudioKitSystem* system, AudioKitSystemCallbackType type, void*, void*)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (type != kAudioKitSystemCallbackDeviceListChanged || manager == nullptr)
        return kAudioKitOK;
    int drivers = 0;
    AudioKitResult result = system->GetNumDrivers(&drivers);
    if (result != kAudioKitOK || drivers < 1)
        return result;
    result = system->SetDriver(0);
    manager->m_ConfigurationChangePending = true;
    manager->m_DeviceWasChanged = true;
    if (result != kAudioKitOK)
    {
        WarningString(Format("Default audio device was changed, but the audio system failed to initialize it (%s). "
                             "Attempting to reset sound system.",
                             GetAudioKitErrorText(result))
                          .c_str());
        manager->m_ResetRequested = true;
    }
    return result;
}

// ---- Frames, pauses and sources ----------------------------------------------------

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned high = 0;
    unsigned low = 0;
    m_FMODSystem->GetDSPClock(&high, &low);
    // high 1 and low 5 give 4294967301; the cast comes first because shifting a 32-bit value by 32
    // is undefined.
    return (static_cast<uint64_t>(high) << 32) | low;
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    // Queued sources go first, so that they are active when the loop over the sources runs, and
    // listeners go before sources, which measure their distance to the first listener.
    ProcessStartQueue();
    ForEachInList<IAudioListener>(m_Listeners, [](IAudioListener& listener) { listener.Update(); });
    ForEachInList<IAudioSource>(m_ActiveSources, [](IAudioSource& source) { source.Update(); });
    int rate = 0;
    m_FMODSystem->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    gAudioClock.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    uint32_t flags = gAudioClock.flags.load(std::memory_order_relaxed);
    flags = (flags & ~kAudioClockPlayerPaused) | kAudioClockFrameUpdatesRan;
    if (m_PlayerPaused)
        flags |= kAudioClockPlayerPaused;
    gAudioClock.flags.store(flags, std::memory_order_relaxed);
    m_FMODSystem->Update();
    PullOutputByTime();
    // The restart waits until the lists are walked and the kit has updated, as it takes down what
    // they use. exchange clears the request before the restart, so one request leads to one
    // restart.
    if (std::exchange(m_ResetRequested, false))
        ResetSoundSystem();
    // After a restart the notification has normally gone out already; this call matters for a
    // device change that needed no restart.
    InvokeConfigurationChanged();
}

// The WAV writer has no device to pull it: it gets the frames of the time
// that passed since the kit started.
void AudioManager::PullOutputByTime()
{
    if (!m_PullsOutputByTime)
        return;
    int rate = 0;
    m_FMODSystem->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Due frames are counted from the start of the output rather than per frame, so truncation
    // does not add up. At 48000 Hz, 0.5 seconds make 24000 due; with 23200 already pulled, 800 are
    // mixed.
    const uint64_t due = OutputTicks(GetTimeSinceStartup() - m_OutputStartTime, rate);
    if (due <= m_PulledFrames)
        return;
    const uint64_t frames = std::min<uint64_t>(due - m_PulledFrames, UINT32_MAX);
    // Frames count as pulled only when the mix succeeded, so those of a failed call are still due
    // at the next.
    if (m_FMODSystem->MixOutput(nullptr, static_cast<unsigned>(frames)) == kAudioKitOK)
        m_PulledFrames += frames;
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    ForEachInList<IAudioListener>(m_Listeners, [](IAudioListener& listener) { listener.FixedUpdate(); });
    ForEachInList<IAudioSource>(m_ActiveSources, [](IAudioSource& source) { source.FixedUpdate(); });
}

// Turns each queued start value into kit clock ticks: 0 starts without a schedule, a positive
// value is a point in time and a negative one a delay in seconds from now. At 48000 Hz with 24000
// paused ticks, 2.0 becomes 96000 + 24000 = 120000; -0.5 at clock 100000 becomes 124000.
void AudioManager::ProcessStartQueue()
{
    const uint64_t now = GetDSPClock();
    while (!m_StartQueue.IsEmpty())
    {
        IAudioSource& source = *DataOf<IAudioSource>(m_StartQueue.First());
        source.m_StartQueueNode.RemoveFromList();
        const double start = source.m_StartValue;
        if (start != 0.0)
        {
            int rate = 0;
            m_FMODSystem->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            // A positive start is a time of the audio clock, which stands still while paused.
            source.SetScheduledStart(start > 0.0 ? OutputTicks(start, rate) + m_PausedDSPTicks
                                                 : now + OutputTicks(-start, rate));
        }
        m_ActiveSources.PushBack(source.m_ActiveSourceNode);
        source.UpdateAllChannels();
        source.ApplyPauseState();
    }
}

bool AudioManager::IsPaused(bool ignoreListenerPause) const
{
    return m_PlayerPaused || (m_ListenerPaused && !ignoreListenerPause);
}

void AudioManager::SetListenerPaused(bool paused)
{
    if (paused == m_ListenerPaused)
        return;
    m_ListenerPaused = paused;
    UpdatePauseState();
}

void AudioManager::SetPlayerPaused(bool paused)
{
    if (paused == m_PlayerPaused)
        return;
    m_PlayerPaused = paused;
    UpdatePauseState();
}

// Adds up the ticks the kit's clock ran on while audio was paused, by which ProcessStartQueue
// shifts absolute start times. Overlapping listener and player pauses count as one span: paused at
// 96000 and fully resumed at 120000 adds 24000 once. A zero m_PauseStartClock means that no pause
// is running.
void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    const bool paused = m_ListenerPaused || m_PlayerPaused;
    if (paused && m_PauseStartClock == 0)
        m_PauseStartClock = now;
    else if (!paused && m_PauseStartClock != 0)
    {
        m_PausedDSPTicks += now - m_PauseStartClock;
        m_PauseStartClock = 0;
    }
    // Runs even when the overall state stays the same, because IsPaused can answer differently for
    // sources that ignore the listener's pause.
    ForEachInList<IAudioSource>(m_ActiveSources, [](IAudioSource& source) { source.ApplyPauseState(); });
}

void AudioManager::AddActiveSource(IAudioSource& source)
{
    m_ActiveSources.PushBack(source.m_ActiveSourceNode);
}

// A source can wait in the start queue or be active, so both nodes are unlinked without asking
// which one is linked.
void AudioManager::RemoveSource(IAudioSource& source)
{
    source.m_ActiveSourceNode.RemoveFromList();
    source.m_StartQueueNode.RemoveFromList();
}

void AudioManager::ScheduleSource(IAudioSource& source, double start)
{
    source.m_StartValue = start;
    m_StartQueue.PushBack(source.m_StartQueueNode);
}

void AudioManager::UnscheduleSource(IAudioSource& source)
{
    source.m_StartQueueNode.RemoveFromList();
}

void AudioManager::AddListener(IAudioListener& listener)
{
    m_Listeners.PushBack(listener.m_ListenerNode);
}

void AudioManager::RemoveListener(IAudioListener& listener)
{
    listener.m_ListenerNode.RemoveFromList();
}

IAudioListener* AudioManager::GetFirstListener() const
{
    return m_Listeners.IsEmpty() ? nullptr : DataOf<IAudioListener>(m_Listeners.First());
}

void AudioManager::SetListenerAttributes(const AudioKitVector& position, const AudioKitVector& velocity,
                                         const AudioKitVector& up, const AudioKitVector& forward)
{
    // The kit takes forward before up, the reverse of this method's order.
    if (m_FMODSystem != nullptr)
        m_FMODSystem->Set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

// The game object is ignored and the answer is the same for all, so listeners send their
// attributes from Update, not FixedUpdate.
int AudioManager::GetVelocityUpdateMode(const GameObject&) const
{
    return kVelocityUpdateFrame;
}

// ---- Sounds, effects and script buffers ----------------------------------------------

AudioKitSound* AudioManager::CreateFMODSoundFromStream(WWW* stream, AudioKitSoundType soundType,
                                                       AudioKitSoundFormat format, int frequency, int channels,
                                                       bool asStream, bool compressed)
{
    // The leading :: selects the free function; without it the name would find this member. A
    // missing kit gives null and leaves m_LastFMODError as it was.
    return ::CreateFMODSoundFromStream(m_FMODSystem, stream, soundType, format, frequency, channels, asStream,
                                       compressed, m_LastFMODError);
}

AudioKitSound* AudioManager::CreateFMODSoundFromQueue(AudioKitPCMReadCallback pcmRead, void* clip)
{
    return ::CreateFMODSoundFromQueue(m_FMODSystem, pcmRead, clip, m_LastFMODError);
}

AudioEffectHolders& AudioManager::GetEffectWrappers()
{
    constexpr size_t kReservedHolders = 1024;
    // Reserving once keeps the array from moving its entries until more than 1024 holders are in
    // it.
    if (m_EffectWrappers.capacity() == 0)
        m_EffectWrappers.reserve(kReservedHolders);
    return m_EffectWrappers;
}

AudioEffectHolder* AudioManager::GetSpatializerEffect()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    dynamic_array<AudioEffectHolder*> spatializers(kMemTempAlloc);
    GetSpatializerEffects(GetEffectWrappers(), m_DisableAudio, spatializers);
    for (AudioEffectHolder* holder : spatializers)
    {
        const char* name = GetEffectDefinition(*holder).name;
        // The name is a fixed array that may be filled without a terminator, so strnlen keeps the
        // read within it.
        if (std::string(name, strnlen(name, sizeof(AudioEffectDefinition::name))) == m_SpatializerPlugin.c_str())
            return holder;
    }
    return nullptr;
}

ScriptAudioBuffers& AudioManager::GetScriptAudioBuffers()
{
    // Made at first use and kept until CleanupBeforeDelete; a restart of the kit only resets them.
    if (m_ScriptAudioBuffers == nullptr)
        m_ScriptAudioBuffers = NewWithLabel<ScriptAudioBuffers>(kMemAudio);
    return *m_ScriptAudioBuffers;
}
