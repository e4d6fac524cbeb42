/*
 * Joins the script-side audio classes to the engine's native audio in both directions. Calls to
 * the engine go out through InternalCall, which picks the native by its full signature string and
 * takes the object as first argument. Calls from the engine come in through the Invoke methods
 * registered by name at the end, and these pass their argument on to a delegate when one is set.
 * The nested delegate types all build their runtime class through one shared helper.
 */
#include "Managed/OrvexEngine/Audio.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
namespace
{
template<class Handler, class Outer>
Moxtar::Class* BuildNestedDelegateClass(const char* name)
{
    Moxtar::Class* klass =
        Moxtar::FinishDelegateClass<Handler>(Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", name, 0));
    // The builder above gets only a namespace and a bare name, so the nesting inside Outer has to
    // be recorded here. The address of TypeOf is stored without calling it, so the outer class is
    // not looked up at this point.
    klass->m_DeclaringType = &Moxtar::TypeOf<Outer>;
    return klass;
}
} // namespace

AudioSettings::ConfigurationChangedHandler* AudioSettings::OnAudioConfigurationChanged = nullptr;

Moxtar::Class* AudioClip::PCMReadCallback::BuildClass()
{
    return BuildNestedDelegateClass<PCMReadCallback, AudioClip>("PCMReadCallback");
}

Moxtar::Class* AudioClip::PCMSetPositionCallback::BuildClass()
{
    return BuildNestedDelegateClass<PCMSetPositionCallback, AudioClip>("PCMSetPositionCallback");
}

Moxtar::Class* AudioSettings::ConfigurationChangedHandler::BuildClass()
{
    return BuildNestedDelegateClass<ConfigurationChangedHandler, AudioSettings>("ConfigurationChangedHandler");
}

float AudioClip::get_length()
{
    return InternalCall<"OrvexEngine.AudioClip::get_length()", float(AudioClip*)>()(this);
}

// With no callback set, data is left exactly as the caller passed it.
void AudioClip::InvokePCMReadCallback(Moxtar::Array<float>* data)
{
    if (m_PCMReaderCallback != nullptr)
        m_PCMReaderCallback->Invoke(data);
}

void AudioClip::InvokePCMSetPositionCallback(int32_t position)
{
    if (m_PCMSetPositionCallback != nullptr)
        m_PCMSetPositionCallback->Invoke(position);
}

void AudioSource::set_volume(float value)
{
    InternalCall<"OrvexEngine.AudioSource::set_volume(System.Single)", void(AudioSource*, float)>()(this, value);
}

void AudioSource::set_clip(AudioClip* value)
{
    InternalCall<"OrvexEngine.AudioSource::set_clip(OrvexEngine.AudioClip)", void(AudioSource*, AudioClip*)>()(this,
                                                                                                               value);
}

// For example, a delay of 22050 is half a second at 44100 Hz; the overload without arguments
// passes 0.
void AudioSource::Play(uint64_t delay)
{
    InternalCall<"OrvexEngine.AudioSource::Play(System.UInt64)", void(AudioSource*, uint64_t)>()(this, delay);
}

void AudioSource::Stop()
{
    InternalCall<"OrvexEngine.AudioSource::Stop()", void(AudioSource*)>()(this);
}

bool AudioSource::get_isPlaying()
{
    return InternalCall<"OrvexEngine.AudioSource::get_isPlaying()", bool(AudioSource*)>()(this);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    InternalCall<"OrvexEngine.AudioSource::PlayOneShot(OrvexEngine.AudioClip,System.Single)",
                 void(AudioSource*, AudioClip*, float)>()(this, clip, volumeScale);
}

void AudioSource::set_minDistance(float value)
{
    InternalCall<"OrvexEngine.AudioSource::set_minDistance(System.Single)", void(AudioSource*, float)>()(this, value);
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (OnAudioConfigurationChanged != nullptr)
        OnAudioConfigurationChanged->Invoke(deviceWasChanged);
}

namespace
{
// The strings are the names the engine finds these methods by, so a renamed C++ method must keep
// its string.
const auto s_AudioClip = Moxtar::ClassBuilder<AudioClip>("OrvexEngine.dll", "OrvexEngine", "AudioClip")
                             .Parent<Object>()
                             .Method<&AudioClip::InvokePCMReadCallback>("InvokePCMReadCallback")
                             .Method<&AudioClip::InvokePCMSetPositionCallback>("InvokePCMSetPositionCallback");
const auto s_AudioSource =
    Moxtar::ClassBuilder<AudioSource>("OrvexEngine.dll", "OrvexEngine", "AudioSource").Parent<Behaviour>();
const auto s_AudioSettings =
    Moxtar::ClassBuilder<AudioSettings>("OrvexEngine.dll", "OrvexEngine", "AudioSettings")
        .Method<&AudioSettings::InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged");
} // namespace
} // namespace OrvexEngine
