/*
 * Keeps a collider's Box2D fixtures on the body that should carry them: the nearest usable rigid
 * body on the object or its parents, else the world's ground body. Enabling, disabling and
 * transform messages lead to RecreateShapes or DestroyShapes, while CreateShapes builds the actual
 * fixtures. The pose and body scale cached with the shapes let a transform message be ignored when
 * nothing has moved relative to the body. Fixtures point back to their collider through their user
 * data.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/ContactHandler2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Twist2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <cmath>

namespace
{
constexpr float kPoseTolerance = 1e-5f;

void HandleCollider2DTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void HandleCollider2DLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->RefilterShapes();
}

bool IsContactHandler(const Object* component)
{
    return component != nullptr && IsDerivedFrom(component->GetClassID(), ContactHandler2D::kClassID);
}

void HandleCollider2DDidAddComponent(Object* receiver, int, MessageData& data)
{
    Object* added = data.GetData<Object*>();
    if (IsContactHandler(added))
        static_cast<Collider2D*>(receiver)->SetContactHandler(static_cast<ContactHandler2D*>(added));
}

void HandleCollider2DDidRemoveComponent(Object* receiver, int, MessageData& data)
{
    auto* collider = static_cast<Collider2D*>(receiver);
    if (collider->GetContactHandler() != nullptr && IsContactHandler(data.GetData<Object*>()))
        collider->SetContactHandler(nullptr);
}

// The rigid body (exact class) on the game object itself.
Rigidbody2D* FindOwnRigidbody2D(const GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component->GetClassID() == Rigidbody2D::kClassID)
            return static_cast<Rigidbody2D*>(component);
    }
    return nullptr;
}

// A rigid body the collider's shapes may go on.
bool IsUsableBody(const Rigidbody2D* body, const Rigidbody2D* excluded)
{
    return body != nullptr && body != excluded && body->GetGameObjectPtr()->IsActive() && body->GetBody() != nullptr;
}

// A body without a rigid body in its user data counts as unscaled.
Vector3f BodyScale(b2Body* body)
{
    const Rigidbody2D* rigidbody = reinterpret_cast<const Rigidbody2D*>(body->GetUserData().pointer);
    return rigidbody != nullptr ? rigidbody->GetGameObjectPtr()->GetTransform()->GetLocalScale()
                                : Vector3f(1.0f, 1.0f, 1.0f);
}
} // namespace

// Climbs from the object itself to the root and returns the nearest active body. The excluded one
// is passed over and the search goes on above it; null means that no body was found.
Rigidbody2D* FindRigidbody2DForCollider(GameObject& gameObject, const Rigidbody2D* excluded)
{
    for (Transform* transform = gameObject.GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        Rigidbody2D* body = FindOwnRigidbody2D(*transform->GetGameObjectPtr());
        if (body != nullptr && body != excluded && body->GetGameObjectPtr()->IsActive())
            return body;
    }
    return nullptr;
}

// Puts the smaller instance ID first, so the key does not depend on argument order: IDs 7 and 3
// give (3, 7) either way.
ColliderPairKey MakeColliderPairKey(const Collider2D& a, const Collider2D& b)
{
    const int32_t first = a.GetInstanceID();
    const int32_t second = b.GetInstanceID();
    return first < second ? ColliderPairKey(first, second) : ColliderPairKey(second, first);
}

Collider2D::Collider2D(MemoryLabel label) : Behaviour(label)
{
    m_CachedPoseMatrix.SetIdentity();
}

Collider2D::~Collider2D()
{
    DestroyShapes(false);
}

void Collider2D::InitializeClass()
{
    // Without a built message registry the messages have no index to register under.
    if (kOnTransformChanged.messageID < 0)
        return;
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleCollider2DTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnLayersChanged, &HandleCollider2DLayersChanged, 0);
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &HandleCollider2DDidAddComponent, ClassID::Component);
    RegisterMessageHandler(kClassID, kOnDidRemoveComponent, &HandleCollider2DDidRemoveComponent, ClassID::Component);
}

void Collider2D::AddToManager()
{
    RecreateShapes(false, nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyShapes(false);
}

// Reads the first fixture only, which relies on all fixtures of a collider being on one body.
b2Body* Collider2D::GetBody() const
{
    return m_Shapes.empty() ? nullptr : m_Shapes.front()->GetBody();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    b2Body* body = GetBody();
    // A static body counts as no attachment, so a collider on one reports null here even though
    // GetBody returns it.
    if (body == nullptr || body->GetType() == b2_staticBody)
        return nullptr;
    return reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
}

// The point is in world space, as Box2D's TestPoint expects. An inactive object or a collider
// without shapes contains no point.
bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    for (const b2Fixture* shape : m_Shapes)
    {
        if (shape->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

// An inactive object just loses its shapes. Otherwise the old ones always go, and new ones are
// made only if the collider is enabled. Contacts are marked as recreated only when the caller asks
// for it and new shapes will follow.
void Collider2D::RecreateShapes(bool notify, void* argument)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        DestroyShapes(false);
        return;
    }
    DestroyShapes(GetEnabled() && notify);
    if (GetEnabled())
        CreateShapes(argument);
}

void Collider2D::DestroyShapes(bool recreating)
{
    if (!m_Shapes.empty())
    {
        // The state is set before the fixtures go, because Box2D reports the end of touching
        // contacts from within DestroyFixture, and the listener needs to know by then whether the
        // shapes are coming back.
        if (Physics2DWorld* holder = Physics2DWorld::Get())
            holder->GetListener().SetColliderContactsState(*this, recreating ? ContactRecord2D::kRecreated
                                                                             : ContactRecord2D::kNone);
        for (b2Fixture* shape : m_Shapes)
            shape->GetBody()->DestroyFixture(shape);
        m_Shapes.clear();
    }
    // Reset even when there were no shapes, so that no pose of destroyed shapes is left for a
    // later comparison.
    m_CachedPoseMatrix.SetIdentity();
}

void Collider2D::RefilterShapes()
{
    for (b2Fixture* shape : m_Shapes)
        shape->Refilter();
}

Collider2D* Collider2D::OfShape(b2Fixture& shape)
{
    return reinterpret_cast<Collider2D*>(shape.GetUserData().pointer);
}

void Collider2D::AddShape(b2Fixture* shape)
{
    // Stored as a Collider2D pointer, the type that OfShape casts back to; both sides must use the
    // same type because the integer keeps no type information.
    shape->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
    shape->SetRestitutionThreshold(GetPhysics2DTuning().velocityThreshold);
    m_Shapes.push_back(shape);
}

void Collider2D::CachePose(const Matrix4x4f& pose, const Vector3f& bodyScale)
{
    m_CachedPoseMatrix = pose;
    m_CachedBodyScale = bodyScale;
}

void Collider2D::OnTransformChanged(int changeMask)
{
    const Physics2DManager* module = GetPhysics2DModule();
    if (!IsAddedToManager() || (module != nullptr && !module->GetTransformMessagesEnabled()))
        return;
    if (changeMask & kParentChanged)
    {
        // A new parent forces a rebuild only if it changes the body in charge. Otherwise the pose
        // comparison below decides.
        if (FindRigidbody2DForCollider(*GetGameObjectPtr(), nullptr) != GetAttachedRigidbody())
        {
            RecreateShapes(true, nullptr);
            return;
        }
    }
    Matrix4x4f pose;
    b2Body* body = ComputePoseRelativeToBody(pose, nullptr);
    if (body == nullptr)
        return;
    // The body's scale is compared on its own, since a change to it can leave the relative pose as
    // it was.
    const Vector3f scale = BodyScale(body);
    const Vector3f scaleChange = scale - m_CachedBodyScale;
    if (std::fabs(scaleChange.x) <= kPoseTolerance && std::fabs(scaleChange.y) <= kPoseTolerance &&
        std::fabs(scaleChange.z) <= kPoseTolerance &&
        MatricesApproximatelyEqual(pose, m_CachedPoseMatrix, kPoseTolerance))
        return;
    if (changeMask & (kPositionChanged | kRotationChanged | kScaleChanged))
        RecreateShapes(true, nullptr);
}

// Finds the body for the shapes and writes the collider's matrix relative to it. Null means there
// is no world, and pose is then left untouched.
b2Body* Collider2D::ComputePoseRelativeToBody(Matrix4x4f& pose, const Rigidbody2D* excluded) const
{
    Physics2DWorld* holder = Physics2DWorld::Get();
    if (holder == nullptr)
        return nullptr;
    const Transform& own = *GetGameObjectPtr()->GetTransform();
    const Matrix4x4f world = own.GetLocalToWorldMatrix();

    Rigidbody2D* body = FindOwnRigidbody2D(*GetGameObjectPtr());
    if (IsUsableBody(body, excluded))
    {
        // On its own body the collider keeps its offset-free pose, turned back
        // by the body's twist, which the library body carries.
        Matrix4x4f unturn;
        // Without this the turn would count twice: for an object turned 30 degrees about Z, the
        // body already carries the 30, so -30 is applied to the matrix.
        unturn.SetTR(Vector3f(), RotationAboutZ(-TwistAngle(own.GetRotation())));
        MultiplyMatrices4x4(unturn, world, pose);
        return body->GetBody();
    }
    for (const Transform* parent = own.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        body = FindOwnRigidbody2D(*parent->GetGameObjectPtr());
        // An inactive, excluded or not yet created body does not end the search; a parent further
        // up may still serve.
        if (!IsUsableBody(body, excluded))
            continue;
        Vector3f position;
        Quaternionf rotation;
        parent->GetPositionAndRotation(position, rotation);
        Matrix4x4f toBody;
        // Undoes only the body's position and twist, so scale stays in the pose. For an unturned
        // body at (5, 0), a collider at (7, 1) gets (2, 1).
        toBody.SetTRInverse(position, RotationAboutZ(TwistAngle(rotation)));
        MultiplyMatrices4x4(toBody, world, pose);
        return body->GetBody();
    }
    // With no body found, the shapes go on the ground body and their pose is the world matrix as
    // it stands.
    pose = world;
    return holder->GetGroundBody();
}
