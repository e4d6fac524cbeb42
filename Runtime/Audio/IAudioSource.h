#pragma once

// What the audio manager and the channel instances ask of the components that
// play and hear sound. The audio source and listener components implement
// these; the manager keeps them in its lists through the nodes they carry.

#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class SoundChannel;

class IAudioSource
{
public:
    // The frame and fixed-step updates, which the manager runs for its
    // active sources instead of the behaviour managers.
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    // The main channel is to start at this tick of the DSP clock.
    virtual void SetScheduledStart(uint64_t dspTick) = 0;
    // Pushes the stored parameters to every channel.
    virtual void UpdateAllChannels() = 0;
    // Pauses or resumes every channel after the manager's pause flags.
    virtual void ApplyPauseState() = 0;
    // Puts the source's channel groups under the output group it routes to.
    virtual void ApplyOutputGroups() = 0;
    // A channel of this source was stopped while pending, or went.
    virtual void OnChannelDestroyed(const SoundChannel& channel) = 0;
    // The volume the source's distance to the first listener gives.
    virtual float GetDistanceAttenuation() const = 0;

    // Membership in the manager's active-source list and start queue; the
    // start value is the delay the last Play gave, in seconds.
    ListNode<IAudioSource> m_ActiveSourceNode{this};
    ListNode<IAudioSource> m_StartQueueNode{this};
    double m_StartValue = 0.0;

protected:
    ~IAudioSource() = default;
};

class IAudioListener
{
public:
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    // Puts the script filters of the listener's game object back on the
    // listener's routing group, after the kit was started again.
    virtual void ApplyFilters() = 0;
    // Where the ear was at its last attribute update, and its transform's
    // world-to-local matrix then: sources measure their distance to the
    // first listener and hand the matrix to spatializer effects.
    virtual Vector3f GetLastPosition() const = 0;
    virtual const Matrix4x4f& GetWorldToLocalMatrix() const = 0;

    // Membership in the manager's listener list.
    ListNode<IAudioListener> m_ListenerNode{this};

protected:
    ~IAudioListener() = default;
};
