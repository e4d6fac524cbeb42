/*
 * Lets engine code configure and control a sound's channel before the audio kit has a real one for
 * it. An instance's setters store values in m_Parameters; without a kit channel they mark them
 * dirty, with one they call the kit at once. SetFMODChannel joins the two sides: it registers the
 * instance with the kit channel, reads its base frequency and sends what was buffered. When the
 * kit reports the channel's end, the callback deletes the instance. SoundChannel handles share a
 * counted record whose target is cleared then, so they can outlive the instance.
 */
#include "Runtime/Audio/Sound/SoundChannel.h"

#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/IAudioSource.h"
#include "Runtime/Audio/Sound/SoundMainThread.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/Memory/LabelledNew.h"

#include <algorithm>
#include <cstring>
#include <utility>

// ---- Handles ------------------------------------------------------------------

SoundChannel::SoundChannel(SoundChannelInstance* instance)
    : m_Shared(instance != nullptr ? instance->m_Shared : nullptr)
{
    // The reference counts on the shared record, not on the instance: holding a handle does not
    // keep the channel alive.
    if (m_Shared != nullptr)
        m_Shared->Retain();
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        m_Shared->Retain();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new record is retained before the old one is released, so that assigning a handle to
    // itself, or to another with the same record, cannot drop the last reference midway.
    if (other.m_Shared != nullptr)
        other.m_Shared->Retain();
    if (m_Shared != nullptr)
        m_Shared->Release(kMemAudio);
    m_Shared = other.m_Shared;
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Shared != nullptr)
        m_Shared->Release(kMemAudio);
}

// The target belongs to the shared record, so this cuts off every handle to the same instance, not
// just this one. The instance itself is not deleted.
void SoundChannel::ClearTarget()
{
    if (m_Shared != nullptr)
        m_Shared->ClearTarget();
}

// The returned handle does not own the new instance: dropping it leaves the instance alive, and
// FMODChannelCallback deletes it when its kit channel ends.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    return SoundChannel(NewWithLabel<SoundChannelInstance>(kMemAudio, sound, paused));
}

// Meant for immediate use. Do not store the raw pointer, since the end of the kit channel deletes
// the instance behind it; keep the handle instead.
SoundChannelInstance* SoundChannel::operator->() const
{
    SOUND_MAIN_THREAD_ONLY();
    return GetInstance();
}

// ---- Channel instances ----------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_Paused(paused), m_Sound(sound),
      m_Shared(NewWithLabel<TypedWeakPtrSharedData<SoundChannelInstance>>(kMemAudio, kMemAudio, this))
{
    SOUND_MAIN_THREAD_ONLY();
    // The kit is later given the address of this member as a plain pointer, and owner leads from
    // there back to the instance. The instance must therefore stay at its address while a kit
    // channel refers to it.
    m_UserData.owner = this;
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // Comes first because the source receives a handle to this instance, which needs the shared
    // record still held and still pointing here.
    DetachFromSource();
    m_SoundNode.RemoveFromList();
    m_PendingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    // Handles may keep the record after this. Clearing its target before giving up the instance's
    // own reference ensures that none of them leads to freed memory.
    m_Shared->ClearTarget();
    m_Shared->Release(kMemAudio);
    // The sound handle goes last, as a member: the sound may go with it.
}

void SoundChannelInstance::DetachFromSource()
{
    // The owner is set to null before the source is told, so the source hears of the end once,
    // even if its handler comes back here or Stop detached it before the destructor runs.
    if (IAudioSource* source = std::exchange(m_OwningSource, nullptr))
        source->OnChannelDestroyed(SoundChannel(this));
}

