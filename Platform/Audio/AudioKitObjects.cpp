// The calls on sounds, channels, channel groups, units, connections and reverbs.
#include "Platform/Audio/AudioKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace AudioKitDetail;

namespace
{
// Turns a caller's position or length into whole frames, rounding down. 500 ms at 44100 Hz gives
// 500 * 44100 / 1000 = 22050. A unit other than milliseconds or PCM bytes is taken to be frames
// already.
uint64_t ToFrames(unsigned value, AudioKitTimeUnit unit, int rate, int frameBytes)
{
    switch (unit)
    {
    // Widening to 64 bits comes before the multiplication: 100000 ms at 48000 Hz passes through
    // 4800000000, which does not fit in 32 bits.
    case kAudioKitTimeUnitMS: return static_cast<uint64_t>(value) * rate / 1000;
    // A partial frame is dropped, so 10 bytes at 4 bytes a frame is frame 2. A frame size of zero
    // gives 0 instead of a division by zero.
    case kAudioKitTimeUnitPCMBytes: return frameBytes > 0 ? value / frameBytes : 0;
    default: return value;
    }
}

// The way back from ToFrames, also rounding down: 22050 frames at 44100 Hz is 500 ms. Since both
// directions round, a value that does not fall on a frame may come back slightly smaller than it
// was set.
unsigned FromFrames(uint64_t frames, AudioKitTimeUnit unit, int rate, int frameBytes)
{
    // UINT64_MAX marks a length that is not known. It has to be caught before the arithmetic
    // below, where multiplying it would wrap round to a meaningless number.
    if (frames == UINT64_MAX)
        return 0xFFFFFFFFu;
    uint64_t value = frames;
    if (unit == kAudioKitTimeUnitMS)
        value = rate > 0 ? frames * 1000 / rate : 0;
    else if (unit == kAudioKitTimeUnitPCMBytes)
        value = frames * frameBytes;
    // Results too large for the caller's 32-bit value stick at the maximum rather than wrapping to
    // a small number.
    return static_cast<unsigned>(std::min<uint64_t>(value, 0xFFFFFFFFu));
}

// Size of one frame over all channels, used for the PCM byte unit. A format for which
// AudioKitBytesPerSample gives 0 is counted as 4 bytes a sample, so two channels make 8 bytes.
int FrameBytes(const SoundState& sound)
{
    const int bytes = AudioKitBytesPerSample(sound.format);
    return (bytes != 0 ? bytes : 4) * sound.channels;
}

// Tells the units that callers may add, remove and release from the other kinds in the graph.
// AddDSP, Release and Remove all refuse a unit that fails this test.
bool IsUserUnit(const DSPState& unit)
{
    return unit.kind == UnitKind::Custom || unit.kind == UnitKind::Builtin;
}

// Takes a unit out of the graph, joining its inputs to its outputs; a group
// whose head it was gets its first input as the new head.
void RemoveUnit(DSPState* unit)
{
    // The neighbours are copied out first, because the Disconnect calls below change the very
    // lists being walked.
    std::vector<DSPState*> inputs;
    for (AudioKitDSPConnection* link : unit->inputs)
        inputs.push_back(link->m_Input->m_State);
    std::vector<DSPState*> outputs;
    for (AudioKitDSPConnection* link : unit->outputs)
        outputs.push_back(link->m_Output->m_State);
    // Disconnect and Connect take the receiving unit first and the feeding unit second. Swapping
    // the two would name a link running the other way.
    for (DSPState* output : outputs)
        Disconnect(output, unit);
    for (DSPState* input : inputs)
        Disconnect(unit, input);
    // Every input is joined to every output, so a unit with two inputs and two outputs leaves four
    // links behind. These are new links: nothing here carries over the mix of the old ones.
    for (DSPState* output : outputs)
    {
        for (DSPState* input : inputs)
            Connect(output, input, nullptr);
    }
    // headOf and the group's head point at each other and must change together. A unit with no
    // inputs leaves nothing to promote, so the group falls back on its fader.
    if (GroupState* group = unit->headOf)
    {
        unit->headOf = nullptr;
        group->head = inputs.empty() ? group->fader : inputs.front();
        group->head->headOf = group;
    }
}

// Unlinks a group from its parent in both the graph and the list of children. The group is then
// left without a parent, so the caller must attach it elsewhere or destroy it.
void DetachGroup(GroupState* group)
{
    // A group without a parent has nothing to undo, which also makes a second call harmless.
    if (group->parent == nullptr)
        return;
    // The link to the parent runs from the group's head, not its fader, so the units added with
    // AddDSP stay in the path.
    Disconnect(group->parent->target, group->head);
    std::erase(group->parent->children, group);
    group->parent = nullptr;
}

// Puts a group below a parent, with the group's head feeding the parent's target unit. The group
// must have no parent at this point: an old one is not cleaned up here, so callers run DetachGroup
// first.
void AttachGroup(GroupState* parent, GroupState* group)
{
    Connect(parent->target, group->head, nullptr);
    parent->children.push_back(group);
    group->parent = parent;
}
} // namespace

// Holds the system's lock until the end of the enclosing scope. The mutex has to be recursive,
// because some calls make other public calls while holding it: releasing a group calls
// SetChannelGroup, and DisconnectFrom calls DisconnectAll.
#define KIT_LOCK(system) std::lock_guard<std::recursive_mutex> guard((system)->lock)

// ---- Sounds ---------------------------------------------------------------------

#define SOUND_CALL                                                                                                     \
    SoundState& sound = *m_State;                                                                                      \
    KIT_LOCK(sound.system)

// Destroys the sound at once, or marks it for later when it is still being opened. Either way the
// caller gets success and should treat the handle as gone.
AudioKitResult AudioKitSound::Release()
{
    SOUND_CALL;
    if (sound.openState.load() == kAudioKitOpenStateLoading)
    {
        // The loader thread still reads it: Update frees it when the open ends.
        sound.releaseWhenLoaded = true;
        return kAudioKitOK;
    }
    // The guard holds the mutex of the system, not of the sound, so it can still unlock after the
    // sound's state has been destroyed.
    DestroySound(&sound);
    return kAudioKitOK;
}

