/*
 * Runs physics tests against a live scene: the fixture registers message handlers, creates the
 * time and physics managers, and builds game objects whose colliders put kit shapes onto actors.
 * The handlers turn what a MessageRecorder receives into entries of a shared log, and collision
 * reports are also copied into a second list. Both lists are statics that outlive a test, so SetUp
 * and TearDown clear them. A collider picks its actor while it is being created, so a body meant
 * to carry it has to be on the game object first.
 */
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsScene.h"

namespace
{
// The cast is unchecked, so the receiver must be a component; the handlers here are registered for
// MessageRecorder, which is one. A receiver without a game object is logged as "?".
std::string NameOf(Object* receiver)
{
    GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "?";
}

// "Receiver:Message", the start of each log entry.
std::string ReceivedEntry(Object* receiver, int messageIndex)
{
    return NameOf(receiver) + ":" + GetMessageHandlerRegistry().GetMessageName(messageIndex);
}

void RecordTrigger(Object* receiver, int messageIndex, MessageData& data)
{
    auto* other = static_cast<Component*>(data.GetData<Object*>());
    PhysicsLog().push_back(ReceivedEntry(receiver, messageIndex) + " " +
                           (other != nullptr ? other->GetGameObjectPtr()->GetName() : "null"));
}

void RecordCollision(Object* receiver, int messageIndex, MessageData& data)
{
    // A null report still gets a log entry but adds nothing to ToldCollisions(), so the two lists
    // cannot be matched by index. With a contactCount of 0 the copied range is empty.
    const auto* report = data.GetData<const CollisionReport*>();
    std::string entry = ReceivedEntry(receiver, messageIndex);
    if (report != nullptr)
        ToldCollisions().push_back({*report, {report->contacts, report->contacts + report->contactCount}});
    if (report == nullptr)
        entry += " null";
    else if (report->toSecondBody)
        entry += " second";
    PhysicsLog().push_back(entry);
}

// Messages whose data the tests do not look at.
void RecordMessage(Object* receiver, int messageIndex, MessageData&)
{
    PhysicsLog().push_back(ReceivedEntry(receiver, messageIndex));
}

void RecordVelocity(Object* receiver, int messageIndex, MessageData& data)
{
    // Only the sign of y is logged: -0.1 gives "falling", while 0 and upward speeds give "not
    // falling".
    const Vector3f& velocity = *data.GetData<const Vector3f*>();
    PhysicsLog().push_back(ReceivedEntry(receiver, messageIndex) + " " +
                           (velocity.y < 0.0f ? "falling" : "not falling"));
}

// The kit's transform takes the rotation before the position and has no scale, so a shape on a
// static actor keeps the size of its geometry whatever the object's scale.
PhysicsKitTransform PoseOf(GameObject& gameObject)
{
    Vector3f position;
    Quaternionf rotation;
    gameObject.GetTransform()->GetPositionAndRotation(position, rotation);
    return {{rotation.x, rotation.y, rotation.z, rotation.w}, {position.x, position.y, position.z}};
}
} // namespace

std::vector<std::string>& PhysicsLog()
{
    static std::vector<std::string> log;
    return log;
}

std::vector<ToldCollision>& ToldCollisions()
{
    static std::vector<ToldCollision> told;
    return told;
}

void RegisterPhysicsTestClasses()
{
    RegisterObjectClassCallbacks<Rigidbody>();
    RegisterObjectClassCallbacks<PhysicMaterial>();
    RegisterObjectClassCallbacks<Joint>();
    RegisterObjectClassCallbacks<TestFixedJoint>();
    RegisterObjectClassCallbacks<TestSphereCollider>();
    RegisterObjectClassCallbacks<TestCapsuleCollider>();
    RegisterObjectClassCallbacks<TestMeshCollider>();
    RegisterObjectClassCallbacks<TestWheelCollider>();
    RegisterObjectClassCallbacks<TestBoxCollider>();
    RegisterObjectClassCallbacks<MessageRecorder>();
    RegisterObjectClassCallbacks<Cloth>();
    RegisterObjectClassCallbacks<SkinnedMeshRenderer>();
}

