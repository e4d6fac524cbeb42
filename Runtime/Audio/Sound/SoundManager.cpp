/*
 * Keeps counted handles, the kit sounds behind them and the manager that opens, polls and destroys
 * those sounds. A sound moves between the manager's lists: loading while the kit opens it in the
 * background, then loaded, then disposed. Update drives these moves: it polls the loading sounds,
 * starts the channels that waited for them and destroys what is queued for disposal. Handles and
 * channels share one count per sound, and when the sound's own reference is the last one left, the
 * sound is queued and not deleted on the spot. Code further up the call stack can therefore still
 * use it until the next Update.
 */
#include "Runtime/Audio/Sound/SoundManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitErrors.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Sound/SoundChannel.h"
#include "Runtime/Audio/Sound/SoundMainThread.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Threads/Thread.h"

#include <utility>

namespace
{
// The pause between passes of the two waiting loops. The guard reads its clock every 64 passes, so
// with this pause it looks about every 0.64 seconds.
constexpr double kFlushPauseSeconds = 0.01;

// The cast holds for the loading, loaded and disposed lists, which link sounds through
// m_ManagerNode.
SoundHandle::Instance* InstanceOf(ListElement* element)
{
    return static_cast<ListNode<SoundHandle::Instance>*>(element)->GetData();
}

// A channel has three nodes, one for each kind of list it can be in, and each gives back the same
// channel. This therefore serves the sound's list, its pending list and the manager's list.
SoundChannelInstance* ChannelOf(ListElement* element)
{
    return static_cast<ListNode<SoundChannelInstance>*>(element)->GetData();
}

// Calls visit on every node of the list; a visit may unlink its own node.
template<class Visit>
void ForEachNode(ListHead& list, Visit&& visit)
{
    StuckLoopGuard guard;
    for (ListElement* element = list.First(); element != &list;)
    {
        guard.Check();
        // The successor is read before the visit, because the visit may move the node to another
        // list or delete its owner. A visit must not remove the following node, since the walk
        // goes there next.
        ListElement* next = element->m_Next;
        visit(element);
        element = next;
    }
}
} // namespace

// Null while there is no audio manager, so callers have to check the result.
SoundManager* GetSoundManager()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr ? audio->GetSoundManager() : nullptr;
}

// ---- Handles ------------------------------------------------------------------

SoundHandle::SoundHandle(Instance* instance) : m_Shared(instance != nullptr ? instance->m_Shared : nullptr)
{
    // After Dispose the sound has no shared block any more, so a handle made from it is empty and
    // there is nothing to retain.
    if (m_Shared != nullptr)
        m_Shared->Retain();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        m_Shared->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Shared != nullptr)
        other.m_Shared->Retain();
    Release();
    m_Shared = other.m_Shared;
    return *this;
}

SoundHandle::~SoundHandle()
{
    Release();
}

