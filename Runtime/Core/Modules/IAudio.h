#pragma once

class AudioClip;
class AudioCustomFilter;
class MoxtarBehaviour;
class WWW;
// The audio kit's processing unit; only the audio module looks inside.
class AudioKitDSP;

// What the rest of the engine asks of the audio module, reached with
// GetAudioModule (null while the module is absent), in slot order: the
// pauses, its steps in the player loop and the scene load, the textures that
// play sound, clips from download streams, the formats it reads, the filters
// through which script behaviours with OnAudioFilterRead process sound, and
// re-applying the audio settings.
class IAudio
{
public:
    // The pause that a source can be told to ignore.
    virtual void SetListenerPaused(bool paused) = 0;
    // The player was paused (true) or resumed: every source pauses with it.
    virtual void SetPlayerPaused(bool paused) = 0;
    // Once per fixed step, before the fixed-update scripts.
    virtual void FixedUpdate() = 0;
    // Once per frame, after the late-update scripts and their delayed calls.
    virtual void Update() = 0;
    // The player quits: the textures that play sound stop.
    virtual void StopTextures() = 0;
    // Once per frame while the graphics device is valid, before rendering:
    // the textures that play sound advance.
    virtual void UpdateTextures() = 0;
    // A single scene load is about to destroy the previous scene.
    virtual void TexturesLevelLoaded() = 0;
    virtual void TexturesNotifyA() = 0;
    virtual void TexturesNotifyB() = 0;
    // A clip fed by the download; null when it cannot be made.
    virtual AudioClip* CreateAudioClipFromStream(WWW& stream, int asStream, int compressed, int soundType) = 0;
    // The extension without its dot, in any case.
    virtual bool IsFormatSupported(const char* extension) = 0;
    virtual AudioKitDSP* GetOrCreateFilterDSP(AudioCustomFilter& filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(MoxtarBehaviour& behaviour) = 0;
    // Null is ignored.
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioKitDSP* GetFilterDSP(AudioCustomFilter& filter) = 0;
    // The kit's result of setting the unit's bypass.
    virtual int SetFilterDSPBypass(AudioKitDSP& dsp, bool bypass) = 0;
    // The audio settings are applied again, as after loading with this awake mode.
    virtual void ReapplySettings(int awakeMode) = 0;

protected:
    ~IAudio() = default;
};
