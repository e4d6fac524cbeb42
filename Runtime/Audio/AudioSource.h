#pragma once

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/IAudioSource.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

#include <cstdint>

class AudioClip;
class AudioManager;
class AudioKitChannelGroup;
class AudioKitDSP;
struct AudioSpatializerData;

// The component that plays sound at a game object: one main channel (the
// clip Play starts), any number of one-shot channels, and two kit channel
// groups of its own (dry, the parent of every channel; wet, which holds the
// filters) through which its channels reach the listener's output groups.
// It works through SoundChannel handles, which buffer what is set while no
// kit channel exists yet. The audio manager runs its frame update, starts
// what Play queued and drives its pause state.
class AudioSource : public AudioBehaviour, public IAudioSource
{
public:
    DECLARE_CLASS_CONSTANTS(AudioSource)
    DECLARE_OBJECT_SERIALIZE()

    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    static constexpr int kMaxPriority = 256;
    static constexpr float kMaxDopplerLevel = 5.0f;
    static constexpr float kMaxReverbZoneMix = 1.1f;

    explicit AudioSource(MemoryLabel label);
    ~AudioSource() override;

    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    // Brings the stored settings into their ranges and gives empty curves their defaults.
    void CheckConsistency() override;
    // The settings of a new 2D source, then CheckConsistency; clip and output group are kept.
    void Reset() override;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;
    // Post-initialisation: the "OnDidAddComponent" handler.
    static void InitializeClass();

    // Playback. A delay of 0 plays at the next audio update, a negative one
    // -delay seconds after it, a positive one at that time of the audio clock.
    void Play(double delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    bool IsPlaying() const;

    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetDopplerLevel(float level);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetSpatialize(bool spatialize);
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetPan2D(float pan) { m_Pan2D = pan; }
    float GetPan2D() const { return m_Pan2D; }
    void SetBypassEffects(bool bypass) { m_BypassEffects = bypass; }
    void SetBypassListenerEffects(bool bypass) { m_BypassListenerEffects = bypass; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    AnimationCurve& GetCustomCurve(int index);

    // Re-applies every stored parameter to the routing and every channel.
    void AssignProps();
    // Creates the groups (and the spatializer unit) when missing, then routes.
    void SetupGroups();
    void ApplyOutputGroups() override;
    void ApplyFilters();
    // The filter units of the game object's components, in component order.
    bool GetFilterDSPs(dynamic_array<AudioKitDSP*>& dsps, bool create);
    void ShiftScheduledTimes(uint64_t ticks);
    // Stops and releases every kit object of the source.
    void Cleanup();

    // The audio manager's side.
    void Update() override;
    void FixedUpdate() override;
    void SetScheduledStart(uint64_t dspTick) override;
    void UpdateAllChannels() override;
    void ApplyPauseState() override;
    void OnChannelDestroyed(const SoundChannel& channel) override;
    float GetDistanceAttenuation() const override;

    // The spatial work of one channel.
    void UpdateChannel(const SoundChannel& channel);
    // The rolloff of the source's mode at the distance, within 0 to 1.
    float CalculateRolloff(float distance) const;

    const SoundChannel& GetChannel() const { return m_Channel; }
    // The one-shots' channels, the latest first, in an array of the label.
    dynamic_array<SoundChannel> GetOneShotChannels(MemoryLabel label = kMemAudioTemp) const;
    AudioKitChannelGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKitChannelGroup* GetWetGroup() const { return m_WetGroup; }
    const AudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }

    // The four distance curves, by index.
    enum CustomCurve
    {
        kCurvePanLevel = 0,
        kCurveReverbZoneMix = 1,
        kCurveSpread = 2,
        kCurveRolloff = 3,
        kCurveCount = 4,
    };

private:
    struct OneShotRecord
    {
        ListNode<OneShotRecord> node{this};
        SoundChannel channel;
    };

    // Calls the function with every live channel: the main one, then the one-shots.
    template<class Function>
    void ForEachChannel(Function&& function);
    int GetVelocityUpdateMode();
    // The curve's value at the distance (its first key when it has one key).
    float EvaluateDistanceCurve(int curve, float distance) const;
    float GetListenerDistance(const Vector3f& position) const;
    // The cutoff of the game object's low-pass filter component from its own
    // distance curve; no such component class exists in this build.
    void UpdateLowPass(float distance);
    void UpdatePanAndSpread(const SoundChannel& channel, float distance);
    void UpdateReverbMix(const SoundChannel& channel, float distance);
    void UpdateSpatializerMatrices();
    void ReleaseSpatializer();
    void PrepareClip(AudioClip* clip);
    // Without a clip: the first script filter of the game object becomes the
    // sound, on a new channel of its own. False when nothing plays.
    bool PlayFilterAsSound(AudioManager& manager);
    // The played filter unit goes back to being a filter.
    void StopPlayingFilter();
    void RemoveFromAudioManager();
    // The oldest layout: its three rolloff settings become a custom rolloff curve.
    template<class TransferFunction>
    void ReadOldestLayout(TransferFunction& transfer);
    void ConvertLegacyRolloff(float factor, float minVolume, float maxVolume);
    // The smallest maximum distance CheckConsistency allows, over the minimum distance it allows.
    float GetConsistentMaxDistance() const;

    mutable AnimationCurve m_Curves[kCurveCount];
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    bool m_IgnoreListenerPause = false;
    ListHead m_OneShots;
    // Never resolves in this build: no mixer group class exists.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    SoundChannel m_Channel;
    AudioKitChannelGroup* m_DryGroup = nullptr;
    AudioKitChannelGroup* m_WetGroup = nullptr;
    bool m_IgnoreListenerVolume = false;
    bool m_PlayOnAwake = true;
    // Read from an older layout, which kept 2D clips 2D by the clip's own setting.
    bool m_LegacySpatialConversion = false;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    int32_t m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    uint64_t m_PauseClock = 0;
    uint32_t m_StartSample = 0;
    bool m_Paused = true;
    // The script filter unit played as the sound while there is no clip.
    AudioKitDSP* m_PlayingDSP = nullptr;
    AudioKitDSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;
};