void SoundHandle::Release()
{
    // The member is cleared first, so a second Release, such as the destructor's after an explicit
    // call, finds null and does nothing.
    TypedWeakPtrSharedData<Instance>* shared = std::exchange(m_Shared, nullptr);
    if (shared == nullptr)
        return;
    // While the sound lives its own reference keeps the block.
    Instance* target = shared->Get();
    // The target is read before this call, because once the sound is gone this may be the block's
    // last reference and the block must not be touched afterwards.
    shared->Release(kMemAudio);
    if (target != nullptr)
        target->ReleaseIfNotReferenced();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    SOUND_MAIN_THREAD_ONLY();
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

float SoundHandleAPI::GetLengthMS() const
{
    SOUND_MAIN_THREAD_ONLY();
    // This also covers the empty handle: its stand-alone API object stays kUnloaded with a null
    // m_Sound, so the kit call below is not reached.
    if (m_LoadState != SoundHandle::kLoaded)
        return 0.0f;
    unsigned length = 0;
    CheckAudioKitCall(m_Sound->GetLength(&length, kAudioKitTimeUnitMS),
                      "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)");
    return static_cast<float>(length);
}

// ---- Sounds -------------------------------------------------------------------

SoundHandle::Instance::Instance(int subSoundIndex, AudioKitMode mode, uint32_t flags, PPtr<SampleClip> clip)
    : m_SubSoundIndex(subSoundIndex), m_Mode(mode), m_Clip(clip), m_Flags(flags),
      m_Shared(NewWithLabel<TypedWeakPtrSharedData<Instance>>(kMemAudio, kMemAudio, this))
{
    m_UserData.owner = this;
}

SoundHandle::Instance::~Instance()
{
    StuckLoopGuard guard;
    // A playing channel is deleted by the kit's end callback as it stops.
    while (!m_Channels.IsEmpty())
    {
        // A channel still waiting for its sound takes two passes: Stop only marks it, and the next
        // pass finds it stopped and deletes it. A playing one leaves the list when the end
        // callback deletes it.
        guard.Check();
        SoundChannelInstance* channel = ChannelOf(m_Channels.First());
        if (channel->IsStopped())
            DeleteWithLabel(channel, kMemAudio);
        else
            channel->Stop();
    }
    if (m_Shared != nullptr)
    {
        m_Shared->ClearTarget();
        m_Shared->Release(kMemAudio);
    }
    // After Dispose both links point back at this sound, so these two writes change nothing
    // outside it.
    m_CloneNext->m_ClonePrevious = m_ClonePrevious;
    m_ClonePrevious->m_CloneNext = m_CloneNext;
    // The container's release takes its sub-sounds with it.
    if (m_FSB != nullptr)
        CheckAudioKitCall(m_FSB->Release(), "m_FSB->release()");
    else if (m_Sound != nullptr)
        CheckAudioKitCall(m_Sound->Release(), "m_Sound->release()");
}

int SoundHandle::Instance::GetClipContext() const
{
    return m_Clip.IsNull() || PPtrToObject(m_Clip.GetInstanceID()) == nullptr ? 0 : m_Clip.GetInstanceID();
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    SOUND_MAIN_THREAD_ONLY();
    // A count of 1 is the sound's own reference. With one handle and one playing channel the count
    // is 3: dropping the handle leaves 2 and the sound plays on, and the channel's end leaves 1
    // and queues it. A sound that is still opening is left alone whatever its count.
    if (m_Shared->GetRefCount() == 1 && (m_LoadState == kLoaded || m_LoadState == kFailed))
        m_Manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    SOUND_MAIN_THREAD_ONLY();
    // Keeps the count at two or more while the channels are stopped, so that a channel giving up
    // its handle does not reach the count of 1 in ReleaseIfNotReferenced.
    SoundHandle keepAlive(this);
    ForEachNode(m_Channels, [](ListElement* element) { ChannelOf(element)->Stop(); });
    // The target must be cleared before keepAlive goes out of scope. Its Release then reads null
    // and does not call back into this sound, whose m_Shared is null by that time.
    m_Shared->ClearTarget();
    m_Shared->Release(kMemAudio);
    m_Shared = nullptr;
    m_CloneNext->m_ClonePrevious = m_ClonePrevious;
    m_ClonePrevious->m_CloneNext = m_CloneNext;
    // The sound is now a ring of one, so the unlinking in the destructor leaves its former
    // neighbours untouched.
    m_CloneNext = m_ClonePrevious = this;
    m_Manager->DisposeSound(this);
}

// Takes at most one step per call: container to sub-sound, or either one to loaded or failed. A
// query the kit refuses leaves the state as it was, so the next call asks again. In any other
// state it returns without touching the kit sounds.
void SoundHandle::Instance::UpdateLoadState()
{
    SOUND_MAIN_THREAD_ONLY();
    AudioKitOpenState openState = kAudioKitOpenStateLoading;
    if (m_LoadState == kLoadingSubSound)
    {
        if (m_Sound->GetOpenState(&openState) != kAudioKitOK)
            return;
        if (openState == kAudioKitOpenStateReady)
        {
            CheckAudioKitCall(m_Sound->SetUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            m_LoadState = kLoaded;
            CorrectLoopPoints();
        }
        else if (openState == kAudioKitOpenStateError)
            m_LoadState = kFailed;
        return;
    }
    if (m_LoadState != kLoadingContainer || m_FSB->GetOpenState(&openState) != kAudioKitOK)
        return;
    if (openState == kAudioKitOpenStateError)
    {
        m_LoadState = kFailed;
        return;
    }
    if (openState != kAudioKitOpenStateReady)
        return;
    CheckAudioKitCall(m_FSB->SetUserData(&m_UserData), "m_FSB->setUserData(&m_UserData)");
    int subSounds = 0;
    CheckAudioKitCall(m_FSB->GetNumSubSounds(&subSounds), "m_FSB->getNumSubSounds(&numSubSounds)");
    if (subSounds < 1)
    {
        // A container without sub-sounds is itself the sound to play. The pointer moves over and
        // m_FSB becomes null, so the destructor releases the kit sound once.
        m_Sound = std::exchange(m_FSB, nullptr);
        m_LoadState = kLoaded;
        CorrectLoopPoints();
    }
    else if (m_FSB->GetSubSound(m_SubSoundIndex, &m_Sound) == kAudioKitOK)
        m_LoadState = kLoadingSubSound;
}

// A clip of compression format 7 moves its sound's loop points past the 2112
// samples its decoder puts before the audio.
void SoundHandle::Instance::CorrectLoopPoints()
{
    constexpr int kPaddedCompressionFormat = 7;
    constexpr unsigned kDecoderPadding = 2112;
    const SampleClip* clip = m_Clip;
    // The clip is optional: a sound without one, or whose clip no longer resolves, keeps the loop
    // points it has.
    if (clip == nullptr || m_Sound == nullptr || clip->GetCompressionFormat() != kPaddedCompressionFormat)
        return;
    // The end moves by the same padding as the start. A clip of 2 seconds at 44100 Hz loops from
    // 2112 to 88200 + 2112 = 90312.
    const float end = clip->m_Length * float(clip->m_Frequency) + float(kDecoderPadding);
    // A length or rate read from a file may give no sample position at all.
    if (!(end >= 0.0f && end < 4294967296.0f))
        return;
    // The range test above is written as a negation so that NaN fails it too. Converting a float
    // outside the range of unsigned would be undefined.
    m_Sound->SetLoopPoints(kDecoderPadding, kAudioKitTimeUnitPCM, unsigned(end), kAudioKitTimeUnitPCM);
}

AudioKitResult SoundHandle::Instance::StartChannel(SoundChannelInstance& channel)
{
    AudioKitChannel* kitChannel = nullptr;
    // The voice starts paused, so nothing is heard before SetFMODChannel has applied the buffered
    // parameters.
    AudioKitResult result = m_Manager->m_System.PlaySound(-1, m_Sound, true, &kitChannel);
    // Success without a channel is turned into an error, so for the callers kAudioKitOK means that
    // a kit channel is attached.
    if (result == kAudioKitOK && kitChannel == nullptr)
        result = kAudioKitErrInternal;
    if (result == kAudioKitOK)
    {
        channel.SetFMODChannel(kitChannel);
        return result;
    }
    const int context = GetClipContext();
    if (result == kAudioKitErrChannelAlloc)
        ReportMessage("Ran out of virtual channels. Sound will not be played.", 0, __FILE__, __LINE__,
                      kLogModeScriptingWarning, context);
    else if (result == kAudioKitErrNotReady)
        ReportMessage(
            Format("Streaming system overload -- deferring playback. FMOD Error: %s", GetAudioKitErrorText(result))
                .c_str(),
            0, __FILE__, __LINE__, kLogModeScriptingWarning, context);
    else
        ReportMessage(Format("Sound could not be played. FMOD Error: %s", GetAudioKitErrorText(result)).c_str(), 0,
                      __FILE__, __LINE__, kLogModeError, context);
    return result;
}

// The new channel goes into both lists: the pending list is what StartPendingChannels starts from,
// while Dispose and the destructor walk only m_Channels. Being in m_Channels also makes a waiting
// channel count as a use of a one-channel stream.
SoundChannel SoundHandle::Instance::AddPendingChannel(bool paused)
{
    SoundChannel channel = SoundChannel::Create(SoundHandle(this), paused);
    SoundChannelInstance* instance = channel.GetInstance();
    m_PendingChannels.PushBack(instance->m_PendingNode);
    m_Channels.PushBack(instance->m_SoundNode);
    return channel;
}

// Ends in one of four ways: an empty channel, a channel on a newly opened clone, a channel that
// waits for loading, or one started at once. The handle is a reference because the clone case
// points it at another sound.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    SOUND_MAIN_THREAD_ONLY();
    if (m_LoadState == kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    if ((m_Flags & kSoundHandleInstancePerChannel) != 0 && !m_Channels.IsEmpty())
    {
        // A stream plays on one channel: the new channel gets a sound of its own.
        SoundHandle clone = m_Manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_Clip, true);
        // The local clone handle keeps the new sound referenced until the caller's handle takes it
        // over.
        Instance* instance = clone.GetInstance();
        if (instance == nullptr)
            return SoundChannel();
        // Links the clone in just before this sound. With A alone in its ring, opening B gives
        // A-B-A, and opening C from A then puts C between B and A. DynamicUnload follows these
        // links to reach every sound of the stream.
        instance->m_CloneNext = this;
        instance->m_ClonePrevious = m_ClonePrevious;
        m_ClonePrevious->m_CloneNext = instance;
        m_ClonePrevious = instance;
        if (instance->m_LoadState == kFailed)
        {
            instance->Dispose();
            return SoundChannel();
        }
        // This may drop the last handle to the present sound. That at most queues it for disposal,
        // and a channel still playing on it holds a reference of its own.
        handle = clone;
        // The clone has no channels yet, so the call does not open another one and goes on to
        // start the kit channel.
        if (instance->m_LoadState == kLoaded)
            return instance->CreateChannel(handle, paused);
        return instance->AddPendingChannel(paused);
    }
    if (m_LoadState != kLoaded)
        return AddPendingChannel(paused);

    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.GetInstance();
    const AudioKitResult result = StartChannel(*instance);
    if (result == kAudioKitOK)
    {
        m_Channels.PushBack(instance->m_SoundNode);
        return channel;
    }
    // Not ready: it starts when the manager next sees this sound loaded.
    if (result == kAudioKitErrNotReady)
    {
        m_PendingChannels.PushBack(instance->m_PendingNode);
        m_Channels.PushBack(instance->m_SoundNode);
        return channel;
    }
    // Any other refusal is final and StartChannel has already reported it. The channel is in
    // neither of the sound's lists at this point, so it is deleted here.
    DeleteWithLabel(instance, kMemAudio);
    return SoundChannel();
}

// ---- The manager ----------------------------------------------------------------

SoundManager::SoundManager(AudioKitSystem& system) : m_System(system)
{
    GetGlobalCallbacks().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    GetGlobalCallbacks().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    // Clips outlive the manager when the kit restarts.
    m_ModifiedClips.UnlinkAll();
    StuckLoopGuard guard;
    // Sounds still opening finish or fail first.
    while (!m_Loading.IsEmpty())
    {
        // Update moves sounds out of the loading list as they become ready or fail, and the kit's
        // own update lets it make progress in between.
        guard.Check();
        Update();
        m_System.Update();
        if (!m_Loading.IsEmpty())
            Thread::Sleep(kFlushPauseSeconds);
    }
    // Disposing moves each node to the disposed list during the walk, which ForEachNode allows.
    // The flush then destroys the sounds while the manager and its kit system still exist.
    ForEachNode(m_Loaded, [this](ListElement* element) { DisposeSound(InstanceOf(element)); });
    FlushDisposedSounds();
    // Channels without a sound (a script filter played on its own) outlive
    // the manager: they must not point into its lists.
    m_Channels.UnlinkAll();
    m_Loaded.UnlinkAll();
}

// The new sound is in a list from the start, so a caller whose open fails has to use
// DestroyInstance and not just drop the pointer.
SoundHandle::Instance* SoundManager::NewInstance(int subSoundIndex, AudioKitMode mode, uint32_t flags,
                                                 PPtr<SampleClip> clip)
{
    auto* instance = NewWithLabel<SoundHandle::Instance>(kMemAudio, subSoundIndex, mode, flags, clip);
    instance->m_Manager = this;
    // A sound opening on the kit's loader thread is watched by Update until it is ready.
    ((mode & kAudioKitNonBlocking) != 0 ? m_Loading : m_Loaded).PushBack(instance->m_ManagerNode);
    return instance;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    DeleteWithLabel(instance, kMemAudio);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, AudioKitMode mode,
                                    uint32_t flags, PPtr<SampleClip> clip, bool forceNew)
{
    SOUND_MAIN_THREAD_ONLY();
    // Only the loaded list is searched. A sound still opening in the background, or one queued for
    // disposal, is not shared, and a request for the same resource opens it anew.
    if (!forceNew)
    {
        StuckLoopGuard guard;
        for (ListElement* element = m_Loaded.First(); element != &m_Loaded; element = element->m_Next)
        {
            guard.Check();
            SoundHandle::Instance* instance = InstanceOf(element);
            // The mode must match as well as the resource and the index, and it is the flags of
            // the existing sound, not those of the request, that allow sharing.
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex &&
                instance->m_Mode == mode && (instance->m_Flags & kSoundHandleShareable) != 0)
                return SoundHandle(instance);
        }
    }
    SoundHandle::Instance* instance = NewInstance(subSoundIndex, mode, flags, clip);
    instance->m_LoadState = SoundHandle::kLoadingContainer;
    instance->m_Resource = resource;

    AudioKitCreateSoundInfo info{};
    info.cbsize = kAudioKitCreateSoundInfoSize;
    info.length = static_cast<unsigned>(resource.m_Size);
    info.fileoffset = static_cast<unsigned>(resource.m_Offset);
    info.userdata = &instance->m_UserData;
    // A sound opened on the main thread is taken for a bank first.
    if ((mode & kAudioKitNonBlocking) == 0)
        info.suggestedsoundtype = kAudioKitSoundTypeBank;
    const char* path = resource.m_Source.c_str();
    // The result goes to m_FSB even when the file holds a single plain sound; UpdateLoadState
    // finds that out later and moves it to m_Sound.
    AudioKitResult result = m_System.CreateSound(path, mode, &info, &instance->m_FSB);
    if (result == kAudioKitErrFormat)
    {
        // The kit rejected the suggested type, so the second attempt leaves it to detect the
        // format by itself.
        info.suggestedsoundtype = kAudioKitSoundTypeUnknown;
        result = m_System.CreateSound(path, mode, &info, &instance->m_FSB);
    }
    if (result != kAudioKitOK)
    {
        ErrorString(Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path,
                           GetAudioKitErrorText(result))
                        .c_str());
        DestroyInstance(instance);
        return SoundHandle();
    }
    // A blocking open has finished by now, so its load states are stepped through here and the
    // caller gets a sound it can play at once. A background open is left to Update.
    if ((mode & kAudioKitNonBlocking) == 0 && !AwaitLoading(instance))
    {
        DestroyInstance(instance);
        return SoundHandle();
    }
    // The loop points are set once the sound that plays has opened (in
    // UpdateLoadState): a container still opening in the background takes
    // none, and a sub-sound does not take its container's.
    return SoundHandle(instance);
}

