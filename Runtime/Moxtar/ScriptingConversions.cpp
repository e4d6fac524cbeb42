/*
 * Turns native collision reports and shader property names into values script code can use.
 * CollisionToScriptObject allocates the script collision, writes its fields through a struct laid
 * over the object's memory, and attaches the contact array last. One report serves both bodies, so
 * its toSecondBody flag decides which side's objects are handed over and which vectors are
 * negated.
 */
#include "Runtime/Moxtar/ScriptingConversions.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include "Platform/Moxtar/Metadata.h"

namespace
{
// The null test comes first, so an absent rigidbody or collider becomes a null script reference
// without the bridge being asked.
ScriptObject* ScriptObjectOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    return FromBridge(GetScriptingBridge().GetOrCreateScriptObject(object));
}

InstanceID InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

Vector3f Negated(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}

// The cast is unchecked: the object must be of the collision class, with its fields laid out
// exactly as in ScriptCollisionFields.
ScriptCollisionFields& CollisionFieldsOf(ScriptObject* collision)
{
    return *reinterpret_cast<ScriptCollisionFields*>(reinterpret_cast<char*>(collision) + Moxtar::kObjectHeaderSize);
}

ScriptArray* NewContactArray(ScriptClass* contactClass, const CollisionReport& report)
{
    // A null contact list or a count below 1 gives count 0, so an array is still requested but the
    // loop writes nothing.
    const int count = report.contacts != nullptr && report.contactCount > 0 ? report.contactCount : 0;
    ScriptArray* array = ScriptArrayNew(contactClass, sizeof(ScriptContactPoint), count);
    for (int i = 0; i < count; ++i)
    {
        const CollisionContact& contact = report.contacts[i];
        auto* element =
            static_cast<ScriptContactPoint*>(ScriptArrayElementAddress(array, i, sizeof(ScriptContactPoint)));
        element->m_Point = contact.point;
        // The second body sees each contact mirrored: a normal of (0, 1, 0) becomes (0, -1, 0),
        // and the second collider becomes "this" one.
        if (report.toSecondBody)
        {
            element->m_Normal = Negated(contact.normal);
            element->m_ThisColliderInstanceID = InstanceIDOf(contact.secondCollider);
            element->m_OtherColliderInstanceID = InstanceIDOf(contact.firstCollider);
        }
        else
        {
            element->m_Normal = contact.normal;
            element->m_ThisColliderInstanceID = InstanceIDOf(contact.firstCollider);
            element->m_OtherColliderInstanceID = InstanceIDOf(contact.secondCollider);
        }
    }
    return array;
}
} // namespace

ScriptObject* CollisionToScriptObject(const CollisionReport& report)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || common->collision == nullptr || common->contactPoint == nullptr)
        return nullptr;
    ScriptClass* collisionClass = common->collision;
    ScriptClass* contactClass = common->contactPoint;
    ScriptObject* collision = ScriptObjectNew(collisionClass);
    ScriptCollisionFields& fields = CollisionFieldsOf(collision);
    fields.m_Impulse = report.firstVector;
    // The velocity flips for the opposite side from the contact normals: it is kept for the second
    // body and negated for the first, so (1, 0, -2) reaches the first body as (-1, 0, 2).
    if (report.toSecondBody)
    {
        fields.m_RelativeVelocity = report.secondVector;
        fields.m_Rigidbody = ScriptObjectOf(report.firstRigidbody);
        fields.m_Collider = ScriptObjectOf(report.firstCollider);
    }
    else
    {
        fields.m_RelativeVelocity = Negated(report.secondVector);
        fields.m_Rigidbody = ScriptObjectOf(report.secondRigidbody);
        fields.m_Collider = ScriptObjectOf(report.secondCollider);
    }
    fields.m_Contacts = NewContactArray(contactClass, report);
    return collision;
}

int PropertyNameIndexFromScriptString(ScriptString* name)
{
    if (name == nullptr)
        return -1;
    const std::string text = ScriptStringToUTF8(name);
    FastPropertyName property;
    property.Init(text.c_str());
    return property.index;
}
