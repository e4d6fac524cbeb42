#pragma once

// What the audio components share: positions in the kit's vector type, the
// frame's reciprocal delta time for velocities and the component's place.

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Core/Math/Vector3.h"

class Component;
class Transform;

inline AudioKitVector ToAudioKitVector(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// The reciprocal of the current delta time (of the fixed step inside the
// fixed-step loop); 0 without a time manager.
float GetAudioInverseDeltaTime();
// The component's transform, or null.
Transform* GetAudioTransform(const Component& component);
// The world position of the component's transform; the origin without one.
Vector3f GetAudioWorldPosition(const Component& component);
