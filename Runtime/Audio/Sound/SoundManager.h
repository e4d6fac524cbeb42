#pragma once

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Audio/Sound/SoundHandle.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/StreamedResource.h"

#include <cstdint>

class SampleClip;

// Owns every kit sound the engine makes for clips: opens sounds from the
// resources in the data files, shares a loaded sound between the clips that
// ask for the same resource, starts the channels of a sound that was still
// loading once it loads, and releases sounds only in its update, so that no
// sound goes while a channel, a clip or the kit still uses it. One per audio
// manager, created and destroyed with the kit system. Main thread only.
class SoundManager
{
public:
    // What the last Update saw.
    struct Statistics
    {
        uint32_t loadingVisited = 0;
        uint32_t loadedCount = 0;
        uint32_t disposedVisited = 0;
        uint32_t disposedKept = 0;
    };

    explicit SoundManager(AudioKitSystem& system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // A handle to a sound of the resource's sub-sound (possibly shared with
    // an earlier request, possibly still loading), or an empty handle when
    // the kit cannot open it.
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, AudioKitMode mode, uint32_t flags,
                          PPtr<SampleClip> clip, bool forceNew = false);
    // A sound made directly from a name or bytes (clips built from data);
    // the kit's result.
    AudioKitResult createSound(const char* nameOrData, AudioKitMode mode, AudioKitCreateSoundInfo* exinfo,
                               SoundHandle& out, uint32_t flags, PPtr<SampleClip> clip);
    // A handle to a kit sound made elsewhere.
    SoundHandle GetHandleFromFMODSound(AudioKitSound* sound, uint32_t flags, PPtr<SampleClip> clip);
    // Advances a blocking sound's opening; false when it failed.
    bool AwaitLoading(SoundHandle::Instance* instance);

    // Once per frame: the channels' retries, the sounds that finished
    // loading (and their waiting channels), then the disposed sounds.
    void Update();
    void UpdateChannels();
    // Updates until no disposed sound is left.
    void FlushDisposedSounds();
    // The sound goes at the next Update.
    void DisposeSound(SoundHandle::Instance* instance);
    // Unloads the sound and every sound opened again from its stream.
    void DynamicUnload(SoundHandle::Instance* instance);

    // The clips whose audio data was loaded on demand.
    void RegisterModifiedClip(SampleClip& clip);
    // Unloads the clip's sound and forgets the clip; null is ignored.
    void UnloadDynamicClip(SampleClip* clip);
    // Leaving play mode: each clip of the list that preloads its audio data,
    // or whose data was not loaded on demand, leaves it and is read again from
    // its file; the others unload their audio data.
    void OnExitPlayMode();
    // OnExitPlayMode on the current sound manager; nothing without one. In
    // the exit-play-mode list of the global callbacks while a manager lives.
    static void OnExitPlayModeStatic();

    const Statistics& GetStatistics() const { return m_Statistics; }

private:
    friend class SoundHandle::Instance;
    friend class SoundChannelInstance;

    // A new sound, watched by Update while it opens on the kit's loader thread.
    SoundHandle::Instance* NewInstance(int subSoundIndex, AudioKitMode mode, uint32_t flags, PPtr<SampleClip> clip);
    // Starts the channels that waited for the sound to load.
    void StartPendingChannels(SoundHandle::Instance& instance);
    // Destroys a sound and frees it; a kit sound still opening is freed by
    // the kit once the open ends.
    void DestroyInstance(SoundHandle::Instance* instance);

    AudioKitSystem& m_System;
    ListHead m_Channels;
    ListHead m_Loading;
    ListHead m_Loaded;
    ListHead m_Disposed;
    ListHead m_ModifiedClips;
    Statistics m_Statistics;
};

// The sound manager of the audio manager; null while the kit is not started.
SoundManager* GetSoundManager();
