/*
 * Turns the kit's pair filtering and step reports into messages to game objects. The filter
 * functions decide per shape pair whether it is reported or solved, using layers, ignored
 * colliders and request bits packed in the filter words. The kit's callbacks send no messages
 * themselves: contacts become heap records, trigger changes become events and broken joints become
 * instance IDs. The Process methods later send the messages and empty those queues, with trigger
 * stays repeated from the pair map that ProcessTriggerEvents fills.
 */
#include "Runtime/Physics/PhysicsEvents.h"

#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
constexpr int kPairFlagShift = 8;
constexpr uint16_t kTriggerPairFlags = kPhysicsKitPairNotifyTouchFound | kPhysicsKitPairNotifyTouchLost;
constexpr uint16_t kSolidPairFlags = kPhysicsKitPairSolveContact | kPhysicsKitPairDetectDiscreteContact;
constexpr uint16_t kRequestedPairFlags = kPhysicsKitPairSolveContact | kPhysicsKitPairDetectContinuousContact;
constexpr uint8_t kTriggerPairTouching = 1;

Collider* ColliderOf(const PhysicsKitShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// Actors that are not dynamic count as standing still.
Vector3f VelocityOf(const PhysicsKitActor* actor)
{
    return actor != nullptr && actor->GetType() == kPhysicsKitRigidDynamic ? FromKit(actor->GetLinearVelocity())
                                                                           : Vector3f();
}

void SendToGameObject(GameObject* gameObject, const MessageIdentifier& message, Collider* argument)
{
    if (gameObject == nullptr)
        return;
    MessageData data;
    data.SetData(static_cast<Object*>(argument), ClassID::Collider);
    gameObject->SendMessage(message, data);
}

// The game object of the collider's body, else the collider's own.
GameObject* BodyOrColliderGameObject(const Collider& collider)
{
    const Rigidbody* body = collider.GetRigidbody();
    return body != nullptr ? body->GetGameObjectPtr() : collider.GetGameObjectPtr();
}

bool HandlesTriggerStay(const Collider& collider)
{
    const GameObject* gameObject = BodyOrColliderGameObject(collider);
    return gameObject != nullptr && (gameObject->GetSupportedMessages() & kSupportsTriggerStay) != 0;
}

// Each side is reached through its body, or through its collider when it has none. Both get the
// same report, and toSecondBody is set before each send so the receiver's side can be told apart.
void SendCollisionMessage(Collision& record, const MessageIdentifier& message)
{
    Object* sides[2] = {
        record.report.firstRigidbody != nullptr ? record.report.firstRigidbody : record.report.firstCollider,
        record.report.secondRigidbody != nullptr ? record.report.secondRigidbody : record.report.secondCollider};
    for (int side = 0; side < 2; ++side)
    {
        auto* component = static_cast<Component*>(sides[side]);
        if (component == nullptr || component->GetGameObjectPtr() == nullptr)
            continue;
        record.report.toSecondBody = side == 1;
        MessageData data;
        data.SetData(static_cast<const CollisionReport*>(&record.report), kMessageParameterCollision);
        component->SendMessage(message, data);
    }
}
} // namespace

uint16_t PhysicsFilterShader(uint32_t attributes0, PhysicsKitFilterData filterData0, uint32_t attributes1,
                             PhysicsKitFilterData filterData1, uint16_t& pairFlags, const void* /*constantBlock*/,
                             uint32_t /*constantBlockSize*/)
{
    if ((filterData0.word2 & kFilterSuppressCollisions) || IsFilterPairIgnored(filterData0, filterData1) ||
        (filterData1.word2 & kFilterSuppressCollisions))
        return kPhysicsKitFilterSuppress;

    // The layer sits in the low byte and the extra pair flags above it. Words 0x0105 and 0x0203
    // combine to 0x0307, and the shift leaves flags 0x03 without the layers 5 and 3.
    uint16_t flags = uint16_t((filterData0.word0 | filterData1.word0) >> kPairFlagShift);
    const bool trigger = ((attributes0 | attributes1) & kPhysicsKitFilterObjectTrigger) != 0;
    flags |= trigger ? kTriggerPairFlags : kSolidPairFlags;
    // A bit n in one word meets bit n + 2 in the other, tried both ways round. Words 0x1 and 0x4
    // meet: 0x4 >> 2 is 0x1, so w is 0x1 and lies in the mask; two words of 0x1 do not.
    const uint32_t w = (filterData0.word2 & (filterData1.word2 >> 2)) | (filterData1.word2 & (filterData0.word2 >> 2));
    if (w & kFilterPairRequestMask)
        flags |= kRequestedPairFlags;
    pairFlags = flags;
    return kPhysicsKitFilterDefault;
}

Collider* ColliderOfFilterData(const PhysicsKitFilterData& data)
{
    // Word 3 is the high half and word 1 the low half: 0x1 and 0x20 give address 0x100000020.
    // Widening before the shift keeps the high half; shifting a 32-bit value by 32 is undefined.
    return reinterpret_cast<Collider*>(uintptr_t(uint64_t(data.word3) << 32 | data.word1));
}

