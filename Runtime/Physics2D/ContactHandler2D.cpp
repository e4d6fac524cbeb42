/*
 * Gives the begin, pre-solve and end of a library contact to the handlers of the two colliders in
 * it, and answers whether a handler lets another collider touch its own. A contact is taken twice,
 * once from each side, with the record turned so that the handler's own collider comes first.
 * Begin may store that record in the handler, and end finds it again by the contact's address.
 */
#include "Runtime/Physics2D/ContactHandler2D.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <algorithm>

namespace
{
b2Fixture* FixtureOfSide(b2Contact& contact, int side)
{
    return side == 0 ? contact.GetFixtureA() : contact.GetFixtureB();
}

// The handler that takes the contacts of the side's collider, or null; also
// null when the other side has no collider.
ContactHandler2D* HandlerOf(b2Contact& contact, int side)
{
    const Collider2D* collider = Collider2D::OfShape(*FixtureOfSide(contact, side));
    if (collider == nullptr || !collider->m_UsedByHandler ||
        Collider2D::OfShape(*FixtureOfSide(contact, 1 - side)) == nullptr)
        return nullptr;
    // The flag does not promise a handler, so callers must still test for null.
    return collider->GetContactHandler();
}

// Side 0 is the contact as the first fixture's collider sees it, side 1 as
// the second's.
HandlerContact2D MakeRecord(b2Contact& contact, int side)
{
    const int32_t children[] = {contact.GetChildIndexA(), contact.GetChildIndexB()};
    b2Fixture* own = FixtureOfSide(contact, side);
    b2Fixture* other = FixtureOfSide(contact, 1 - side);
    return {own->GetBody(), Collider2D::OfShape(*own), own,
            children[side], other->GetBody(),          Collider2D::OfShape(*other),
            other,          children[1 - side],        &contact,
            side == 0};
}
} // namespace

bool ContactHandler2D::AllowsCollision(const Collider2D& collider, const Collider2D& other)
{
    if (!collider.m_UsedByHandler)
        return true;
    const ContactHandler2D* handler = collider.GetContactHandler();
    // A marked collider with no handler touches nothing, unlike an unmarked one, which has already
    // passed.
    if (handler == nullptr || handler->ExcludesCollider(other))
        return false;
    const GameObject* otherObject = other.GetGameObjectPtr();
    // The mask holds one bit per layer: layer 8 tests 1u << 8, which is 256.
    if (otherObject == nullptr || (handler->m_ColliderMask & (1u << otherObject->GetLayer())) == 0)
        return false;
    const b2Body* otherBody = other.GetBody();
    return otherBody == nullptr || otherBody->GetType() != b2_staticBody;
}

void ContactHandler2D::ForwardBegin(b2Contact& contact)
{
    for (int side = 0; side < 2; ++side)
    {
        ContactHandler2D* handler = HandlerOf(contact, side);
        if (handler == nullptr)
            continue;
        HandlerContact2D record = MakeRecord(contact, side);
        // A copy is stored before the callback, so changes that OnContactBegan makes to the record
        // do not reach the stored one. A disabled handler still collects records; it only misses
        // the callback.
        if (handler->ShouldKeepContact(side, *record.collider, *record.otherCollider, contact))
            handler->m_ContactRecords.push_back(record);
        if (handler->GetEnabled())
            handler->OnContactBegan(record);
    }
}

void ContactHandler2D::ForwardPreSolve(b2Contact& contact)
{
    for (int side = 0; side < 2; ++side)
    {
        ContactHandler2D* handler = HandlerOf(contact, side);
        if (handler == nullptr || !handler->GetEnabled())
            continue;
        HandlerContact2D record = MakeRecord(contact, side);
        handler->OnPreSolve(record, *record.collider, *record.otherCollider, contact);
    }
}

void ContactHandler2D::ForwardEnd(b2Contact& contact)
{
    for (b2Fixture* fixture : {contact.GetFixtureA(), contact.GetFixtureB()})
    {
        Collider2D* collider = Collider2D::OfShape(*fixture);
        // Neither m_UsedByHandler nor the enabled state is tested here, so a record stored at
        // begin is still removed if either changed during the contact.
        ContactHandler2D* handler = collider != nullptr ? collider->GetContactHandler() : nullptr;
        if (handler == nullptr)
            continue;
        std::vector<HandlerContact2D>& records = handler->m_ContactRecords;
        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const HandlerContact2D& record) { return record.contact == &contact; });
        // When both colliders share one handler, begin may have stored two records of this
        // contact; each pass of the loop erases one.
        if (it != records.end())
            records.erase(it);
    }
}
