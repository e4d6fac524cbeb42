#pragma once

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Core/Behaviour/BehaviourListNode.h"

class AudioListener;
class AudioSource;
class MoxtarBehaviour;

// The kit unit through which a script behaviour with OnAudioFilterRead
// processes sound: each block the mixer pulls through the unit is handed to
// the script as interleaved floats and the script's result is passed on.
// The behaviour owns its filter (through the audio module); the filter owns
// its unit, whose user data is the filter. A unit serves one place: a
// source's wet group, the unit a source without a clip plays as its sound,
// or the listener's chain.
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
    // Stops the source that plays the unit, then releases the unit; a later
    // GetOrCreateDSP makes a new one.
    void Cleanup();
    MoxtarBehaviour& GetBehaviour() const { return m_Behaviour; }

    // The kit's read callback of the unit, on the mixer thread.
    static AudioKitResult ReadCallback(AudioKitDSPState* state, float* in, float* out, unsigned length, int inChannels,
                                       int outChannels);

    // The unit's bypass, kept by the audio manager while the kit restarts.
    bool m_SavedBypassState = false;
    // The source that plays the unit as its sound (it clears this when it
    // stops), and the listener whose chain took the unit.
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_PlayingListener = nullptr;
    // In the list of the audio module that made the filter.
    ListNode<AudioCustomFilter> m_ModuleNode{this};

private:
    AudioKitDSP* m_DSP = nullptr;
    MoxtarBehaviour& m_Behaviour;
    // Set while the script runs on a block; advisory only.
    bool m_InCallback = false;
};
