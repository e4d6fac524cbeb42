/*
 * Filters which fixture pairs may touch and turns the library's contacts into 2D collision and
 * trigger messages. The listener keeps one record per pair of colliders, however many of their
 * shapes touch. Begin, pre-solve and end only update that record; ReportContacts later copies what
 * is due into a queue and sends from there, so message handlers run after the walk over the map.
 * SetColliderContactsState has to run before a collider's shapes go, so that the ends of their
 * contacts find the records already marked.
 */
#include "Runtime/Physics2D/Contacts2D.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactHandler2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Platform/Moxtar/Object.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

namespace
{
// The script side's records of a 2D collision and of one of its points.
struct ScriptCollision2DFields
{
    ScriptObject* rigidbody;
    ScriptObject* collider;
    ScriptArray* contacts;
    Vector2f relativeVelocity;
    bool enabled;
};

// Written straight into the elements of a script array, so the order and size must match the
// script side: two vectors of 8 bytes and two pointers of 8 make 32.
struct ScriptContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    ScriptObject* collider;
    ScriptObject* otherCollider;
};
static_assert(sizeof(ScriptContactPoint2D) == 32);

bool IsColliderLive(const Collider2D& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && collider.GetEnabled();
}

// The library body whose motion a collider's points share.
b2Body* MovingBodyOf(const Collider2D& collider)
{
    if (Rigidbody2D* rigidbody = collider.GetAttachedRigidbody())
        return rigidbody->GetBody();
    // Without an attached rigid body the shapes count as part of the ground, which is static and
    // so gives a point velocity of zero.
    return Physics2DWorld::Get()->GetGroundBody();
}

// Linear velocity plus the spin's share, which is the arm from the centre of mass turned a quarter
// and scaled by omega. With omega 2 and an arm of (3, 0), the spin adds (0, 6).
b2Vec2 PointVelocity(const b2Body& body, const b2Vec2& point)
{
    const b2Vec2 arm = point - body.GetWorldCenter();
    const float omega = body.GetAngularVelocity();
    return body.GetLinearVelocity() + b2Vec2(-omega * arm.y, omega * arm.x);
}

ScriptObject* ScriptObjectOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateScriptObject(object) : nullptr;
}

bool HasActiveHandler(const Collider2D& collider)
{
    return collider.m_UsedByHandler && collider.GetContactHandler() != nullptr &&
           collider.GetContactHandler()->m_Active;
}

// Sends to a component's game object; a null target receives nothing.
void SendTo(Component* target, const MessageIdentifier& message, MessageData& data)
{
    if (target != nullptr)
        target->SendMessage(message, data);
}
} // namespace

CollisionListener2D::CollisionListener2D() : m_ContactMap(0, kMemPhysics2D)
{
    m_ContactMap.SetEmptyKey(kEmptyColliderPairKey);
    m_ContactMap.SetDeletedKey(kDeletedColliderPairKey);
}

bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // Two non-dynamic bodies cannot push each other, so such a pair matters only for trigger
    // messages: kinematic against static is refused here, but goes on to the next tests if either
    // fixture is a sensor.
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    const Collider2D* colliderA = Collider2D::OfShape(*fixtureA);
    const Collider2D* colliderB = Collider2D::OfShape(*fixtureB);
    // A shape of no collider has no layer, handler or ignore list to ask, so it may touch.
    if (colliderA == nullptr || colliderB == nullptr)
        return true;
    if (!colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    // One active handler on either side is enough to bypass the layer matrix. Both directions are
    // then asked: an unmarked collider agrees by itself, while a marked one is asked even if its
    // own handler is not active.
    if (HasActiveHandler(*colliderA) || HasActiveHandler(*colliderB))
    {
        // The handlers decide in place of the layer matrix.
        if (!ContactHandler2D::AllowsCollision(*colliderA, *colliderB) ||
            !ContactHandler2D::AllowsCollision(*colliderB, *colliderA))
            return false;
    }
    else
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (settings != nullptr && settings->GetIgnoreLayerCollision(int(colliderA->GetGameObjectPtr()->GetLayer()),
                                                                     int(colliderB->GetGameObjectPtr()->GetLayer())))
            return false;
    }
    // Ignored pairs are refused whichever branch decided above, so a handler's consent does not
    // override them.
    const Physics2DManager* module = GetPhysics2DModule();
    return module == nullptr || !module->IsPairIgnored(colliderA, colliderB);
}