bool IsCollisionIgnored(const PhysicsKitFilterData& a, const PhysicsKitFilterData& b)
{
    const Collider* first = ColliderOfFilterData(a);
    const Collider* second = ColliderOfFilterData(b);
    return first != nullptr && second != nullptr && first->IsIgnoring(*second);
}

bool IsFilterPairIgnored(const PhysicsKitFilterData& a, const PhysicsKitFilterData& b)
{
    const PhysicsManager* manager = GetPhysicsManager();
    const bool ignoredByLayer =
        manager != nullptr && manager->GetIgnoreLayerCollision(int(a.word0 & kLayerBits), int(b.word0 & kLayerBits));
    return ignoredByLayer || IsCollisionIgnored(a, b);
}

// Take a trigger on object T with its body on B, and another collider on C with its body on D. T
// and D are told, C as well if that collider is a trigger too, and B last. The comparisons of game
// objects keep one object from hearing twice when the body sits beside its collider.
void SendTriggerMessage(Collider* trigger, Collider* other, const MessageIdentifier& message)
{
    SendToGameObject(trigger->GetGameObjectPtr(), message, other);
    GameObject* otherTarget = BodyOrColliderGameObject(*other);
    SendToGameObject(otherTarget, message, trigger);
    if (otherTarget != other->GetGameObjectPtr() && other->GetIsTrigger())
        SendToGameObject(other->GetGameObjectPtr(), message, trigger);
    const Rigidbody* triggerBody = trigger->GetRigidbody();
    if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != trigger->GetGameObjectPtr())
        SendToGameObject(triggerBody->GetGameObjectPtr(), message, other);
}

std::string PendingReportText(const std::string& message, Object* object)
{
    GameObject* gameObject = nullptr;
    if (object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::GameObject))
        gameObject = static_cast<GameObject*>(object);
    else if (object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Component))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    std::string text = message + " " + FormatSceneHierarchyPath(gameObject).c_str();
    if (object != nullptr && IsDerivedFrom(object->GetClassID(), MeshCollider::kClassID))
    {
        if (const Mesh* mesh = static_cast<MeshCollider*>(object)->m_Mesh)
            text += MeshDetailText(*mesh);
    }
    return text;
}

void PhysicsManager::OnConstraintBreak(PhysicsKitConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Joint* joint = static_cast<const Joint*>(constraints[i].joint->userData);
        // The ID is queued rather than the pointer, so a joint destroyed before ProcessJointBreaks
        // runs is found missing instead of being followed.
        if (joint != nullptr && PPtrToObject(joint->GetInstanceID()) != nullptr)
            m_BrokenJoints.push_back(joint->GetInstanceID());
    }
}

void PhysicsManager::OnWake(PhysicsKitActor**, uint32_t) {}

void PhysicsManager::OnSleep(PhysicsKitActor**, uint32_t) {}

void PhysicsManager::OnContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                               uint32_t count)
{
    // The header covers the whole batch, so one removed actor drops every pair; a removed shape
    // below drops just its own pair.
    if (header.flags & (kPhysicsKitHeaderRemovedActor0 | kPhysicsKitHeaderRemovedActor1))
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKitContactPair& pair = pairs[i];
        if (pair.flags & (kPhysicsKitPairRemovedShape0 | kPhysicsKitPairRemovedShape1))
            continue;
        // Owned by m_CollisionRecords from the push below until ProcessCollisions deletes it, or
        // CleanupBeforeDelete if it is never dispatched.
        auto* record = new Collision();
        record->events = pair.events;
        CollisionReport& report = record->report;
        report.firstRigidbody =
            header.actors[0] != nullptr ? static_cast<Rigidbody*>(header.actors[0]->userData) : nullptr;
        report.secondRigidbody =
            header.actors[1] != nullptr ? static_cast<Rigidbody*>(header.actors[1]->userData) : nullptr;
        report.firstCollider = ColliderOf(pair.shapes[0]);
        report.secondCollider = ColliderOf(pair.shapes[1]);
        Vector3f impulse;
        for (uint32_t c = 0; c < pair.contactCount; ++c)
        {
            const PhysicsKitContactPoint& point = pair.contacts[c];
            record->contacts.push_back(
                {report.firstCollider, report.secondCollider, FromKit(point.position), FromKit(point.normal)});
            // Impulses add up along the normals: two points with normal (0, 1, 0) and impulses 2
            // and 3 give (0, 5, 0). Without the flag the sum stays zero.
            if (pair.flags & kPhysicsKitPairHasImpulses)
                impulse = impulse + FromKit(point.normal) * point.impulse;
        }
        report.firstVector = impulse;
        report.secondVector = VelocityOf(header.actors[0]) - VelocityOf(header.actors[1]);
        // Taken after the last push_back, because growing the list can move its elements and would
        // leave this pointer stale.
        report.contacts = record->contacts.data();
        report.contactCount = int32_t(record->contacts.size());
        m_CollisionRecords.push_back(record);
    }
}