// Asks for one material starting at index 0. The pointer stays null if the kit fills nothing in,
// and Recreate dereferences the result, so a material has to exist before the first collider is
// created.
PhysicsKitMaterial* DefaultKitMaterial()
{
    PhysicsKitMaterial* material = nullptr;
    GetKitPhysics()->GetMaterials(&material, 1, 0);
    return material;
}

template<class Base>
void TestCollider<Base>::Create(const PhysicsKitGeometry& geometry, bool trigger)
{
    // Geometry and trigger flag are kept because Recreate takes neither: each later rebuild makes
    // the same shape from these fields.
    m_Geometry = geometry;
    m_Trigger = trigger;
    Recreate(nullptr);
}

// Drops the old shape and makes a new one on the body's actor. An ignored body counts as absent,
// so the shape then moves to a static actor of the collider's own, as it does when the body has no
// actor yet.
template<class Base>
void TestCollider<Base>::Recreate(Rigidbody* ignoredBody)
{
    ++recreations;
    // Has to run before the new shape is made: it needs the old m_Shape to detach it, and it
    // leaves m_StaticActor null, which ReleaseShape later reads as "the shape is on a body".
    ReleaseShape();
    GameObject& gameObject = *this->GetGameObjectPtr();
    auto* body = static_cast<Rigidbody*>(gameObject.FindComponentOfClass(Rigidbody::kClassID));
    if (body == ignoredBody)
        body = nullptr;
    PhysicsKitActor* actor = body != nullptr ? body->GetActor() : nullptr;
    if (actor == nullptr)
    {
        m_StaticActor = GetKitPhysics()->CreateRigidStatic(PoseOf(gameObject));
        GetPhysicsScene()->AddActor(*m_StaticActor);
        actor = m_StaticActor;
    }
    // A trigger takes no part in the simulation, but both kinds can be found by scene queries.
    const uint32_t flags = m_Trigger ? kPhysicsKitShapeTrigger | kPhysicsKitShapeSceneQuery
                                     : kPhysicsKitShapeSimulation | kPhysicsKitShapeSceneQuery;
    this->m_Shape = actor->CreateShape(m_Geometry, *DefaultKitMaterial(), flags);
    this->m_Shape->userData = this;
    PhysicsKitFilterData data;
    data.word0 = kTestContactReports;
    // This sets all the filter words at once, so it precedes UpdateLayerFilterData, whose own
    // changes to the shape would otherwise be overwritten.
    this->m_Shape->SetSimulationFilterData(data);
    this->UpdateLayerFilterData();
    if (body != nullptr)
        body->UpdateMassDistribution();
}

// A set m_StaticActor tells who holds the shape. A shape on a body is detached and the body's
// actor lives on; a shape on the collider's own static actor goes with that actor. Both pointers
// end up null, so a second call does nothing.
template<class Base>
void TestCollider<Base>::ReleaseShape()
{
    if (this->m_Shape != nullptr && m_StaticActor == nullptr)
        this->m_Shape->GetActor()->DetachShape(*this->m_Shape);
    this->m_Shape = nullptr;
    if (m_StaticActor != nullptr)
        m_StaticActor->Release();
    m_StaticActor = nullptr;
}

// The member functions are defined in this source file, so these instantiations are what other
// test files link against. The plain Collider one is the base of TestBoxCollider.
template class TestCollider<SphereCollider>;
template class TestCollider<CapsuleCollider>;
template class TestCollider<MeshCollider>;
template class TestCollider<WheelCollider>;
template class TestCollider<Collider>;