// Hands out the handle that lives inside the subsound's own state, so the pointer is good only as
// long as that subsound exists. On failure the caller's pointer is left null, provided one was
// given.
AudioKitResult AudioKitSound::GetSubSound(int index, AudioKitSound** subSound)
{
    SOUND_CALL;
    if (subSound == nullptr)
        return kAudioKitErrInvalidParam;
    *subSound = nullptr;
    // The list of subsounds is not looked at until the open has ended, as the loader thread may
    // still be at work on the sound.
    if (sound.openState.load() == kAudioKitOpenStateLoading)
        return kAudioKitErrNotReady;
    if (index < 0 || index >= static_cast<int>(sound.subSounds.size()))
        return kAudioKitErrSubsounds;
    *subSound = &sound.subSounds[index]->handle;
    return kAudioKitOK;
}

AudioKitResult AudioKitSound::GetNumSubSounds(int* count)
{
    SOUND_CALL;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    if (sound.openState.load() == kAudioKitOpenStateLoading)
        return kAudioKitErrNotReady;
    *count = static_cast<int>(sound.subSounds.size());
    return kAudioKitOK;
}

// Gives the length in the unit asked for, capped at the largest 32-bit value. A sound of unknown
// length reports that same maximum, except in raw bytes when it has a source.
AudioKitResult AudioKitSound::GetLength(unsigned* length, AudioKitTimeUnit unit)
{
    SOUND_CALL;
    if (length == nullptr)
        return kAudioKitErrInvalidParam;
    if (sound.openState.load() == kAudioKitOpenStateLoading)
        return kAudioKitErrNotReady;
    // Raw bytes mean the size of the source as stored. Without a source the decoded size stands
    // in: 44100 frames of 4 bytes give 176400. The rate can be passed as 0 there because the byte
    // conversion does not use it.
    if (unit == kAudioKitTimeUnitRawBytes)
    {
        *length = sound.source != nullptr ? static_cast<unsigned>(std::min<uint64_t>(sound.source->Size(), UINT32_MAX))
                                          : FromFrames(sound.frames, kAudioKitTimeUnitPCMBytes, 0, FrameBytes(sound));
        return kAudioKitOK;
    }
    *length = FromFrames(sound.frames, unit, sound.rate, FrameBytes(sound));
    return kAudioKitOK;
}

// Unlike the length and subsound calls, this one answers while the sound is still loading, so it
// can be polled to learn when they will work.
AudioKitResult AudioKitSound::GetOpenState(AudioKitOpenState* state)
{
    SOUND_CALL;
    if (state == nullptr)
        return kAudioKitErrInvalidParam;
    *state = static_cast<AudioKitOpenState>(sound.openState.load());
    return kAudioKitOK;
}

AudioKitResult AudioKitSound::SetMode(AudioKitMode mode)
{
    SOUND_CALL;
    // Each group of bits the mode names replaces the sound's: looping, 2D or 3D.
    for (const AudioKitMode group : {kAudioKitLoopBits, kAudioKit2D | kAudioKit3D})
    {
        // A group the caller does not mention is left alone: passing only kAudioKit3D switches the
        // sound to 3D and keeps its looping. Bits outside the two groups are ignored without an
        // error.
        if ((mode & group) != 0)
            sound.mode = (sound.mode & ~group) | (mode & group);
    }
    return kAudioKitOK;
}

AudioKitResult AudioKitSound::GetMode(AudioKitMode* mode)
{
    SOUND_CALL;
    if (mode == nullptr)
        return kAudioKitErrInvalidParam;
    *mode = sound.mode;
    return kAudioKitOK;
}

// Sets the loop as a first and last frame, both included. Each end has its own unit, and both are
// stored as frames whatever units were used.
AudioKitResult AudioKitSound::SetLoopPoints(unsigned start, AudioKitTimeUnit startUnit, unsigned end,
                                            AudioKitTimeUnit endUnit)
{
    SOUND_CALL;
    const uint64_t first = ToFrames(start, startUnit, sound.rate, FrameBytes(sound));
    const uint64_t last = ToFrames(end, endUnit, sound.rate, FrameBytes(sound));
    // The checks run on frames, after rounding, so two different times that land on one frame are
    // refused. With 1000 frames the highest end is 999. A sound of unknown length skips that test,
    // but the end must still fit the 32-bit field.
    if (first >= last || (sound.frames != UINT64_MAX && last >= sound.frames) || last > UINT32_MAX)
        return kAudioKitErrInvalidParam;
    sound.loopStart = static_cast<unsigned>(first);
    sound.loopEnd = static_cast<unsigned>(last);
    return kAudioKitOK;
}

AudioKitResult AudioKitSound::GetLoopPoints(unsigned* start, AudioKitTimeUnit startUnit, unsigned* end,
                                            AudioKitTimeUnit endUnit)
{
    SOUND_CALL;
    if (start != nullptr)
        *start = FromFrames(sound.loopStart, startUnit, sound.rate, FrameBytes(sound));
    if (end != nullptr)
    {
        // A stored end of 0 means no loop was set, since SetLoopPoints insists on an end above the
        // start and so never stores 0. The last frame is reported then, 999 for a sound of 1000
        // frames, or 0 for an empty one.
        const uint64_t last = sound.loopEnd != 0 ? sound.loopEnd : (sound.frames > 0 ? sound.frames - 1 : 0);
        *end = FromFrames(last, endUnit, sound.rate, FrameBytes(sound));
    }
    return kAudioKitOK;
}