// Attaches a kit channel, or detaches with null, after which the setters buffer again. The
// buffered values stay in m_Parameters in both cases.
void SoundChannelInstance::SetFMODChannel(AudioKitChannel* channel)
{
    SOUND_MAIN_THREAD_ONLY();
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    // The user data goes in before the callback, because the callback can find the instance only
    // through it.
    CheckAudioKitCall(channel->SetUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    CheckAudioKitCall(channel->SetCallback(&FMODChannelCallback), "fmodchannel->setCallback(FMODChannelCallback)");
    // Must be read before the parameters are applied: UpdatePitch multiplies this value, and a
    // frequency read after that would already contain the pitch.
    CheckAudioKitCall(channel->GetFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    SOUND_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    // Volume, pitch and pause have no dirty bits; they are sent from the instance's own fields at
    // each attachment. The pause state goes last, so that a channel the kit started paused does
    // not become audible before its other settings are in place.
    m_Parameters.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    SOUND_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    // The one-shot volume is a second factor on top of the channel's own: 0.5 with a one-shot
    // volume of 0.4 gives 0.2. Without the flag it is ignored.
    float mixVolume = m_Volume;
    if ((m_Flags & kFlagOneShot) != 0)
        mixVolume *= m_OneShotVolume;
    CheckAudioKitCall(m_FMODChannel->SetVolume(mixVolume), "m_FMODChannel->setVolume(mixVolume)");
}

// Pitch is a factor on the frequency read at attachment, not on the current one, so repeated calls
// do not add up: 1.5 on a base of 44100 gives 66150 each time. Unattached, nothing is sent, and
// the next attachment applies m_Pitch.
void SoundChannelInstance::UpdatePitch()
{
    SOUND_MAIN_THREAD_ONLY();
    if (m_FMODChannel != nullptr)
        CheckAudioKitCall(m_FMODChannel->SetFrequency(m_Pitch * m_BaseFrequency),
                          "m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    SOUND_MAIN_THREAD_ONLY();
    if (m_FMODChannel != nullptr)
        CheckAudioKitCall(m_FMODChannel->SetPaused(m_Paused), "m_FMODChannel->setPaused(paused)");
}

// With a kit channel attached the instance may be gone when this returns, so neither this method
// after the kit call nor its caller may touch members again. Callers that need to go on should
// hold a SoundChannel handle.
void SoundChannelInstance::Stop()
{
    SOUND_MAIN_THREAD_ONLY();
    // A pending channel may have no kit channel whose end would inform the source, so the source
    // is told here. That also clears the owner, and the destructor will not notify it again.
    if (m_PendingNode.IsInList())
    {
        DetachFromSource();
        m_Stopped = true;
    }
    // The kit's end callback deletes this instance inside the stop.
    if (AudioKitChannel* channel = m_FMODChannel)
        CheckAudioKitCall(channel->Stop(), "m_FMODChannel->stop()");
}

// Retries a seek the kit was not ready for. The position is the only parameter that can stay dirty
// on an attached channel for this reason, so the rest of the buffer is not looked at.
void SoundChannelInstance::Update()
{
    SOUND_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr || (m_Parameters.dirty & kDirtyPositionPCM) == 0)
        return;
    const AudioKitResult result = m_FMODChannel->SetPosition(m_Parameters.positionPCM, kAudioKitTimeUnitPCM);
    if (result == kAudioKitErrNotReady)
        return;
    // Any answer other than not ready settles the request, errors included: a failed seek is
    // reported once instead of being repeated at every update.
    m_Parameters.dirty &= ~kDirtyPositionPCM;
    CheckAudioKitCall(result, "m_FMODChannel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
}

// Runs inside kit calls such as Stop, so code that calls the kit for a channel must expect its
// instance to be deleted before the call returns.
AudioKitResult SoundChannelInstance::FMODChannelCallback(AudioKitChannel* channel, AudioKitChannelCallbackType type,
                                                         void*, void*)
{
    SOUND_MAIN_THREAD_ONLY();
    void* userData = nullptr;
    CheckAudioKitCall(channel->GetUserData(&userData), "fmodchannel->getUserData ((void**)&userData)");
    // Only the end of a channel matters here. User data is null once an earlier end callback has
    // cleared it.
    if (userData == nullptr || type != kAudioKitChannelCallbackEnd)
        return kAudioKitOK;
    // Every record the engine hands the kit starts with its tag.
    uint32_t tag = 0;
    // The tag is copied out as bytes before the pointer is cast, because the type of the record is
    // not known until the tag has been compared.
    std::memcpy(&tag, userData, sizeof(tag));
    if (tag != SoundUserDataGeneric<SoundChannelInstance>::GetTag())
        return kAudioKitOK;
    if (SoundChannelInstance* owner = static_cast<SoundUserDataGeneric<SoundChannelInstance>*>(userData)->owner)
    {
        // The record lies inside the instance, so the kit's pointer to it is cleared before the
        // delete; a further callback on this channel then stops at the null test.
        CheckAudioKitCall(channel->SetUserData(nullptr), "fmodchannel->setUserData(NULL)");
        DeleteWithLabel(owner, kMemAudio);
    }
    return kAudioKitOK;
}

// ---- The buffering wrappers -------------------------------------------------------

#define CHANNEL_CALL_RESULT(call, text)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        const AudioKitResult result = (call);                                                                          \
        CheckAudioKitCall(result, text);                                                                               \
        return result;                                                                                                 \
    } while (false)

// Attached, the value goes to the kit at once; otherwise it waits for the
// attachment, its bits marked.
#define BUFFER_OR_CALL(dirtyField, bits, call, text)                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (m_FMODChannel == nullptr)                                                                                  \
        {                                                                                                              \
            m_Parameters.dirtyField |= (bits);                                                                         \
            m_Parameters.dirty |= kDirtyAnything;                                                                      \
            return kAudioKitOK;                                                                                        \
        }                                                                                                              \
        m_Parameters.dirtyField &= ~(bits);                                                                            \
        CHANNEL_CALL_RESULT(call, text);                                                                               \
    } while (false)

// Answers from the buffer without asking the kit, so it returns what setDelay last stored,
// attached or not. Either output may be null when the caller wants only one half.
AudioKitResult SoundChannelInstance::getDelay(AudioKitDelayType type, unsigned* high, unsigned* low) const
{
    SOUND_MAIN_THREAD_ONLY();
    if (type < 0 || type >= kAudioKitDelayTypeCount)
        return kAudioKitErrInvalidParam;
    if (high != nullptr)
        *high = m_Parameters.delayHigh[type];
    if (low != nullptr)
        *low = m_Parameters.delayLow[type];
    return kAudioKitOK;
}

// The output is written before anything is tested, so it must not be null. An unattached channel
// reports false with an OK result, not an error.
AudioKitResult SoundChannelInstance::isPlaying(bool* playing) const
{
    SOUND_MAIN_THREAD_ONLY();
    *playing = false;
    if (m_FMODChannel == nullptr)
        return kAudioKitOK;
    CHANNEL_CALL_RESULT(m_FMODChannel->IsPlaying(playing), "m_FMODChannel->isPlaying(playing)");
}

AudioKitResult SoundChannelInstance::set3DAttributes(const AudioKitVector* position, const AudioKitVector* velocity)
{
    SOUND_MAIN_THREAD_ONLY();
    // A null vector leaves its stored value and its bit as they were; bits collects just what this
    // call supplies.
    uint16_t bits = 0;
    if (position != nullptr)
    {
        m_Parameters.position = *position;
        bits |= kDirty3DPosition;
    }
    if (velocity != nullptr)
    {
        m_Parameters.velocity = *velocity;
        bits |= kDirty3DVelocity;
    }
    BUFFER_OR_CALL(dirty3D, bits, m_FMODChannel->Set3DAttributes(position, velocity),
                   "m_FMODChannel->set3DAttributes(pos, vel)");
}

AudioKitResult SoundChannelInstance::set3DDopplerLevel(float level)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.dopplerLevel = level;
    BUFFER_OR_CALL(dirty3D, kDirty3DDopplerLevel, m_FMODChannel->Set3DDopplerLevel(level),
                   "m_FMODChannel->set3DDopplerLevel(dopplerlevel)");
}

