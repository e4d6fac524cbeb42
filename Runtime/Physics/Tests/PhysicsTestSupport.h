#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsVehicles.h"
#include "Runtime/Physics/Rigidbody.h"

#include "Platform/Physics/PhysicsKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Word 0 bits a test collider adds to its shapes: reports of touches found,
// persisting and lost.
constexpr uint32_t kTestContactReports =
    uint32_t(kPhysicsKitPairNotifyTouchFound | kPhysicsKitPairNotifyTouchPersists | kPhysicsKitPairNotifyTouchLost)
    << 8;

// Concrete colliders as a game's would be, under the colliders' class IDs:
// the shape goes onto the actor of the game object's rigid body, else onto a
// static actor of the collider's own.
template<class Base>
class TestCollider : public Base
{
public:
    static constexpr bool kIsAbstract = false;

    explicit TestCollider(MemoryLabel label) : Base(label) {}
    ~TestCollider() override { ReleaseShape(); }
    void Recreate(Rigidbody* ignoredBody) override;
    void TransformChanged(int) override { ++transformChanges; }

    // Makes the shape with this geometry.
    void Create(const PhysicsKitGeometry& geometry, bool trigger);
    void SetEnabledByte(bool enabled) { this->m_Enabled = enabled; }

    int transformChanges = 0;
    int recreations = 0;

private:
    void ReleaseShape();
    PhysicsKitGeometry m_Geometry;
    bool m_Trigger = false;
    PhysicsKitActor* m_StaticActor = nullptr;
};

using TestSphereCollider = TestCollider<SphereCollider>;
using TestCapsuleCollider = TestCollider<CapsuleCollider>;
using TestMeshCollider = TestCollider<MeshCollider>;
using TestWheelCollider = TestCollider<WheelCollider>;

class TestBoxCollider : public TestCollider<Collider>
{
public:
    static constexpr int kClassID = AbsentClassID(65);
    static constexpr int kBaseClassID = ClassID::Collider;
    static constexpr const char* kClassName = "BoxCollider";

    explicit TestBoxCollider(MemoryLabel label) : TestCollider<Collider>(label) {}
    int GetClassID() const override { return kClassID; }
};

class TestFixedJoint : public Joint
{
public:
    static constexpr int kClassID = AbsentClassID(138);
    static constexpr int kBaseClassID = Joint::kClassID;
    static constexpr const char* kClassName = "FixedJoint";
    static constexpr bool kIsAbstract = false;

    explicit TestFixedJoint(MemoryLabel label) : Joint(label) {}
    int GetClassID() const override { return kClassID; }
};

// Records the physics messages its game object receives into PhysicsLog(),
// as "<game object>:<message>" (collisions add " null" when the report is
// missing and " second" when told to the second side).
class MessageRecorder : public Component
{
public:
    static constexpr int kClassID = AbsentClassID(253);
    static constexpr int kBaseClassID = ClassID::Component;
    static constexpr const char* kClassName = "MessageRecorder";
    static constexpr bool kIsAbstract = false;

    explicit MessageRecorder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    uint32_t GetSupportedMessagesMask() const override { return supportedMessages; }

    uint32_t supportedMessages = 0;
};

std::vector<std::string>& PhysicsLog();
// The reports of the collision messages recorded, each with a copy of its
// contacts (the report's own point into the step's records).
struct ToldCollision
{
    CollisionReport report;
    std::vector<CollisionContact> contacts;
};
std::vector<ToldCollision>& ToldCollisions();
// The kit's first material, which the physics settings' default material fills.
PhysicsKitMaterial* DefaultKitMaterial();

// Registers the classes above and the glue's unregistered ones; for the
// program's registerProgram.
void RegisterPhysicsTestClasses();

// The kit up with its scene, a physics manager and a time manager in their
// slots, and the message handlers of the colliders and the recorder. Game
// objects made through the fixture are destroyed after each test.
class PhysicsTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f());
    // Destroys the game objects made so far, their components first.
    void DestroyObjects();
    template<class T>
    T& Add(GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AddComponentInternal(component);
        return *component;
    }
    // An awake body on the game object.
    Rigidbody& AddBody(GameObject& gameObject);
    MessageRecorder& AddRecorder(GameObject& gameObject, uint32_t supportedMessages = 0);
    TestSphereCollider& AddSphere(GameObject& gameObject, float radius, bool trigger = false);
    TestBoxCollider& AddBox(GameObject& gameObject, const Vector3f& halfExtents);
    void Steps(int count);

    PhysicsManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;

private:
    std::vector<GameObject*> m_Objects;
};
