/*
 * Connects the engine core to audio. RegisterAudio hands the class and module registrars to the
 * registries; the module's initialise callback then creates one AudioModule and publishes it, and
 * its cleanup callback withdraws and deletes it. In between, pause and update calls pass through
 * to the audio manager, while clip and filter calls act on the object concerned. The state kept
 * here is the published module pointer and the module's list of custom filters, whose entries must
 * leave the list when they are deleted.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Sound/SoundManager.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"

#include <cctype>
#include <string>

AudioKitSoundType GetFormatFromExtension(const char* extension)
{
    // Null is replaced before the string is built, since constructing a std::string from a null
    // pointer is undefined.
    std::string lower = extension != nullptr ? extension : "";
    // The cast to unsigned char matters for bytes above 127: std::tolower is undefined for
    // negative values other than EOF. "MP3" becomes "mp3" here and then matches its row exactly;
    // ".mp3" with its dot matches none.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct
    {
        const char* extension;
        AudioKitSoundType type;
    } kFormats[] = {
        {"ogg", kAudioKitSoundTypeOggVorbis}, {"mp2", kAudioKitSoundTypeMPEG}, {"mp3", kAudioKitSoundTypeMPEG},
        {"wav", kAudioKitSoundTypeWAV},       {"it", kAudioKitSoundTypeIT},    {"xm", kAudioKitSoundTypeXM},
        {"s3m", kAudioKitSoundTypeS3M},       {"mod", kAudioKitSoundTypeMOD},
    };
    for (const auto& format : kFormats)
    {
        if (lower == format.extension)
            return format.type;
    }
    return kAudioKitSoundTypeUnknown;
}

// The audio manager's operations; a program without one (no main data) has no audio to drive.
void AudioModule::SetListenerPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPaused(paused);
}

void AudioModule::SetPlayerPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPlayerPaused(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    // The manager is updated before its sound manager, and either may be absent.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

void AudioModule::ReapplySettings(int awakeMode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeAfterLoad(awakeMode);
}

// No texture of this build plays over time, so the list of playing textures
// these operations walk is always empty: they have nothing to do.
void AudioModule::StopTextures() {}
void AudioModule::UpdateTextures() {}
void AudioModule::TexturesLevelLoaded() {}
void AudioModule::TexturesNotifyA() {}
void AudioModule::TexturesNotifyB() {}

// Returns null both when the object can't be made and when the stream is refused. In the second
// case the new clip is deleted here, so the caller never receives a half-initialised one.
// soundType is cast to the kit's enum without a range check.
AudioClip* AudioModule::CreateAudioClipFromStream(WWW& stream, int asStream, int compressed, int soundType)
{
    auto* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    if (!clip->InitStream(stream, asStream != 0, compressed != 0, AudioKitSoundType(soundType)))
    {
        DeleteObject(clip);
        return nullptr;
    }
    return clip;
}

// A recognised type is not enough: "mp3" gives true, while "ogg" is in the table and still gives
// false, as does an extension the table lacks.
bool AudioModule::IsFormatSupported(const char* extension)
{
    const AudioKitSoundType type = GetFormatFromExtension(extension);
    return type != kAudioKitSoundTypeUnknown && type != kAudioKitSoundTypeOggVorbis;
}

AudioKitDSP* AudioModule::GetOrCreateFilterDSP(AudioCustomFilter& filter)
{
    return filter.GetOrCreateDSP();
}

// Takes the first filter until the list is empty, so it ends only because deleting a filter
// unlinks its node. The behaviour is told to forget the filter before the delete, since it is
// reached through the filter and would otherwise keep a dangling pointer.
AudioModule::~AudioModule()
{
    while (!m_Filters.IsEmpty())
    {
        AudioCustomFilter* filter = static_cast<ListNode<AudioCustomFilter>*>(m_Filters.First())->GetData();
        filter->GetBehaviour().ForgetAudioCustomFilter();
        delete filter;
    }
}

// The module's list makes the filter findable at shutdown. Until then the filter lives until
// DestroyAudioCustomFilter is called for it.
AudioCustomFilter* AudioModule::CreateAudioCustomFilter(MoxtarBehaviour& behaviour)
{
    auto* filter = new AudioCustomFilter(behaviour);
    m_Filters.PushBack(filter->m_ModuleNode);
    return filter;
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    delete filter;
}

AudioKitDSP* AudioModule::GetFilterDSP(AudioCustomFilter& filter)
{
    return filter.GetDSP();
}

int AudioModule::SetFilterDSPBypass(AudioKitDSP& dsp, bool bypass)
{
    return dsp.SetBypass(bypass);
}

namespace
{
// Kept beside the published pointer so that cleanup can still delete the module after unpublishing
// it.
AudioModule* gAudioModuleObject = nullptr;

void AudioModuleInitialize()
{
    gAudioModuleObject = NewWithLabel<AudioModule>(kMemAudio);
    SetAudioModule(gAudioModuleObject);
}

// Unpublished first: the filters it frees find no module to reach.
void AudioModuleCleanup()
{
    SetAudioModule(nullptr);
    DeleteWithLabel(gAudioModuleObject, kMemAudio);
    gAudioModuleObject = nullptr;
}

void RegisterAudioListenerCallbacks()
{
    RegisterClassCallbacks(AudioListener::kClassID, &RegisterObjectClass<AudioListener>, nullptr,
                           &AudioListener::InitializeClass);
}

void RegisterAudioSourceCallbacks()
{
    RegisterClassCallbacks(AudioSource::kClassID, &RegisterObjectClass<AudioSource>, nullptr,
                           &AudioSource::InitializeClass);
}

// The module has no work of its own at the second stage.
void NothingToDo() {}

// Queues the callbacks by stage, so the module object does not exist until the initialise list
// runs.
void RegisterAudioModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&AudioModuleInitialize);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&AudioModuleCleanup);
}
} // namespace

// The listener and the source have registrars of their own because each also passes an
// InitializeClass function; the other classes share the generic form.
void RegisterAudio()
{
    SetObjectClassRegistrars<AudioManager, SampleClip, AudioClip, AudioBehaviour>();
    SetClassRegistrar(AudioListener::kClassID, &RegisterAudioListenerCallbacks);
    SetClassRegistrar(AudioSource::kClassID, &RegisterAudioSourceCallbacks);
    RegisterAudioBindings();
    SetModuleRegistrar(kModuleAudio, &RegisterAudioModule);
}