AudioKitResult SoundManager::createSound(const char* nameOrData, AudioKitMode mode, AudioKitCreateSoundInfo* exinfo,
                                         SoundHandle& out, uint32_t flags, PPtr<SampleClip> clip)
{
    SOUND_MAIN_THREAD_ONLY();
    SoundHandle::Instance* instance = NewInstance(-1, mode, flags, clip);
    // There is no container step here: the kit sound goes straight into m_Sound. In a non-blocking
    // mode the next Update finds the state already loaded and just moves the sound to the loaded
    // list.
    instance->m_LoadState = SoundHandle::kLoaded;
    if (exinfo != nullptr)
        exinfo->userdata = &instance->m_UserData;
    const AudioKitResult result = m_System.CreateSound(nameOrData, mode, exinfo, &instance->m_Sound);
    if (result != kAudioKitOK)
    {
        DestroyInstance(instance);
        // On failure the caller's handle is emptied, so it does not go on referring to an earlier
        // sound.
        out.Release();
        return result;
    }
    instance->CorrectLoopPoints();
    out = SoundHandle(instance);
    return kAudioKitOK;
}

// The instance takes over the kit sound, since its destructor releases it. Looking for an existing
// instance first keeps one owner per kit sound, so wrapping the same sound twice gives two handles
// and one release.
SoundHandle SoundManager::GetHandleFromFMODSound(AudioKitSound* sound, uint32_t flags, PPtr<SampleClip> clip)
{
    SOUND_MAIN_THREAD_ONLY();
    if (sound == nullptr)
        return SoundHandle();
    StuckLoopGuard guard;
    for (ListElement* element = m_Loaded.First(); element != &m_Loaded; element = element->m_Next)
    {
        guard.Check();
        SoundHandle::Instance* instance = InstanceOf(element);
        if (instance->m_LoadState == SoundHandle::kLoaded && instance->m_Sound == sound)
            return SoundHandle(instance);
    }
    AudioKitMode mode = 0;
    CheckAudioKitCall(sound->GetMode(&mode), "sound->getMode(&instance->m_Mode)");
    // The non-blocking bit is masked out to place the sound in the loaded list, as it needs no
    // polling. The next line stores the real mode again.
    SoundHandle::Instance* instance = NewInstance(-1, mode & ~kAudioKitNonBlocking, flags, clip);
    instance->m_Mode = mode;
    instance->m_Sound = sound;
    instance->m_LoadState = SoundHandle::kLoaded;
    return SoundHandle(instance);
}

bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    SOUND_MAIN_THREAD_ONLY();
    // A container, then its sub-sound: at most two steps.
    for (int step = 0; step < 2; ++step)
    {
        if (instance->m_LoadState == SoundHandle::kLoaded || instance->m_LoadState == SoundHandle::kFailed)
            break;
        // A container with sub-sounds goes to kLoadingSubSound in the first step and to kLoaded in
        // the second. A plain file is loaded after the first.
        instance->UpdateLoadState();
    }
    return instance->m_LoadState != SoundHandle::kFailed;
}

void SoundManager::UpdateChannels()
{
    SOUND_MAIN_THREAD_ONLY();
    ForEachNode(m_Channels, [](ListElement* element) { ChannelOf(element)->Update(); });
}

void SoundManager::StartPendingChannels(SoundHandle::Instance& instance)
{
    bool anyPending = false;
    bool anyLive = false;
    ForEachNode(instance.m_PendingChannels, [&](ListElement* element) {
        SoundChannelInstance* channel = ChannelOf(element);
        anyPending = true;
        if (channel->IsStopped())
        {
            // A stopped channel leaves the waiting list only. It stays in the sound's channel list
            // and is deleted with the sound.
            element->RemoveFromList();
            return;
        }
        anyLive = true;
        // A refused channel keeps its place in the pending list.
        if (instance.StartChannel(*channel) == kAudioKitOK)
            element->RemoveFromList();
    });
    // Nobody wants a sound whose every waiting channel was stopped.
    if (anyPending && !anyLive)
        DisposeSound(&instance);
    else
        m_Loaded.PushBack(instance.m_ManagerNode);
}

