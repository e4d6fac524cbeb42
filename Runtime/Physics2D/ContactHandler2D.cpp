#include "Runtime/Physics2D/ContactHandler2D.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <algorithm>

namespace
{
Collider2D* ColliderOfFixture(b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

// The handler that takes the collider's contacts, or null.
ContactHandler2D* HandlerOf(Collider2D* collider)
{
    return collider != nullptr && collider->m_UsedByHandler ? collider->GetContactHandler() : nullptr;
}

// Side 0 is the contact as the first fixture's collider sees it, side 1 as
// the second's.
HandlerContact2D MakeRecord(b2Contact& contact, int side)
{
    b2Fixture* fixtures[] = {contact.GetFixtureA(), contact.GetFixtureB()};
    const int32_t children[] = {contact.GetChildIndexA(), contact.GetChildIndexB()};
    b2Fixture* own = fixtures[side];
    b2Fixture* other = fixtures[1 - side];
    return {
        own->GetBody(), ColliderOfFixture(own), own,      children[side], other->GetBody(), ColliderOfFixture(other),
        other,          children[1 - side],     &contact, side == 0};
}
} // namespace

bool ContactHandler2D::AllowsCollision(const Collider2D& collider, const Collider2D& other)
{
    if (!collider.m_UsedByHandler)
        return true;
    const ContactHandler2D* handler = collider.GetContactHandler();
    if (handler == nullptr || handler->ExcludesCollider(other))
        return false;
    const GameObject* otherObject = other.GetGameObjectPtr();
    if (otherObject == nullptr || (handler->m_ColliderMask & (1u << otherObject->GetLayer())) == 0)
        return false;
    const b2Body* otherBody = other.GetBody();
    return otherBody == nullptr || otherBody->GetType() != b2_staticBody;
}

void ContactHandler2D::ForwardBegin(b2Contact& contact)
{
    for (int side = 0; side < 2; ++side)
    {
        HandlerContact2D record = MakeRecord(contact, side);
        ContactHandler2D* handler = HandlerOf(record.collider);
        if (handler == nullptr || record.otherCollider == nullptr)
            continue;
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
        HandlerContact2D record = MakeRecord(contact, side);
        ContactHandler2D* handler = HandlerOf(record.collider);
        if (handler != nullptr && record.otherCollider != nullptr && handler->GetEnabled())
            handler->OnPreSolve(record, *record.collider, *record.otherCollider, contact);
    }
}

void ContactHandler2D::ForwardEnd(b2Contact& contact)
{
    for (b2Fixture* fixture : {contact.GetFixtureA(), contact.GetFixtureB()})
    {
        Collider2D* collider = ColliderOfFixture(fixture);
        ContactHandler2D* handler = collider != nullptr ? collider->GetContactHandler() : nullptr;
        if (handler == nullptr)
            continue;
        std::vector<HandlerContact2D>& records = handler->m_ContactRecords;
        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const HandlerContact2D& record) { return record.contact == &contact; });
        if (it != records.end())
            records.erase(it);
    }
}
