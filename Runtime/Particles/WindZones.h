#pragma once

#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class Transform;

// A wind zone of the scene as the particle systems read it. No component of
// this build makes zones, so the scene's list stays empty unless code adds
// to it.
struct WindZone
{
    enum Mode : int32_t
    {
        kDirectional = 0,
        kSpherical = 1,
    };

    explicit WindZone(Transform& zoneTransform) : transform(&zoneTransform) {}

    Transform* transform;
    int32_t mode = kDirectional;
    float radius = 20.0f;
    float windMain = 1.0f;
    float windPulseMagnitude = 0.5f;
    float windPulseFrequency = 0.01f;
    ListNode<WindZone> node{this};
};

// The scene's zones, in the order they were added.
ListHead& GetWindZoneList();

// One zone as a frame's update reads it: world position, the zone's z axis
// (scale included), and the strength with its pulse applied.
struct WindZoneRecord
{
    Vector3f position;
    Vector3f direction;
    int32_t mode;
    float radius;
    float strength;
};
