#pragma once

// What the audio components share: positions in the kit's vector type, the
// frame's reciprocal delta time for velocities, the component's place and
// the script filters of its game object.

#include "Platform/Audio/AudioKit.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

class AudioCustomFilter;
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
// The script filter units of the component's game object, in component
// order; with create, a behaviour with OnAudioFilterRead on an active game
// object gets its unit made. Components without a unit are skipped.
void GetScriptFilterDSPs(const Component& component, bool create, dynamic_array<AudioKitDSP*>& dsps);
// The filter whose unit this is (its user data); null when the kit call
// fails, which is reported with the text given.
AudioCustomFilter* GetCustomFilterOfDSP(AudioKitDSP& dsp, const char* callText);
