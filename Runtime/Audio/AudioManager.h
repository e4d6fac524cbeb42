#pragma once

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/AudioEffectBridge.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/IAudioSource.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <string>

class GameObject;
class ScriptAudioBuffers;
class SoundManager;
class WWW;

// The output settings a kit system is started with.
struct AudioOutputSettings
{
    int32_t speakerMode = kAudioKitSpeakerModeStereo;
    int32_t sampleRate = 0;
    int32_t dspBufferSize = 0;
    int32_t virtualVoiceCount = 512;
    int32_t realVoiceCount = 32;

    friend bool operator==(const AudioOutputSettings&, const AudioOutputSettings&) = default;
};

// The audio subsystem's global manager: the project's audio settings, and
// everything that lives as long as the audio output does. It starts the kit
// from the settings, builds the four routing groups under the kit's master
// group ("FX_IgnoreVol" with "FX_UseVol" below it, "NoFX_IgnoreVol" with
// "NoFX_UseVol"; the master volume applies to the two UseVol groups), puts
// the master unit that drives the audio clock on the master group, owns the
// sound manager, restarts the kit when the output settings or the device
// change (and tells scripts), keeps the pause bookkeeping, and runs the audio
// work of each frame and fixed step for the sources and listeners it tracks.
class AudioManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(AudioManager)

    // The upper ends of the settings' ranges (the lower ends are 0, and 1
    // for the speaker mode and the voice counts).
    static constexpr float kMaxVolume = 1.0f;
    static constexpr float kMaxRolloffScale = 10.0f;
    static constexpr float kMaxDopplerFactor = 10.0f;
    static constexpr int kMaxSampleRate = 96000;
    static constexpr int kMaxDSPBufferSize = 8192;
    static constexpr int kMaxVirtualVoiceCount = 4095;
    static constexpr int kMaxRealVoiceCount = 255;

    // GetVelocityUpdateMode's answers.
    enum VelocityUpdateMode
    {
        kVelocityUpdateFixed = 1,
        kVelocityUpdateFrame = 2,
    };

    explicit AudioManager(MemoryLabel label);
    ~AudioManager() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    void CleanupBeforeDelete() override;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Null while the kit is not started (never with audio disabled).
    AudioKitSystem* GetFMODSystem() const { return m_FMODSystem; }
    AudioKitChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    AudioKitChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    AudioKitChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    AudioKitChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    AudioKitChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // The kit's DSP clock in output samples; 0 without a kit system.
    uint64_t GetDSPClock() const;
    uint64_t GetPausedDSPTicks() const { return m_PausedDSPTicks; }

    // The settings, as read (and clamped).
    float GetVolume() const { return m_Volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    const AudioOutputSettings& GetOutputSettings() const { return m_OutputSettings; }
    // What the running kit system was started with.
    const AudioOutputSettings& GetActiveOutputSettings() const { return m_ActiveOutputSettings; }
    const EngineString& GetSpatializerPlugin() const { return m_SpatializerPlugin; }
    void SetVolume(float volume) { m_Volume = volume; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }
    void SetOutputSettings(const AudioOutputSettings& settings) { m_OutputSettings = settings; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    void SetSpatializerPlugin(const char* name) { m_SpatializerPlugin = name; }

    // The player pause pauses every source; the listener pause only those
    // that do not ignore it.
    bool IsPaused(bool ignoreListenerPause) const;
    void SetListenerPaused(bool paused);
    void SetPlayerPaused(bool paused);

    // The sources and listeners the manager updates.
    void AddActiveSource(IAudioSource& source);
    // From the active list and the start queue.
    void RemoveSource(IAudioSource& source);
    // Queued for the next frame update, which starts it `start` seconds on:
    // 0 at once, negative after -start seconds, positive at that time of the
    // audio clock. A source already queued takes the new value.
    void ScheduleSource(IAudioSource& source, double start);
    void UnscheduleSource(IAudioSource& source);
    void AddListener(IAudioListener& listener);
    void RemoveListener(IAudioListener& listener);
    // Only the first listener places the ear for distance computations.
    IAudioListener* GetFirstListener() const;
    void SetListenerAttributes(const AudioKitVector& position, const AudioKitVector& velocity, const AudioKitVector& up,
                               const AudioKitVector& forward);
    // No physics body class exists in this build, so every game object
    // updates its velocity in the frame update.
    int GetVelocityUpdateMode(const GameObject& gameObject) const;

    // Kit sounds of a clip fed by a download stream or a script queue; null
    // on failure, whose kit text and code become the last kit error.
    AudioKitSound* CreateFMODSoundFromStream(WWW* stream, AudioKitSoundType soundType, AudioKitSoundFormat format,
                                             int frequency, int channels, bool asStream, bool compressed);
    AudioKitSound* CreateFMODSoundFromQueue(AudioKitPCMReadCallback pcmRead, void* clip);
    const AudioKitErrorRecord& GetLastFMODError() const { return m_LastFMODError; }

    // The enumerated effects of the native plugins (1024 holders reserved on
    // first use), and the one m_SpatializerPlugin names, or null.
    AudioEffectHolders& GetEffectWrappers();
    AudioEffectHolder* GetSpatializerEffect();
    // Made on first use.
    ScriptAudioBuffers& GetScriptAudioBuffers();

    // The audio work of a frame and of a fixed step.
    void Update();
    void FixedUpdate();
    // Closes the kit and starts it again from the settings, then tells scripts.
    void ResetSoundSystem();
    // Every active source puts its channel groups under its output group
    // again (after the routing it depends on changed).
    void ReattachSourceGroups();

    // The kit's system notification: a changed device list selects the
    // default device again, or asks the next frame update for a restart.
    static AudioKitResult SystemCallback(AudioKitSystem* system, AudioKitSystemCallbackType type, void* data1,
                                         void* data2);

private:
    bool InitializeFMOD();
    bool InitializeFMODOutput();
    void CloseFMOD();
    // True for success; otherwise logs the message followed by the kit's text.
    bool CheckFMODResult(AudioKitResult result, const char* message);
    void RouteReverbThroughMasterDSP();
    void ProcessStartQueue();
    void UpdatePauseState();
    void InvokeConfigurationChanged();
    void PullOutputByTime();

    float m_Volume;
    float m_AppliedVolume = 1.0f;
    float m_RolloffScale;
    bool m_ListenerPaused = false;
    bool m_PlayerPaused = false;
    ListHead m_ActiveSources;
    ListHead m_Listeners;
    ListHead m_StartQueue;
    float m_DopplerFactor;
    AudioKitSystem* m_FMODSystem = nullptr;
    AudioKitChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    AudioKitChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    AudioKitChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    AudioKitChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    AudioKitChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    unsigned m_DriverCaps = 0;
    AudioKitSpeakerMode m_DriverSpeakerMode = kAudioKitSpeakerModeStereo;
    AudioOutputSettings m_OutputSettings;
    EngineString m_SpatializerPlugin;
    AudioOutputSettings m_ActiveOutputSettings;
    AudioKitErrorRecord m_LastFMODError;
    uint64_t m_PausedDSPTicks = 0;
    uint64_t m_PauseStartClock = 0;
    SoundManager* m_SoundManager = nullptr;
    bool m_DisableAudio;
    bool m_ConfigurationChangePending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int32_t m_NotificationDepth = 0;
    AudioKitDSP* m_MasterDSP = nullptr;
    AudioEffectHolders m_EffectWrappers;
    ScriptAudioBuffers* m_ScriptAudioBuffers = nullptr;
    // The WAV writer is fed the frames of the time since the kit started.
    bool m_PullsOutputByTime = false;
    double m_OutputStartTime = 0.0;
    uint64_t m_PulledFrames = 0;
};

// The manager in manager-context slot 3, or null.
inline AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerFromContext(ManagerContext::kAudioManager));
}
// The manager while audio is enabled, else null.
inline AudioManager* GetEnabledAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}
// The manager in manager-context slot 3; it must exist.
inline AudioManager& GetAudioManager()
{
    return *GetAudioManagerPtr();
}

// Where the kit's output goes when the manager starts it: an empty name for
// the device, else a WAV file that receives the mix of the time that passes
// (the headless player's option).
void SetAudioOutputFile(const std::string& path);

// The application's audio session that the kit's device output is told when
// it starts: the category (1 ambient, 2 over other applications' music, 4
// prepared for recording) and whether other applications' audio goes on. The
// player settings set it when they load.
void SetAudioSession(uint32_t category, bool mixWithOthers);
