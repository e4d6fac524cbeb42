#pragma once

class AudioCustomFilter;
class MoxtarBehaviour;
// The sound kit's processing unit of a filter; only the audio module looks inside.
struct AudioFilterDSP;

// What the rest of the engine asks of the audio module, reached with
// GetAudioModule (null while the module is absent): the filters through which
// script behaviours with OnAudioFilterRead process sound.
class IAudio
{
public:
    virtual AudioFilterDSP* GetOrCreateFilterDSP(AudioCustomFilter& filter) = 0;
    virtual AudioCustomFilter* CreateAudioCustomFilter(MoxtarBehaviour& behaviour) = 0;
    // Null is ignored.
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioFilterDSP* GetFilterDSP(AudioCustomFilter& filter) = 0;
    virtual void SetFilterDSPBypass(AudioFilterDSP& dsp, bool bypass) = 0;

protected:
    ~IAudio() = default;
};