AudioKitResult SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.minDistance = minDistance;
    m_Parameters.maxDistance = maxDistance;
    // For the direct kit call the minimum is at least 0 and the maximum at least the minimum: 5
    // and 3 become 5 and 5, -1 and -2 become 0 and 0. The comparisons are written so that a NaN
    // fails them and falls back to the lower bound.
    const float minimum = minDistance > 0.0f ? minDistance : 0.0f;
    const float maximum = maxDistance > minimum ? maxDistance : minimum;
    BUFFER_OR_CALL(dirty3D, kDirty3DMinDistance | kDirty3DMaxDistance,
                   m_FMODChannel->Set3DMinMaxDistance(minimum, maximum),
                   "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

AudioKitResult SoundChannelInstance::set3DPanLevel(float level)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.panLevel = level;
    // On an attached channel a level of 1.5 reaches the kit as 1, and -0.2 as 0.
    BUFFER_OR_CALL(dirty3D, kDirty3DPanLevel, m_FMODChannel->Set3DPanLevel(std::clamp(level, 0.0f, 1.0f)),
                   "m_FMODChannel->set3DPanLevel(panlevel)");
}

AudioKitResult SoundChannelInstance::set3DSpread(float spread)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.spread = spread;
    // On an attached channel the angle is held to one full turn: 400 is sent as 360, and -10 as 0.
    BUFFER_OR_CALL(dirty3D, kDirty3DSpread, m_FMODChannel->Set3DSpread(std::clamp(spread, 0.0f, 360.0f)),
                   "m_FMODChannel->set3DSpread(spread)");
}

