// The mixer: the unit graph pulled once per block from the output unit, the
// channels' voices rendered into it, and the 3D values Update works out.
#include "Platform/Audio/AudioKitInternal.h"

#include <algorithm>
#include <cmath>

namespace AudioKitDetail
{
namespace
{
// Update3D multiplies this by distanceFactor before setting it against the velocities, so both are
// in the same units.
constexpr float kSpeedOfSound = 340.0f;
// A stream or module channel never reads faster than this many source
// frames per output frame; its window holds that much of a block.
constexpr double kMaxStreamStep = 8.0;

// Walks depth first from a unit through its inputs, looking for the target. It ends because
// Connect refuses links that would close a cycle.
bool IsReachable(DSPState* from, DSPState* target)
{
    if (from == target)
        return true;
    for (AudioKitDSPConnection* connection : from->inputs)
    {
        if (IsReachable(connection->m_Input->m_State, target))
            return true;
    }
    return false;
}

float DecibelsToGain(float hundredths)
{
    // The level is in hundredths of a decibel, so 2000 units are a factor of ten: 0 gives 1.0,
    // -2000 gives 0.1, and -10000 or less is full silence instead of a tiny gain.
    return hundredths <= -10000.0f ? 0.0f : std::pow(10.0f, hundredths / 2000.0f);
}

float Length(const AudioKitVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Dot(const AudioKitVector& a, const AudioKitVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

AudioKitVector Sub(const AudioKitVector& a, const AudioKitVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

AudioKitVector Cross(const AudioKitVector& a, const AudioKitVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Multiplies the pitch of the group and its ancestors, so a group at 0.5 inside one at 2.0 plays
// at normal speed. A null group gives 1.
float GroupPitch(const GroupState* group)
{
    float pitch = 1.0f;
    for (; group != nullptr; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

// The left and right gains of a pan: the side panned to stays at full level.
void PanGains(float pan, float& left, float& right)
{
    // A pan of 0.25 gives left 0.75 and right 1.0; at the centre both are 1.0.
    pan = std::clamp(pan, -1.0f, 1.0f);
    left = std::min(1.0f, 1.0f - pan);
    right = std::min(1.0f, 1.0f + pan);
}

struct VoiceGains
{
    float left;
    float right;
    // Mono output takes the mean of the sound's first two channels.
    bool mono;
};

// Blends the plain and the 3D values by panLevel, which counts as 0 for a channel that is not 3D.
// With attenuation 0.5 and panLevel 0.5 the volume is scaled by 0.75, halfway between full and
// attenuated.
VoiceGains ComputeGains(const ChannelState& channel)
{
    const bool is3D = (channel.mode & kAudioKit3D) != 0;
    const float level = is3D ? std::clamp(channel.panLevel, 0.0f, 1.0f) : 0.0f;
    float volume = channel.mute ? 0.0f : channel.volume;
    volume *= 1.0f + (channel.attenuation - 1.0f) * level;
    VoiceGains gains{};
    PanGains(channel.pan * (1.0f - level) + channel.pan3D * level, gains.left, gains.right);
    gains.left *= volume;
    gains.right *= volume;
    gains.mono = channel.system->outputChannels == 1;
    // One speaker has no sides, so the pan is dropped; otherwise a panned sound would get quieter
    // in mono.
    if (gains.mono)
        gains.left = gains.right = volume;
    return gains;
}

// Adds one frame of the sound (first two of its channels) to the output frame.
inline void MixFrame(float* out, float left, float right, const VoiceGains& gains)
{
    // Adds to the output instead of setting it, so the caller must have cleared the buffer.
    // Without mono the output needs at least two channels, and those past the second get nothing.
    if (gains.mono)
    {
        out[0] += (left + right) * 0.5f * gains.left;
        return;
    }
    out[0] += left * gains.left;
    out[1] += right * gains.right;
}

// The loop region of a sample: [start, end).
void LoopRegion(const ChannelState& channel, double& start, double& end)
{
    const SoundState& sound = *channel.sound;
    end = static_cast<double>(sound.frames);
    start = 0;
    if ((channel.mode & (kAudioKitLoopNormal | kAudioKitLoopBidi)) == 0)
        return;
    // loopEnd names the last frame played, hence the one added: 999 makes the region end at 1000.
    // Zero, or a value past the sound, leaves the end of the sound.
    if (sound.loopEnd != 0 && sound.loopEnd < sound.frames)
        end = sound.loopEnd + 1.0;
    // A start at or beyond the end is ignored and the loop begins at frame 0, so the region does
    // not turn negative.
    if (sound.loopStart < end)
        start = sound.loopStart;
}

// Renders frames of a decoded sample; false when the sound played out.
bool RenderSample(ChannelState& channel, float* out, unsigned begin, unsigned end, double step, const VoiceGains& gains)
{
    const SoundState& sound = *channel.sound;
    const int channels = sound.channels;
    // A mono sound feeds its one channel to both sides.
    const int second = channels > 1 ? 1 : 0;
    const float* data = sound.samples.Data();
    const int outChannels = channel.system->outputChannels;
    const bool loops = (channel.mode & (kAudioKitLoopNormal | kAudioKitLoopBidi)) != 0;
    double loopStart;
    double loopEnd;
    LoopRegion(channel, loopStart, loopEnd);
    if (sound.frames == 0)
        return false;
    double position = channel.position;

    // The common case: the sample's own rate, forward, not crossing its end.
    if (step == 1.0 && position == std::floor(position) && position >= 0 && position + (end - begin) <= loopEnd)
    {
        // Positions are whole here, so frames are taken as they are, without interpolation.
        const float* frame = data + static_cast<size_t>(position) * channels;
        // A virtual channel passes no output; its position still moves on, so it is in the right
        // place when heard again.
        if (out != nullptr)
        {
            float* target = out + static_cast<size_t>(begin) * outChannels;
            if (!gains.mono && outChannels == 2)
            {
                for (unsigned f = begin; f < end; ++f, frame += channels, target += 2)
                {
                    target[0] += frame[0] * gains.left;
                    target[1] += frame[second] * gains.right;
                }
            }
            else
            {
                for (unsigned f = begin; f < end; ++f, frame += channels, target += outChannels)
                    MixFrame(target, frame[0], frame[second], gains);
            }
        }
        channel.position = position + (end - begin);
        // Stopping exactly on the end finishes a one-shot sound in this block. A looping one keeps
        // the position at loopEnd, and the next call wraps it in the loop below.
        return channel.position < loopEnd || loops;
    }

    const double span = loopEnd - loopStart;
    // Forwards, the frames before the loop play once; backwards, the loop's
    // start is where it wraps.
    const double lowest = loops && step < 0 ? loopStart : 0.0;
    for (unsigned f = begin; f < end; ++f)
    {
        if (position >= loopEnd || position < lowest)
        {
            // An empty region cannot be wrapped into, and fmod by zero would give NaN.
            if (!loops || span <= 0)
            {
                channel.position = position;
                return false;
            }
            // fmod keeps the sign of its first argument, so a position before the start comes out
            // negative and needs one more span. With a loop of [100, 300), 300.5 becomes 100.5,
            // and 99.5 played backwards becomes 299.5.
            position = loopStart + std::fmod(position - loopStart, span);
            if (position < loopStart)
                position += span;
        }
        const size_t index = static_cast<size_t>(position);
        // The frame to interpolate towards. At the end of a loop it is the loop's first frame,
        // which keeps the seam smooth; without a loop the last frame is held, so nothing past the
        // data is read.
        size_t next = index + 1;
        if (next >= static_cast<size_t>(loopEnd))
            next = loops ? static_cast<size_t>(loopStart) : index;
        const float fraction = static_cast<float>(position - static_cast<double>(index));
        const float* a = data + index * channels;
        const float* b = data + next * channels;
        if (out != nullptr)
        {
            const float left = a[0] + (b[0] - a[0]) * fraction;
            const float right = a[second] + (b[second] - a[second]) * fraction;
            MixFrame(out + static_cast<size_t>(f) * outChannels, left, right, gains);
        }
        position += step;
    }
    channel.position = position;
    return true;
}

// Decodes more of a stream or module into the channel's window, dropping
// the frames already passed. False when no frame came.
bool FillWindow(ChannelState& channel, bool& ended)
{
    // Needs a decoder with at least one channel; RenderStream checks that before calling.
    Decoder& decoder = *channel.decoder;
    const int channels = decoder.m_Channels;
    const size_t capacity = channel.window.Size() / channels;
    // At steps above one the position can lie beyond the decoded frames. Just the frames that
    // exist are dropped and the rest stays as a skip into the next ones: 100 frames with the
    // position at 103.5 leave 3.5.
    const size_t passed = std::min(static_cast<size_t>(channel.windowPosition), channel.windowFrames);
    if (passed > 0)
    {
        std::memmove(channel.window.Data(), channel.window.Data() + passed * channels,
                     (channel.windowFrames - passed) * channels * sizeof(float));
        channel.windowFrames -= passed;
        channel.windowPosition -= static_cast<double>(passed);
        channel.streamPosition += passed;
        // With a known length the position is kept inside the stream after it has looped; an
        // unknown or zero length cannot be used as a divisor.
        if (decoder.m_Frames != UINT64_MAX && decoder.m_Frames != 0)
            channel.streamPosition %= decoder.m_Frames;
    }
    const size_t before = channel.windowFrames;
    bool sought = false;
    while (channel.windowFrames < capacity)
    {
        const int got = decoder.Read(channel.window.Data() + channel.windowFrames * channels,
                                     static_cast<int>(capacity - channel.windowFrames));
        if (got > 0)
        {
            channel.windowFrames += got;
            // Frames have come since the restart, so a stream shorter than the window may start
            // again several times in one fill. A restart that brings nothing ends it, where the
            // loop would otherwise spin forever.
            sought = false;
            continue;
        }
        // Bytes that are late are not the end: ended stays false and the next block tries again.
        if (decoder.m_NotReady)
            break;
        // The end: a looping channel starts the stream again, once per fill.
        const bool loops = (channel.mode & (kAudioKitLoopNormal | kAudioKitLoopBidi)) != 0;
        if (loops && !sought && decoder.Seek(0))
        {
            sought = true;
            continue;
        }
        ended = true;
        break;
    }
    return channel.windowFrames > before;
}

// Renders frames of a stream or module; false when it played out.
bool RenderStream(ChannelState& channel, float* out, unsigned begin, unsigned end, double step, const VoiceGains& gains)
{
    const int channels = channel.decoder->m_Channels;
    if (channels <= 0)
        return false;
    const int second = channels > 1 ? 1 : 0;
    const int outChannels = channel.system->outputChannels;
    // The window only moves forwards and holds eight source frames per output frame, so a backward
    // step is held at 0 and a faster one at 8.
    step = std::clamp(step, 0.0, kMaxStreamStep);
    bool ended = false;
    for (unsigned f = begin; f < end;)
    {
        const size_t index = static_cast<size_t>(channel.windowPosition);
        // Interpolation needs the frame after this one too, so the window is refilled one frame
        // early. After a fill the same output frame is tried again, as f has not moved. Once the
        // end is known, the frames left are played out.
        if (index + 1 >= channel.windowFrames && !ended)
        {
            if (!FillWindow(channel, ended) && !ended)
                return true; // Starved: silence until the bytes come.
            continue;
        }
        if (index >= channel.windowFrames)
            return false;
        // The very last frame has no successor and is held.
        const size_t next = index + 1 < channel.windowFrames ? index + 1 : index;
        const float fraction = static_cast<float>(channel.windowPosition - static_cast<double>(index));
        const float* a = channel.window.Data() + index * channels;
        const float* b = channel.window.Data() + next * channels;
        if (out != nullptr)
        {
            const float left = a[0] + (b[0] - a[0]) * fraction;
            const float right = a[second] + (b[second] - a[second]) * fraction;
            MixFrame(out + static_cast<size_t>(f) * outChannels, left, right, gains);
        }
        channel.windowPosition += step;
        ++f;
    }
    return true;
}

void RenderDSPSource(ChannelState& channel, float* out, unsigned begin, unsigned end, const VoiceGains& gains)
{
    // The source unit is processed even for a virtual channel, so its state keeps running while
    // nothing is mixed. Its buffer covers the whole block, which is why frame f of it goes to
    // frame f of the output.
    const float* source = ProcessUnit(channel.sourceDSP);
    if (out == nullptr)
        return;
    const int outChannels = channel.system->outputChannels;
    for (unsigned f = begin; f < end; ++f)
    {
        const float* in = source + static_cast<size_t>(f) * outChannels;
        float* target = out + static_cast<size_t>(f) * outChannels;
        if (outChannels == 1)
        {
            target[0] += in[0] * gains.left;
            continue;
        }
        target[0] += in[0] * gains.left;
        target[1] += in[1] * gains.right;
        // Channels past the first two keep their level.
        const float level = (gains.left + gains.right) * 0.5f;
        for (int c = 2; c < outChannels; ++c)
            target[c] += in[c] * level;
    }
}

// Works in place on the sum of the unit's inputs: the oscillator overwrites it, the filters change
// it and the reverb adds to it.
void ProcessBuiltin(DSPState& unit, float* buffer, unsigned frames)
{
    SystemState& system = *unit.system;
    const int channels = system.outputChannels;
    switch (unit.type)
    {
    case kAudioKitDSPOscillator:
    {
        // Phase counts cycles, not radians, so the increment is the frequency over the rate: 480
        // Hz at 48000 is 0.01 cycles per frame.
        const double increment = unit.parameters[1] / system.rate;
        const bool square = unit.parameters[0] >= 0.5f;
        for (unsigned f = 0; f < frames; ++f)
        {
            const float value =
                square ? (unit.phase < 0.5 ? 1.0f : -1.0f) : static_cast<float>(std::sin(2.0 * M_PI * unit.phase));
            for (int c = 0; c < channels; ++c)
                buffer[f * channels + c] = value;
            unit.phase += increment;
            // Keeps the phase in [0, 1), so the square wave's test at 0.5 holds and precision is
            // not lost over time.
            unit.phase -= std::floor(unit.phase);
        }
        break;
    }
    case kAudioKitDSPLowPass:
    case kAudioKitDSPHighPass:
    {
        // Kept just under half the sample rate at the top and above zero at the bottom.
        const float cutoff = std::clamp(unit.parameters[0], 10.0f, system.rate * 0.49f);
        // The share of the gap to the new sample that the filter closes each frame. A cutoff of
        // 1000 Hz at 48000 gives about 0.123; a higher cutoff follows faster.
        const float a = 1.0f - std::exp(-2.0f * static_cast<float>(M_PI) * cutoff / system.rate);
        const bool high = unit.type == kAudioKitDSPHighPass;
        for (unsigned f = 0; f < frames; ++f)
        {
            // filterMemory has eight slots, so channels past the eighth go through unfiltered.
            for (int c = 0; c < channels && c < 8; ++c)
            {
                float& memory = unit.filterMemory[c];
                float& sample = buffer[f * channels + c];
                memory += a * (sample - memory);
                // High pass is what remains once the smoothed part is taken away.
                sample = high ? sample - memory : memory;
            }
        }
        break;
    }
    case kAudioKitDSPSfxReverb:
    {
        // The loudest active reverb heard at the listener, as a feedback delay.
        float wet = 0;
        float decay = 1.5f;
        for (const AudioKitReverb* reverb : system.reverbs)
        {
            if (!reverb->m_Active)
                continue;
            float level = DecibelsToGain(static_cast<float>(reverb->m_Properties.room));
            if (reverb->m_Is3D)
            {
                // Full level up to the minimum distance, then a straight fade to silence at the
                // maximum: with 10 and 30, a listener at 20 hears half.
                const float distance = Length(Sub(system.listenerPosition, reverb->m_Position));
                if (distance > reverb->m_MaxDistance)
                    level = 0;
                else if (distance > reverb->m_MinDistance && reverb->m_MaxDistance > reverb->m_MinDistance)
                    level *= (reverb->m_MaxDistance - distance) / (reverb->m_MaxDistance - reverb->m_MinDistance);
            }
            if (level > wet)
            {
                wet = level;
                // The floor keeps the division by decay below from reaching zero.
                decay = std::max(reverb->m_Properties.decayTime, 0.1f);
            }
        }
        // Sends that come after this unit ran wait for the next block.
        Buffer<float>& sends = system.reverbTaken;
        // The swap comes before the early exit, so sends made while no reverb is heard are dropped
        // instead of piling up.
        sends.Swap(system.reverbSend);
        // The buffer swapped in still holds the previous block's sends, and voices add to it, so
        // it has to be cleared.
        std::fill(system.reverbSend.Data(), system.reverbSend.Data() + system.reverbSend.Size(), 0.0f);
        const size_t delayFrames = system.reverbDelay.Size() / channels;
        if (wet <= 0 || delayFrames == 0 || sends.Size() < static_cast<size_t>(frames) * channels)
            break;
        // Chosen so the echo falls to a thousandth, 60 dB down, after decay seconds. A delay of
        // 0.1 s with a decay of 1.5 s gives 10^-0.2, about 0.63 per pass, and fifteen passes make
        // 0.001.
        const float feedback = std::pow(10.0f, -3.0f * (static_cast<float>(delayFrames) / system.rate) / decay);
        for (unsigned f = 0; f < frames; ++f)
        {
            float* line = system.reverbDelay.Data() + system.reverbDelayPosition * channels;
            for (int c = 0; c < channels; ++c)
            {
                // Read before it is overwritten: the slot holds what was stored one full turn of
                // the ring ago.
                const float delayed = line[c];
                line[c] = sends[f * channels + c] + delayed * feedback;
                buffer[f * channels + c] += delayed * wet;
            }
            system.reverbDelayPosition = (system.reverbDelayPosition + 1) % delayFrames;
        }
        break;
    }
    default: break;
    }
}
} // namespace

// The unit is registered with the system and lives until DestroyUnit. Before ProcessUnit reaches
// it, a Fader must have its group set and a Voice its channel.
DSPState* CreateUnit(SystemState& system, UnitKind kind)
{
    auto* unit = new DSPState();
    unit->handle.m_State = unit;
    unit->kitState.instance = &unit->handle;
    unit->system = &system;
    unit->kind = kind;
    system.units.push_back(unit);
    return unit;
}

AudioKitResult Connect(DSPState* output, DSPState* input, AudioKitDSPConnection** connection)
{
    // Refuses a link when the output already feeds the input, or both are the same unit; a cycle
    // would leave IsReachable recursing without end.
    if (output == nullptr || input == nullptr || IsReachable(input, output))
        return kAudioKitErrDSPConnection;
    auto* link = new AudioKitDSPConnection();
    link->m_Input = &input->handle;
    link->m_Output = &output->handle;
    // The link is listed on both sides and deleted by Disconnect. Connecting the same pair twice
    // makes two links, and the input is then added twice.
    output->inputs.push_back(link);
    input->outputs.push_back(link);
    if (connection != nullptr)
        *connection = link;
    return kAudioKitOK;
}

void Disconnect(DSPState* output, DSPState* input)
{
    // Removes every link between the two units, not just the first. The index stays put after an
    // erase because the next link has moved into its place.
    for (size_t i = 0; i < output->inputs.size();)
    {
        AudioKitDSPConnection* link = output->inputs[i];
        if (link->m_Input->m_State != input)
        {
            ++i;
            continue;
        }
        output->inputs.erase(output->inputs.begin() + i);
        std::erase(input->outputs, link);
        delete link;
    }
}

void DestroyUnit(DSPState* unit, bool runRelease)
{
    // Each pass removes at least the front link, so both loops come to an end.
    while (!unit->inputs.empty())
        Disconnect(unit, unit->inputs.front()->m_Input->m_State);
    while (!unit->outputs.empty())
        Disconnect(unit->outputs.front()->m_Output->m_State, unit);
    // Runs once the unit is out of the graph but before it is deleted, so the state passed to the
    // callback is still valid.
    if (runRelease && unit->kind == UnitKind::Custom && unit->description.release != nullptr)
        unit->description.release(&unit->kitState);
    // Channels playing this unit must let go of it, or RenderVoice would pull a deleted unit.
    for (auto& channel : unit->system->channels)
    {
        if (channel->sourceDSP == unit)
            channel->sourceDSP = nullptr;
    }
    std::erase(unit->system->units, unit);
    delete unit;
}

// Pulls the inputs recursively, sums them by their mix levels and then applies the unit's own
// work. The result stays in the unit's buffer and belongs to the unit. It is null when the
// buffer's memory could not be had.
float* ProcessUnit(DSPState* unit)
{
    SystemState& system = *unit->system;
    const unsigned frames = system.blockLength;
    const size_t samples = static_cast<size_t>(frames) * system.outputChannels;
    // The block length or channel count differs from when the buffer was made, or this is the
    // first call.
    if (unit->buffer.Size() != samples)
    {
        unit->buffer.Resize(samples);
        unit->scratch.Resize(samples);
    }
    float* out = unit->buffer.Data();
    // A unit feeding several others is worked out once per block and its buffer reused; a second
    // run would advance its voices and filters twice.
    if (unit->processedBlock == system.blockIndex || out == nullptr)
        return out;
    unit->processedBlock = system.blockIndex;
    std::fill(out, out + samples, 0.0f);
    // An inactive unit gives silence and does not pull its inputs, so a voice heard only through
    // it stands still.
    if (!unit->active)
        return out;
    for (size_t i = 0; i < unit->inputs.size(); ++i)
    {
        AudioKitDSPConnection* link = unit->inputs[i];
        const float* in = ProcessUnit(link->m_Input->m_State);
        const float mix = link->m_Mix;
        // Tested after the input was processed, so a link at zero mix is silent while the sounds
        // behind it play on.
        if (in == nullptr || mix == 0.0f)
            continue;
        for (size_t s = 0; s < samples; ++s)
            out[s] += in[s] * mix;
    }
    switch (unit->kind)
    {
    // Without an output a virtual voice advances and can end, but mixes nothing.
    case UnitKind::Voice: RenderVoice(*unit->channel, unit->channel->isVirtual ? nullptr : out, frames); break;
    case UnitKind::Fader:
        if (!unit->bypass)
        {
            const float gain = unit->group->mute ? 0.0f : unit->group->volume * unit->group->volumeFactor;
            if (gain != 1.0f)
            {
                for (size_t s = 0; s < samples; ++s)
                    out[s] *= gain;
            }
        }
        break;
    case UnitKind::Builtin:
        if (!unit->bypass)
            ProcessBuiltin(*unit, out, frames);
        break;
    case UnitKind::Custom:
        if (!unit->bypass && unit->description.read != nullptr)
        {
            // The output starts as the input, so a unit that writes nothing passes it on.
            float* in = unit->scratch.Data();
            std::copy(out, out + samples, in);
            unit->description.read(&unit->kitState, in, out, frames, system.outputChannels, system.outputChannels);
        }
        break;
    // These just pass on the sum of their inputs.
    case UnitKind::Target:
    case UnitKind::Output: break;
    }
    return out;
}

// Narrows the block to the frames [begin, end) in which the channel plays, using its start, stop
// and pause times on the system clock, then renders that part. With the clock at 4096 and 1024
// frames, a start at 4196 gives begin 100 and a stop at 4800 gives end 704.
void RenderVoice(ChannelState& channel, float* out, unsigned frames)
{
    if (!channel.inUse || channel.ended)
        return;
    SystemState& system = *channel.system;
    const uint64_t clock = system.clock;
    unsigned begin = 0;
    unsigned end = frames;
    // Zero needs no special case: it is not past the clock, so the channel plays from the block's
    // first frame.
    const uint64_t start = channel.delays[kAudioKitDelayDSPClockStart];
    if (start > clock)
    {
        if (start >= clock + frames)
            return;
        begin = static_cast<unsigned>(start - clock);
    }
    bool endsHere = false;
    const uint64_t stopAt = channel.delays[kAudioKitDelayDSPClockEnd];
    if (stopAt != 0 && stopAt < clock + end)
    {
        // The stop time has passed, or falls no later than the start, so there is nothing to
        // render.
        if (stopAt <= clock + begin)
        {
            EndChannel(channel);
            return;
        }
        end = static_cast<unsigned>(stopAt - clock);
        endsHere = true;
    }
    bool pausesHere = false;
    const uint64_t pauseAt = channel.delays[kAudioKitDelayDSPClockPause];
    // Compared with the end already shortened by a stop, so a pause at or after the stop has no
    // effect.
    if (pauseAt != 0 && pauseAt < clock + end)
    {
        if (pauseAt <= clock + begin)
        {
            channel.paused = true;
            // The time is cleared once used; left in place, it would pause the channel again right
            // after it is resumed.
            channel.delays[kAudioKitDelayDSPClockPause] = 0;
        }
        else
        {
            end = static_cast<unsigned>(pauseAt - clock);
            pausesHere = true;
        }
    }
    // Tested after the times above, so a paused channel can still be ended by its stop time.
    if (channel.paused)
        return;

    const VoiceGains gains = ComputeGains(channel);
    bool playing = true;
    if (channel.sourceDSP != nullptr)
        RenderDSPSource(channel, out, begin, end, gains);
    else if (channel.sound != nullptr)
    {
        // Source frames per output frame. A 44100 Hz sound in a 48000 Hz mix steps by 0.91875, or
        // 1.8375 in a group with pitch 2.
        const double step =
            static_cast<double>(channel.frequency) * GroupPitch(channel.group) * channel.doppler / system.rate;
        playing = channel.decoder != nullptr ? RenderStream(channel, out, begin, end, step, gains)
                                             : RenderSample(channel, out, begin, end, step, gains);
    }

    // The channel's reverb send, when a reverb can hear it.
    if (out != nullptr && channel.reverb.room > -10000 && !system.reverbs.empty() &&
        system.reverbSend.Size() == static_cast<size_t>(frames) * system.outputChannels)
    {
        // Taken from the output after the voice's gains, so the send follows the channel's volume,
        // pan and attenuation.
        const float send = DecibelsToGain(static_cast<float>(channel.reverb.room));
        const size_t first = static_cast<size_t>(begin) * system.outputChannels;
        const size_t last = static_cast<size_t>(end) * system.outputChannels;
        for (size_t s = first; s < last; ++s)
            system.reverbSend[s] += out[s] * send;
    }
    // Done after rendering, so the frames before the pause time are heard.
    if (pausesHere)
    {
        channel.paused = true;
        channel.delays[kAudioKitDelayDSPClockPause] = 0;
    }
    if (!playing || endsHere)
        EndChannel(channel);
}

void EndChannel(ChannelState& channel)
{
    // Only marks the channel, because this runs while ProcessUnit is walking the links; destroying
    // the unit here would change the lists under it. RenderVoice skips the channel from now on.
    channel.ended = true;
}

// Puts the channel at the start of its sound and picks its decoder. For a plain sample the decoder
// stays null, which is how RenderVoice tells it from a stream or module. The channel must have a
// sound.
void StartChannelDecoder(ChannelState& channel)
{
    SoundState& sound = *channel.sound;
    channel.position = 0;
    channel.windowFrames = 0;
    channel.windowPosition = 0;
    channel.streamPosition = 0;
    channel.decoder = nullptr;
    channel.moduleDecoder.reset();
    const bool loops = (channel.mode & (kAudioKitLoopNormal | kAudioKitLoopBidi)) != 0;
    if (sound.moduleBytes != nullptr)
    {
        // Each channel gets its own decoder over the shared bytes, so one module can play on
        // several channels at once.
        channel.moduleDecoder = CreateModuleDecoder(sound.moduleBytes, sound.rate, loops);
        channel.decoder = channel.moduleDecoder.get();
    }
    else if (sound.stream != nullptr)
    {
        // The decoder belongs to the sound and has a single position, so starting it here rewinds
        // it for whoever was using it.
        sound.stream->Seek(0);
        channel.decoder = sound.stream.get();
    }
    if (channel.decoder != nullptr && channel.decoder->m_Channels > 0)
    {
        // Enough for a whole block at the fastest step: 1024 frames per block give 1024 * 8 + 16 =
        // 8208 source frames.
        const size_t frames = static_cast<size_t>(channel.system->blockLength * kMaxStreamStep) + 16;
        if (channel.window.Size() != frames * channel.decoder->m_Channels)
            channel.window.Resize(frames * channel.decoder->m_Channels);
    }
}

void Update3D(SystemState& system, ChannelState& channel)
{
    if ((channel.mode & kAudioKit3D) == 0)
    {
        // RenderVoice applies the doppler without asking for the mode, so a channel switched from
        // 3D must be put back to 1 here.
        channel.attenuation = 1.0f;
        channel.doppler = 1.0f;
        channel.pan3D = 0;
        return;
    }
    const AudioKitVector relative = Sub(channel.position3D, system.listenerPosition);
    const float distance = Length(relative);
    float attenuation;
    // The callback replaces the whole distance curve; its result is still checked and clamped
    // below.
    if (system.rolloffCallback != nullptr)
        attenuation = system.rolloffCallback(&channel.handle, distance);
    else
    {
        // Inverse distance from the minimum distance, held beyond the maximum.
        const float minDistance = channel.minDistance;
        // With a minimum of 2, a distance of 10 gives 2 / 10 = 0.2. A rolloffScale of 0.5 halves
        // the way past the minimum, so d is 6 and the result 0.33. Up to the minimum the level is
        // full, which also avoids dividing by a zero distance.
        float d = std::min(distance, channel.maxDistance);
        if (d > minDistance)
            d = minDistance + (d - minDistance) * system.rolloffScale;
        attenuation = d > minDistance ? minDistance / d : 1.0f;
    }
    attenuation = std::isfinite(attenuation) ? std::clamp(attenuation, 0.0f, 1.0f) : 1.0f;

    // The cone: full level inside half the inside angle, the outside volume beyond half the outside angle.
    if (channel.coneInside < 360.0f && distance > 1e-6f)
    {
        const float orientationLength = Length(channel.coneOrientation);
        if (orientationLength > 1e-6f)
        {
            // The relative vector runs from listener to source; the minus turns it round, so the
            // angle is measured at the source, towards the listener.
            const float cosine = -Dot(relative, channel.coneOrientation) / (distance * orientationLength);
            // Times 360 over pi, not 180, gives twice the angle off the axis, directly comparable
            // with the full cone angles: 45 degrees off the axis counts as 90.
            const float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 360.0f / static_cast<float>(M_PI);
            float cone = 1.0f;
            // This test comes first, so in the blend below the outside angle is surely larger than
            // the inside one and the divisor is positive. With cones of 60 and 120 and an outside
            // volume of 0, an angle of 90 gives 0.5.
            if (angle >= channel.coneOutside)
                cone = channel.coneOutsideVolume;
            else if (angle > channel.coneInside)
                cone = 1.0f + (channel.coneOutsideVolume - 1.0f) * (angle - channel.coneInside) /
                                  (channel.coneOutside - channel.coneInside);
            attenuation *= cone;
        }
    }
    channel.attenuation = attenuation;

    // Neutral values are set before the return: a source at the listener's own place has no
    // direction to pan to or move along.
    channel.pan3D = 0;
    channel.doppler = 1.0f;
    if (distance <= 1e-6f)
        return;
    // With the default up (0, 1, 0) and forward (0, 0, 1) this is (1, 0, 0). It is not of unit
    // length in general, so its length is divided out below.
    AudioKitVector right = Cross(system.listenerUp, system.listenerForward);
    const float rightLength = Length(right);
    if (rightLength > 1e-6f)
    {
        // The cosine between the source's direction and the right: 1 is fully right, -1 fully
        // left, 0 ahead or behind.
        const float x = Dot(relative, right) / (distance * rightLength);
        // The cosine of half the spread narrows the pan: 0 keeps it, 180 centres the sound and 360
        // swaps the sides.
        channel.pan3D = x * std::cos(std::clamp(channel.spread, 0.0f, 360.0f) * static_cast<float>(M_PI) / 360.0f);
    }
    const float speed = kSpeedOfSound * system.distanceFactor;
    const float scale = system.dopplerScale * channel.dopplerLevel;
    if (speed > 0 && scale != 0)
    {
        const AudioKitVector toSource{relative.x / distance, relative.y / distance, relative.z / distance};
        // Positive when the listener moves towards the source, which raises the pitch; sourceSpeed
        // is positive when the source moves away, which lowers it.
        const float listenerSpeed = Dot(system.listenerVelocity, toSource) * scale;
        const float sourceSpeed = Dot(channel.velocity3D, toSource) * scale;
        // A source approaching at 34 with a speed of 340 gives 340 / 306, about 1.11. The floor of
        // a tenth of the speed keeps the divisor positive for sources at or above the speed of
        // sound.
        const float doppler = (speed + listenerSpeed) / std::max(speed + sourceSpeed, speed * 0.1f);
        channel.doppler = std::isfinite(doppler) ? std::clamp(doppler, 0.1f, 10.0f) : 1.0f;
    }
}
} // namespace AudioKitDetail
