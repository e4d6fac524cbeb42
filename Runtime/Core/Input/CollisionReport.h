#pragma once

#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class Object;

// One contact of a 3D collision: the two colliders that touch, where, and the
// contact normal as seen from the first collider.
struct CollisionContact
{
    Object* firstCollider = nullptr;
    Object* secondCollider = nullptr;
    Vector3f point;
    Vector3f normal;
};

// A 3D collision as the physics glue reports it to scripts, from the view of
// one of the two bodies. Engine object pointers may be null.
struct CollisionReport
{
    // The report goes to the second body.
    bool toSecondBody = false;
    Object* firstRigidbody = nullptr;
    Object* secondRigidbody = nullptr;
    Object* firstCollider = nullptr;
    Object* secondCollider = nullptr;
    // Handed to the script object as it is.
    Vector3f firstVector;
    // Handed as it is to the second body, negated to the first.
    Vector3f secondVector;
    const CollisionContact* contacts = nullptr;
    int32_t contactCount = 0;
};
