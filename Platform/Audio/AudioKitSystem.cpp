// The system: its settings, start and close, the per-frame update, sound
// creation (here or on the loader thread), playing and pulling the mixer.
#include "Platform/Audio/AudioKitInternal.h"

#include <algorithm>
#include <cmath>

using namespace AudioKitDetail;

namespace AudioKitDetail
{
namespace
{
// Decoded samples are capped at this many frames (about 46 minutes at 48 kHz).
constexpr uint64_t kMaxSampleFrames = 1ull << 27;
// Bounds both the channels made by Init and the number that SetSoftwareChannels lets the mixer
// mix.
constexpr int kMaxChannelCount = 4095;

// Decodes every frame of the decoder into the sound's samples. A length the
// decoder knows comes from the bytes' own header, so it only bounds the
// buffer: the buffer grows by doubling with what really decodes.
AudioKitResult DecodeAll(Decoder& decoder, SoundState& sound)
{
    const int channels = decoder.m_Channels;
    // With 100000 stated frames the buffer starts at 65536 and grows to min(131072, 100000) =
    // 100000. A stated length of zero leaves the loop at once with an empty sound.
    const uint64_t limit = std::min(decoder.m_Frames, kMaxSampleFrames);
    uint64_t capacity = std::min<uint64_t>(limit, 65536);
    if (!sound.samples.Resize(capacity * channels))
        return kAudioKitErrMemory;
    Buffer<float> grown(kAudioKitMemorySampleData);
    uint64_t done = 0;
    for (;;)
    {
        if (done == capacity)
        {
            // The stated length is reached, so nothing more is read. This comes before the cap
            // test, so a sound of exactly kMaxSampleFrames is still accepted.
            if (done == decoder.m_Frames)
                break;
            // A sound longer than the cap is refused, not cut short.
            if (capacity == kMaxSampleFrames)
                return kAudioKitErrMemory;
            const uint64_t larger = std::min(capacity * 2, limit);
            // Old and new buffer exist side by side during the copy. The swap then gives the sound
            // the larger one, and Reset frees the smaller before decoding goes on.
            if (!grown.Resize(larger * channels))
                return kAudioKitErrMemory;
            std::memcpy(grown.Data(), sound.samples.Data(), done * channels * sizeof(float));
            sound.samples.Swap(grown);
            grown.Reset();
            capacity = larger;
        }
        // Read counts frames while the buffer counts samples, hence the factor for the channels.
        // Asking for 65536 frames at most keeps the count within an int.
        const int got = decoder.Read(sound.samples.Data() + done * channels,
                                     static_cast<int>(std::min<uint64_t>(capacity - done, 65536)));
        if (got <= 0)
        {
            // A decoder that still waits for bytes must not pass for one at its end, or the sound
            // would be silently shortened.
            if (decoder.m_NotReady)
                return kAudioKitErrNotReady;
            break;
        }
        done += got;
    }
    // Replaces the stated length set by FillFromDecoder with the number of frames that really
    // came.
    sound.frames = done;
    return kAudioKitOK;
}

// Splits the two kinds of sound: a stream keeps its decoder and a share of the byte source for
// later reading, while any other sound is decoded in full here and drops the decoder on return.
AudioKitResult FillFromDecoder(SoundState& sound, std::unique_ptr<Decoder> decoder,
                               const std::shared_ptr<ByteSource>& source)
{
    sound.channels = decoder->m_Channels;
    sound.rate = decoder->m_Rate;
    sound.frames = decoder->m_Frames;
    if (sound.mode & kAudioKitCreateStream)
    {
        sound.stream = std::move(decoder);
        sound.source = source;
        return kAudioKitOK;
    }
    return DecodeAll(*decoder, sound);
}

// True when the mode asks for it, or when a read callback comes without a name. The mode alone
// does not prove that a callback exists, so LoadSound checks the callback again.
bool IsUserFed(const OpenRequest& request)
{
    return (request.mode & kAudioKitOpenUser) != 0 ||
           (request.hasInfo && request.info.pcmreadcallback != nullptr && request.name == nullptr);
}

// Serves the non-blocking opens one at a time, in the order CreateSound queued them. It only
// records the result; Update later turns that into the ready or error state.
void LoaderThread(SystemState* system)
{
    std::unique_lock<std::mutex> guard(system->loaderLock);
    for (;;)
    {
        // The condition is tested under the lock before sleeping, so neither a notification sent
        // early nor a spurious wake-up does harm.
        system->loaderWake.wait(guard, [system] { return system->loaderStop || !system->loaderQueue.empty(); });
        if (system->loaderStop)
            return;
        SoundState* sound = system->loaderQueue.front();
        system->loaderQueue.pop_front();
        // The queue is unlocked while a sound loads, so CreateSound can add more without waiting
        // for the decoding.
        guard.unlock();
        OpenRequest request;
        request.mode = sound->mode;
        request.info = sound->info;
        request.hasInfo = true;
        request.name = sound->nameForOpen;
        request.open = system->fileOpen;
        request.close = system->fileClose;
        request.read = system->fileRead;
        request.seek = system->fileSeek;
        sound->loaderResult = LoadSound(*sound, request);
        // The release store pairs with the acquire load in Update: whoever sees the flag set also
        // sees loaderResult and everything LoadSound wrote. It must therefore stay the last write
        // to the sound.
        sound->loaderDone.store(true, std::memory_order_release);
        guard.lock();
    }
}

// Drops the sounds still queued, then waits for the one being loaded to finish. After the join no
// other thread writes to a sound, which Close needs before it destroys them.
void StopLoader(SystemState& system)
{
    {
        std::lock_guard<std::mutex> guard(system.loaderLock);
        system.loaderStop = true;
        system.loaderQueue.clear();
    }
    system.loaderWake.notify_all();
    if (system.loader.joinable())
        system.loader.join();
    // Cleared for the next Init, whose new loader would otherwise leave at once.
    system.loaderStop = false;
}

// Ranks the playing channels when more play than the mixer may mix: the
// most important (lowest priority number), then the loudest, are mixed;
// the others only advance.
void AssignVirtualVoices(SystemState& system)
{
    // The list is kept between blocks, so once it has grown, clearing and refilling it needs no
    // allocation in the mixing path.
    std::vector<ChannelState*>& playing = system.ranked;
    playing.clear();
    for (auto& channel : system.channels)
    {
        // Every channel starts each block as a real one, so a voice comes back as soon as there is
        // room. Paused and ended channels take no place in the ranking.
        channel->isVirtual = false;
        if (channel->inUse && !channel->ended && !channel->paused)
            playing.push_back(channel.get());
    }
    if (static_cast<int>(playing.size()) <= system.softwareChannels)
        return;
    // A muted channel counts as silent and so ranks behind the audible ones of its own priority,
    // but still ahead of any less important priority.
    auto audibility = [](const ChannelState* c) { return c->mute ? 0.0f : c->volume * c->attenuation; };
    // With two voices allowed and channels of priority 0, 128 at audibility 0.2 and 128 at 0.9,
    // the quiet one becomes virtual. The stable sort keeps equal channels in index order, so they
    // do not trade places from block to block.
    std::stable_sort(playing.begin(), playing.end(), [&](const ChannelState* a, const ChannelState* b) {
        if (a->priority != b->priority)
            return a->priority < b->priority;
        return audibility(a) > audibility(b);
    });
    for (size_t i = system.softwareChannels; i < playing.size(); ++i)
        playing[i]->isVirtual = true;
}
} // namespace

// Runs in CreateSound under the system's lock, or on the loader thread without it. A failure can
// leave the sound partly filled, sub-sounds included: CreateSound then destroys it, while a
// non-blocking sound stays in the list and gets the error state from Update.
AudioKitResult LoadSound(SoundState& sound, const OpenRequest& request)
{
    std::unique_ptr<ByteSource> opened;
    if (IsUserFed(request))
    {
        const AudioKitCreateSoundInfo& info = request.info;
        const int sampleBytes = AudioKitBytesPerSample(info.format);
        // Checked before the decoder is made, because these values come straight from the caller
        // and set the channel count and rate of everything decoded later.
        if (!request.hasInfo || info.pcmreadcallback == nullptr || sampleBytes == 0 || info.numchannels < 1 ||
            info.numchannels > 32 || info.defaultfrequency < 1 || info.defaultfrequency > 768000)
            return kAudioKitErrInvalidParam;
        sound.type = kAudioKitSoundTypeUser;
        sound.format = info.format;
        std::unique_ptr<Decoder> decoder = CreateUserDecoder(&sound.handle, info);
        // An endless user sound can only stream.
        if (info.length == 0xFFFFFFFFu)
            sound.mode |= kAudioKitCreateStream;
        return FillFromDecoder(sound, std::move(decoder), nullptr);
    }
    const AudioKitResult result = OpenByteSource(request, opened);
    if (result != kAudioKitOK)
        return result;
    // Shared, because the decoders of a stream or of several sub-sounds go on reading the same
    // bytes after this call returns.
    std::shared_ptr<ByteSource> source(std::move(opened));
    OpenedBytes bytes;
    const AudioKitResult decoded = OpenDecoder(source, sound.mode, sound.info, bytes);
    if (decoded != kAudioKitOK)
        return decoded;
    sound.type = bytes.type;
    sound.format = bytes.format;
    if (bytes.type == kAudioKitSoundTypeBank)
    {
        for (const SubSoundInfo& info : bytes.subSounds)
        {
            auto* sub = new SoundState();
            sub->handle.m_State = sub;
            sub->system = sound.system;
            sub->parent = &sound;
            sub->mode = sound.mode;
            sub->type = kAudioKitSoundTypeBank;
            sub->format = info.format;
            sub->loopStart = info.loopStart;
            sub->loopEnd = info.loopEnd;
            // The parent owns its sub-sounds through this list; they are not entered in the
            // system's list. Adding one before it is filled lets DestroySound find it if the
            // filling fails.
            sound.subSounds.push_back(sub);
            const AudioKitResult filled = FillFromDecoder(
                *sub, CreatePCMDecoder(source, info.dataOffset, info.format, info.channels, info.rate, info.frames),
                source);
            if (filled != kAudioKitOK)
                return filled;
        }
        // The bank itself keeps no samples or decoder, and PlaySound refuses it; only its
        // sub-sounds can be played.
        return kAudioKitOK;
    }
    if (bytes.moduleBytes != nullptr)
    {
        // A module renders live on each channel at the output rate.
        sound.moduleBytes = bytes.moduleBytes;
        sound.channels = 2;
        sound.rate = sound.system->rate;
        // This decoder only proves that the module can be opened and gives its length; it is gone
        // when the function returns.
        std::unique_ptr<Decoder> probe = CreateModuleDecoder(bytes.moduleBytes, sound.rate, false);
        sound.frames = probe != nullptr ? probe->m_Frames : 0;
        return probe != nullptr ? kAudioKitOK : kAudioKitErrFormat;
    }
    return FillFromDecoder(sound, std::move(bytes.decoder), source);
}

// Frees a sound together with its sub-sounds and every channel playing them. Both callers in Close
// and CreateSound hold the system's lock, which keeps the mixer away from the sound meanwhile.
void DestroySound(SoundState* sound)
{
    SystemState& system = *sound->system;
    // The list is moved out first and each parent link cut, so that the nested calls do not erase
    // from the vector being walked.
    std::vector<SoundState*> subSounds = std::move(sound->subSounds);
    sound->subSounds.clear();
    for (SoundState* sub : subSounds)
    {
        sub->parent = nullptr;
        DestroySound(sub);
    }
    // Channels hold a plain pointer to the sound, so they must be freed before it is deleted.
    // Their end callbacks can run here.
    for (auto& channel : system.channels)
    {
        if (channel->inUse && channel->sound == sound)
            FreeChannel(*channel);
    }
    // Matters when a sub-sound is destroyed by itself: the parent must not keep a pointer to it.
    // For a sub-sound the erase below finds nothing.
    if (sound->parent != nullptr)
        std::erase(sound->parent->subSounds, sound);
    std::erase(system.sounds, sound);
    delete sound;
}

// Ends whatever the channel plays and resets it in place for the next play. The object keeps its
// address, so a handle from an earlier PlaySound does not dangle, but it speaks for whatever the
// channel plays next.
void FreeChannel(ChannelState& channel)
{
    if (!channel.inUse || channel.freeing)
        return;
    // The end callback may call back into the kit under the recursive lock. This flag stops a
    // nested call for the same channel, which would tear it down twice.
    channel.freeing = true;
    channel.ended = true;
    if (AudioKitChannelCallback callback = channel.callback)
    {
        // Cleared before the call, so the callback is told of the end only once.
        channel.callback = nullptr;
        callback(&channel.handle, kAudioKitChannelCallbackEnd, nullptr, nullptr);
    }
    if (channel.group != nullptr)
    {
        // Undoes the connection made by StartChannel. The voice unit itself survives and is used
        // again by the next play.
        Disconnect(channel.group->target, channel.unit);
        std::erase(channel.group->channels, &channel);
    }
    // Only the channel that holds the stream gives it up; otherwise PlaySound would later free a
    // channel that has moved on to something else.
    if (channel.sound != nullptr && channel.sound->streamChannel == &channel)
        channel.sound->streamChannel = nullptr;
    const int index = channel.index;
    SystemState* system = channel.system;
    DSPState* unit = channel.unit;
    Buffer<float> window(kAudioKitMemoryStreamDecode);
    // The window's memory is carried across the reset, so the next play can use it again without
    // allocating.
    window.Swap(channel.window);
    channel.~ChannelState();
    // Built anew at the same address, because the voice unit and handles given out point here.
    // Only the index, system, unit and window are put back; everything else returns to its
    // default, so no setting leaks into the next play.
    new (&channel) ChannelState();
    channel.handle.m_State = &channel;
    channel.system = system;
    channel.index = index;
    channel.unit = unit;
    channel.window.Swap(window);
}

void SystemState::MixBlock()
{
    // Raised before any unit runs: comparing a unit's processedBlock with it shows whether that
    // unit has run in this block, as the reverb test below does.
    ++blockIndex;
    // Ranked before the graph is processed, so the choice of virtual channels holds for the whole
    // block.
    AssignVirtualVoices(*this);
    const size_t samples = static_cast<size_t>(blockLength) * outputChannels;
    const float* mixed = ProcessUnit(outputUnit);
    // The reverb takes the sends when it runs; a reverb unit out of the graph drops them.
    if (reverbUnit->processedBlock != blockIndex && reverbSend.Size() == samples)
        std::fill(reverbSend.Data(), reverbSend.Data() + samples, 0.0f);
    if (mixed != nullptr && pending.Size() == samples)
        std::copy(mixed, mixed + samples, pending.Data());
    pendingFrames = blockLength;
    pendingOffset = 0;
    // The clock counts frames mixed, not frames handed out. With blocks of 1024 it stands at 3072
    // after a caller has pulled 2100 frames.
    clock += blockLength;
}

// Joins requests of any length to fixed blocks. With blocks of 1024, a request for 1500 frames
// takes 1024, mixes again, takes 476 and leaves 548 for the next call. The caller must hold the
// system's lock, and the system must be initialised.
void SystemState::Pull(float* out, unsigned frames)
{
    while (frames > 0)
    {
        if (pendingOffset == pendingFrames)
            MixBlock();
        const unsigned take = std::min(frames, pendingFrames - pendingOffset);
        const float* from = pending.Data() + static_cast<size_t>(pendingOffset) * outputChannels;
        std::copy(from, from + static_cast<size_t>(take) * outputChannels, out);
        out += static_cast<size_t>(take) * outputChannels;
        pendingOffset += take;
        frames -= take;
    }
}
} // namespace AudioKitDetail