// The order matters: the message registry is built before handlers are registered in it, and it is
// finalized after the last registration. The managers are created once their classes and the
// handlers are ready.
void PhysicsTest::SetUp()
{
    GameObject::InitializeClass();
    BuildMessageRegistry();
    Collider::InitializeClass();
    // One function serves all three messages, since the entry takes the message's name from the
    // index it is called with. The last argument states the type of data the handler reads.
    for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
        RegisterMessageHandler(MessageRecorder::kClassID, *message, &RecordTrigger, ClassID::Collider);
    for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
        RegisterMessageHandler(MessageRecorder::kClassID, *message, &RecordCollision, kMessageParameterCollision);
    RegisterMessageHandler(MessageRecorder::kClassID, kOnJointBreak, &RecordMessage, kMessageParameterFloat);
    RegisterMessageHandler(MessageRecorder::kClassID, kOnDidVelocityChange, &RecordVelocity, kMessageParameterVelocity);
    RegisterMessageHandler(MessageRecorder::kClassID, kOnControllerColliderHit, &RecordMessage,
                           kMessageParameterScriptObject);
    FinalizeMessageHandlers();
    PhysicsManager::InitializeClass();
    m_Time =
        static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    m_Manager = static_cast<PhysicsManager*>(
        CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
    PhysicsLog().clear();
    ToldCollisions().clear();
}

void PhysicsTest::TearDown()
{
    // Objects go first, because deleting a collider detaches its shape or releases its static
    // actor, which needs the physics classes still up.
    DestroyObjects();
    DeleteObject(m_Manager);
    DeleteObject(m_Time);
    PhysicsManager::CleanupClass();
    CleanupMessageHandlerRegistry();
    GameObject::CleanupClass();
    PhysicsLog().clear();
    ToldCollisions().clear();
}

void PhysicsTest::DestroyObjects()
{
    // Newest objects go first, and within each one the component at the highest index. A collider
    // added after its body is thus deleted while the body's actor still exists. Each component is
    // taken off the list before deletion, so the game object holds no pointer to a freed one.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    {
        GameObject* gameObject = *it;
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            DeleteObject(component);
        }
        DeleteObject(gameObject);
    }
    // Lets a test call DestroyObjects itself: TearDown calls it again and then finds nothing to
    // delete.
    m_Objects.clear();
}

// The fixture owns the object through m_Objects, so a test must not delete it. The transform is
// added before its position can be set, and activation comes last.
GameObject& PhysicsTest::MakeObject(const char* name, const Vector3f& position)
{
    auto* gameObject =
        static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    m_Objects.push_back(gameObject);
    Add<Transform>(*gameObject).SetPosition(position);
    gameObject->Activate();
    return *gameObject;
}

Rigidbody& PhysicsTest::AddBody(GameObject& gameObject)
{
    Rigidbody& body = Add<Rigidbody>(gameObject);
    body.AwakeAfterLoad(0);
    return body;
}

MessageRecorder& PhysicsTest::AddRecorder(GameObject& gameObject, uint32_t supportedMessages)
{
    MessageRecorder& recorder = Add<MessageRecorder>(gameObject);
    recorder.supportedMessages = supportedMessages;
    // Add ran while the recorder's mask was still 0, so the game object has to gather the masks
    // again or it would not pass the chosen messages on.
    gameObject.RecomputeSupportedMessages();
    return recorder;
}

TestSphereCollider& PhysicsTest::AddSphere(GameObject& gameObject, float radius, bool trigger)
{
    TestSphereCollider& sphere = Add<TestSphereCollider>(gameObject);
    // The radius is held twice, in the collider's own field and in the kit geometry; both must
    // agree.
    sphere.m_Radius = radius;
    sphere.Create(PhysicsKitGeometry::Sphere(radius), trigger);
    return sphere;
}

TestBoxCollider& PhysicsTest::AddBox(GameObject& gameObject, const Vector3f& halfExtents)
{
    TestBoxCollider& box = Add<TestBoxCollider>(gameObject);
    // These are half sizes: (10, 0.5, 10) makes a floor 20 by 1 by 20 whose top lies 0.5 above its
    // centre.
    box.Create(PhysicsKitGeometry::Box({halfExtents.x, halfExtents.y, halfExtents.z}), false);
    return box;
}

void PhysicsTest::Steps(int count)
{
    for (int i = 0; i < count; ++i)
        m_Manager->FixedUpdate();
}
