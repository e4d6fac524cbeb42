/*
 * Casts rays in 3D and 2D through native functions and resolves what a 2D hit belongs to. The
 * shorter overloads fill in defaults and call the longer ones, so single casts end in one
 * Internal_Raycast for each of the two classes. A 3D cast returns a bool and writes its hit
 * through a reference, while a 2D cast returns the hit record itself, where a null collider marks
 * a miss. The registrations at the end describe the records' fields to the managed metadata.
 */
#include "Managed/OrvexEngine/Physics.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

#include <limits>

namespace OrvexEngine
{
namespace
{
// Used as both depth limits, negated for the lower one, so that no finite depth is left out.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

Rigidbody2D* Collider2D::get_attachedRigidbody()
{
    return InternalCall<"OrvexEngine.Collider2D::get_attachedRigidbody()", Rigidbody2D*(Collider2D*)>()(this);
}

Rigidbody2D* RaycastHit2D::get_rigidbody() const
{
    // The record can outlive the collider it names. op_Inequality also treats a destroyed collider
    // as null, so the native call below is made only on a live one.
    if (Object::op_Inequality(m_Collider, nullptr))
        return m_Collider->get_attachedRigidbody();
    return nullptr;
}

// The body takes precedence: when a collider sits on a child object of its body, the result is the
// body's transform and not the child's.
Transform* RaycastHit2D::get_transform() const
{
    // Kept in a local because get_rigidbody makes a native call each time.
    Rigidbody2D* body = get_rigidbody();
    if (Object::op_Inequality(body, nullptr))
        return body->get_transform();
    // A null body can mean no live collider or a collider without a live body, so the collider has
    // to be tested again before use.
    if (Object::op_Inequality(m_Collider, nullptr))
        return m_Collider->get_transform();
    return nullptr;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

// Splits the ray into origin and direction for the overload above; the other arguments pass
// through unchanged.
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction queryTriggerInteraction)
{
    return Raycast(ray.get_origin(), ray.get_direction(), hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
{
    // Leaves the treatment of trigger colliders to the physics settings.
    return Raycast(ray, hitInfo, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
}

bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                               int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    // The vectors are passed as addresses of this method's copies, but hitInfo's address is the
    // caller's own record, which the native side fills directly. Nothing here clears that record
    // first, so read it only when the result is true.
    return InternalCall<"OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast(OrvexEngine.Vector3&,OrvexEngine."
                        "Vector3&,OrvexEngine.RaycastHit&,System.Single,System.Int32,OrvexEngine."
                        "QueryTriggerInteraction)",
                        bool(Vector3*, Vector3*, RaycastHit*, float, int32_t, QueryTriggerInteraction)>()(
        &origin, &direction, &hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

// Returns the engine's array as it comes. No sorting is done here, so a caller that needs the
// nearest hit should compare distances.
Moxtar::Array<RaycastHit>* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                               QueryTriggerInteraction queryTriggerInteraction)
{
    return InternalCall<"OrvexEngine.Physics::INTERNAL_CALL_RaycastAll(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"
                        "System.Single,System.Int32,OrvexEngine.QueryTriggerInteraction)",
                        Moxtar::Array<RaycastHit>*(Vector3*, Vector3*, float, int32_t, QueryTriggerInteraction)>()(
        &origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}

Moxtar::Array<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                                               QueryTriggerInteraction queryTriggerInteraction)
{
    return RaycastAll(ray.get_origin(), ray.get_direction(), maxDistance, layerMask, queryTriggerInteraction);
}

// Goes through the Ray overload above with UseGlobal, and so reaches the same native call as the
// vector version.
Moxtar::Array<RaycastHit>* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    return RaycastAll(ray, maxDistance, layerMask, QueryTriggerInteraction::UseGlobal);
}

void Physics2D::Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                 float maxDepth, RaycastHit2D& raycastHit)
{
    // The native function returns an int32_t, which is dropped here; the outcome is read from the
    // record instead. The return type still belongs in the function type, since it describes the
    // native function being called.
    InternalCall<"OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast(OrvexEngine.Vector2&,OrvexEngine.Vector2&,"
                 "System.Single,System.Int32,System.Single,System.Single,OrvexEngine.RaycastHit2D&)",
                 int32_t(Vector2*, Vector2*, float, int32_t, float, float, RaycastHit2D*)>()(
        &origin, &direction, distance, layerMask, minDepth, maxDepth, &raycastHit);
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth)
{
    // Zeroed first so that a miss is recognisable: with nothing written, m_Collider stays null,
    // and get_rigidbody and get_transform then both return null.
    RaycastHit2D raycastHit{};
    Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, raycastHit);
    return raycastHit;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // Depth runs from minus to plus infinity, so only distance and layerMask limit the cast.
    return Raycast(origin, direction, distance, layerMask, -kInfinity, kInfinity);
}

Moxtar::Array<RaycastHit2D>* Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // This cast has no overload with depth limits, so the infinite range goes straight into the
    // native call.
    return InternalCall<"OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll(OrvexEngine.Vector2&,OrvexEngine.Vector2&,"
                        "System.Single,System.Int32,System.Single,System.Single)",
                        Moxtar::Array<RaycastHit2D>*(Vector2*, Vector2*, float, int32_t, float, float)>()(
        &origin, &direction, distance, layerMask, -kInfinity, kInfinity);
}

namespace
{
// Each Parent repeats the C++ base class, and the two have to agree. Collider2D differs from its
// neighbours here in deriving from Behaviour.
const auto s_Collider =
    Moxtar::ClassBuilder<Collider>("OrvexEngine.dll", "OrvexEngine", "Collider").Parent<Component>();
const auto s_Rigidbody2D =
    Moxtar::ClassBuilder<Rigidbody2D>("OrvexEngine.dll", "OrvexEngine", "Rigidbody2D").Parent<Component>();
const auto s_Collider2D =
    Moxtar::ClassBuilder<Collider2D>("OrvexEngine.dll", "OrvexEngine", "Collider2D").Parent<Behaviour>();
// Only the enum's name is registered; its values are not listed.
const auto s_QueryTriggerInteraction =
    Moxtar::ClassBuilder<QueryTriggerInteraction>("OrvexEngine.dll", "OrvexEngine", "QueryTriggerInteraction");
// Field order follows the struct, whose layout the native side writes through the pointer passed
// by Internal_Raycast. A change to the struct's members has to be carried over to this list.
const auto s_RaycastHit = Moxtar::ClassBuilder<RaycastHit>("OrvexEngine.dll", "OrvexEngine", "RaycastHit")
                              .Field("m_Point", &RaycastHit::m_Point)
                              .Field("m_Normal", &RaycastHit::m_Normal)
                              .Field("m_FaceID", &RaycastHit::m_FaceID)
                              .Field("m_Distance", &RaycastHit::m_Distance)
                              .Field("m_UV", &RaycastHit::m_UV)
                              .Field("m_Collider", &RaycastHit::m_Collider);
// Differs from the 3D record in having a centroid and a fraction but no face number or texture
// coordinate, so the two lists cannot be shared.
const auto s_RaycastHit2D = Moxtar::ClassBuilder<RaycastHit2D>("OrvexEngine.dll", "OrvexEngine", "RaycastHit2D")
                                .Field("m_Centroid", &RaycastHit2D::m_Centroid)
                                .Field("m_Point", &RaycastHit2D::m_Point)
                                .Field("m_Normal", &RaycastHit2D::m_Normal)
                                .Field("m_Distance", &RaycastHit2D::m_Distance)
                                .Field("m_Fraction", &RaycastHit2D::m_Fraction)
                                .Field("m_Collider", &RaycastHit2D::m_Collider);
const auto s_ContactPoint2D = Moxtar::ClassBuilder<ContactPoint2D>("OrvexEngine.dll", "OrvexEngine", "ContactPoint2D")
                                  .Field("m_Point", &ContactPoint2D::m_Point)
                                  .Field("m_Normal", &ContactPoint2D::m_Normal)
                                  .Field("m_Collider", &ContactPoint2D::m_Collider)
                                  .Field("m_OtherCollider", &ContactPoint2D::m_OtherCollider);
// Collision2D is a class and not a struct, so handlers receive a reference to it. Its fields are
// listed in the order in which they are declared and filled.
const auto s_Collision2D = Moxtar::ClassBuilder<Collision2D>("OrvexEngine.dll", "OrvexEngine", "Collision2D")
                               .Field("m_Rigidbody", &Collision2D::m_Rigidbody)
                               .Field("m_Collider", &Collision2D::m_Collider)
                               .Field("m_Contacts", &Collision2D::m_Contacts)
                               .Field("m_RelativeVelocity", &Collision2D::m_RelativeVelocity)
                               .Field("m_Enabled", &Collision2D::m_Enabled);
// Physics and Physics2D have only static methods and no fields, so the name alone is enough.
const auto s_Physics = Moxtar::ClassBuilder<Physics>("OrvexEngine.dll", "OrvexEngine", "Physics");
const auto s_Physics2D = Moxtar::ClassBuilder<Physics2D>("OrvexEngine.dll", "OrvexEngine", "Physics2D");
} // namespace
} // namespace OrvexEngine