// Loading sounds are handled before the disposed ones, so a sound that fails to open in this call
// is also destroyed in it.
void SoundManager::Update()
{
    SOUND_MAIN_THREAD_ONLY();
    UpdateChannels();
    Statistics statistics;
    ForEachNode(m_Loading, [&](ListElement* element) {
        SoundHandle::Instance* instance = InstanceOf(element);
        ++instance->m_UpdateCount;
        ++statistics.loadingVisited;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoaded)
            StartPendingChannels(*instance);
        else if (instance->m_LoadState == SoundHandle::kFailed)
            DisposeSound(instance);
    });
    StuckLoopGuard guard;
    // Each pass takes the head again instead of walking on, because destroying a sound stops its
    // channels and may change the lists. The loop relies on a destroyed sound leaving the list.
    while (!m_Disposed.IsEmpty())
    {
        guard.Check();
        SoundHandle::Instance* instance = InstanceOf(m_Disposed.First());
        ++statistics.disposedVisited;
        // Its kit sound is freed by the kit once it has opened.
        if (instance->m_LoadState != SoundHandle::kLoaded && instance->m_LoadState != SoundHandle::kFailed)
            ++statistics.disposedKept;
        DestroyInstance(instance);
    }
    ForEachNode(m_Loaded, [&](ListElement*) { ++statistics.loadedCount; });
    // The counts are gathered in a local and stored at the end, so m_Statistics describes one
    // whole update.
    m_Statistics = statistics;
}

