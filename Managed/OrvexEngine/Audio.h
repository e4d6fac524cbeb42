#pragma once

// Audio clips with their script sample callbacks, audio sources and the
// audio-configuration event.

#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/Delegate.h"

#include <cstdint>

namespace OrvexEngine
{
class AudioClip : public Object
{
public:
    // Fills the array with the clip's next samples.
    class PCMReadCallback : public Moxtar::TypedDelegate<PCMReadCallback, void(Moxtar::Array<float>*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };
    // Moves the clip's read position to the sample given.
    class PCMSetPositionCallback : public Moxtar::TypedDelegate<PCMSetPositionCallback, void(int32_t)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    // In seconds.
    float get_length();

    // The audio subsystem's sample hooks of a clip made with script
    // callbacks call these; without the callback they do nothing.
    void InvokePCMReadCallback(Moxtar::Array<float>* data);
    void InvokePCMSetPositionCallback(int32_t position);

    PCMReadCallback* m_PCMReaderCallback;
    PCMSetPositionCallback* m_PCMSetPositionCallback;
};

class AudioSource : public Behaviour
{
public:
    void set_volume(float value);
    void set_clip(AudioClip* value);
    // delay counts samples at 44100 Hz.
    void Play(uint64_t delay);
    void Play() { Play(0); }
    void Stop();
    bool get_isPlaying();
    void PlayOneShot(AudioClip* clip, float volumeScale);
    void PlayOneShot(AudioClip* clip) { PlayOneShot(clip, 1.0f); }
    void set_minDistance(float value);
};

class AudioSettings : public System::Object
{
public:
    class ConfigurationChangedHandler : public Moxtar::TypedDelegate<ConfigurationChangedHandler, void(bool)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    // The audio subsystem calls this by name after the audio output was
    // set up again.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);

    static ConfigurationChangedHandler* OnAudioConfigurationChanged;
};
} // namespace OrvexEngine
