#include "Runtime/Audio/AudioBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

#include <cstdint>

namespace
{
// The delay of the script Play counts samples at this rate.
constexpr double kLegacyDelaySampleRate = 44100.0;

// The engine object behind a script object; a null reference or a destroyed
// object raises NullReferenceException.
template<class T>
T& NativeOrThrow(ScriptObject* object)
{
    Object* native = ScriptObjectCachedPtr(object);
    if (native == nullptr) [[unlikely]]
        RaiseNullReferenceException(object);
    return *static_cast<T*>(native);
}

float AudioClip_get_length(ScriptObject* self)
{
    return NativeOrThrow<AudioClip>(self).GetLength();
}

void AudioSource_set_volume(ScriptObject* self, float volume)
{
    NativeOrThrow<AudioSource>(self).SetVolume(volume);
}

void AudioSource_set_clip(ScriptObject* self, ScriptObject* clip)
{
    NativeOrThrow<AudioSource>(self).SetAudioClip(static_cast<AudioClip*>(ScriptObjectCachedPtr(clip)));
}

void AudioSource_Play(ScriptObject* self, uint64_t delay)
{
    if (delay != 0)
    {
        const Object* source = ScriptObjectCachedPtr(self);
        ReportMessage("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0,
                      __FILE__, __LINE__, kLogModeScriptingWarning, source != nullptr ? source->GetInstanceID() : 0);
    }
    NativeOrThrow<AudioSource>(self).Play(-(double(delay) / kLegacyDelaySampleRate));
}

void AudioSource_Stop(ScriptObject* self)
{
    NativeOrThrow<AudioSource>(self).Stop(true);
}

bool AudioSource_get_isPlaying(ScriptObject* self)
{
    return NativeOrThrow<AudioSource>(self).IsPlaying();
}

void AudioSource_PlayOneShot(ScriptObject* self, ScriptObject* clip, float volumeScale)
{
    AudioClip* native = static_cast<AudioClip*>(ScriptObjectCachedPtr(clip));
    if (native == nullptr)
        return;
    NativeOrThrow<AudioSource>(self).PlayOneShot(*native, volumeScale);
}

void AudioSource_set_minDistance(ScriptObject* self, float distance)
{
    NativeOrThrow<AudioSource>(self).SetMinDistance(distance);
}
} // namespace

void RegisterAudioBindings()
{
    const struct
    {
        const char* name;
        const void* function;
    } kCalls[] = {
        {"OrvexEngine.AudioClip::get_length", reinterpret_cast<const void*>(&AudioClip_get_length)},
        {"OrvexEngine.AudioSource::set_volume", reinterpret_cast<const void*>(&AudioSource_set_volume)},
        {"OrvexEngine.AudioSource::set_clip", reinterpret_cast<const void*>(&AudioSource_set_clip)},
        {"OrvexEngine.AudioSource::Play", reinterpret_cast<const void*>(&AudioSource_Play)},
        {"OrvexEngine.AudioSource::Stop", reinterpret_cast<const void*>(&AudioSource_Stop)},
        {"OrvexEngine.AudioSource::get_isPlaying", reinterpret_cast<const void*>(&AudioSource_get_isPlaying)},
        {"OrvexEngine.AudioSource::PlayOneShot", reinterpret_cast<const void*>(&AudioSource_PlayOneShot)},
        {"OrvexEngine.AudioSource::set_minDistance", reinterpret_cast<const void*>(&AudioSource_set_minDistance)},
    };
    for (const auto& call : kCalls)
        RegisterInternalCall(call.name, call.function);
}
