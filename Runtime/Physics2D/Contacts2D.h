#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Moxtar/ScriptingTypes.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

class Rigidbody2D;

// One touching pair of colliders and its pending message.
struct ContactRecord2D
{
    enum State : int32_t
    {
        kNone = 0,
        kEnter = 1,
        kExit = 2,
        kStay = 3,
        kRecreated = 4,
    };

    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t touchCount = 0;
    // From the first fixture to the second.
    Vector2f normal;
    Vector2f points[2];
    float separations[2] = {};
    // The second body's material point minus the first's, at the first point.
    Vector2f relativeVelocity;
    int32_t state = kNone;
    bool receiverIsA = false;
    bool isTrigger = false;
    bool reported = false;
    bool enabled = false;
};

// Which fixture pairs may touch: enabled colliders, at least one of them on a
// dynamic body or a trigger, on colliding layers (or, when a collider's
// contact handler takes its contacts, allowed by the handlers both ways), not
// told to ignore each other.
class ContactFilter2D : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

// Follows the library's contacts per pair of colliders and, after each fixed
// step, turns them into the six 2D collision and trigger messages.
class CollisionListener2D : public b2ContactListener
{
public:
    CollisionListener2D();

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // Sends the messages of the step; run with immediate destruction off.
    void ReportContacts();
    // Before a collider's shapes go: its pairs drop silently (kNone) or,
    // when the shapes are remade, end unless they touch again (kRecreated).
    void SetColliderContactsState(const Collider2D& collider, int state);
    // The script object a collision message's handler receives.
    static ScriptObject* CreateCollision2D(const ContactRecord2D& record);

    // Contacts switched off at every pre-solve until they end.
    std::unordered_set<b2Contact*>& GetDisabledContacts() { return m_DisabledContacts; }
    size_t GetRecordCount() const { return m_ContactMap.Size(); }

private:
    // The record of the pair of the contact's two colliders, or null.
    ContactRecord2D* FindRecord(b2Contact& contact);

    // A hash map by MakeColliderPairKey; a report sends in its order.
    DenseHashMap<ColliderPairKey, ContactRecord2D, ColliderPairKeyHash> m_ContactMap;
    std::vector<ContactRecord2D> m_ReportQueue;
    std::unordered_set<b2Contact*> m_DisabledContacts;
};
