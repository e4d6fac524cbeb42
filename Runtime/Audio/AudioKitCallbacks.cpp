/*
 * Connects the audio kit to the engine through plain functions that the kit calls back: memory,
 * files, distance rolloff, the master unit and download streams. The file functions pass a
 * FileAccessor through the kit as an opaque handle from open to close, while the stream functions
 * keep their position in a StreamReadRecord that travels as user data. Stream data is looked at
 * under the stream's partial-data lock, as the download may grow between calls. The two creation
 * functions at the end fill in the kit's sound description and share FinishCreation for errors and
 * the loop mode.
 */
#include "Runtime/Audio/AudioKitCallbacks.h"

#include "Runtime/Audio/AudioEffectBridge.h"
#include "Runtime/Audio/IAudioSource.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundUserData.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Scripting/WWW.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"

#include <algorithm>
#include <cstring>

// ---- Memory -------------------------------------------------------------------

MemoryLabel GetAudioKitMemoryLabel(unsigned type)
{
    // Bits above the low 16 do not affect the choice: 0x00010000 combined with
    // kAudioKitMemorySampleData still gives kMemFMODSample.
    switch (type & 0xFFFFu)
    {
    case kAudioKitMemoryStreamFile:
    case kAudioKitMemoryStreamDecode: return kMemFMODStream;
    case kAudioKitMemorySampleData: return kMemFMODSample;
    case kAudioKitMemoryDSPBuffer: return kMemFMODExtraDSP;
    default: return kMemFMOD;
    }
}

void* AudioMemoryAllocate(unsigned size, unsigned type)
{
    return AllocateWithLabel(size, 16, GetAudioKitMemoryLabel(type));
}

void* AudioMemoryReallocate(void* ptr, unsigned size, unsigned type)
{
    return ReallocateWithLabel(ptr, size, 16, GetAudioKitMemoryLabel(type));
}

void AudioMemoryFree(void* ptr, unsigned type)
{
    FreeWithLabel(ptr, GetAudioKitMemoryLabel(type));
}

// ---- Files --------------------------------------------------------------------

AudioKitResult AudioFileOpen(const char* name, unsigned* fileSize, void** handle, void**)
{
    // The nothrow form turns a failed allocation into a result code, which the kit can handle,
    // where an exception would have to pass through the kit's own frames.
    auto* accessor = new (std::nothrow) FileAccessor();
    if (accessor == nullptr)
        return kAudioKitErrMemory;
    const std::string path = PathToAbsolute(name != nullptr ? name : "");
    const FileSystemEntry entry(path.c_str());
    if (!accessor->Open(entry, kFileReadMode))
    {
        // No handle reaches the kit on failure, so its close callback cannot free the accessor; it
        // has to go here.
        delete accessor;
        return kAudioKitErrFileNotFound;
    }
    *fileSize = static_cast<unsigned>(std::min<uint64_t>(entry.GetSize(), UINT32_MAX));
    *handle = accessor;
    // From here the accessor lives behind the kit's handle until AudioFileClose deletes it. A size
    // beyond 32 bits was reported as UINT32_MAX.
    return kAudioKitOK;
}

AudioKitResult AudioFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return kAudioKitErrFileBad;
    auto* accessor = static_cast<FileAccessor*>(handle);
    const bool closed = accessor->Close();
    // The accessor is deleted even when closing failed, so the handle is dead after this call
    // whatever the result.
    delete accessor;
    return closed ? kAudioKitOK : kAudioKitErrFileBad;
}

AudioKitResult AudioFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    if (handle == nullptr)
        return kAudioKitErrInternal;
    uint64_t got = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, got))
        return kAudioKitErrFileBad;
    *read = static_cast<unsigned>(got);
    // A short read is still delivered: with 100 bytes left and 400 asked for, read becomes 100 and
    // the result is end of file.
    return got < size ? kAudioKitErrFileEOF : kAudioKitOK;
}

AudioKitResult AudioFileSeek(void* handle, unsigned position, void*)
{
    if (handle == nullptr)
        return kAudioKitErrInternal;
    return static_cast<FileAccessor*>(handle)->Seek(position, kFileSeekBegin) ? kAudioKitOK : kAudioKitErrFileBad;
}

