#pragma once

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/Sound/SoundUserData.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Threads/WeakPtr.h"
#include "Runtime/Serialize/StreamedResource.h"

#include <cstdint>

class SampleClip;
class SoundChannel;
class SoundHandleAPI;
class SoundManager;

// What a sound's flags allow (SoundManager::GetHandle).
enum SoundHandleFlags : uint32_t
{
    // Later requests for the same resource may share the sound.
    kSoundHandleShareable = 1u << 0,
    // Every channel needs a sound of its own (streams): a second play opens
    // the resource again.
    kSoundHandleInstancePerChannel = 1u << 1,
};

// A counted weak reference to a kit sound that the sound manager owns. The
// sound lives while handles or channels refer to it; when the last handle
// goes, the manager releases it at its next update. A handle whose sound was
// unloaded reads as empty.
class SoundHandle
{
public:
    enum LoadState
    {
        kUnloaded = 0,
        kLoadingContainer = 1,
        kLoadingSubSound = 2,
        kLoaded = 3,
        kFailed = 4,
    };

    class Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release();
    // A channel of the sound, paused or not, or an empty channel when there
    // is no sound or it failed to load. A streamed sound that already plays
    // is opened again for the new channel, and this handle then refers to
    // the new sound.
    SoundChannel CreateChannel(bool paused);

    // The sound's queries; an empty handle answers as an unloaded sound.
    const SoundHandleAPI* operator->() const;
    // Null when the handle is empty or its sound was unloaded.
    Instance* GetInstance() const { return m_Shared != nullptr ? m_Shared->Get() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }

private:
    TypedWeakPtrSharedData<Instance>* m_Shared = nullptr;
};

template<>
inline const char* SoundUserDataGeneric<SoundHandle::Instance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}

// The queries a handle answers about its sound.
class SoundHandleAPI
{
public:
    SoundHandle::LoadState GetLoadState() const { return m_LoadState; }
    // The length of a loaded sound; 0 while it loads.
    float GetLengthMS() const;
    // The sound channels play (null until it is loaded).
    AudioKitSound* GetSound() const { return m_Sound; }

protected:
    AudioKitSound* m_Sound = nullptr;
    SoundHandle::LoadState m_LoadState = SoundHandle::kUnloaded;
};

// One kit sound of the sound manager, with its channels.
class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance(int subSoundIndex, AudioKitMode mode, uint32_t flags, PPtr<SampleClip> clip);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Disposes the sound once only its own reference is left and it is no
    // longer loading.
    void ReleaseIfNotReferenced();
    // Unloads it: stops its channels, empties every handle and disposes it.
    void Dispose();
    // Advances the opening of the container, then of its sub-sound.
    void UpdateLoadState();
    // See SoundHandle::CreateChannel; handle is the caller's handle to this sound.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);

    AudioKitMode GetMode() const { return m_Mode; }
    uint32_t GetFlags() const { return m_Flags; }
    PPtr<SampleClip> GetClip() const { return m_Clip; }
    bool IsDisposed() const { return m_Disposed; }
    int GetUpdateCount() const { return m_UpdateCount; }
    // The instance ID of the clip for messages, 0 when it does not resolve.
    int GetClipContext() const;

private:
    friend class SoundHandle;
    friend class SoundManager;
    friend class SoundChannelInstance;

    // Starts a kit channel for the channel instance on the loaded sound
    // (paused until its parameters are applied); a refusal is reported and
    // its result answered.
    AudioKitResult StartChannel(SoundChannelInstance& channel);
    // A channel that starts once the sound has loaded.
    SoundChannel AddPendingChannel(bool paused);
    void CorrectLoopPoints();

    SoundManager* m_Manager = nullptr;
    // Membership in the manager's loading, loaded or disposed list.
    ListNode<Instance> m_ManagerNode{this};
    SoundUserDataGeneric<Instance> m_UserData;
    int m_SubSoundIndex;
    // Every channel made from this sound, and those waiting for it to load.
    ListHead m_Channels;
    ListHead m_PendingChannels;
    // The container while its sub-sound opens.
    AudioKitSound* m_FSB = nullptr;
    AudioKitMode m_Mode;
    PPtr<SampleClip> m_Clip;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    // The instances opened for the same stream by CreateChannel, in a ring.
    Instance* m_CloneNext = this;
    Instance* m_ClonePrevious = this;
    int m_UpdateCount = 0;
    bool m_Disposed = false;
    TypedWeakPtrSharedData<Instance>* m_Shared;
};

inline const SoundHandleAPI* SoundHandle::operator->() const
{
    static const SoundHandleAPI kNoSound;
    const Instance* instance = GetInstance();
    return instance != nullptr ? static_cast<const SoundHandleAPI*>(instance) : &kNoSound;
}
