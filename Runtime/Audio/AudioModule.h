#pragma once

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Modules/IAudio.h"

// The kit's sound type of a file extension (without its dot, in any case):
// "ogg" 14, "mp2" and "mp3" 13, "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod"
// 12, anything else 0.
AudioKitSoundType GetFormatFromExtension(const char* extension);

// The audio module: the object GetAudioModule answers once the module's
// initialise callback ran. Its operations forward to the audio manager, clips
// and custom filters. It keeps only the list of the filters it made, which it
// frees when it goes: a behaviour deleted later finds no module to free its
// filter through.
class AudioModule final : public IAudio
{
public:
    AudioModule() = default;
    ~AudioModule();
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;

    void SetListenerPaused(bool paused) override;
    void SetPlayerPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    void StopTextures() override;
    void UpdateTextures() override;
    void TexturesLevelLoaded() override;
    void TexturesNotifyA() override;
    void TexturesNotifyB() override;
    AudioClip* CreateAudioClipFromStream(WWW& stream, int asStream, int compressed, int soundType) override;
    bool IsFormatSupported(const char* extension) override;
    AudioKitDSP* GetOrCreateFilterDSP(AudioCustomFilter& filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(MoxtarBehaviour& behaviour) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    AudioKitDSP* GetFilterDSP(AudioCustomFilter& filter) override;
    int SetFilterDSPBypass(AudioKitDSP& dsp, bool bypass) override;
    void ReapplySettings(int awakeMode) override;

private:
    ListHead m_Filters;
};

// Registers the audio manager's class and puts the audio module on the
// optional-module registration list.
void RegisterAudio();