// Each output is optional: a null pointer skips that value.
AudioKitResult AudioKitSound::GetFormat(AudioKitSoundType* type, AudioKitSoundFormat* format, int* channels)
{
    SOUND_CALL;
    if (type != nullptr)
        *type = sound.type;
    if (format != nullptr)
        *format = sound.format;
    if (channels != nullptr)
        *channels = sound.channels;
    return kAudioKitOK;
}

AudioKitResult AudioKitSound::GetDefaults(float* frequency, int* priority)
{
    SOUND_CALL;
    if (frequency != nullptr)
        *frequency = static_cast<float>(sound.rate);
    // The default priority is the same fixed number for every sound, the middle of the 0 to 256
    // range that AudioKitChannel::SetPriority accepts.
    if (priority != nullptr)
        *priority = 128;
    return kAudioKitOK;
}

AudioKitResult AudioKitSound::SetUserData(void* userData)
{
    SOUND_CALL;
    sound.userData = userData;
    return kAudioKitOK;
}

AudioKitResult AudioKitSound::GetUserData(void** userData)
{
    SOUND_CALL;
    if (userData == nullptr)
        return kAudioKitErrInvalidParam;
    *userData = sound.userData;
    return kAudioKitOK;
}

// Decodes the next frames of a streamed sound straight into the caller's buffer and moves the
// stream on. The count is in frames, so the buffer needs room for count times the number of
// channels. Fewer frames than asked for is still success, so callers must look at the count
// returned.
AudioKitResult AudioKitSound::ReadData(float* frames, unsigned count, unsigned* read)
{
    SOUND_CALL;
    if (frames == nullptr || read == nullptr)
        return kAudioKitErrInvalidParam;
    *read = 0;
    // The stream has a single read position. While a channel is attached to it, reading here would
    // take frames away from that channel, so the call is refused.
    if (sound.stream == nullptr || sound.streamChannel != nullptr)
        return kAudioKitErrBadCommand;
    // Read takes a signed count, so larger requests are cut to INT32_MAX instead of turning
    // negative.
    const int got = sound.stream->Read(frames, static_cast<int>(std::min<unsigned>(count, INT32_MAX)));
    // No frames can mean that data has not arrived yet or that the stream is finished. The
    // stream's own flag separates the two: the first can be tried again, the second is the end.
    if (got <= 0)
        return sound.stream->m_NotReady ? kAudioKitErrNotReady : kAudioKitErrFileEOF;
    *read = static_cast<unsigned>(got);
    return kAudioKitOK;
}

// ---- Channels ---------------------------------------------------------------------

#define CHANNEL_CALL                                                                                                   \
    ChannelState& channel = *m_State;                                                                                  \
    KIT_LOCK(channel.system);                                                                                          \
    if (!channel.inUse)                                                                                                \
    return kAudioKitErrInvalidHandle

