/*
 * Gives each 2D physics test a small running environment and the objects to fill it. SetUp
 * registers message handlers before it creates the managers, the settings and the module, and
 * TearDown takes them apart again after destroying the game objects that MakeObject collected in
 * m_Objects. What the recorders and contact handlers receive ends up as text in the shared list
 * behind Physics2DLog(), which tests compare. Settings are changed by serializing a small struct
 * with a few of their fields and reading it into the live settings object.
 */
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <utility>

namespace
{
// Carries the settings' type string and two of its field names, so the type tree built from it
// describes a Physics2DSettings with just these fields. The names must stay spelled as the
// settings store them.
struct StoredQueryFlags
{
    bool hitTriggers = true;
    bool startInColliders = true;
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(hitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(startInColliders, "m_QueriesStartInColliders");
    }
};

struct StoredChangeStopsCallbacks
{
    bool stops = false;
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(stops, "m_ChangeStopsCallbacks");
    }
};

struct StoredLayerMatrix
{
    // One row of bits per layer, all set, so each layer collides with each other until
    // SetLayersIgnored clears bits.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(Physics2DSettings::kLayerCount, ~0u);
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};

std::string NameOfComponent(const Object* object)
{
    // A null component and a component without a game object both end up as "null". The cast is
    // unchecked, so callers may pass only components.
    const GameObject* gameObject =
        object != nullptr ? static_cast<const Component*>(object)->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetName() : "null";
}

void RecordTrigger2D(Object* receiver, int messageIndex, MessageData& data)
{
    Physics2DLog().push_back(NameOfComponent(receiver) + ":" +
                             GetMessageHandlerRegistry().GetMessageName(messageIndex) + " " +
                             NameOfComponent(data.GetData<Object*>()));
    auto& recorder = *static_cast<MessageRecorder2D*>(receiver);
    // The pointer is cleared before SetEnabled runs, so a message sent while the collider is being
    // disabled finds null here and does not disable it a second time.
    if (recorder.disableOnMessage != nullptr)
        std::exchange(recorder.disableOnMessage, nullptr)->SetEnabled(false);
}

void RecordCollision2D(Object* receiver, int messageIndex, MessageData& data)
{
    const auto& record = *data.GetData<const ContactRecord2D*>();
    // The record is shared by both sides and its vectors are stored as side B sees them. With a
    // stored normal of (0, 1), receiver A records (0, -1) and receiver B records (0, 1).
    const float sign = record.receiverIsA ? -1.0f : 1.0f;
    auto& recorder = *static_cast<MessageRecorder2D*>(receiver);
    recorder.lastNormal = Vector2f(record.normal.x * sign, record.normal.y * sign);
    recorder.lastRelativeVelocity = Vector2f(record.relativeVelocity.x * sign, record.relativeVelocity.y * sign);
    const Collider2D* seen = record.receiverIsA ? record.colliderB : record.colliderA;
    Physics2DLog().push_back(NameOfComponent(receiver) + ":" +
                             GetMessageHandlerRegistry().GetMessageName(messageIndex) + " " + NameOfComponent(seen));
}
// Runs for rigid bodies but asks the registry about the box collider's class, at the moment the
// message arrives; the receiver itself is not looked at.
void RecordRigidbody2DTransformChanged(Object*, int messageIndex, MessageData&)
{
    Rigidbody2DTransformMessages().push_back(
        GetMessageHandlerRegistry().HasMessage(messageIndex, TestBoxCollider2D::kClassID));
}
} // namespace

std::vector<std::string>& Physics2DLog()
{
    // Lives for the whole process, across tests, which is why TearDown has to empty it.
    static std::vector<std::string> log;
    return log;
}

std::vector<bool>& Rigidbody2DTransformMessages()
{
    static std::vector<bool> messages;
    return messages;
}

