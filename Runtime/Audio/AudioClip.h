#pragma once

#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundHandle.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Moxtar/ScriptingTypes.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/StreamedResource.h"

#include <cstdint>
#include <memory>

class SoundManager;
class WWW;

// The asset that holds one sound: its stored description, the resource that
// names its bytes in a data file, and the kit sound the sound manager opens
// from them. Clips hand out channels to audio sources. With audio disabled
// every operation returns early.
class SampleClip : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(SampleClip)
    DECLARE_OBJECT_SERIALIZE()

    // How the sound is kept.
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    explicit SampleClip(MemoryLabel label);
    ~SampleClip() override;

    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Opens m_Sound from the resource, when the clip is preloaded or was
    // loaded on demand.
    void CreateSoundFromResource();
    // On-demand loading of a clip that is not preloaded.
    bool LoadAudioData();
    bool UnloadAudioData();
    // A new channel on the sound (opened first when needed), started at the
    // DSP clock tick when not 0.
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    SoundHandle::LoadState GetLoadState() const;
    // Releases m_Sound and opens it again; true when the clip then has a sound.
    virtual bool ReloadSound();
    // Leaves the list of clips loaded on demand and reads the clip again
    // from its file, which opens its sound again; a clip made by code only
    // opens its sound again.
    void ReloadFromDisk();
    // Drops the clip's handle (the kit closes).
    void ReleaseSound() { m_Sound.Release(); }
    // The load type the sound is opened with: short streams are kept in
    // memory, compressed multichannel clips are streamed.
    int GetEffectiveLoadType() const;
    // The creation mode the sound is opened with (0 when the load type is unknown).
    AudioKitMode GetSoundMode() const;

    int GetCompressionFormat() const { return m_CompressionFormat; }
    int GetLoadType() const { return m_LoadType; }
    bool IsLoadedOnDemand() const { return m_LoadedOnDemand; }
    const SoundHandle& GetSound() const { return m_Sound; }
    const StreamedResource& GetResource() const { return m_Resource; }

    // The stored description (the data tool and tests fill it).
    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = kDecompressOnLoad;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;

    // Membership in the sound manager's list of clips loaded on demand.
    ListNode<SampleClip> m_ModifiedClipNode{this};

protected:
    SoundHandle m_Sound;
    bool m_LoadedOnDemand = false;
};

// How a clip made at run time is fed: from a download stream, from a queue
// of PCM bytes that a feeder pushes, or by script code that produces samples.
struct AudioClipLegacyData
{
    ~AudioClipLegacyData();

    AudioKitSoundType soundType = kAudioKitSoundTypeUnknown;
    AudioKitSoundFormat format = kAudioKitFormatNone;
    // PCM bytes waiting for the kit's read callback, guarded by the queue mutex.
    dynamic_array<uint8_t> queue{kMemAudioData};
    // A clip whose samples script code produces: the frames per channel,
    // whether the kit streams them or reads them all at once, and the
    // clip's script object (held by a handle) with its two callbacks.
    bool scriptCallbacks = false;
    int sampleCount = 0;
    bool scriptStream = false;
    ScriptGCHandle scriptClip = 0;
    ScriptMethodRef pcmReader;
    ScriptMethodRef pcmSetPosition;
    bool fed = false;
    // The download stream, with one reference of the clip's.
    WWW* stream = nullptr;
    // What pushes PCM bytes into the queue (only compared with null).
    const void* queueSource = nullptr;
    // 3 when made, 0 once the clip has a sound.
    int state = 3;
    bool asStream = false;
    bool compressed = false;
};

class AudioClip : public SampleClip
{
public:
    DECLARE_CLASS_CONSTANTS(AudioClip)
    DECLARE_OBJECT_SERIALIZE()

    explicit AudioClip(MemoryLabel label) : SampleClip(label) {}
    ~AudioClip() override;

    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // A run-time clip's sound comes from its stream, queue or script.
    bool ReloadSound() override;
    float GetLength() const;

    // Makes this a run-time clip fed by the stream, its sound type taken
    // from the URL's extension unless given (not kAudioKitSoundTypeUnknown);
    // false, with the reason logged, when the type is unknown or cannot play
    // as asked.
    bool InitStream(WWW& stream, bool asStream, bool compressed, AudioKitSoundType soundType);
    // Makes this a run-time clip fed by the source through its queue of
    // 16-bit mono PCM bytes at 22050 Hz; the kit reads the queue as it plays.
    bool InitQueue(const void* source);
    // Appends bytes to the queue of a clip made by InitQueue; false (with
    // the error) for any other clip.
    bool QueueAudioData(const void* data, unsigned length);
    // Makes this a run-time clip whose float samples (sampleCount frames of
    // the given channels) come from the clip's script object: its
    // "InvokePCMReadCallback" fills arrays, its "InvokePCMSetPositionCallback"
    // hears of seeks. False, with the reason logged, when the sizes are not
    // positive or do not fit one sound, or the kit refuses the sound.
    bool InitScriptCallbacks(ScriptObject* scriptClip, int sampleCount, int channels, int frequency, bool stream);
    // Takes length queued bytes from the front of the queue; false when
    // fewer are queued, or the clip is not a run-time one.
    bool GetQueuedAudioData(void** destination, unsigned length);
    // The kit's read callback of a queue-fed sound; the sound's user data is the clip.
    static AudioKitResult pcmread(AudioKitSound* sound, void* data, unsigned length);
    // The kit's callbacks of a sound whose samples script code produces; the
    // sound's user data is the sound manager's record of the sound, which
    // names the clip. They run on the kit's threads.
    static AudioKitResult ScriptPCMReadCallback(AudioKitSound* sound, void* data, unsigned length);
    static AudioKitResult ScriptPCMSetPositionCallback(AudioKitSound* sound, int subSound, unsigned position,
                                                       AudioKitTimeUnit unit);

    const AudioClipLegacyData* GetLegacyData() const { return m_Legacy.get(); }
    // A run-time clip read from a download stream, whose length is not known
    // before the download ends.
    bool IsFedByDownloadStream() const { return m_Legacy != nullptr && m_Legacy->stream != nullptr; }

private:
    // The sound of a run-time clip: none until a download that is not
    // streamed has finished.
    SoundHandle CreateLegacySound();
    // The sound of a clip whose samples script code produces.
    SoundHandle CreateScriptSound(SoundManager& sounds);

    std::unique_ptr<AudioClipLegacyData> m_Legacy;
};