void PhysicsManager::OnTrigger(PhysicsKitTriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKitTriggerPair& pair = pairs[i];
        if (pair.flags & (kPhysicsKitTriggerRemovedTriggerShape | kPhysicsKitTriggerRemovedOtherShape))
        {
            // A removed shape ends the pair silently, with no exit message. The pair may be in
            // either map, depending on who listened when it began, so both are cleared of it.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            m_TriggerStayPairs.erase(key);
            m_SilentTriggerPairs.erase(key);
            continue;
        }
        m_TriggerEvents.push_back({pair.status, ColliderOf(pair.triggerShape), ColliderOf(pair.otherShape)});
    }
}

void PhysicsManager::ProcessTriggerEvents()
{
    for (const TriggerEvent& event : m_TriggerEvents)
    {
        // An earlier message in this loop may have cost a collider its shape; such an event is
        // dropped.
        if (event.trigger == nullptr || event.other == nullptr || event.trigger->GetShape() == nullptr ||
            event.other->GetShape() == nullptr)
            continue;
        const TriggerPairKey key{event.trigger->GetShape(), event.other->GetShape()};
        if (event.status == kPhysicsKitPairNotifyTouchLost)
        {
            m_TriggerStayPairs.erase(key);
            m_SilentTriggerPairs.erase(key);
            SendTriggerMessage(event.trigger, event.other, kOnTriggerExit);
        }
        else if (event.status == kPhysicsKitPairNotifyTouchFound)
        {
            // The map is chosen when the touch begins: pairs that nobody listens to go to the
            // silent map and cost nothing in ProcessTriggerStays.
            const bool listened = HandlesTriggerStay(*event.other) || HandlesTriggerStay(*event.trigger);
            auto& pairs = listened ? m_TriggerStayPairs : m_SilentTriggerPairs;
            pairs[key] = {kTriggerPairTouching, event.trigger, event.other};
            SendTriggerMessage(event.trigger, event.other, kOnTriggerEnter);
        }
    }
    m_TriggerEvents.clear();
}

void PhysicsManager::ProcessTriggerStays()
{
    for (auto it = m_TriggerStayPairs.begin(); it != m_TriggerStayPairs.end();)
    {
        TriggerPairEntry& entry = it->second;
        entry.flags = 0;
        // A stay is sent only while both colliders still hold the very shapes of the key, as a
        // collider may have got a new shape since. Otherwise the entry goes, and erase yields the
        // next one.
        if (entry.trigger->GetShape() == it->first.trigger && entry.other->GetShape() == it->first.other &&
            it->first.trigger != nullptr && it->first.other != nullptr)
        {
            SendTriggerMessage(entry.trigger, entry.other, kOnTriggerStay);
            ++it;
        }
        else
        {
            it = m_TriggerStayPairs.erase(it);
        }
    }
}

void PhysicsManager::ProcessCollisions()
{
    for (Collision* record : m_CollisionRecords)
    {
        // One record can carry several events, and they are sent in the order enter, exit, stay.
        if (record->events & kPhysicsKitPairNotifyTouchFound)
            SendCollisionMessage(*record, kOnCollisionEnter);
        if (record->events & kPhysicsKitPairNotifyTouchLost)
            SendCollisionMessage(*record, kOnCollisionExit);
        if (record->events & kPhysicsKitPairNotifyTouchPersists)
            SendCollisionMessage(*record, kOnCollisionStay);
        delete record;
    }
    m_CollisionRecords.clear();
}

void PhysicsManager::ProcessJointBreaks()
{
    for (InstanceID id : m_BrokenJoints)
    {
        Object* object = PPtrToObject(id);
        if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Joint::kClassID))
            continue;
        Joint* joint = static_cast<Joint*>(object);
        GameObject* gameObject = joint->GetGameObjectPtr();
        // An inactive game object or a missing kit joint costs just the message; the joint is
        // still destroyed below.
        if (gameObject != nullptr && gameObject->IsActive() && joint->GetKitJoint() != nullptr)
        {
            PhysicsKitVec3 force;
            PhysicsKitVec3 torque;
            joint->GetKitJoint()->GetForce(force, torque);
            MessageData data;
            // The length of the force alone is sent: (3, 4, 0) arrives as 5, and the torque is not
            // used.
            data.SetData(Magnitude(FromKit(force)), kMessageParameterFloat);
            gameObject->SendMessage(kOnJointBreak, data);
        }
        // The message handler may have destroyed the joint, so it is looked up again before the
        // pointer is used.
        if (PPtrToObject(id) == joint && joint->GetGameObjectPtr() != nullptr)
        {
            // Destruction is allowed for this one call. Afterwards it is set to disabled, not to
            // an earlier value, so this method expects to run while it is disabled.
            SetDisableImmediateDestruction(false);
            ImmediateDestroyObject(joint, kDestroySkipRemovalRule);
            SetDisableImmediateDestruction(true);
        }
    }
    m_BrokenJoints.clear();
}
