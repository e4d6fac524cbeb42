#pragma once

class AudioCustomFilter;
class MoxtarBehaviour;
// The sound kit's processing unit of a filter; only the audio module looks inside.
struct AudioFilterDSP;

// What the rest of the engine asks of the audio module, reached with
// GetAudioModule (null while the module is absent): its steps in the player
// loop and the scene load, and the filters through which script behaviours
// with OnAudioFilterRead process sound.
class IAudio
{
public:
    // The player was paused (true) or resumed: every source pauses with it.
    virtual void SetPlayerPaused(bool paused) = 0;
    // The player quits: the textures that play sound stop.
    virtual void StopTextures() = 0;
    // Once per fixed step, before the fixed-update scripts.
    virtual void FixedUpdate() = 0;
    // Once per frame, after the late-update scripts and their delayed calls.
    virtual void Update() = 0;
    // Once per frame while the graphics device is valid, before rendering:
    // the textures that play sound advance.
    virtual void UpdateTextures() = 0;
    // A single scene load is about to destroy the previous scene.
    virtual void TexturesLevelLoaded() = 0;
    virtual AudioFilterDSP* GetOrCreateFilterDSP(AudioCustomFilter& filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(MoxtarBehaviour& behaviour) = 0;
    // Null is ignored.
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioFilterDSP* GetFilterDSP(AudioCustomFilter& filter) = 0;
    virtual void SetFilterDSPBypass(AudioFilterDSP& dsp, bool bypass) = 0;

protected:
    ~IAudio() = default;
};