void TestBoxCollider2D::CreateShapes(void*)
{
    // Counted before the body is looked up, so a build that finds no body and makes no shapes
    // counts too.
    ++shapeBuilds;
    Matrix4x4f pose;
    b2Body* body = ComputePoseRelativeToBody(pose, nullptr);
    if (body == nullptr)
        return;
    // The body's user data holds its Rigidbody2D, or null for a body that belongs to none; the
    // code below handles both.
    const Rigidbody2D* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
    // On its own body the box sits at the body's origin; elsewhere at its
    // position relative to the body.
    const bool ownBody = rigidbody != nullptr && rigidbody->GetGameObjectPtr() == GetGameObjectPtr();
    const Vector3f offset = ownBody ? Vector3f() : pose.GetPosition();
    b2PolygonShape box;
    // Box2D takes half extents, so the default 0.5 gives a box one unit wide. The angle is fixed
    // at 0.
    box.SetAsBox(halfExtents.x, halfExtents.y, b2Vec2(offset.x, offset.y), 0.0f);
    b2FixtureDef definition;
    definition.shape = &box;
    definition.density = 1.0f;
    definition.isSensor = isTrigger;
    AddShape(body->CreateFixture(&definition));
    if (secondBoxOffset != 0.0f)
    {
        // CreateFixture clones the shape, so the same box and definition can be changed and used
        // again without moving the first fixture.
        box.SetAsBox(halfExtents.x, halfExtents.y, b2Vec2(offset.x + secondBoxOffset, offset.y), 0.0f);
        AddShape(body->CreateFixture(&definition));
    }
    CachePose(pose, rigidbody != nullptr ? rigidbody->GetGameObjectPtr()->GetTransform()->GetLocalScale()
                                         : Vector3f(1.0f, 1.0f, 1.0f));
    // Comes last, so that the new fixtures are already on the body when its mass is worked out.
    if (Rigidbody2D* attached = GetAttachedRigidbody())
        attached->UpdateMass();
}

void TestContactHandler2D::OnContactBegan(HandlerContact2D& record)
{
    Physics2DLog().push_back(NameOfComponent(this) + ":began " + NameOfComponent(record.otherCollider) +
                             (record.isFirst ? " first" : " second"));
}

void TestContactHandler2D::OnPreSolve(HandlerContact2D&, Collider2D&, Collider2D&, b2Contact& contact)
{
    ++preSolves;
    // Box2D switches a contact on again at its next update, so this holds for one step and has to
    // be repeated at each pre-solve.
    if (disableContacts)
        contact.SetEnabled(false);
}

bool TestContactHandler2D::ShouldKeepContact(int, Collider2D&, Collider2D&, b2Contact&)
{
    return keepContacts;
}

void RegisterPhysics2DTestClasses()
{
    RegisterObjectClassCallbacks<Rigidbody2D>();
    RegisterObjectClassCallbacks<TestBoxCollider2D>();
    RegisterObjectClassCallbacks<ContactHandler2D>();
    RegisterObjectClassCallbacks<TestContactHandler2D>();
    RegisterObjectClassCallbacks<MessageRecorder2D>();
}

// The order matters: handlers are registered between BuildMessageRegistry and
// FinalizeMessageHandlers, and the settings and module are in place before AwakeAfterLoad runs on
// the settings.
void Physics2DTest::SetUp()
{
    GameObject::InitializeClass();
    BuildMessageRegistry();
    Collider2D::InitializeClass();
    // The last argument names the payload type. It has to agree with what the handler reads: an
    // object pointer in RecordTrigger2D, a contact record in RecordCollision2D.
    for (const MessageIdentifier* message : {&kOnTriggerEnter2D, &kOnTriggerExit2D, &kOnTriggerStay2D})
        RegisterMessageHandler(MessageRecorder2D::kClassID, *message, &RecordTrigger2D, ClassID::Collider2D);
    for (const MessageIdentifier* message : {&kOnCollisionEnter2D, &kOnCollisionExit2D, &kOnCollisionStay2D})
        RegisterMessageHandler(MessageRecorder2D::kClassID, *message, &RecordCollision2D, kMessageParameterCollision2D);
    RegisterMessageHandler(Rigidbody2D::kClassID, kOnTransformChanged, &RecordRigidbody2DTransformChanged,
                           kMessageParameterInt);
    FinalizeMessageHandlers();
    m_Time =
        static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    m_Settings = static_cast<Physics2DSettings*>(
        CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Settings->Reset();
    SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, m_Settings);
    m_Module = new Physics2DManager();
    SetPhysics2DManager(m_Module);
    Physics2DSettings::InitializeClass();
    m_Settings->AwakeAfterLoad(0);
}