// Gives the channel back. Like the other channel calls it first checks, under the lock, that the
// channel is in use, and returns kAudioKitErrInvalidHandle if not.
AudioKitResult AudioKitChannel::Stop()
{
    CHANNEL_CALL;
    FreeChannel(channel);
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::SetPaused(bool paused)
{
    CHANNEL_CALL;
    channel.paused = paused;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetPaused(bool* paused)
{
    CHANNEL_CALL;
    if (paused == nullptr)
        return kAudioKitErrInvalidParam;
    *paused = channel.paused;
    return kAudioKitOK;
}

// Negative volumes become silence and there is no upper limit: -0.5 is stored as 0 and 2.0 stays
// 2.0. NaN and infinity are refused and leave the old volume in place.
AudioKitResult AudioKitChannel::SetVolume(float volume)
{
    CHANNEL_CALL;
    if (!std::isfinite(volume))
        return kAudioKitErrInvalidParam;
    channel.volume = std::max(volume, 0.0f);
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetVolume(float* volume)
{
    CHANNEL_CALL;
    if (volume == nullptr)
        return kAudioKitErrInvalidParam;
    *volume = channel.volume;
    return kAudioKitOK;
}

// Any finite value is stored as given, zero and negative ones included.
AudioKitResult AudioKitChannel::SetFrequency(float frequency)
{
    CHANNEL_CALL;
    if (!std::isfinite(frequency))
        return kAudioKitErrInvalidParam;
    channel.frequency = frequency;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetFrequency(float* frequency)
{
    CHANNEL_CALL;
    if (frequency == nullptr)
        return kAudioKitErrInvalidParam;
    *frequency = channel.frequency;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::SetPan(float pan)
{
    CHANNEL_CALL;
    // Written as a negated range test so that NaN is refused too: each comparison with NaN is
    // false, which makes the whole condition true. The 3D setters below use the same form.
    if (!(pan >= -1.0f && pan <= 1.0f))
        return kAudioKitErrInvalidParam;
    channel.pan = pan;
    return kAudioKitOK;
}

// Stores a 64-bit time for one type of delay, passed as two 32-bit halves. High 1 and low 5 make
// 4294967296 + 5 = 4294967301.
AudioKitResult AudioKitChannel::SetDelay(AudioKitDelayType type, unsigned high, unsigned low)
{
    CHANNEL_CALL;
    if (type < 0 || type >= kAudioKitDelayTypeCount)
        return kAudioKitErrInvalidParam;
    // The cast must come before the shift, as shifting a 32-bit value by 32 places is undefined.
    channel.delays[type] = (static_cast<uint64_t>(high) << 32) | low;
    return kAudioKitOK;
}

// Splits the stored time back into the halves SetDelay took. Either pointer may be null when only
// one half is wanted.
AudioKitResult AudioKitChannel::GetDelay(AudioKitDelayType type, unsigned* high, unsigned* low)
{
    CHANNEL_CALL;
    if (type < 0 || type >= kAudioKitDelayTypeCount)
        return kAudioKitErrInvalidParam;
    if (high != nullptr)
        *high = static_cast<unsigned>(channel.delays[type] >> 32);
    if (low != nullptr)
        *low = static_cast<unsigned>(channel.delays[type]);
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::SetMute(bool mute)
{
    CHANNEL_CALL;
    channel.mute = mute;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetMute(bool* mute)
{
    CHANNEL_CALL;
    if (mute == nullptr)
        return kAudioKitErrInvalidParam;
    *mute = channel.mute;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::SetPriority(int priority)
{
    CHANNEL_CALL;
    // Both ends are allowed, so there are 257 valid priorities, not 256.
    if (priority < 0 || priority > 256)
        return kAudioKitErrInvalidParam;
    channel.priority = priority;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetPriority(int* priority)
{
    CHANNEL_CALL;
    if (priority == nullptr)
        return kAudioKitErrInvalidParam;
    *priority = channel.priority;
    return kAudioKitOK;
}

// Moves the channel to a place in its sound. A channel with a decoder has to seek and drop what it
// has buffered; one without simply gets a new position.
AudioKitResult AudioKitChannel::SetPosition(unsigned position, AudioKitTimeUnit unit)
{
    CHANNEL_CALL;
    // Without a sound there is no rate or frame size to convert the position with.
    if (channel.sound == nullptr)
        return kAudioKitErrBadCommand;
    const SoundState& sound = *channel.sound;
    const uint64_t frame = ToFrames(position, unit, sound.rate, FrameBytes(sound));
    // The position just past the last frame is accepted, so a channel can be put at the very end.
    // With an unknown length there is no bound to check and the decoder has to judge.
    if (sound.frames != UINT64_MAX && frame > sound.frames)
        return kAudioKitErrInvalidParam;
    if (channel.decoder != nullptr)
    {
        // The window is reset only after a successful seek, so a failure leaves the channel's own
        // position and buffered frames as they were. The decoder's flag tells data that is still
        // to come from a seek that cannot be done.
        if (!channel.decoder->Seek(frame))
            return channel.decoder->m_NotReady ? kAudioKitErrNotReady : kAudioKitErrFileCouldNotSeek;
        // The window holds frames decoded from the old place. It is emptied so they are not played
        // after the jump, and streamPosition then names the frame from which the next window
        // begins.
        channel.windowFrames = 0;
        channel.windowPosition = 0;
        channel.streamPosition = frame;
        return kAudioKitOK;
    }
    channel.position = static_cast<double>(frame);
    return kAudioKitOK;
}

// Reports the position in the unit asked for, using the sound's own rate and not the channel's
// playing frequency. A channel without a sound reports 0 and success.
AudioKitResult AudioKitChannel::GetPosition(unsigned* position, AudioKitTimeUnit unit)
{
    CHANNEL_CALL;
    if (position == nullptr)
        return kAudioKitErrInvalidParam;
    if (channel.sound == nullptr)
    {
        *position = 0;
        return kAudioKitOK;
    }
    // With a decoder the position is the start of the window plus the offset inside it: 44100 and
    // 100.7 give frame 44200. Without one, a negative position is raised to 0 first, because
    // converting a negative double to an unsigned integer is undefined.
    const uint64_t frame = channel.decoder != nullptr
                               ? channel.streamPosition + static_cast<uint64_t>(channel.windowPosition)
                               : static_cast<uint64_t>(std::max(channel.position, 0.0));
    *position = FromFrames(frame, unit, channel.sound->rate, FrameBytes(*channel.sound));
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::SetReverbProperties(const AudioKitReverbChannelProperties* properties)
{
    CHANNEL_CALL;
    if (properties == nullptr)
        return kAudioKitErrInvalidParam;
    channel.reverb = *properties;
    // Only the room level is limited, to -10000 through 1000. The other properties are kept just
    // as the caller gave them.
    channel.reverb.room = std::clamp(channel.reverb.room, -10000, 1000);
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetReverbProperties(AudioKitReverbChannelProperties* properties)
{
    CHANNEL_CALL;
    if (properties == nullptr)
        return kAudioKitErrInvalidParam;
    *properties = channel.reverb;
    return kAudioKitOK;
}

// Moves the channel to another group, or to the master group when none is given. The group's list
// of channels and the link in the graph describe the same membership, so both are changed here.
AudioKitResult AudioKitChannel::SetChannelGroup(AudioKitChannelGroup* group)
{
    CHANNEL_CALL;
    GroupState* target = group != nullptr ? group->m_State : channel.system->master;
    // Without this early return the channel would be taken out and put back at the end of its
    // group's list. AudioKitChannelGroup::Release depends on the target being a different group,
    // as its loop ends only when the channel leaves the list.
    if (target == channel.group)
        return kAudioKitOK;
    if (channel.group != nullptr)
    {
        Disconnect(channel.group->target, channel.unit);
        std::erase(channel.group->channels, &channel);
    }
    channel.group = target;
    target->channels.push_back(&channel);
    return Connect(target->target, channel.unit, nullptr);
}

AudioKitResult AudioKitChannel::GetChannelGroup(AudioKitChannelGroup** group)
{
    CHANNEL_CALL;
    if (group == nullptr)
        return kAudioKitErrInvalidParam;
    *group = &channel.group->handle;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::SetCallback(AudioKitChannelCallback callback)
{
    CHANNEL_CALL;
    channel.callback = callback;
    return kAudioKitOK;
}

// A null pointer leaves that attribute as it was, so position and velocity can be updated
// separately.
AudioKitResult AudioKitChannel::Set3DAttributes(const AudioKitVector* position, const AudioKitVector* velocity)
{
    CHANNEL_CALL;
    if (position != nullptr)
        channel.position3D = *position;
    if (velocity != nullptr)
        channel.velocity3D = *velocity;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Get3DAttributes(AudioKitVector* position, AudioKitVector* velocity)
{
    CHANNEL_CALL;
    if (position != nullptr)
        *position = channel.position3D;
    if (velocity != nullptr)
        *velocity = channel.velocity3D;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_CALL;
    // Only the maximum needs the test for infinity: the minimum cannot be larger, so it is finite
    // as well. Equal distances are allowed.
    if (!(minDistance >= 0) || !(maxDistance >= minDistance) || !std::isfinite(maxDistance))
        return kAudioKitErrInvalidParam;
    channel.minDistance = minDistance;
    channel.maxDistance = maxDistance;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    CHANNEL_CALL;
    if (minDistance != nullptr)
        *minDistance = channel.minDistance;
    if (maxDistance != nullptr)
        *maxDistance = channel.maxDistance;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    CHANNEL_CALL;
    // The angles must satisfy 0 <= inside <= outside <= 360. All three values are checked before
    // any is stored, so a refused call changes nothing.
    if (!(insideAngle >= 0 && insideAngle <= outsideAngle && outsideAngle <= 360) ||
        !(outsideVolume >= 0 && outsideVolume <= 1))
        return kAudioKitErrInvalidParam;
    channel.coneInside = insideAngle;
    channel.coneOutside = outsideAngle;
    channel.coneOutsideVolume = outsideVolume;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Set3DConeOrientation(const AudioKitVector* orientation)
{
    CHANNEL_CALL;
    if (orientation == nullptr)
        return kAudioKitErrInvalidParam;
    channel.coneOrientation = *orientation;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Set3DSpread(float angle)
{
    CHANNEL_CALL;
    if (!(angle >= 0 && angle <= 360))
        return kAudioKitErrInvalidParam;
    channel.spread = angle;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Get3DSpread(float* angle)
{
    CHANNEL_CALL;
    if (angle == nullptr)
        return kAudioKitErrInvalidParam;
    *angle = channel.spread;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Set3DPanLevel(float level)
{
    CHANNEL_CALL;
    if (!(level >= 0 && level <= 1))
        return kAudioKitErrInvalidParam;
    channel.panLevel = level;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Get3DPanLevel(float* level)
{
    CHANNEL_CALL;
    if (level == nullptr)
        return kAudioKitErrInvalidParam;
    *level = channel.panLevel;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Set3DDopplerLevel(float level)
{
    CHANNEL_CALL;
    // Zero and 5 are both accepted; NaN fails the test and is refused.
    if (!(level >= 0 && level <= 5))
        return kAudioKitErrInvalidParam;
    channel.dopplerLevel = level;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::Get3DDopplerLevel(float* level)
{
    CHANNEL_CALL;
    if (level == nullptr)
        return kAudioKitErrInvalidParam;
    *level = channel.dopplerLevel;
    return kAudioKitOK;
}

// Depends on the ended flag alone, so a paused channel still counts as playing. A channel no
// longer in use gives an invalid handle error and leaves the output unwritten.
AudioKitResult AudioKitChannel::IsPlaying(bool* playing)
{
    CHANNEL_CALL;
    if (playing == nullptr)
        return kAudioKitErrInvalidParam;
    *playing = !channel.ended;
    return kAudioKitOK;
}

// Takes only the loop bits, for this channel and not for its sound. Other bits, 2D and 3D among
// them, are ignored and the call still succeeds.
AudioKitResult AudioKitChannel::SetMode(AudioKitMode mode)
{
    CHANNEL_CALL;
    if ((mode & kAudioKitLoopBits) != 0)
    {
        channel.mode = (channel.mode & ~kAudioKitLoopBits) | (mode & kAudioKitLoopBits);
        // A module decoder handles its own looping, so it has to be told as well. Any loop mode
        // without the off bit turns looping on.
        if (channel.moduleDecoder != nullptr)
            channel.moduleDecoder->SetLoop((mode & kAudioKitLoopOff) == 0);
    }
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetMode(AudioKitMode* mode)
{
    CHANNEL_CALL;
    if (mode == nullptr)
        return kAudioKitErrInvalidParam;
    *mode = channel.mode;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::SetUserData(void* userData)
{
    CHANNEL_CALL;
    channel.userData = userData;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetUserData(void** userData)
{
    CHANNEL_CALL;
    if (userData == nullptr)
        return kAudioKitErrInvalidParam;
    *userData = channel.userData;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetCurrentSound(AudioKitSound** sound)
{
    CHANNEL_CALL;
    if (sound == nullptr)
        return kAudioKitErrInvalidParam;
    *sound = channel.sound != nullptr ? &channel.sound->handle : nullptr;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannel::GetDSPHead(AudioKitDSP** dsp)
{
    CHANNEL_CALL;
    if (dsp == nullptr)
        return kAudioKitErrInvalidParam;
    *dsp = &channel.unit->handle;
    return kAudioKitOK;
}

// ---- Channel groups -----------------------------------------------------------------

#define GROUP_CALL                                                                                                     \
    GroupState& group = *m_State;                                                                                      \
    KIT_LOCK(group.system)

// Takes the group apart without stopping what plays through it: channels and child groups move to
// the master group, added units are unhooked, and then the group's own two units and its state are
// destroyed.
AudioKitResult AudioKitChannelGroup::Release()
{
    GROUP_CALL;
    SystemState& system = *group.system;
    // The master group is where everything below is moved to. Releasing it would also make the
    // next loop endless, since moving a channel to the group it is already in does nothing.
    if (&group == system.master)
        return kAudioKitErrBadCommand;
    // Each move erases the channel from this list, so the loop takes the front one again until
    // none are left.
    while (!group.channels.empty())
        group.channels.front()->handle.SetChannelGroup(&system.master->handle);
    // Children go directly under the master group, even when this group had another parent.
    while (!group.children.empty())
    {
        GroupState* child = group.children.front();
        DetachGroup(child);
        AttachGroup(system.master, child);
    }
    DetachGroup(&group);
    // Removing the head makes its first input the new head, so this works down the chain to the
    // fader. The units passed on the way are only unhooked, not destroyed: releasing them is left
    // to the caller.
    while (group.head != group.fader)
        RemoveUnit(group.head);
    DestroyUnit(group.fader, false);
    DestroyUnit(group.target, false);
    // The group leaves the system's list before it is deleted, so the list does not keep a
    // dangling pointer. The lock belongs to the system and outlives the group.
    std::erase(system.groups, &group);
    delete &group;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::SetVolume(float volume)
{
    GROUP_CALL;
    if (!std::isfinite(volume))
        return kAudioKitErrInvalidParam;
    group.volume = std::max(volume, 0.0f);
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetVolume(float* volume)
{
    GROUP_CALL;
    if (volume == nullptr)
        return kAudioKitErrInvalidParam;
    *volume = group.volume;
    return kAudioKitOK;
}

// Kept apart from the volume, so changing one does not overwrite the other. It follows the same
// rule: negative becomes 0, and NaN or infinity is refused.
AudioKitResult AudioKitChannelGroup::SetVolumeFactor(float factor)
{
    GROUP_CALL;
    if (!std::isfinite(factor))
        return kAudioKitErrInvalidParam;
    group.volumeFactor = std::max(factor, 0.0f);
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetVolumeFactor(float* factor)
{
    GROUP_CALL;
    if (factor == nullptr)
        return kAudioKitErrInvalidParam;
    *factor = group.volumeFactor;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::SetMute(bool mute)
{
    GROUP_CALL;
    group.mute = mute;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetMute(bool* mute)
{
    GROUP_CALL;
    if (mute == nullptr)
        return kAudioKitErrInvalidParam;
    *mute = group.mute;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::SetPitch(float pitch)
{
    GROUP_CALL;
    // The first test refuses NaN and negative pitches, the second infinity. Zero is allowed.
    if (!(pitch >= 0) || !std::isfinite(pitch))
        return kAudioKitErrInvalidParam;
    group.pitch = pitch;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetPitch(float* pitch)
{
    GROUP_CALL;
    if (pitch == nullptr)
        return kAudioKitErrInvalidParam;
    *pitch = group.pitch;
    return kAudioKitOK;
}

// Moves a group, with everything below it, under this one. The master group can never be a child.
AudioKitResult AudioKitChannelGroup::AddGroup(AudioKitChannelGroup* child)
{
    GROUP_CALL;
    if (child == nullptr || child->m_State == group.system->master)
        return kAudioKitErrInvalidParam;
    // A group cannot go below itself or below one of its own groups.
    for (GroupState* above = &group; above != nullptr; above = above->parent)
    {
        if (above == child->m_State)
            return kAudioKitErrInvalidParam;
    }
    // AttachGroup does not clear an old parent, so the child is detached first. Otherwise it would
    // stand in two lists of children and feed two targets.
    DetachGroup(child->m_State);
    AttachGroup(&group, child->m_State);
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetParentGroup(AudioKitChannelGroup** parent)
{
    GROUP_CALL;
    if (parent == nullptr)
        return kAudioKitErrInvalidParam;
    *parent = group.parent != nullptr ? &group.parent->handle : nullptr;
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetNumGroups(int* count)
{
    GROUP_CALL;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = static_cast<int>(group.children.size());
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetGroup(int index, AudioKitChannelGroup** child)
{
    GROUP_CALL;
    if (child == nullptr || index < 0 || index >= static_cast<int>(group.children.size()))
        return kAudioKitErrInvalidParam;
    *child = &group.children[index]->handle;
    return kAudioKitOK;
}

// Counts only the channels directly in this group, not those in its child groups.
AudioKitResult AudioKitChannelGroup::GetNumChannels(int* count)
{
    GROUP_CALL;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = static_cast<int>(group.channels.size());
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetName(char* name, int length)
{
    GROUP_CALL;
    if (name == nullptr || length <= 0)
        return kAudioKitErrInvalidParam;
    // A name that does not fit is cut and still terminated: with a length of 4, "Music" becomes
    // "Mus".
    std::snprintf(name, length, "%s", group.name.c_str());
    return kAudioKitOK;
}

AudioKitResult AudioKitChannelGroup::GetDSPHead(AudioKitDSP** dsp)
{
    GROUP_CALL;
    if (dsp == nullptr)
        return kAudioKitErrInvalidParam;
    *dsp = &group.head->handle;
    return kAudioKitOK;
}

// Puts a unit at the head of the group's chain. A group with only its fader goes from fader,
// parent target to fader, new unit, parent target; the next unit added lands after this one.
AudioKitResult AudioKitChannelGroup::AddDSP(AudioKitDSP* dsp, AudioKitDSPConnection** connection)
{
    GROUP_CALL;
    // A unit that is already some group's head is refused, because headOf can name only one group.
    if (dsp == nullptr || !IsUserUnit(*dsp->m_State) || dsp->m_State->headOf != nullptr)
        return kAudioKitErrInvalidParam;
    DSPState* unit = dsp->m_State;
    DSPState* old = group.head;
    // The unit feeds on the old head and takes its place in the inputs of its outputs.
    const std::vector<AudioKitDSPConnection*> outputs = old->outputs;
    // This link is made before anything else is touched, so if it fails the group's chain is still
    // as it was.
    const AudioKitResult result = Connect(unit, old, connection);
    if (result != kAudioKitOK)
        return result;
    // The old head's outputs now hold its former links followed by the new one to this unit.
    // Erasing as many as were copied leaves just the new link; without it, the old head would
    // still list links that now start at the new unit.
    old->outputs.erase(old->outputs.begin(), old->outputs.begin() + outputs.size());
    // The existing links are pointed at the new unit rather than broken and made again. Connection
    // pointers held by callers stay valid, keep their mix and keep their place among the
    // receiver's inputs.
    for (AudioKitDSPConnection* link : outputs)
    {
        link->m_Input = &unit->handle;
        unit->outputs.push_back(link);
    }
    old->headOf = nullptr;
    unit->headOf = &group;
    group.head = unit;
    return kAudioKitOK;
}

// ---- Units -----------------------------------------------------------------------

#define DSP_CALL                                                                                                       \
    DSPState& unit = *m_State;                                                                                         \
    KIT_LOCK(unit.system)

// Joins the unit's neighbours, then destroys it. The order matters, because RemoveUnit finds the
// neighbours through the unit's own links.
AudioKitResult AudioKitDSP::Release()
{
    DSP_CALL;
    if (!IsUserUnit(unit))
        return kAudioKitErrBadCommand;
    RemoveUnit(&unit);
    DestroyUnit(&unit, true);
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::AddInput(AudioKitDSP* input, AudioKitDSPConnection** connection)
{
    DSP_CALL;
    if (input == nullptr)
        return kAudioKitErrInvalidParam;
    // This unit is the receiver and the argument feeds it. The result of Connect is passed on
    // unchanged.
    return Connect(&unit, input->m_State, connection);
}

// Cuts the link between two units, or all links of this unit when the target is null.
AudioKitResult AudioKitDSP::DisconnectFrom(AudioKitDSP* target)
{
    DSP_CALL;
    if (target == nullptr)
        return DisconnectAll(true, true);
    // Both directions are cut, so the caller need not know which of the two units feeds the other.
    Disconnect(&unit, target->m_State);
    Disconnect(target->m_State, &unit);
    return kAudioKitOK;
}

// Cuts the chosen sides without joining the neighbours to each other, so sound that went through
// this unit no longer gets past it. Remove is the call that closes the gap.
AudioKitResult AudioKitDSP::DisconnectAll(bool inputs, bool outputs)
{
    DSP_CALL;
    // Disconnect shortens the list being read, so the loop takes the front link each time instead
    // of iterating.
    while (inputs && !unit.inputs.empty())
        Disconnect(&unit, unit.inputs.front()->m_Input->m_State);
    while (outputs && !unit.outputs.empty())
        Disconnect(unit.outputs.front()->m_Output->m_State, &unit);
    return kAudioKitOK;
}

// Takes the unit out of the graph and joins its neighbours, but keeps it alive, so it can be added
// again or released later.
AudioKitResult AudioKitDSP::Remove()
{
    DSP_CALL;
    if (!IsUserUnit(unit))
        return kAudioKitErrBadCommand;
    RemoveUnit(&unit);
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetNumInputs(int* count)
{
    DSP_CALL;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = static_cast<int>(unit.inputs.size());
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetNumOutputs(int* count)
{
    DSP_CALL;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = static_cast<int>(unit.outputs.size());
    return kAudioKitOK;
}

// Either output may be null. The index is a place in the current list of links, so it may name
// another unit once the graph changes.
AudioKitResult AudioKitDSP::GetInput(int index, AudioKitDSP** input, AudioKitDSPConnection** connection)
{
    DSP_CALL;
    if (index < 0 || index >= static_cast<int>(unit.inputs.size()))
        return kAudioKitErrInvalidParam;
    if (input != nullptr)
        *input = unit.inputs[index]->m_Input;
    if (connection != nullptr)
        *connection = unit.inputs[index];
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetOutput(int index, AudioKitDSP** output, AudioKitDSPConnection** connection)
{
    DSP_CALL;
    if (index < 0 || index >= static_cast<int>(unit.outputs.size()))
        return kAudioKitErrInvalidParam;
    if (output != nullptr)
        *output = unit.outputs[index]->m_Output;
    if (connection != nullptr)
        *connection = unit.outputs[index];
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::SetActive(bool active)
{
    DSP_CALL;
    unit.active = active;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetActive(bool* active)
{
    DSP_CALL;
    if (active == nullptr)
        return kAudioKitErrInvalidParam;
    *active = unit.active;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::SetBypass(bool bypass)
{
    DSP_CALL;
    unit.bypass = bypass;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetBypass(bool* bypass)
{
    DSP_CALL;
    if (bypass == nullptr)
        return kAudioKitErrInvalidParam;
    *bypass = unit.bypass;
    return kAudioKitOK;
}

// Limits the value to the parameter's range and stores it: with a range of 0 to 1, 1.5 is kept as
// 1. A custom unit is then told through its callback, which gets the limited value.
AudioKitResult AudioKitDSP::SetParameter(int index, float value)
{
    DSP_CALL;
    // NaN is refused here because std::clamp would let it through. Infinity is accepted and ends
    // up at the nearest limit.
    if (index < 0 || index >= static_cast<int>(unit.parameters.size()) || std::isnan(value))
        return kAudioKitErrInvalidParam;
    const AudioKitDSPParameterDesc& desc = unit.parameterDescs[index];
    value = std::clamp(value, desc.min, desc.max);
    unit.parameters[index] = value;
    // The callback runs with the system locked, so a slow one holds up the other calls that need
    // the lock. Its result becomes the result of this call, though the value has already been
    // stored.
    if (unit.kind == UnitKind::Custom && unit.description.setparameter != nullptr)
        return unit.description.setparameter(&unit.kitState, index, value);
    return kAudioKitOK;
}

// Gives a parameter as a number, as text, or both. A custom unit may supply its own value and
// text; otherwise the stored value is printed with %g.
AudioKitResult AudioKitDSP::GetParameter(int index, float* value, char* valueText, int valueTextLength)
{
    DSP_CALL;
    if (index < 0 || index >= static_cast<int>(unit.parameters.size()))
        return kAudioKitErrInvalidParam;
    // Starting from the stored value means a callback that fills in only the text still leaves a
    // proper number to return.
    float current = unit.parameters[index];
    // The callback gets no length, so it must keep to these 32 bytes.
    char text[32] = {};
    if (unit.kind == UnitKind::Custom && unit.description.getparameter != nullptr)
    {
        const AudioKitResult result = unit.description.getparameter(&unit.kitState, index, &current, text);
        if (result != kAudioKitOK)
            return result;
        // Ends the text even when the callback filled the whole buffer, since the copy below reads
        // up to the terminator.
        text[sizeof(text) - 1] = '\0';
    }
    else
        std::snprintf(text, sizeof(text), "%g", current);
    // The outputs are written only after the callback has succeeded, so an error leaves them
    // untouched.
    if (value != nullptr)
        *value = current;
    if (valueText != nullptr && valueTextLength > 0)
        std::snprintf(valueText, valueTextLength, "%s", text);
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetNumParameters(int* count)
{
    DSP_CALL;
    if (count == nullptr)
        return kAudioKitErrInvalidParam;
    *count = static_cast<int>(unit.parameters.size());
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetParameterInfo(int index, AudioKitDSPParameterDesc* desc)
{
    DSP_CALL;
    if (desc == nullptr || index < 0 || index >= static_cast<int>(unit.parameterDescs.size()))
        return kAudioKitErrInvalidParam;
    *desc = unit.parameterDescs[index];
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetInfo(char* name, unsigned* version, int* channels)
{
    DSP_CALL;
    // The whole fixed-size name field is copied, however short the name is. The caller's buffer
    // must be at least that large, as no length is passed.
    if (name != nullptr)
        std::memcpy(name, unit.description.name, sizeof(unit.description.name));
    if (version != nullptr)
        *version = unit.description.version;
    if (channels != nullptr)
        *channels = unit.description.channels;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetType(AudioKitDSPType* type)
{
    DSP_CALL;
    if (type == nullptr)
        return kAudioKitErrInvalidParam;
    *type = unit.type;
    return kAudioKitOK;
}

// Clears what the unit remembers of past sound, its phase and filter memory, while parameters,
// links and the active and bypass flags stay. A custom unit can clear its own data in its
// callback, whose result is returned.
AudioKitResult AudioKitDSP::Reset()
{
    DSP_CALL;
    unit.phase = 0;
    std::fill(std::begin(unit.filterMemory), std::end(unit.filterMemory), 0.0f);
    if (unit.kind == UnitKind::Custom && unit.description.reset != nullptr)
        return unit.description.reset(&unit.kitState);
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::SetUserData(void* userData)
{
    DSP_CALL;
    unit.userData = userData;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSP::GetUserData(void** userData)
{
    DSP_CALL;
    if (userData == nullptr)
        return kAudioKitErrInvalidParam;
    *userData = unit.userData;
    return kAudioKitOK;
}

// ---- Connections -------------------------------------------------------------------

AudioKitResult AudioKitDSPConnection::GetInput(AudioKitDSP** dsp)
{
    // The answer can change during the link's life: AddDSP points an existing link at the newly
    // added unit.
    if (dsp == nullptr)
        return kAudioKitErrInvalidParam;
    *dsp = m_Input;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSPConnection::GetOutput(AudioKitDSP** dsp)
{
    if (dsp == nullptr)
        return kAudioKitErrInvalidParam;
    *dsp = m_Output;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSPConnection::SetMix(float volume)
{
    if (!std::isfinite(volume))
        return kAudioKitErrInvalidParam;
    // The lock is reached through the output unit, so the link must still be part of the graph
    // when this is called. Any finite mix is stored without a limit, negative ones included.
    KIT_LOCK(m_Output->m_State->system);
    m_Mix = volume;
    return kAudioKitOK;
}

AudioKitResult AudioKitDSPConnection::GetMix(float* volume)
{
    if (volume == nullptr)
        return kAudioKitErrInvalidParam;
    *volume = m_Mix;
    return kAudioKitOK;
}

// ---- Reverbs -------------------------------------------------------------------------

AudioKitResult AudioKitReverb::Release()
{
    // The system is fetched into a local first, because the reverb's own members are gone after
    // the delete, while the guard still has to unlock the system's mutex on the way out.
    SystemState& system = *m_System->m_State;
    KIT_LOCK(&system);
    // Taken out of the list before the delete and under the same lock, so nobody holding the lock
    // can find a deleted reverb there.
    std::erase(system.reverbs, this);
    delete this;
    return kAudioKitOK;
}

// Places the reverb in space and marks it as 3D; none of the other reverb calls here clears that
// mark. A null position keeps the old one while the distances still change.
AudioKitResult AudioKitReverb::Set3DAttributes(const AudioKitVector* position, float minDistance, float maxDistance)
{
    KIT_LOCK(m_System->m_State);
    // NaN is refused by the negated tests, but unlike a channel's maximum distance, an infinite
    // one is accepted.
    if (!(minDistance >= 0) || !(maxDistance >= minDistance))
        return kAudioKitErrInvalidParam;
    if (position != nullptr)
        m_Position = *position;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    m_Is3D = true;
    return kAudioKitOK;
}

AudioKitResult AudioKitReverb::SetProperties(const AudioKitReverbProperties* properties)
{
    KIT_LOCK(m_System->m_State);
    if (properties == nullptr)
        return kAudioKitErrInvalidParam;
    // The properties are copied whole with no range checks, so GetProperties returns exactly what
    // was set.
    m_Properties = *properties;
    return kAudioKitOK;
}

AudioKitResult AudioKitReverb::GetProperties(AudioKitReverbProperties* properties)
{
    KIT_LOCK(m_System->m_State);
    if (properties == nullptr)
        return kAudioKitErrInvalidParam;
    *properties = m_Properties;
    return kAudioKitOK;
}

AudioKitResult AudioKitReverb::SetActive(bool active)
{
    KIT_LOCK(m_System->m_State);
    m_Active = active;
    return kAudioKitOK;
}

AudioKitResult AudioKitReverb::GetActive(bool* active)
{
    KIT_LOCK(m_System->m_State);
    if (active == nullptr)
        return kAudioKitErrInvalidParam;
    *active = m_Active;
    return kAudioKitOK;
}