// The handle given out lies inside the state, which Release deletes. Nothing can be mixed or
// loaded until Init has built the graph.
AudioKitResult AudioKitSystemCreate(AudioKitSystem** system)
{
    if (system == nullptr)
        return kAudioKitErrInvalidParam;
    auto* state = new SystemState();
    state->handle.m_State = state;
    *system = &state->handle;
    return kAudioKitOK;
}

// Declares s and a guard that holds the lock to the end of the enclosing scope, so functions that
// must let go of it early put the macro in a block. The mutex is recursive, because kit functions
// call one another and user callbacks while holding it.
#define KIT_SYSTEM_LOCK                                                                                                \
    SystemState& s = *m_State;                                                                                         \
    std::lock_guard<std::recursive_mutex> guard(s.lock)

// Takes no lock itself: the mutex lies in the state being deleted, and Close must be free to stop
// the device thread. The handle is part of that state too, so it is gone after this call.
AudioKitResult AudioKitSystem::Release()
{
    Close();
    delete m_State;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::SetOutput(AudioKitOutputType output)
{
    KIT_SYSTEM_LOCK;
    if (s.initialized)
        return kAudioKitErrInitialized;
    if (output < kAudioKitOutputAutoDetect || output > kAudioKitOutputSDL)
        return kAudioKitErrInvalidParam;
    s.outputType = output;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetOutput(AudioKitOutputType* output)
{
    KIT_SYSTEM_LOCK;
    if (output == nullptr)
        return kAudioKitErrInvalidParam;
    *output = s.outputType;
    return kAudioKitOK;
}

// A null path clears the name. The WAV output refuses to start without one, and Init then fails.
AudioKitResult AudioKitSystem::SetOutputFileName(const char* path)
{
    KIT_SYSTEM_LOCK;
    if (s.initialized)
        return kAudioKitErrInitialized;
    s.outputFileName = path != nullptr ? path : "";
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetNumDrivers(int* count)
{
    KIT_SYSTEM_LOCK;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = CountDrivers(s.outputType);
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetDriverCaps(int driver, unsigned* caps, int* controlPanelRate,
                                             AudioKitSpeakerMode* speakerMode)
{
    KIT_SYSTEM_LOCK;
    // The larger of 1 and the count lets driver 0 be asked about even when no device can be
    // opened.
    if (driver < 0 || driver >= std::max(1, CountDrivers(s.outputType)))
        return kAudioKitErrInvalidParam;
    if (caps != nullptr)
        *caps = 0;
    if (controlPanelRate != nullptr)
        *controlPanelRate = 0;
    if (speakerMode != nullptr)
        *speakerMode = kAudioKitSpeakerModeStereo;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::SetDriver(int driver)
{
    std::unique_ptr<Output> output;
    {
        KIT_SYSTEM_LOCK;
        if (driver < -1 || driver >= std::max(1, CountDrivers(s.outputType)))
            return kAudioKitErrInvalidParam;
        // Driver -1 is accepted and kept as 0.
        s.driver = std::max(driver, 0);
        // Only a running device output needs opening again. A pulled output has no device, and a
        // missing output may be in the hands of another call that is starting it.
        if (!s.initialized || s.output == nullptr || s.output->IsPulled())
            return kAudioKitOK;
        // Taking the output out under the lock makes it this call's alone: meanwhile MixOutput
        // finds no output, and Close cannot stop the same one a second time.
        output = std::move(s.output);
    }
    // A running device output opens the selected device again, as after a
    // change of the device list. The device is stopped and started without
    // the system's lock, which its thread takes to mix; a device that fails
    // to open leaves the system running without an output.
    output->Stop();
    const AudioKitResult started = output->Start(*m_State);
    if (started == kAudioKitOK)
    {
        KIT_SYSTEM_LOCK;
        // The lock was free during the start, so the system may have been closed or given another
        // output. In that case the new one is stopped and dropped below, after the guard has let
        // go.
        if (s.initialized && s.output == nullptr)
        {
            s.output = std::move(output);
            return kAudioKitOK;
        }
    }
    output->Stop();
    return started != kAudioKitOK ? started : kAudioKitErrInitialization;
}

AudioKitResult AudioKitSystem::GetDriver(int* driver)
{
    KIT_SYSTEM_LOCK;
    if (driver == nullptr)
        return kAudioKitErrInvalidParam;
    *driver = s.driver;
    return kAudioKitOK;
}

// Can be changed while running: the ranking reads the number anew for each block. Zero makes every
// playing channel virtual, so all of them advance unheard.
AudioKitResult AudioKitSystem::SetSoftwareChannels(int count)
{
    KIT_SYSTEM_LOCK;
    if (count < 0 || count > kMaxChannelCount)
        return kAudioKitErrInvalidParam;
    s.softwareChannels = count;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetSoftwareChannels(int* count)
{
    KIT_SYSTEM_LOCK;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = s.softwareChannels;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::SetSoftwareFormat(int rate, AudioKitSoundFormat format, int outputChannels,
                                                 int maxInputChannels, int resampler)
{
    KIT_SYSTEM_LOCK;
    if (s.initialized)
        return kAudioKitErrInitialized;
    if (rate < 8000 || rate > 192000 || outputChannels < 0 || outputChannels > 8 || maxInputChannels < 0 ||
        (format != kAudioKitFormatNone && AudioKitBytesPerSample(format) == 0))
        return kAudioKitErrInvalidParam;
    s.rate = rate;
    // Zero is a valid setting and leaves the choice to the speaker mode when Init runs.
    s.outputChannelsSetting = outputChannels;
    s.maxInputChannels = maxInputChannels;
    s.resampler = resampler;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetSoftwareFormat(int* rate, AudioKitSoundFormat* format, int* outputChannels,
                                                 int* maxInputChannels, int* resampler, int* bits)
{
    KIT_SYSTEM_LOCK;
    if (rate != nullptr)
        *rate = s.rate;
    if (format != nullptr)
        *format = kAudioKitFormatPCMFloat;
    // Before Init this reports the count that Init would choose from the present settings, by the
    // same rule.
    if (outputChannels != nullptr)
        *outputChannels = s.initialized ? s.outputChannels
                                        : (s.outputChannelsSetting != 0 ? s.outputChannelsSetting
                                                                        : AudioKitSpeakerModeChannels(s.speakerMode));
    if (maxInputChannels != nullptr)
        *maxInputChannels = s.maxInputChannels;
    if (resampler != nullptr)
        *resampler = s.resampler;
    if (bits != nullptr)
        *bits = 32;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::SetDSPBufferSize(unsigned length, int count)
{
    KIT_SYSTEM_LOCK;
    if (s.initialized)
        return kAudioKitErrInitialized;
    // The lower bound on the length also ensures that each mixed block moves Pull forward.
    if (length < 16 || length > 8192 || count < 2 || count > 16)
        return kAudioKitErrInvalidParam;
    s.blockLength = length;
    s.blockCount = count;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetDSPBufferSize(unsigned* length, int* count)
{
    KIT_SYSTEM_LOCK;
    if (length != nullptr)
        *length = s.blockLength;
    if (count != nullptr)
        *count = s.blockCount;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::SetFileSystem(AudioKitFileOpenCallback open, AudioKitFileCloseCallback close,
                                             AudioKitFileReadCallback read, AudioKitFileSeekCallback seek, int)
{
    KIT_SYSTEM_LOCK;
    // All four callbacks or none: a partial set could open a file that nothing can read or close.
    const bool all = open != nullptr && close != nullptr && read != nullptr && seek != nullptr;
    const bool none = open == nullptr && close == nullptr && read == nullptr && seek == nullptr;
    if (!all && !none)
        return kAudioKitErrInvalidParam;
    s.fileOpen = open;
    s.fileClose = close;
    s.fileRead = read;
    s.fileSeek = seek;
    return kAudioKitOK;
}

// The mode sets the number of output channels only if SetSoftwareFormat left that number at zero.
AudioKitResult AudioKitSystem::SetSpeakerMode(AudioKitSpeakerMode mode)
{
    KIT_SYSTEM_LOCK;
    if (s.initialized)
        return kAudioKitErrInitialized;
    if (mode < kAudioKitSpeakerModeRaw || mode > kAudioKitSpeakerModeMatrixStereo)
        return kAudioKitErrInvalidSpeaker;
    s.speakerMode = mode;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetSpeakerMode(AudioKitSpeakerMode* mode)
{
    KIT_SYSTEM_LOCK;
    if (mode == nullptr)
        return kAudioKitErrInvalidParam;
    *mode = s.speakerMode;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::SetCallback(AudioKitSystemCallback callback)
{
    KIT_SYSTEM_LOCK;
    s.callback = callback;
    return kAudioKitOK;
}

// Works in three steps: build the graph and channels under the lock, start the output without it,
// then take the lock again to install the output. If the last two steps fail, everything is taken
// down through Close.
AudioKitResult AudioKitSystem::Init(int maxChannels, unsigned, void*)
{
    std::unique_ptr<Output> output;
    {
        KIT_SYSTEM_LOCK;
        if (s.initialized)
            return kAudioKitErrInitialized;
        if (maxChannels < 1 || maxChannels > kMaxChannelCount)
            return kAudioKitErrInvalidParam;
        s.outputChannels =
            s.outputChannelsSetting != 0 ? s.outputChannelsSetting : AudioKitSpeakerModeChannels(s.speakerMode);
        const size_t samples = static_cast<size_t>(s.blockLength) * s.outputChannels;
        // The reverb delay holds a twentieth of a second: 48000 / 20 = 2400 frames, or 4800
        // samples in stereo. A failure here comes before any unit exists, so Init can simply be
        // called again.
        if (!s.pending.Resize(samples) || !s.reverbSend.Resize(samples) || !s.reverbTaken.Resize(samples) ||
            !s.reverbDelay.Resize(static_cast<size_t>(s.rate / 20) * s.outputChannels))
            return kAudioKitErrMemory;
        s.reverbDelayPosition = 0;
        // With both counts equal, the first Pull finds nothing pending and mixes at once.
        s.pendingFrames = 0;
        s.pendingOffset = 0;
        s.clock = 0;

        // Must come before the master group is made, since CreateChannelGroup refuses to work
        // without an output unit.
        s.outputUnit = CreateUnit(s, UnitKind::Output);
        std::strcpy(s.outputUnit->description.name, "Output");
        s.reverbUnit = CreateUnit(s, UnitKind::Builtin);
        s.reverbUnit->type = kAudioKitDSPSfxReverb;
        std::strcpy(s.reverbUnit->description.name, "SFX Reverb");
        AudioKitChannelGroup* master = nullptr;
        // The master pointer is still null during this call, which keeps the new group from being
        // added below itself.
        CreateChannelGroup("master", &master);
        s.master = master->m_State;
        Connect(s.outputUnit, s.master->head, nullptr);
        Connect(s.outputUnit, s.reverbUnit, nullptr);
        // All channels are made once, here, and used again for every play. Each keeps its own
        // voice unit, so starting a sound creates no unit.
        for (int i = 0; i < maxChannels; ++i)
        {
            auto channel = std::make_unique<ChannelState>();
            channel->handle.m_State = channel.get();
            channel->system = &s;
            channel->index = i;
            channel->unit = CreateUnit(s, UnitKind::Voice);
            channel->unit->channel = channel.get();
            std::strcpy(channel->unit->description.name, "Channel");
            s.channels.push_back(std::move(channel));
        }

        AudioKitOutputType type = s.outputType;
        // The choice is kept in a local variable, so GetOutput still reports auto-detect and a
        // later Init looks for a device again.
        if (type == kAudioKitOutputAutoDetect)
            type = CountDrivers(kAudioKitOutputSDL) > 0 ? kAudioKitOutputSDL : kAudioKitOutputNoSound;
        output = CreateOutput(type, s);
        // Set before the output starts, for two reasons: the device thread plays only silence
        // until it is true, and Close does nothing while it is false, so a failed start could not
        // be cleaned up.
        s.initialized = true;
        s.loader = std::thread(&LoaderThread, &s);
    }
    // A device's thread holds the device's lock while it takes the system's to
    // mix, so the device is opened and started without the system's lock:
    // the two are never taken in the other order.
    const AudioKitResult started = output->Start(*m_State);
    {
        KIT_SYSTEM_LOCK;
        if (started == kAudioKitOK && s.initialized)
        {
            s.output = std::move(output);
            return kAudioKitOK;
        }
    }
    // It failed to start, or the system was closed meanwhile.
    output->Stop();
    // Takes down the graph, channels and loader built above, and returns at once if another thread
    // has already closed the system.
    Close();
    return started != kAudioKitOK ? started : kAudioKitErrInitialization;
}

// The order matters: first the two threads that use the state, then the channels, sounds and
// groups that use units, then the units. Calling it on a system that is not initialised is no
// error.
AudioKitResult AudioKitSystem::Close()
{
    std::unique_ptr<Output> output;
    {
        KIT_SYSTEM_LOCK;
        if (!s.initialized)
            return kAudioKitOK;
        output = std::move(s.output);
    }
    // The device thread takes the lock to mix: it is stopped without holding it.
    if (output != nullptr)
        output->Stop();
    // The loader writes into sounds, so it must be gone before they are destroyed. It is joined
    // without the system's lock, which keeps the lock free during a long load.
    StopLoader(*m_State);
    KIT_SYSTEM_LOCK;
    // Freed first, while the groups and sounds they refer to still exist: FreeChannel disconnects
    // from the group's target and can run an end callback.
    for (auto& channel : s.channels)
        FreeChannel(*channel);
    // DestroySound takes the sound out of this list, so the loop ends without erasing anything
    // itself.
    while (!s.sounds.empty())
        DestroySound(s.sounds.back());
    for (AudioKitReverb* reverb : s.reverbs)
        delete reverb;
    s.reverbs.clear();
    // Deletes only the group objects; their target and fader units are still in the system's list
    // and go with the rest below.
    while (!s.groups.empty())
    {
        GroupState* group = s.groups.back();
        s.groups.pop_back();
        delete group;
    }
    s.master = nullptr;
    // Units the engine still holds are released with their callbacks.
    while (!s.units.empty())
        DestroyUnit(s.units.back(), true);
    // Voice units point to their channels, so the channels outlive the units.
    s.channels.clear();
    s.outputUnit = nullptr;
    s.reverbUnit = nullptr;
    s.initialized = false;
    return kAudioKitOK;
}

// Meant to be called regularly by the program: a non-blocking sound becomes playable, and an ended
// channel gives its place back, through the passes made here.
AudioKitResult AudioKitSystem::Update()
{
    KIT_SYSTEM_LOCK;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    // Non-blocking opens that finished become ready or failed now.
    for (size_t i = 0; i < s.sounds.size();)
    {
        SoundState* sound = s.sounds[i];
        if (sound->openState.load() == kAudioKitOpenStateLoading && sound->loaderDone.load(std::memory_order_acquire))
        {
            sound->openState = sound->loaderResult == kAudioKitOK ? kAudioKitOpenStateReady : kAudioKitOpenStateError;
            // A sound marked for release during its loading could not be deleted then, as the
            // loader was still writing to it. It goes now, whether the load succeeded or not.
            if (sound->releaseWhenLoaded)
            {
                DestroySound(sound);
                // The index stays as it is, because the erase moved the next sound into this
                // place.
                continue;
            }
        }
        ++i;
    }
    for (auto& channel : s.channels)
    {
        if (channel->inUse && !channel->ended)
            Update3D(s, *channel);
    }
    for (auto& channel : s.channels)
    {
        // An ended channel stays in use until this pass, unless a play or the end of its sound
        // takes it earlier. Its end callback therefore normally runs on the thread that calls
        // Update.
        if (channel->inUse && channel->ended)
            FreeChannel(*channel);
    }
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    KIT_SYSTEM_LOCK;
    // Written as negated comparisons so that NaN is refused as well: every comparison with NaN is
    // false. The distance factor must also be above zero.
    if (!(dopplerScale >= 0) || !(distanceFactor > 0) || !(rolloffScale >= 0))
        return kAudioKitErrInvalidParam;
    s.dopplerScale = dopplerScale;
    s.distanceFactor = distanceFactor;
    s.rolloffScale = rolloffScale;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::Get3DListenerAttributes(int listener, AudioKitVector* position, AudioKitVector* velocity,
                                                       AudioKitVector* forward, AudioKitVector* up)
{
    KIT_SYSTEM_LOCK;
    if (listener != 0)
        return kAudioKitErrInvalidParam;
    if (position != nullptr)
        *position = s.listenerPosition;
    if (velocity != nullptr)
        *velocity = s.listenerVelocity;
    if (forward != nullptr)
        *forward = s.listenerForward;
    if (up != nullptr)
        *up = s.listenerUp;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::Get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    KIT_SYSTEM_LOCK;
    if (dopplerScale != nullptr)
        *dopplerScale = s.dopplerScale;
    if (distanceFactor != nullptr)
        *distanceFactor = s.distanceFactor;
    if (rolloffScale != nullptr)
        *rolloffScale = s.rolloffScale;
    return kAudioKitOK;
}

// There is one listener, number 0. A null pointer leaves that attribute as it was, so position and
// orientation can be set separately; channels are not recomputed in this call.
AudioKitResult AudioKitSystem::Set3DListenerAttributes(int listener, const AudioKitVector* position,
                                                       const AudioKitVector* velocity, const AudioKitVector* forward,
                                                       const AudioKitVector* up)
{
    KIT_SYSTEM_LOCK;
    if (listener != 0)
        return kAudioKitErrInvalidParam;
    if (position != nullptr)
        s.listenerPosition = *position;
    if (velocity != nullptr)
        s.listenerVelocity = *velocity;
    if (forward != nullptr)
        s.listenerForward = *forward;
    if (up != nullptr)
        s.listenerUp = *up;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::Set3DRolloffCallback(AudioKitRolloffCallback callback)
{
    KIT_SYSTEM_LOCK;
    s.rolloffCallback = callback;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::SetStreamBufferSize(unsigned size, AudioKitTimeUnit)
{
    return size == 0 ? kAudioKitErrInvalidParam : kAudioKitOK;
}

// Copies what the caller passed, enters the sound in the system's list, then loads it here or
// leaves it to the loader thread. In the second case success means only that the load was queued.
AudioKitResult AudioKitSystem::CreateSound(const char* nameOrData, AudioKitMode mode, AudioKitCreateSoundInfo* info,
                                           AudioKitSound** sound)
{
    KIT_SYSTEM_LOCK;
    if (sound == nullptr)
        return kAudioKitErrInvalidParam;
    *sound = nullptr;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    // The size shows whether the caller was built with the same structure layout; any other would
    // make the copy below read wrong fields.
    if (info != nullptr && info->cbsize != sizeof(AudioKitCreateSoundInfo))
        return kAudioKitErrInvalidParam;
    auto* state = new SoundState();
    state->handle.m_State = state;
    state->system = &s;
    state->mode = mode;
    if (info != nullptr)
    {
        state->info = *info;
        state->userData = info->userdata;
    }
    state->info.cbsize = sizeof(AudioKitCreateSoundInfo);
    // The kit keeps its own copy of what the name points to: memory bytes, or
    // a path when the file callbacks take names as text.
    const bool userFiles = info != nullptr && info->useropen != nullptr;
    // With a user open callback the caller's pointer is passed on as it is and not copied, so for
    // a non-blocking sound it must stay valid until the load is done.
    state->nameForOpen = nameOrData;
    if (mode & kAudioKitOpenMemory)
    {
        // A block of memory has no end of its own, so its length is required.
        if (nameOrData == nullptr || info == nullptr || info->length == 0 || !state->memoryCopy.Resize(info->length))
        {
            delete state;
            return kAudioKitErrInvalidParam;
        }
        std::memcpy(state->memoryCopy.Data(), nameOrData, info->length);
        state->nameForOpen = reinterpret_cast<const char*>(state->memoryCopy.Data());
    }
    else if (!userFiles && nameOrData != nullptr)
    {
        state->nameCopy = nameOrData;
        state->nameForOpen = state->nameCopy.c_str();
    }
    // Listed before it is loaded, so that Close can find and destroy the sound even if its load
    // never finishes.
    s.sounds.push_back(state);

    if (mode & kAudioKitNonBlocking)
    {
        // Until Update sees the load done, PlaySound answers that the sound is not ready.
        state->openState = kAudioKitOpenStateLoading;
        {
            // The loader's lock is taken inside the system's here. The loader thread gives its own
            // lock up before loading, so the two cannot block each other.
            std::lock_guard<std::mutex> loaderGuard(s.loaderLock);
            s.loaderQueue.push_back(state);
        }
        s.loaderWake.notify_one();
        *sound = &state->handle;
        return kAudioKitOK;
    }
    // A blocking load keeps the system's lock to the end. A device thread that wants to mix waits
    // for it, so long files are better opened with kAudioKitNonBlocking.
    OpenRequest request;
    request.name = state->nameForOpen;
    request.mode = mode;
    request.info = state->info;
    request.hasInfo = info != nullptr;
    request.open = s.fileOpen;
    request.close = s.fileClose;
    request.read = s.fileRead;
    request.seek = s.fileSeek;
    const AudioKitResult result = LoadSound(*state, request);
    if (result != kAudioKitOK)
    {
        DestroySound(state);
        return result;
    }
    *sound = &state->handle;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::CreateDSP(const AudioKitDSPDescription* description, AudioKitDSP** dsp)
{
    KIT_SYSTEM_LOCK;
    if (description == nullptr || dsp == nullptr || description->numparameters < 0 ||
        (description->numparameters > 0 && description->paramdesc == nullptr))
        return kAudioKitErrInvalidParam;
    *dsp = nullptr;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    DSPState* unit = CreateUnit(s, UnitKind::Custom);
    unit->description = *description;
    // The name is a fixed array filled by the caller; the last byte is set to zero so that it ends
    // even when filled completely.
    unit->description.name[sizeof(unit->description.name) - 1] = '\0';
    unit->parameterDescs.assign(description->paramdesc, description->paramdesc + description->numparameters);
    // Points the description at the unit's own copy, so the caller's parameter array need not
    // outlive this call.
    unit->description.paramdesc = unit->parameterDescs.data();
    for (const AudioKitDSPParameterDesc& parameter : unit->parameterDescs)
        unit->parameters.push_back(parameter.defaultval);
    unit->userData = description->userdata;
    if (description->create != nullptr)
    {
        // Called last, when the description, parameters and user data are in place. It runs with
        // the system's lock held.
        const AudioKitResult created = description->create(&unit->kitState);
        if (created != kAudioKitOK)
        {
            // A unit whose creation failed is freed without its release callback.
            DestroyUnit(unit, false);
            return created;
        }
    }
    *dsp = &unit->handle;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::CreateDSPByType(AudioKitDSPType type, AudioKitDSP** dsp)
{
    KIT_SYSTEM_LOCK;
    if (dsp == nullptr)
        return kAudioKitErrInvalidParam;
    *dsp = nullptr;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    // Built at the first call and shared by all later ones. The reverb is not in the table, so
    // asking for it fails: Init makes the one reverb unit the system has.
    static const struct
    {
        AudioKitDSPType type;
        const char* name;
        std::vector<AudioKitDSPParameterDesc> parameters;
    } kBuiltins[] = {
        {kAudioKitDSPMixer, "Mixer", {}},
        {kAudioKitDSPOscillator,
         "Oscillator",
         {{0, 1, 0, "Type", "", "0 sine, 1 square"}, {1, 22000, 220, "Rate", "Hz", "Frequency"}}},
        {kAudioKitDSPLowPass, "LowPass", {{10, 22000, 5000, "Cutoff", "Hz", "Cutoff frequency"}}},
        {kAudioKitDSPHighPass, "HighPass", {{10, 22000, 5000, "Cutoff", "Hz", "Cutoff frequency"}}},
    };
    for (const auto& builtin : kBuiltins)
    {
        if (builtin.type != type)
            continue;
        DSPState* unit = CreateUnit(s, UnitKind::Builtin);
        unit->type = type;
        std::strcpy(unit->description.name, builtin.name);
        unit->parameterDescs = builtin.parameters;
        for (const AudioKitDSPParameterDesc& parameter : unit->parameterDescs)
            unit->parameters.push_back(parameter.defaultval);
        unit->description.numparameters = static_cast<int>(unit->parameters.size());
        *dsp = &unit->handle;
        return kAudioKitOK;
    }
    return kAudioKitErrInvalidParam;
}

AudioKitResult AudioKitSystem::CreateChannelGroup(const char* name, AudioKitChannelGroup** group)
{
    KIT_SYSTEM_LOCK;
    if (group == nullptr)
        return kAudioKitErrInvalidParam;
    *group = nullptr;
    // Tests the output unit instead of the initialized flag, because Init makes the master group
    // before it sets that flag.
    if (s.outputUnit == nullptr)
        return kAudioKitErrInitialization;
    auto* state = new GroupState();
    state->handle.m_State = state;
    state->system = &s;
    state->name = name != nullptr ? name : "";
    // A group has two units: its channels connect to the target, and the fader takes the target as
    // its input. The head is the unit passed on upwards, as Init does with the master's, and at
    // first it is the fader.
    state->target = CreateUnit(s, UnitKind::Target);
    std::strcpy(state->target->description.name, "ChannelGroup Target");
    state->target->group = state;
    state->fader = CreateUnit(s, UnitKind::Fader);
    std::strcpy(state->fader->description.name, "ChannelGroup");
    state->fader->group = state;
    state->fader->headOf = state;
    state->head = state->fader;
    Connect(state->fader, state->target, nullptr);
    s.groups.push_back(state);
    // A new group starts below the master group.
    if (s.master != nullptr)
        s.master->handle.AddGroup(&state->handle);
    *group = &state->handle;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::CreateReverb(AudioKitReverb** reverb)
{
    KIT_SYSTEM_LOCK;
    if (reverb == nullptr)
        return kAudioKitErrInvalidParam;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    *reverb = new AudioKitReverb();
    (*reverb)->m_System = this;
    // The system keeps the reverb in its list, and Close deletes those still there, so the pointer
    // is dead after Close.
    s.reverbs.push_back(*reverb);
    return kAudioKitOK;
}

namespace
{
// A free channel, or the least important one whose priority allows stealing.
ChannelState* TakeChannel(SystemState& s, int channelIndex, int priority)
{
    // A given index takes exactly that channel and cuts off whatever plays there, regardless of
    // priority. A negative index leaves the choice to the search below.
    if (channelIndex >= 0)
    {
        if (channelIndex >= static_cast<int>(s.channels.size()))
            return nullptr;
        ChannelState& channel = *s.channels[channelIndex];
        FreeChannel(channel);
        return &channel;
    }
    ChannelState* steal = nullptr;
    for (auto& channel : s.channels)
    {
        if (!channel->inUse)
            return channel.get();
        // A higher number is less important, and among equals the first one found is kept. With
        // priorities 100, 200, 200 and a request at 128, the channel at index 1 is taken; if all
        // were below 128, none would be.
        if (channel->priority >= priority && (steal == nullptr || channel->priority > steal->priority))
            steal = channel.get();
    }
    if (steal != nullptr)
        FreeChannel(*steal);
    return steal;
}

// Comes after the caller has set the channel's source, mode and frequency. The group entry and the
// connection made here are what FreeChannel undoes.
void StartChannel(SystemState& s, ChannelState& channel, bool paused)
{
    channel.inUse = true;
    channel.paused = paused;
    channel.group = s.master;
    s.master->channels.push_back(&channel);
    Connect(s.master->target, channel.unit, nullptr);
}
} // namespace

AudioKitResult AudioKitSystem::PlaySound(int channelIndex, AudioKitSound* sound, bool paused, AudioKitChannel** channel)
{
    KIT_SYSTEM_LOCK;
    if (sound == nullptr || channel == nullptr)
        return kAudioKitErrInvalidParam;
    *channel = nullptr;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    SoundState& state = *sound->m_State;
    if (state.openState.load() == kAudioKitOpenStateLoading)
        return kAudioKitErrNotReady;
    if (state.openState.load() == kAudioKitOpenStateError)
        return kAudioKitErrFormat;
    // A bank without a parent is the container itself, which has nothing to play; its sub-sounds
    // have the same type but a parent.
    if (state.type == kAudioKitSoundTypeBank && state.parent == nullptr)
        return kAudioKitErrSubsounds;
    // A stream plays on one channel: a second play takes it over.
    if (state.streamChannel != nullptr)
        FreeChannel(*state.streamChannel);
    // Every new sound competes at priority 128, so channels given a lower number are not stolen by
    // the search.
    ChannelState* taken = TakeChannel(s, channelIndex, 128);
    if (taken == nullptr)
        return kAudioKitErrChannelAlloc;
    taken->sound = &state;
    taken->mode = state.mode;
    taken->frequency = static_cast<float>(state.rate);
    StartChannelDecoder(*taken);
    // Remembered so that the next play of this stream can free the channel before the decoder is
    // used again.
    if (state.stream != nullptr)
        state.streamChannel = taken;
    StartChannel(s, *taken, paused);
    // Done at once so that the first block is not mixed without it. The lock is held from the
    // start, so the mixer cannot see the channel half set up.
    Update3D(s, *taken);
    *channel = &taken->handle;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::PlayDSP(int channelIndex, AudioKitDSP* dsp, bool paused, AudioKitChannel** channel)
{
    KIT_SYSTEM_LOCK;
    if (dsp == nullptr || channel == nullptr)
        return kAudioKitErrInvalidParam;
    *channel = nullptr;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    ChannelState* taken = TakeChannel(s, channelIndex, 128);
    if (taken == nullptr)
        return kAudioKitErrChannelAlloc;
    // Such a channel has no sound, only a unit as its source, and it runs at the output rate.
    // FreeChannel checks for a missing sound for this reason.
    taken->sourceDSP = dsp->m_State;
    taken->mode = kAudioKitLoopNormal | kAudioKit2D;
    taken->frequency = static_cast<float>(s.rate);
    StartChannel(s, *taken, paused);
    *channel = &taken->handle;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetMasterChannelGroup(AudioKitChannelGroup** group)
{
    KIT_SYSTEM_LOCK;
    if (group == nullptr)
        return kAudioKitErrInvalidParam;
    *group = s.master != nullptr ? &s.master->handle : nullptr;
    return s.master != nullptr ? kAudioKitOK : kAudioKitErrInitialization;
}

// Splits the 64-bit frame count into halves: 0x100000005 gives high 1 and low 5. Both are read
// under one lock, so they belong together.
AudioKitResult AudioKitSystem::GetDSPClock(unsigned* high, unsigned* low)
{
    KIT_SYSTEM_LOCK;
    if (high != nullptr)
        *high = static_cast<unsigned>(s.clock >> 32);
    if (low != nullptr)
        *low = static_cast<unsigned>(s.clock);
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::GetChannelsPlaying(int* count)
{
    KIT_SYSTEM_LOCK;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = 0;
    for (auto& channel : s.channels)
        *count += channel->inUse && !channel->ended;
    return kAudioKitOK;
}

AudioKitResult AudioKitSystem::MixOutput(float* out, unsigned frames)
{
    KIT_SYSTEM_LOCK;
    if (!s.initialized)
        return kAudioKitErrInitialization;
    // Only a pulled output may be mixed from here. A device thread pulls by itself, and two
    // pullers would each get only parts of the sound.
    if (s.output == nullptr || !s.output->IsPulled())
        return kAudioKitErrBadCommand;
    std::vector<float> discarded;
    // A null buffer still mixes: the clock and the sounds advance, and a WAV output still receives
    // the frames.
    if (out == nullptr)
    {
        discarded.resize(static_cast<size_t>(frames) * s.outputChannels);
        out = discarded.data();
    }
    s.Pull(out, frames);
    s.output->Write(out, frames);
    return kAudioKitOK;
}
