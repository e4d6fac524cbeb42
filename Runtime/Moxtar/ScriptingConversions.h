#pragma once

#include "Runtime/Core/Input/CollisionReport.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>

// One element of the script-side collision's contact array (32 bytes).
struct ScriptContactPoint
{
    Vector3f m_Point;
    Vector3f m_Normal;
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;
};
static_assert(sizeof(ScriptContactPoint) == 32, "script contact points are 32 bytes");

// The instance fields of the script-side collision class, in declaration
// order, right after the object header.
struct ScriptCollisionFields
{
    Vector3f m_Impulse;
    Vector3f m_RelativeVelocity;
    ScriptObject* m_Rigidbody;
    ScriptObject* m_Collider;
    ScriptArray* m_Contacts;
};

// A new script collision object seen from the body the report goes to: the
// other body's rigidbody and collider, and the contacts with "this" collider
// first. Null when the scripting manager's common classes hold no
// "Collision" and "ContactPoint".
ScriptObject* CollisionToScriptObject(const CollisionReport& report);

// The shader property index of a script string's text; -1 for null. Script
// code runs after start-up, once the property-name registry exists.
int PropertyNameIndexFromScriptString(ScriptString* name);