ContactRecord2D* CollisionListener2D::FindRecord(b2Contact& contact)
{
    const Collider2D* colliderA = Collider2D::OfShape(*contact.GetFixtureA());
    const Collider2D* colliderB = Collider2D::OfShape(*contact.GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return nullptr;
    const auto it = m_ContactMap.Find(MakeColliderPairKey(*colliderA, *colliderB));
    return it != m_ContactMap.end() ? &it->second : nullptr;
}

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    ContactHandler2D::ForwardBegin(*contact);
    Collider2D* colliderA = Collider2D::OfShape(*contact->GetFixtureA());
    Collider2D* colliderB = Collider2D::OfShape(*contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    const bool enabled = contact->IsEnabled();
    // Insert leaves an existing record in place and returns it, so the state left by earlier
    // contacts of the pair decides what this one means.
    const auto [it, inserted] = m_ContactMap.Insert(MakeColliderPairKey(*colliderA, *colliderB), ContactRecord2D());
    ContactRecord2D& record = it->second;
    bool continuing = false;
    if (!inserted)
    {
        record.enabled = enabled;
        if (record.state == ContactRecord2D::kEnter || record.state == ContactRecord2D::kStay)
        {
            // Another shape of an already touching pair only raises the count. Two boxes of one
            // collider landing on a floor give a count of 2 but a single enter message.
            ++record.touchCount;
            return;
        }
        // The pair was touching before its shapes were remade, so it carries on as kStay and keeps
        // its reported flag; scripts see neither an exit nor a second enter. From kNone or kExit
        // it starts over as kEnter.
        continuing = record.state == ContactRecord2D::kRecreated;
    }
    if (!continuing)
        record.reported = false;
    record.enabled = enabled;
    record.touchCount = 1;
    record.rigidbodyA = colliderA->GetAttachedRigidbody();
    record.rigidbodyB = colliderB->GetAttachedRigidbody();
    record.colliderA = colliderA;
    record.colliderB = colliderB;
    record.receiverIsA = false;
    record.state = continuing ? ContactRecord2D::kStay : ContactRecord2D::kEnter;
    record.isTrigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
    // Points and velocity are filled in by PreSolve; until then a message would carry no points.
    record.pointCount = 0;
    record.relativeVelocity = Vector2f(0.0f, 0.0f);
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    ContactHandler2D::ForwardEnd(*contact);
    // The switch-off ends with the contact. The library may give a later contact the same address,
    // which would start switched off if the entry stayed.
    m_DisabledContacts.erase(contact);
    contact->SetEnabled(true);
    ContactRecord2D* record = FindRecord(*contact);
    // The pair ends only with its last touching shape: a count of 2 drops to 1 here and the record
    // stays as it is.
    if (record == nullptr || --record->touchCount > 0)
        return;
    if (IsColliderLive(*record->colliderA) && IsColliderLive(*record->colliderB))
    {
        // These states were set before the shapes were destroyed, and the next begin or report
        // settles them; writing kExit here would lose that mark.
        if (record->state == ContactRecord2D::kNone || record->state == ContactRecord2D::kRecreated)
            return;
        // An exit is due only if scripts have heard of the pair. One that began and ended between
        // two reports is erased without a message.
        if (record->reported)
            record->state = ContactRecord2D::kExit;
        else
            m_ContactMap.Erase(MakeColliderPairKey(*record->colliderA, *record->colliderB));
    }
    else
        record->state = ContactRecord2D::kNone;
}

// The library pre-solves only touching contacts without sensors, so trigger records keep the zero
// point count set at begin.
void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // The library enables a contact again at each update, so the switch-off has to be repeated
    // every time. A contact switched off this way is not shown to the handlers.
    if (m_DisabledContacts.contains(contact))
        contact->SetEnabled(false);
    else
        ContactHandler2D::ForwardPreSolve(*contact);
    ContactRecord2D* found = FindRecord(*contact);
    if (found == nullptr)
        return;
    ContactRecord2D& record = *found;
    record.enabled = contact->IsEnabled();
    if (record.state != ContactRecord2D::kEnter && record.state != ContactRecord2D::kStay &&
        record.state != ContactRecord2D::kRecreated)
        return;
    const b2Manifold& manifold = *contact->GetManifold();
    const b2Fixture& fixtureA = *contact->GetFixtureA();
    const b2Fixture& fixtureB = *contact->GetFixtureB();
    b2WorldManifold world;
    world.Initialize(&manifold, fixtureA.GetBody()->GetTransform(), fixtureA.GetShape()->m_radius,
                     fixtureB.GetBody()->GetTransform(), fixtureB.GetShape()->m_radius);
    // A library manifold has at most two points, which is what the record's arrays hold. With
    // several contacts in a pair, the last one pre-solved overwrites the others.
    record.pointCount = manifold.pointCount;
    record.normal = Vector2f(world.normal.x, world.normal.y);
    for (int i = 0; i < manifold.pointCount; ++i)
    {
        record.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        record.separations[i] = world.separations[i];
    }
    const b2Vec2 velocity =
        PointVelocity(*MovingBodyOf(*Collider2D::OfShape(*contact->GetFixtureB())), world.points[0]) -
        PointVelocity(*MovingBodyOf(*Collider2D::OfShape(*contact->GetFixtureA())), world.points[0]);
    record.relativeVelocity = Vector2f(velocity.x, velocity.y);
}

