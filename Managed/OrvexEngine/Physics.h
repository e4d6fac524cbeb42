#pragma once

// Ray casts against the 3D physics scene and the 2D physics world, and the
// hit records they fill. The records' layouts are the natives' own.

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Values/Bounds.h"

#include <cstdint>

namespace OrvexEngine
{
class Collider : public Component
{
};

class Rigidbody2D : public Component
{
};

class Collider2D : public Behaviour
{
public:
    // The 2D rigid body the collider is attached to, or null.
    Rigidbody2D* get_attachedRigidbody();
};

// Whether a cast meets trigger colliders; UseGlobal follows the physics
// settings.
enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};

struct RaycastHit
{
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_FaceID;
    float m_Distance;
    Vector2 m_UV;
    Collider* m_Collider;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    Collider* get_collider() const { return m_Collider; }
};

struct RaycastHit2D
{
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    float m_Fraction;
    Collider2D* m_Collider;

    Vector2 get_point() const { return m_Point; }
    Vector2 get_normal() const { return m_Normal; }
    // The share of the cast distance at which the hit lies.
    float get_fraction() const { return m_Fraction; }
    Collider2D* get_collider() const { return m_Collider; }
    // Null when the collider is null or destroyed, else its attached body.
    Rigidbody2D* get_rigidbody() const;
    // The body's transform when the body is live, else the collider's when
    // the collider is live, else null.
    Transform* get_transform() const;
};

// A point of a 2D collision, as the side receiving the message sees it.
struct ContactPoint2D
{
    Vector2 m_Point;
    Vector2 m_Normal;
    Collider2D* m_Collider;
    Collider2D* m_OtherCollider;

    Vector2 get_point() const { return m_Point; }
    // Points towards the receiving side.
    Vector2 get_normal() const { return m_Normal; }
    Collider2D* get_collider() const { return m_Collider; }
    Collider2D* get_otherCollider() const { return m_OtherCollider; }
};

// What a 2D collision message's handler receives: the other party's collider
// and body, the contact points, and the velocity of the other party relative
// to the receiver. The 2D physics module fills the fields in this order.
class Collision2D : public System::Object
{
public:
    Rigidbody2D* get_rigidbody() const { return m_Rigidbody; }
    Collider2D* get_collider() const { return m_Collider; }
    Moxtar::Array<ContactPoint2D>* get_contacts() const { return m_Contacts; }
    Vector2 get_relativeVelocity() const { return m_RelativeVelocity; }
    // False while the contact is switched off.
    bool get_enabled() const { return m_Enabled; }

    Rigidbody2D* m_Rigidbody;
    Collider2D* m_Collider;
    Moxtar::Array<ContactPoint2D>* m_Contacts;
    Vector2 m_RelativeVelocity;
    bool m_Enabled;
};

class Physics : public System::Object
{
public:
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                        QueryTriggerInteraction queryTriggerInteraction);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask);
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                                 int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);

    static Moxtar::Array<RaycastHit>* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
    static Moxtar::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                                                 QueryTriggerInteraction queryTriggerInteraction);
    static Moxtar::Array<RaycastHit>* RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
};

class Physics2D : public System::Object
{
public:
    static void Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                 float maxDepth, RaycastHit2D& raycastHit);
    // A zeroed record when nothing is hit.
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth);
    // Over all depths.
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    static Moxtar::Array<RaycastHit2D>* RaycastAll(Vector2 origin, Vector2 direction, float distance,
                                                   int32_t layerMask);
};
} // namespace OrvexEngine
