#pragma once

#include "Platform/Audio/AudioKit.h"

class MoxtarBehaviour;

// The kit unit through which a script behaviour with OnAudioFilterRead
// processes sound: each block the mixer pulls through the unit is handed to
// the script as interleaved floats and the script's result is passed on.
// The behaviour owns its filter (through the audio module); the filter owns
// its unit, whose user data is the filter.
class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MoxtarBehaviour& behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the unit (bypassed) when audio is enabled and none exists.
    void Init();
    AudioKitDSP* GetOrCreateDSP();
    AudioKitDSP* GetDSP() const { return m_DSP; }
    // Releases the unit; a later GetOrCreateDSP makes a new one.
    void Cleanup();
    MoxtarBehaviour& GetBehaviour() const { return m_Behaviour; }

    // The kit's read callback of the unit, on the mixer thread.
    static AudioKitResult ReadCallback(AudioKitDSPState* state, float* in, float* out, unsigned length, int inChannels,
                                       int outChannels);

    // The unit's bypass, kept by the audio manager while the kit restarts.
    bool m_SavedBypassState = false;

private:
    AudioKitDSP* m_DSP = nullptr;
    MoxtarBehaviour& m_Behaviour;
    // Set while the script runs on a block; advisory only.
    bool m_InCallback = false;
};