// ---- Rolloff --------------------------------------------------------------------

float AudioRolloff(AudioKitChannel* channel, float)
{
    void* userData = nullptr;
    if (channel == nullptr || channel->GetUserData(&userData) != kAudioKitOK || userData == nullptr)
        return 1.0f;
    // Every record the engine hands the kit starts with its tag.
    uint32_t tag = 0;
    // Only the leading tag is read until the record's type is known; the cast below is valid only
    // once the tag matches.
    std::memcpy(&tag, userData, sizeof(tag));
    if (tag != SoundUserDataGeneric<SoundChannelInstance>::GetTag())
        return 1.0f;
    const SoundChannelInstance* instance = static_cast<SoundUserDataGeneric<SoundChannelInstance>*>(userData)->owner;
    if (instance == nullptr || instance->m_OwningSource == nullptr)
        return 1.0f;
    return instance->m_OwningSource->GetDistanceAttenuation();
}

// ---- The master unit ------------------------------------------------------------------

int32_t MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned length, int, int outChannels)
{
    // length counts frames, not samples: 1024 stereo frames advance the clock by 1024 and copy
    // 1024 * 2 * 4 = 8192 bytes.
    state->clock->tick.fetch_add(length, std::memory_order_relaxed);
    std::memcpy(out, in, static_cast<size_t>(length) * outChannels * sizeof(float));
    return 0;
}

// ---- Download streams ------------------------------------------------------------------

namespace
{
// The kit's read position in one opened stream. The stream is only referred to, and fileSize is
// the estimate made at opening, which later reads and seeks are measured against.
struct StreamReadRecord
{
    WWW* stream;
    uint32_t position;
    uint32_t fileSize;
};

// Holds the stream's partial-data lock for a scope, so that each early return unlocks it. Copying
// is deleted because a copy would unlock a second time.
class StreamLock
{
public:
    explicit StreamLock(WWW& stream) : m_Stream(stream) { m_Stream.LockPartialData(); }
    ~StreamLock() { m_Stream.UnlockPartialData(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    WWW& m_Stream;
};
} // namespace

AudioKitResult StreamFileOpen(const char* name, unsigned* fileSize, void** handle, void** userData)
{
    // The name is no text: CreateFMODSoundFromStream passes the WWW pointer in the name's place,
    // and it is cast back here.
    WWW* stream = reinterpret_cast<WWW*>(const_cast<char*>(name));
    if (stream == nullptr)
        return kAudioKitErrInvalidParam;
    StreamLock lock(*stream);
    const size_t downloaded = stream->GetPartialSize();
    const float progress = stream->GetProgress();
    // The whole file's size comes from the share downloaded so far; without
    // a share there is no size yet.
    if (stream->GetPartialData() == nullptr || downloaded == 0 || !(progress > 0.0f))
        return kAudioKitErrNotReady;
    // With 50000 bytes at a progress of 0.25 the size is 200000. It stays an estimate, and the cap
    // keeps the conversion to 32 bits in range at a tiny progress.
    const double size = std::min(static_cast<double>(downloaded) / progress, static_cast<double>(UINT32_MAX));
    auto* record = NewWithLabel<StreamReadRecord>(kMemAudio);
    record->stream = stream;
    record->position = 0;
    record->fileSize = static_cast<uint32_t>(size);
    *fileSize = record->fileSize;
    *handle = stream;
    *userData = record;
    return kAudioKitOK;
}

AudioKitResult StreamFileClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return kAudioKitErrInvalidParam;
    // Only the record is freed; the download stream itself is left alone.
    DeleteWithLabel(static_cast<StreamReadRecord*>(userData), kMemAudio);
    return kAudioKitOK;
}

AudioKitResult StreamFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kAudioKitErrInvalidParam;
    StreamReadRecord& record = *static_cast<StreamReadRecord*>(userData);
    WWW& stream = *record.stream;
    StreamLock lock(stream);
    const size_t downloaded = stream.GetPartialSize();
    // At the downloaded end of a file that goes on, the next bytes are still to come.
    const bool moreToCome = downloaded == record.position && record.position < record.fileSize && size > 0;
    // A position beyond the downloaded bytes also waits, which keeps the subtraction below from
    // wrapping around.
    if (downloaded < record.position || moreToCome)
        return kAudioKitErrNotReady;
    // With 1000 bytes downloaded, position 900 and size 400, count is 100 and the position moves
    // to 1000. If nothing more has arrived, the next read gets not ready while fileSize is larger.
    const size_t count = std::min<size_t>(downloaded - record.position, size);
    if (count > 0)
        std::memcpy(buffer, stream.GetPartialData() + record.position, count);
    record.position += static_cast<uint32_t>(count);
    *read = static_cast<unsigned>(count);
    return count < size ? kAudioKitErrFileEOF : kAudioKitOK;
}