void SoundManager::FlushDisposedSounds()
{
    SOUND_MAIN_THREAD_ONLY();
    StuckLoopGuard guard;
    while (!m_Disposed.IsEmpty())
    {
        guard.Check();
        // Update empties the list by itself. The loop is there because channels ending during the
        // kit's update can queue further sounds.
        Update();
        m_System.Update();
        if (!m_Disposed.IsEmpty())
            Thread::Sleep(kFlushPauseSeconds);
    }
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    SOUND_MAIN_THREAD_ONLY();
    // Several paths can dispose of the same sound, for example Dispose followed by a last handle;
    // the flag makes all but the first do nothing.
    if (instance->m_Disposed)
        return;
    // The move takes the sound out of the loaded list, so GetHandle can no longer find and share
    // it.
    m_Disposed.PushBack(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    SOUND_MAIN_THREAD_ONLY();
    StuckLoopGuard guard;
    for (SoundHandle::Instance* current = instance; current != nullptr;)
    {
        guard.Check();
        // Read before Dispose, which resets the links. In a ring of A, B and C starting at A, the
        // order is A, C, B; B is then alone, its previous is itself, and the loop ends.
        SoundHandle::Instance* previous = current->m_ClonePrevious;
        current->Dispose();
        current = previous != current ? previous : nullptr;
    }
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    // A clip already registered keeps its place, so it is handled once however often it was
    // modified.
    if (!clip.m_ModifiedClipNode.IsInList())
        m_ModifiedClips.PushBack(clip.m_ModifiedClipNode);
}

void SoundManager::UnloadDynamicClip(SampleClip* clip)
{
    if (clip == nullptr)
        return;
    // Unloading goes through the whole clone ring, so streams opened again for further channels
    // stop as well. A clip without a sound is just taken off the list.
    if (SoundHandle::Instance* instance = clip->GetSound().GetInstance())
        DynamicUnload(instance);
    clip->m_ModifiedClipNode.RemoveFromList();
}

void SoundManager::OnExitPlayMode()
{
    SOUND_MAIN_THREAD_ONLY();
    ForEachNode(m_ModifiedClips, [](ListElement* element) {
        SampleClip& clip = *static_cast<ListNode<SampleClip>*>(element)->GetData();
        // Data is dropped without a reload only for a clip that is loaded on demand and not
        // preloaded; its next use can load it again.
        if (clip.m_PreloadAudioData || !clip.IsLoadedOnDemand())
            clip.ReloadFromDisk();
        else
            clip.UnloadAudioData();
    });
}

void SoundManager::OnExitPlayModeStatic()
{
    // The callback is a plain function without an object, so the manager is looked up here, and
    // without one there is nothing to restore.
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}