AudioKitResult SoundChannelInstance::setChannelGroup(AudioKitChannelGroup* group)
{
    SOUND_MAIN_THREAD_ONLY();
    // Just the pointer is kept. When set before attachment, the group must still exist when Apply
    // hands it to the kit.
    m_Parameters.channelGroup = group;
    BUFFER_OR_CALL(dirty3D, kDirty3DChannelGroup, m_FMODChannel->SetChannelGroup(group),
                   "m_FMODChannel->setChannelGroup(group)");
}

AudioKitResult SoundChannelInstance::setDelay(AudioKitDelayType type, unsigned high, unsigned low)
{
    SOUND_MAIN_THREAD_ONLY();
    // The type indexes the delay arrays and sets the shifts below, so it is checked before either
    // use.
    if (type < 0 || type >= kAudioKitDelayTypeCount)
        return kAudioKitErrInvalidParam;
    m_Parameters.delayHigh[type] = high;
    m_Parameters.delayLow[type] = low;
    // Each type owns two bits, one in the low four and one in the next four, for the two halves of
    // its delay. Type 2 gives 0x04 and 0x40, together 0x44. Apply builds the same mask, so the two
    // must change together.
    const uint16_t bits = static_cast<uint16_t>((1u << type) | (1u << (4 + type)));
    BUFFER_OR_CALL(dirty, bits, m_FMODChannel->SetDelay(type, high, low),
                   "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

AudioKitResult SoundChannelInstance::setMute(bool mute)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.mute = mute;
    BUFFER_OR_CALL(dirty, kDirtyMute, m_FMODChannel->SetMute(mute), "m_FMODChannel->setMute(mute)");
}

AudioKitResult SoundChannelInstance::setPan(float pan)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.pan = pan;
    BUFFER_OR_CALL(dirty, kDirtyPan, m_FMODChannel->SetPan(pan), "m_FMODChannel->setPan(pan)");
}

AudioKitResult SoundChannelInstance::setPriority(int priority)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.priority = priority;
    BUFFER_OR_CALL(dirty, kDirtyPriority, m_FMODChannel->SetPriority(priority), "m_FMODChannel->setPriority(priority)");
}