AudioKitResult StreamFileSeek(void* handle, unsigned position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return kAudioKitErrInvalidParam;
    StreamReadRecord& record = *static_cast<StreamReadRecord*>(userData);
    StreamLock lock(*record.stream);
    // A seek reaches only bytes already downloaded; a target further on fails and leaves the
    // position as it was.
    if (position > record.stream->GetPartialSize() || position > record.fileSize)
        return kAudioKitErrFileCouldNotSeek;
    record.position = position;
    return kAudioKitOK;
}

// ---- User-fed sounds ------------------------------------------------------------------

namespace
{
constexpr AudioKitMode kQueueSoundMode = 33555666u;

// lastError is written only on failure, so an earlier error stays in it after a success.
AudioKitSound* FinishCreation(AudioKitResult result, AudioKitSound* sound, AudioKitErrorRecord& lastError)
{
    if (result != kAudioKitOK || sound == nullptr)
    {
        lastError.text = GetAudioKitErrorText(result);
        lastError.code = result;
        return nullptr;
    }
    sound->SetMode(kAudioKitLoopOff);
    return sound;
}
} // namespace

AudioKitSound* CreateFMODSoundFromStream(AudioKitSystem* system, WWW* stream, AudioKitSoundType soundType,
                                         AudioKitSoundFormat format, int frequency, int channels, bool asStream,
                                         bool compressed, AudioKitErrorRecord& lastError)
{
    if (system == nullptr)
        return nullptr;
    AudioKitCreateSoundInfo info{};
    info.cbsize = kAudioKitCreateSoundInfoSize;
    info.decodebuffersize = 16384;
    info.suggestedsoundtype = soundType;
    info.format = format;
    info.defaultfrequency = frequency;
    info.numchannels = channels;
    info.userdata = stream;
    info.useropen = &StreamFileOpen;
    info.userclose = &StreamFileClose;
    info.userread = &StreamFileRead;
    info.userseek = &StreamFileSeek;
    AudioKitMode mode = kAudioKitLoopNormal | kAudioKit3D | kAudioKitSoftware;
    // asStream wins over compressed, which counts only for sounds that are not streamed.
    mode |= asStream ? kAudioKitCreateStream : compressed ? kAudioKitCreateCompressedSample : kAudioKitCreateSample;
    mode |= soundType == kAudioKitSoundTypeMPEG ? kAudioKitMpegSearch : kAudioKitIgnoreTags;
    if (soundType == kAudioKitSoundTypeRaw)
        mode |= kAudioKitOpenRaw;
    AudioKitSound* sound = nullptr;
    const AudioKitResult result = system->CreateSound(reinterpret_cast<const char*>(stream), mode, &info, &sound);
    return FinishCreation(result, sound, lastError);
}

AudioKitSound* CreateFMODSoundFromQueue(AudioKitSystem* system, AudioKitPCMReadCallback pcmRead, void* clip,
                                        AudioKitErrorRecord& lastError)
{
    if (system == nullptr)
        return nullptr;
    AudioKitCreateSoundInfo info{};
    info.cbsize = kAudioKitCreateSoundInfoSize;
    info.length = 0xFFFFFFFFu;
    info.decodebuffersize = 4096;
    info.format = kAudioKitFormatPCM16;
    info.defaultfrequency = 22050;
    info.numchannels = 1;
    info.pcmreadcallback = pcmRead;
    info.userdata = clip;
    AudioKitSound* sound = nullptr;
    const AudioKitResult result = system->CreateSound(nullptr, kQueueSoundMode, &info, &sound);
    return FinishCreation(result, sound, lastError);
}
