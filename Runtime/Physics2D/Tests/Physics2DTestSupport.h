#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactHandler2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A box collider as a game's would be: one box fixture of the half extents
// (times the body's scale) and density 1, at the collider's pose relative to
// its body. Counts how often its shapes were built.
class TestBoxCollider2D : public Collider2D
{
public:
    static constexpr int kClassID = AbsentClassID(61);
    static constexpr int kBaseClassID = ClassID::Collider2D;
    static constexpr const char* kClassName = "BoxCollider2D";
    static constexpr bool kIsAbstract = false;

    explicit TestBoxCollider2D(MemoryLabel label) : Collider2D(label) {}
    int GetClassID() const override { return kClassID; }

    Vector2f halfExtents = Vector2f(0.5f, 0.5f);
    bool isTrigger = false;
    // Set: a second box of the same size this far along x from the first.
    float secondBoxOffset = 0.0f;
    int shapeBuilds = 0;

protected:
    void CreateShapes(void* argument) override;
};

// Records the 2D messages its game object receives into Physics2DLog(), as
// "<game object>:<message> <other game object>". The other side of a
// collision is the collider its record shows the receiver, whose normal the
// last one stored in lastNormal.
class MessageRecorder2D : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(253);
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "MessageRecorder2D";
    static constexpr bool kIsAbstract = false;

    explicit MessageRecorder2D(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    // Game objects take 2D collision messages only when a component asks.
    uint32_t GetSupportedMessagesMask() const override { return 0x100; }

    Vector2f lastNormal;
    Vector2f lastRelativeVelocity;
    // Disabled at the first message this recorder takes.
    Collider2D* disableOnMessage = nullptr;
};

// A contact handler that records what the glue gives it into Physics2DLog(),
// as "<game object>:<call> <other game object>", and answers as set.
class TestContactHandler2D : public ContactHandler2D
{
public:
    static constexpr int kClassID = AbsentClassID(251);
    static constexpr int kBaseClassID = ContactHandler2D::kClassID;
    static constexpr const char* kClassName = "TestContactHandler2D";
    static constexpr bool kIsAbstract = false;

    explicit TestContactHandler2D(MemoryLabel label) : ContactHandler2D(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    void OnContactBegan(HandlerContact2D& record) override;
    void OnPreSolve(HandlerContact2D& record, Collider2D& collider, Collider2D& otherCollider,
                    b2Contact& contact) override;
    bool ShouldKeepContact(int side, Collider2D& collider, Collider2D& otherCollider, b2Contact& contact) override;
    bool ExcludesCollider(const Collider2D& otherCollider) const override { return &otherCollider == excluded; }

    bool keepContacts = true;
    // Switches every contact off at its pre-solve.
    bool disableContacts = false;
    const Collider2D* excluded = nullptr;
    int preSolves = 0;
};

std::vector<std::string>& Physics2DLog();
// One entry per "OnTransformChanged" a rigid body of the tests received:
// whether the box collider's class handled that message at the time.
std::vector<bool>& Rigidbody2DTransformMessages();

// The classes the tests make: rigid bodies, box colliders and contact
// handlers.
void RegisterPhysics2DTestClasses();

// A 2D module, world, settings and time manager for each test, with game
// objects made by the test and destroyed after it.
class Physics2DTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f());
    template<class T>
    T& Add(GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentInternal(component);
        return *component;
    }
    // A dynamic body with its library body made.
    Rigidbody2D& AddBody(GameObject& gameObject);
    MessageRecorder2D& AddRecorder(GameObject& gameObject);
    TestBoxCollider2D& AddBox(GameObject& gameObject, const Vector2f& halfExtents = Vector2f(0.5f, 0.5f),
                              bool trigger = false);
    // A handler, added after the colliders it takes over.
    TestContactHandler2D& AddHandler(GameObject& gameObject);
    void Steps(int count);
    // Loads the settings' two query flags as a stored file would give them.
    void SetQueryFlags(bool hitTriggers, bool startInColliders);
    void SetChangeStopsCallbacks(bool stops);
    // Loads a layer matrix in which only the two layers do not collide.
    void SetLayersIgnored(int layerA, int layerB);
    b2World& World() { return Physics2DWorld::Get()->GetWorld(); }

    Physics2DManager* m_Module = nullptr;
    Physics2DSettings* m_Settings = nullptr;
    TimeManager* m_Time = nullptr;

private:
    std::vector<GameObject*> m_Objects;
};