AudioKitResult SoundChannelInstance::setReverbProperties(const AudioKitReverbChannelProperties* properties)
{
    SOUND_MAIN_THREAD_ONLY();
    // Null leaves the stored properties alone. Unattached, the call still marks them, so the
    // stored set goes out at attachment; attached, the null itself is passed to the kit.
    if (properties != nullptr)
        m_Parameters.reverbProperties = *properties;
    BUFFER_OR_CALL(dirty, kDirtyReverbProperties, m_FMODChannel->SetReverbProperties(properties),
                   "m_FMODChannel->setReverbProperties(reverbproperties)");
}

AudioKitResult SoundChannelInstance::getReverbProperties(AudioKitReverbChannelProperties* properties)
{
    SOUND_MAIN_THREAD_ONLY();
    // The stored copy is the whole answer for an unattached channel. With a kit channel, the same
    // struct is then passed to the kit's getter, whose result is returned.
    if (properties != nullptr)
        *properties = m_Parameters.reverbProperties;
    if (m_FMODChannel == nullptr)
        return kAudioKitOK;
    CHANNEL_CALL_RESULT(m_FMODChannel->GetReverbProperties(properties),
                        "m_FMODChannel->getReverbProperties(reverbproperties)");
}

AudioKitResult SoundChannelInstance::SetPositionPCM(unsigned position)
{
    SOUND_MAIN_THREAD_ONLY();
    m_Parameters.positionPCM = position;
    // Marked before the attachment test, so that the early return leaves the position waiting for
    // Apply.
    m_Parameters.dirty |= kDirtyPositionPCM | kDirtyAnything;
    if (m_FMODChannel == nullptr)
        return kAudioKitOK;
    // Cleared for the attempt and set again only if the kit is not ready.
    m_Parameters.dirty &= ~kDirtyPositionPCM;
    const AudioKitResult result = m_FMODChannel->SetPosition(position, kAudioKitTimeUnitPCM);
    // Not ready: Update (or the next attachment) tries again.
    if (result == kAudioKitErrNotReady)
        m_Parameters.dirty |= kDirtyPositionPCM | kDirtyAnything;
    else
        CheckAudioKitCall(result, "result");
    // Always OK, unlike the setters that return the kit's result: a seek that has to wait is not
    // an error to the caller, and other failures go only to CheckAudioKitCall.
    return kAudioKitOK;
}

