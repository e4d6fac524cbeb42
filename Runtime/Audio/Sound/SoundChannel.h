#pragma once

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/Sound/SoundHandle.h"
#include "Runtime/Audio/Sound/SoundUserData.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Threads/WeakPtr.h"

#include <cstdint>

class IAudioSource;
class SoundChannelInstance;

// A weak handle to a channel instance: it reads null once the channel ended.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    // A new channel instance of the sound (an empty handle makes one that
    // plays no sound), paused or not, and its handle.
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    // The instance, or null once it went. Main thread only.
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return m_Shared != nullptr ? m_Shared->Get() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    bool operator==(const SoundChannel& other) const { return GetInstance() == other.GetInstance(); }
    // Every handle of the instance reads null from now on, this one included.
    void ClearTarget();

private:
    TypedWeakPtrSharedData<SoundChannelInstance>* m_Shared = nullptr;
};

// The engine's side of one playing voice. It exists before its kit channel:
// while the sound loads, every parameter set on it is kept in the parameter
// buffer, which is applied in a fixed order when the kit channel is attached;
// afterwards each setter also reaches the kit channel at once. It composes
// the channel's volume, frequency and pause state, and it deletes itself when
// the kit reports that its channel ended.
class SoundChannelInstance
{
public:
    // Which kinds of buffered value are waiting for the kit channel.
    enum DirtyBits : uint16_t
    {
        // A delay of type t sets bit t of each.
        kDirtyDelayHigh = 0x000F,
        kDirtyDelayLow = 0x00F0,
        kDirtyPan = 1u << 8,
        kDirtyPositionPCM = 1u << 9,
        kDirtyPriority = 1u << 11,
        kDirtyReverbProperties = 1u << 12,
        kDirtyMute = 1u << 13,
        kDirtyLoop = 1u << 14,
        kDirtyAnything = 1u << 15,
    };
    enum Dirty3DBits : uint16_t
    {
        kDirty3DPosition = 1u << 0,
        kDirty3DVelocity = 1u << 1,
        kDirty3DDopplerLevel = 1u << 6,
        kDirty3DMinDistance = 1u << 7,
        kDirty3DMaxDistance = 1u << 8,
        kDirty3DPanLevel = 1u << 9,
        kDirty3DSpread = 1u << 10,
        kDirty3DChannelGroup = 1u << 12,
    };
    enum Flags : uint32_t
    {
        // Its volume includes the one-shot volume scale.
        kFlagOneShot = 1u << 0,
    };

    // The values set while no kit channel is attached, as the caller gave them.
    struct ParameterBuffer
    {
        AudioKitVector position{};
        AudioKitVector velocity{};
        float dopplerLevel = 0;
        float minDistance = 0;
        float maxDistance = 0;
        float panLevel = 0;
        float spread = 0;
        AudioKitChannelGroup* channelGroup = nullptr;
        uint32_t delayHigh[kAudioKitDelayTypeCount] = {};
        uint32_t delayLow[kAudioKitDelayTypeCount] = {};
        float pan = 0;
        uint32_t positionPCM = 0;
        int32_t priority = 0;
        AudioKitReverbChannelProperties reverbProperties{};
        bool mute = false;
        bool loop = false;
        uint16_t dirty3D = 0;
        uint16_t dirty = 0;

        // Every buffered value, in a fixed order; a value the kit refuses is
        // reported and dropped.
        void Apply(AudioKitChannel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // Attaches the kit channel (null does nothing) and applies the buffer.
    void SetFMODChannel(AudioKitChannel* channel);
    AudioKitChannel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();
    // The volume (times the one-shot scale for a one-shot).
    void UpdateVolume();
    // Pitch x the kit channel's frequency when it was attached.
    void UpdatePitch();
    void UpdatePauseState();
    // Stops the channel; the kit's end callback deletes this instance, so
    // nothing may use it after this returns. A pending channel is only marked
    // stopped: it never starts, and goes with its sound.
    void Stop();
    // Once per frame: retries a PCM position the kit was not ready for.
    void Update();

    // The buffering wrappers of the kit channel's calls: each stores its
    // value and, with a kit channel, makes the call and answers its result.
    AudioKitResult getDelay(AudioKitDelayType type, unsigned* high, unsigned* low) const;
    AudioKitResult isPlaying(bool* playing) const;
    AudioKitResult set3DAttributes(const AudioKitVector* position, const AudioKitVector* velocity);
    AudioKitResult set3DDopplerLevel(float level);
    AudioKitResult set3DMinMaxDistance(float minDistance, float maxDistance);
    AudioKitResult set3DPanLevel(float level);
    AudioKitResult set3DSpread(float spread);
    AudioKitResult setChannelGroup(AudioKitChannelGroup* group);
    AudioKitResult setDelay(AudioKitDelayType type, unsigned high, unsigned low);
    AudioKitResult setMute(bool mute);
    AudioKitResult setPan(float pan);
    AudioKitResult setPriority(int priority);
    AudioKitResult setReverbProperties(const AudioKitReverbChannelProperties* properties);
    AudioKitResult getReverbProperties(AudioKitReverbChannelProperties* properties);
    // Always 0: a position the kit is not ready for is retried by Update.
    AudioKitResult SetPositionPCM(unsigned position);
    AudioKitResult SetLoop(bool loop);

    static AudioKitResult FMODChannelCallback(AudioKitChannel* channel, AudioKitChannelCallbackType type, void* data1,
                                              void* data2);

    const ParameterBuffer& GetParameterBuffer() const { return m_Parameters; }
    const SoundHandle& GetSound() const { return m_Sound; }
    bool IsStopped() const { return m_Stopped; }
    bool IsPending() const { return m_PendingNode.IsInList(); }

    // Set by the owning source, which then calls the matching update.
    float m_Volume = 1.0f;
    float m_OneShotVolume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Paused;
    uint32_t m_Flags = 0;
    IAudioSource* m_OwningSource = nullptr;

private:
    friend class SoundChannel;
    friend class SoundHandle;
    friend class SoundManager;

    // Tells the owning source that this channel goes, and forgets it.
    void DetachFromSource();

    ParameterBuffer m_Parameters;
    SoundUserDataGeneric<SoundChannelInstance> m_UserData;
    AudioKitChannel* m_FMODChannel = nullptr;
    SoundHandle m_Sound;
    // In the sound's channel list, its pending list, the manager's channel list.
    ListNode<SoundChannelInstance> m_SoundNode{this};
    ListNode<SoundChannelInstance> m_PendingNode{this};
    ListNode<SoundChannelInstance> m_ManagerNode{this};
    float m_BaseFrequency = 1.0f;
    bool m_Stopped = false;
    TypedWeakPtrSharedData<SoundChannelInstance>* m_Shared;
};