void CollisionListener2D::SetColliderContactsState(const Collider2D& collider, int state)
{
    const int32_t id = collider.GetInstanceID();
    // The map is keyed by the pair, so finding one collider's records takes a walk over all of
    // them. Records already at kNone stay silent, even when kRecreated is asked for.
    for (auto& [key, record] : m_ContactMap)
    {
        if ((key.first == id || key.second == id) && record.state != ContactRecord2D::kNone)
            record.state = state;
    }
    // Copies already queued are marked too, since this can be called from a message during the
    // report; ReportContacts reads the mark between sends.
    for (ContactRecord2D& copy : m_ReportQueue)
    {
        if (copy.colliderA == &collider || copy.colliderB == &collider)
            copy.state = ContactRecord2D::kNone;
    }
}

void CollisionListener2D::ReportContacts()
{
    // Erasing only marks the bucket, so the walk goes on past it.
    for (auto it = m_ContactMap.begin(); it != m_ContactMap.end(); ++it)
    {
        ContactRecord2D& record = it->second;
        switch (record.state)
        {
        case ContactRecord2D::kNone: m_ContactMap.Erase(ColliderPairKey(it->first)); break;
        // Still in this state at the report, the remade shapes have not touched again, so the pair
        // has really ended.
        case ContactRecord2D::kRecreated: record.state = ContactRecord2D::kExit; [[fallthrough]];
        case ContactRecord2D::kExit:
            m_ReportQueue.push_back(record);
            m_ContactMap.Erase(ColliderPairKey(it->first));
            break;
        default:
        {
            record.reported = true;
            // Stay messages pause only while both rigid bodies sleep; a pair with a null rigid
            // body keeps sending them. An enter is sent even when both sleep.
            const bool bothAsleep = record.rigidbodyA != nullptr && record.rigidbodyB != nullptr &&
                                    record.rigidbodyA->IsSleeping() && record.rigidbodyB->IsSleeping();
            if (record.state != ContactRecord2D::kStay || !bothAsleep)
                m_ReportQueue.push_back(record);
            // Set after the copy is queued, so the queue still says kEnter while the record moves
            // on to kStay for the next report.
            record.state = ContactRecord2D::kStay;
        }
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    // A message may make a collider drop its shapes, which marks the copy.
    for (size_t i = 0; i < m_ReportQueue.size(); ++i)
    {
        // Looks the state up anew on each call, because any send may have marked the entry. With
        // the setting off it is true throughout, and the remaining messages still go out.
        const auto live = [&] {
            const int32_t state = m_ReportQueue[i].state;
            return !changeStops || (state != ContactRecord2D::kNone && state != ContactRecord2D::kRecreated);
        };
        ContactRecord2D& copy = m_ReportQueue[i];
        // When the rigid body sits on the collider's own game object, the send to the rigid body
        // already reaches it; a second target would deliver the message twice. A collider on a
        // child object gets its own send.
        Component* targetA =
            copy.rigidbodyA != nullptr && copy.rigidbodyA->GetGameObjectPtr() == copy.colliderA->GetGameObjectPtr()
                ? nullptr
                : copy.colliderA;
        Component* targetB =
            copy.rigidbodyB != nullptr && copy.rigidbodyB->GetGameObjectPtr() == copy.colliderB->GetGameObjectPtr()
                ? nullptr
                : copy.colliderB;
        // Picks the message from the arrays below: 0 enter, 1 exit, 2 anything else.
        const int kind = copy.state == ContactRecord2D::kEnter ? 0 : copy.state == ContactRecord2D::kExit ? 1 : 2;
        MessageData data;
        if (copy.isTrigger)
        {
            const MessageIdentifier* messages[] = {&kOnTriggerEnter2D, &kOnTriggerExit2D, &kOnTriggerStay2D};
            const MessageIdentifier& message = *messages[kind];
            data.SetData<Object*>(copy.colliderB, ClassID::Collider2D);
            SendTo(copy.rigidbodyA, message, data);
            if (live())
                SendTo(targetA, message, data);
            data.SetData<Object*>(copy.colliderA, ClassID::Collider2D);
            if (live())
                SendTo(copy.rigidbodyB, message, data);
            if (live())
                SendTo(targetB, message, data);
        }
        else
        {
            const MessageIdentifier* messages[] = {&kOnCollisionEnter2D, &kOnCollisionExit2D, &kOnCollisionStay2D};
            const MessageIdentifier& message = *messages[kind];
            // The message points at the queue entry itself, which is valid only until the queue is
            // cleared below. Setting receiverIsA between the sends lets one entry serve both
            // sides.
            data.SetData<const ContactRecord2D*>(&m_ReportQueue[i], kMessageParameterCollision2D);
            m_ReportQueue[i].receiverIsA = true;
            SendTo(copy.rigidbodyA, message, data);
            if (live())
                SendTo(targetA, message, data);
            if (live())
            {
                m_ReportQueue[i].receiverIsA = false;
                SendTo(copy.rigidbodyB, message, data);
                if (live())
                    SendTo(targetB, message, data);
            }
        }
    }
    m_ReportQueue.clear();
}

ScriptObject* CollisionListener2D::CreateCollision2D(const ContactRecord2D& record)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || common->collision2D == nullptr || common->contactPoint2D == nullptr)
        return nullptr;
    // The script object describes the other party: when A receives, rigidbody and collider are
    // B's.
    Rigidbody2D* rigidbody = record.receiverIsA ? record.rigidbodyB : record.rigidbodyA;
    Collider2D* collider = record.receiverIsA ? record.colliderB : record.colliderA;
    Collider2D* other = record.receiverIsA ? record.colliderA : record.colliderB;
    // The stored normal runs from A to B and the velocity is B's minus A's. Flipping both for A
    // makes the normal point toward the receiver and the velocity the receiver's minus the
    // other's: (0, 1) becomes (0, -1) for A.
    const float sign = record.receiverIsA ? -1.0f : 1.0f;
    const Vector2f normal(record.normal.x * sign, record.normal.y * sign);

    ScriptObject* colliderObject = ScriptObjectOrNull(collider);
    ScriptObject* otherObject = ScriptObjectOrNull(other);
    ScriptArray* contacts = ScriptArrayNew(common->contactPoint2D, sizeof(ScriptContactPoint2D), record.pointCount);
    for (int i = 0; i < record.pointCount; ++i)
    {
        auto* element =
            static_cast<ScriptContactPoint2D*>(ScriptArrayElementAddress(contacts, i, sizeof(ScriptContactPoint2D)));
        *element = ScriptContactPoint2D{record.points[i], normal, colliderObject, otherObject};
    }
    ScriptObject* collision = ScriptObjectNew(common->collision2D);
    auto& fields =
        *reinterpret_cast<ScriptCollision2DFields*>(reinterpret_cast<char*>(collision) + Moxtar::kObjectHeaderSize);
    // Fills the object's memory directly after its header, so the struct must list the fields in
    // the script class's order.
    fields = ScriptCollision2DFields{ScriptObjectOrNull(rigidbody), colliderObject, contacts,
                                     Vector2f(record.relativeVelocity.x * sign, record.relativeVelocity.y * sign),
                                     record.enabled};
    return collision;
}
