#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"

#include <cstdint>
#include <vector>

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;

// One library contact as a handler's collider sees it: this side first.
struct HandlerContact2D
{
    b2Body* body = nullptr;
    Collider2D* collider = nullptr;
    b2Fixture* fixture = nullptr;
    int32_t childIndex = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    b2Contact* contact = nullptr;
    // This collider is the contact's first fixture's collider.
    bool isFirst = false;
};

// The base of the components that take over the contacts of the colliders on
// their game object that are marked usedByHandler: they decide which other
// colliders may touch them and see each contact begin and pre-solve. The
// concrete handlers are not part of this build, so the class is not
// registered; the glue relies on the operations below.
class ContactHandler2D : public Behaviour
{
public:
    static constexpr int kClassID = AbsentClassID(248);
    static constexpr int kBaseClassID = ClassID::Behaviour;
    static constexpr const char* kClassName = "ContactHandler2D";
    static constexpr bool kIsAbstract = true;

    explicit ContactHandler2D(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }

    virtual void OnContactBegan(HandlerContact2D& record) = 0;
    virtual void OnPreSolve(HandlerContact2D& record, Collider2D& collider, Collider2D& otherCollider,
                            b2Contact& contact) = 0;
    // side 0: the collider is the contact's first fixture's.
    virtual bool ShouldKeepContact(int side, Collider2D& collider, Collider2D& otherCollider, b2Contact& contact) = 0;
    virtual bool ExcludesCollider(const Collider2D& otherCollider) const = 0;

    // Whether the collider, when its handler takes its contacts, lets the
    // other collider touch it.
    static bool AllowsCollision(const Collider2D& collider, const Collider2D& other);
    // The library's begin, pre-solve and end of a contact, given to the
    // handler of each side's collider that takes its contacts.
    static void ForwardBegin(b2Contact& contact);
    static void ForwardPreSolve(b2Contact& contact);
    static void ForwardEnd(b2Contact& contact);

    const std::vector<HandlerContact2D>& GetContactRecords() const { return m_ContactRecords; }

    bool m_Active = true;
    uint32_t m_ColliderMask = ~0u;

private:
    std::vector<HandlerContact2D> m_ContactRecords;
};