AudioKitResult SoundChannelInstance::SetLoop(bool loop)
{
    SOUND_MAIN_THREAD_ONLY();
    // Stored as a bool and turned into a kit mode only at the call; Apply makes the same
    // conversion.
    m_Parameters.loop = loop;
    BUFFER_OR_CALL(dirty, kDirtyLoop, m_FMODChannel->SetMode(loop ? kAudioKitLoopNormal : kAudioKitLoopOff),
                   "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

// ---- Applying the buffer ---------------------------------------------------------

void SoundChannelInstance::ParameterBuffer::Apply(AudioKitChannel* channel)
{
    // One summary bit in dirty stands for both fields, which is why BUFFER_OR_CALL sets it there
    // even for a 3D value. Values without a bit of their own are not sent, so the kit channel
    // keeps its own settings for them.
    if ((dirty & kDirtyAnything) == 0)
        return;
    // Dropping the summary bit does not lose a position that stays dirty below, because Update
    // tests the position bit alone.
    dirty &= ~kDirtyAnything;
    // From here on each value is sent only if its bit is set, and the bit is cleared whatever the
    // kit answers, so a failing call is not repeated. The position is the one exception.
    if (dirty & kDirtyMute)
    {
        CheckAudioKitCall(channel->SetMute(mute), "channel->setMute(mute)");
        dirty &= ~kDirtyMute;
    }
    if (dirty & kDirtyLoop)
    {
        channel->SetMode(loop ? kAudioKitLoopNormal : kAudioKitLoopOff);
        dirty &= ~kDirtyLoop;
    }
    if (dirty & kDirtyPositionPCM)
    {
        // Not ready: the channel's Update tries again.
        const AudioKitResult result = channel->SetPosition(positionPCM, kAudioKitTimeUnitPCM);
        // Success and real errors both end the request; not ready keeps the bit, and with it the
        // stored position.
        if (result != kAudioKitErrNotReady)
        {
            CheckAudioKitCall(result, "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
            dirty &= ~kDirtyPositionPCM;
        }
    }
    if (dirty3D & kDirty3DChannelGroup)
    {
        CheckAudioKitCall(channel->SetChannelGroup(channelGroup), "channel->setChannelGroup(group)");
        dirty3D &= ~kDirty3DChannelGroup;
    }
    if (dirty & kDirtyPriority)
    {
        CheckAudioKitCall(channel->SetPriority(priority), "channel->setPriority(priority)");
        dirty &= ~kDirtyPriority;
    }
    if (dirty & kDirtyReverbProperties)
    {
        CheckAudioKitCall(channel->SetReverbProperties(&reverbProperties),
                          "channel->setReverbProperties(&reverbproperties)");
        dirty &= ~kDirtyReverbProperties;
    }
    // Indexed by delay type, so that a failure report names the right call. Entry 0 is never read,
    // since the loop below starts after it.
    static const char* const kDelayTexts[kAudioKitDelayTypeCount] = {
        nullptr,
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])",
    };
    // The delay of type 0 is kept for getDelay only.
    for (int type = kAudioKitDelayDSPClockStart; type <= kAudioKitDelayDSPClockPause; ++type)
    {
        // The same pair of bits that setDelay marks, for instance 0x88 for type 3. One kit call
        // takes both halves, so either bit is enough to send them and both are cleared together.
        const uint16_t bits = static_cast<uint16_t>((1u << type) | (1u << (4 + type)));
        if ((dirty & bits) == 0)
            continue;
        CheckAudioKitCall(channel->SetDelay(static_cast<AudioKitDelayType>(type), delayHigh[type], delayLow[type]),
                          kDelayTexts[type]);
        dirty &= ~bits;
    }
    if (dirty & kDirtyPan)
    {
        CheckAudioKitCall(channel->SetPan(pan), "channel->setPan(pan)");
        dirty &= ~kDirtyPan;
    }
    if (dirty3D & kDirty3DPosition)
    {
        // One kit call carries both vectors, so a velocity buffered along with the position goes
        // out here too, and both bits are cleared.
        CheckAudioKitCall(channel->Set3DAttributes(&position, &velocity), "channel->set3DAttributes(&pos, &vel)");
        dirty3D &= ~(kDirty3DPosition | kDirty3DVelocity);
    }
    if (dirty3D & kDirty3DDopplerLevel)
    {
        CheckAudioKitCall(channel->Set3DDopplerLevel(dopplerLevel), "channel->set3DDopplerLevel(dopplerlevel)");
        dirty3D &= ~kDirty3DDopplerLevel;
    }
    // The kit takes the two distances in one call, and the setter marks them together, so they are
    // tested and cleared as a pair.
    if (dirty3D & (kDirty3DMinDistance | kDirty3DMaxDistance))
    {
        CheckAudioKitCall(channel->Set3DMinMaxDistance(minDistance, maxDistance),
                          "channel->set3DMinMaxDistance(minDist, maxDist)");
        dirty3D &= ~(kDirty3DMinDistance | kDirty3DMaxDistance);
    }
    if (dirty3D & kDirty3DPanLevel)
    {
        CheckAudioKitCall(channel->Set3DPanLevel(panLevel), "channel->set3DPanLevel(panlevel)");
        dirty3D &= ~kDirty3DPanLevel;
    }
    if (dirty3D & kDirty3DSpread)
    {
        CheckAudioKitCall(channel->Set3DSpread(spread), "channel->set3DSpread(spread)");
        dirty3D &= ~kDirty3DSpread;
    }
}