void Physics2DTest::TearDown()
{
    // Newest first, so a child made after its parent is destroyed before it.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    {
        GameObject* gameObject = *it;
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
            // Taken off the game object before it is deleted, so the object never lists a dead
            // component. Working from the end leaves the Transform, which MakeObject adds first,
            // until last.
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            DeleteObject(component);
        }
        DeleteObject(gameObject);
    }
    m_Objects.clear();
    Physics2DSettings::CleanupClass();
    // The global pointer is cleared before the delete, so it never points at a destroyed module.
    // The context slots below follow the same rule.
    SetPhysics2DManager(nullptr);
    delete m_Module;
    SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, nullptr);
    DeleteObject(m_Settings);
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DeleteObject(m_Time);
    CleanupMessageHandlerRegistry();
    GameObject::CleanupClass();
    Physics2DLog().clear();
    Rigidbody2DTransformMessages().clear();
}

MessageRecorder2D& Physics2DTest::AddRecorder(GameObject& gameObject)
{
    MessageRecorder2D& recorder = Add<MessageRecorder2D>(gameObject);
    // Makes the game object take the new recorder's message mask into account.
    gameObject.RecomputeSupportedMessages();
    return recorder;
}

GameObject& Physics2DTest::MakeObject(const char* name, const Vector3f& position)
{
    auto* gameObject =
        static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    // Listed at once, so that TearDown destroys the object whatever the test adds to it.
    m_Objects.push_back(gameObject);
    Add<Transform>(*gameObject).SetPosition(position);
    // Activated only after the Transform exists and has its position.
    gameObject->Activate();
    return *gameObject;
}

Rigidbody2D& Physics2DTest::AddBody(GameObject& gameObject)
{
    Rigidbody2D& body = Add<Rigidbody2D>(gameObject);
    // Add only resets and attaches a component, so the library body has to be made explicitly.
    body.CreateBody();
    return body;
}

TestBoxCollider2D& Physics2DTest::AddBox(GameObject& gameObject, const Vector2f& halfExtents, bool trigger)
{
    // Sized before it joins the game object, which builds its shapes.
    auto* box = static_cast<TestBoxCollider2D*>(
        CreateObjectOfClass(TestBoxCollider2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes first so that it cannot undo the size and trigger flag set next.
    box->Reset();
    box->halfExtents = halfExtents;
    box->isTrigger = trigger;
    gameObject.AddComponentInternal(box);
    box->AwakeAfterLoad(0);
    return *box;
}

TestContactHandler2D& Physics2DTest::AddHandler(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        // Only colliders already on the game object are marked; one added later is not. The class
        // check is what makes the cast below valid.
        if (IsDerivedFrom(component->GetClassID(), Collider2D::kClassID))
            static_cast<Collider2D*>(component)->m_UsedByHandler = true;
    }
    return Add<TestContactHandler2D>(gameObject);
}

void Physics2DTest::SetQueryFlags(bool hitTriggers, bool startInColliders)
{
    StoredQueryFlags stored{hitTriggers, startInColliders};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *m_Settings);
}

void Physics2DTest::SetChangeStopsCallbacks(bool stops)
{
    StoredChangeStopsCallbacks stored{stops};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *m_Settings);
}

void Physics2DTest::SetLayersIgnored(int layerA, int layerB)
{
    StoredLayerMatrix stored;
    // The matrix is symmetric, so both rows change: for layers 4 and 9, row 4 loses bit 9 and row
    // 9 loses bit 4. Both layers must be valid row indices and below 32 for the shift. Each call
    // starts from a full matrix, so an earlier ignored pair collides again.
    stored.matrix[size_t(layerA)] &= ~(1u << layerB);
    stored.matrix[size_t(layerB)] &= ~(1u << layerA);
    TypeTree tree;
    BuildTypeTree(stored, tree);
    ReadObjectMatching(tree, WriteToBytes(stored), *m_Settings);
}

void Physics2DTest::Steps(int count)
{
    // Calls the fixed-step hook directly, without a player loop; a count of zero or less does
    // nothing.
    for (int i = 0; i < count; ++i)
        GetPlayerLoopHooks().Physics2DFixedStepHook();
}
