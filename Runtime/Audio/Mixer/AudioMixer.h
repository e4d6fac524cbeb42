#pragma once

// What the mixer runtime expects of a mixer object, and the mixer-side
// operations over it. No mixer asset class is registered in this build, so
// nothing makes an AudioMixer from data; code (tests) fills one in and the
// runtime is built from its constant on first need.

#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Containers/EngineString.h"

class AudioKitChannelGroup;

class AudioMixer
{
public:
    // The group the mixer's output goes to, possibly in another mixer.
    struct OutputGroup
    {
        bool isSet = false;
        AudioMixer* mixer = nullptr;
        AudioMixerGroupID group;
    };

    virtual ~AudioMixer();

    // True once the runtime exists, building it from the constant when needed.
    bool EnsureRuntime();
    // The kit group of one of this mixer's groups (the mute group while it is
    // muted), null when no group has the identifier.
    AudioKitChannelGroup* GetGroupChannelGroup(const AudioMixerGroupID& group);
    // Puts the master group under the output group, or under the audio
    // manager's FX_UseVol when there is none.
    void RouteOutput();
    // Wakes this mixer and each one its output leads to.
    void WakeOutputChain();
    void Update(float deltaTime);
    void ReleaseRuntime();
    // Then the audio manager re-attaches the groups of sources and mixers.
    void ApplyMuteSolo();
    void ApplyEffectBypass();

    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }

    EngineString m_Name;
    // Null: the mixer has no constant data, and no runtime can be built.
    const AudioMixerConstant* m_Constant = nullptr;
    int m_StartSnapshot = 0;
    OutputGroup m_Output;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = false;
    AudioMixerAllocator* m_Allocator = nullptr;

protected:
    // Called right after the runtime is built.
    virtual void OnRuntimeBuilt() {}

private:
    AudioMixerRuntime* m_Runtime = nullptr;
};
