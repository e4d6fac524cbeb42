/*
 * Ties one engine rigid body to one Box2D body: CreateBody makes it at the transform's pose, and
 * DestroyBody removes it and lets its colliders rebuild elsewhere. New velocities wait in m_Node
 * until ApplyPendingLinearState and ApplyPendingAngularState push them, and the getters prefer a
 * waiting value. Mass and constraints are coupled: for a dynamic body UpdateMass ends in
 * ApplyConstraints, which calls UpdateMass once more when fixed rotation flips. ResetBody needs an
 * existing body; the other methods tolerate a null one.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Twist2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr float kRadiansToDegrees = 57.29578f;

} // namespace

Rigidbody2D::Rigidbody2D(MemoryLabel label) : Component(label)
{
    m_Node.owner = this;
}

Rigidbody2D::~Rigidbody2D()
{
    DestroyBody();
}

// Does nothing when a body already exists or the world holder is gone. The component must already
// sit on a game object, since the start pose comes from its transform.
void Rigidbody2D::CreateBody()
{
    Physics2DWorld* holder = Physics2DWorld::Get();
    if (m_Body != nullptr || holder == nullptr)
        return;
    Transform& transform = *GetGameObjectPtr()->GetTransform();
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    definition.position.Set(position.x, position.y);
    definition.angle = TwistAngle(rotation);
    definition.linearDamping = m_LinearDrag;
    definition.angularDamping = m_AngularDrag;
    // The back pointer lets code that holds only the library body find this object.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    m_Body = holder->GetWorld().CreateBody(&definition);
    // All three poses start equal, so no pose left from an earlier body remains in the record.
    m_Node.currentPose = m_Node.previousPose = m_Node.appliedPose = Pose2D{position, rotation};
    m_Node.poseValid = false;
    // A body without fixtures still gets m_Mass here, and its constraints with it.
    UpdateMass();
    if (Physics2DManager* module = GetPhysics2DModule())
        module->AddBody(*this);
}

void Rigidbody2D::DestroyBody()
{
    if (m_Body == nullptr)
        return;
    if (Physics2DManager* module = GetPhysics2DModule())
        module->RemoveBody(*this);
    // The freeze joints go first: destroying the body would free them inside the library and leave
    // m_FreezeXJoint and m_FreezeYJoint dangling.
    ApplyConstraints(true);
    // The colliders on the body move their shapes elsewhere (a parent's body
    // or the ground) once this body is gone.
    std::vector<Collider2D*> colliders;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        Collider2D* collider = Collider2D::OfShape(*fixture);
        // A collider may own several fixtures, so each is listed once. The list is complete before
        // any shape is destroyed, because that changes the fixture list being walked.
        if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
            colliders.push_back(collider);
    }
    for (Collider2D* collider : colliders)
        collider->DestroyShapes(true);
    if (Physics2DWorld* holder = Physics2DWorld::Get())
        holder->GetWorld().DestroyBody(m_Body);
    // Cleared before the colliders rebuild, so GetBody cannot hand them the destroyed body.
    m_Body = nullptr;
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(true, nullptr);
}

bool Rigidbody2D::IsSimulated() const
{
    return m_Body != nullptr && m_Body->IsEnabled();
}

bool Rigidbody2D::IsSleeping() const
{
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::ApplyPendingLinearState()
{
    if (!m_Node.pendingVelocityDirty)
        return;
    // The flag is cleared even when there is no body, so a waiting velocity is then dropped.
    m_Node.pendingVelocityDirty = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_staticBody)
    {
        const Vector2f velocity = m_Node.pendingVelocity;
        // A zero velocity does not wake a sleeping body.
        if (velocity.x != 0.0f || velocity.y != 0.0f)
            m_Body->SetAwake(true);
        m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
    }
    m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::ApplyPendingAngularState()
{
    if (!m_Node.pendingAngularVelocityDirty)
        return;
    m_Node.pendingAngularVelocityDirty = false;
    if (m_Body == nullptr)
        return;
    // With fixed rotation the solver applies no angular impulses, but it would still integrate a
    // velocity set here, and the frozen body would turn.
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        if (m_Node.pendingAngularVelocity != 0.0f)
            m_Body->SetAwake(true);
        m_Body->SetAngularVelocity(m_Node.pendingAngularVelocity);
    }
    m_Body->SetAngularDamping(m_AngularDrag);
}

Vector2f Rigidbody2D::GetLinearVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    // A velocity set but not yet pushed reads back at once, before the library knows it.
    if (m_Node.pendingVelocityDirty)
        return m_Node.pendingVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

float Rigidbody2D::GetAngularVelocityDegrees() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // Both sources are in radians per second; a value of pi comes out as about 180.
    const float radians =
        m_Node.pendingAngularVelocityDirty ? m_Node.pendingAngularVelocity : m_Body->GetAngularVelocity();
    return radians * kRadiansToDegrees;
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    m_Node.pendingVelocity = velocity;
    m_Node.pendingVelocityDirty = true;
}

void Rigidbody2D::SetAngularVelocityRadians(float velocity)
{
    m_Node.pendingAngularVelocity = velocity;
    m_Node.pendingAngularVelocityDirty = true;
}

void Rigidbody2D::ResetBody()
{
    // Precondition: m_Body is not null.
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    // The freeze joints are the only joints this glue makes; they follow the
    // body's new centre.
    ApplyConstraints(false);
}

// Sums the shapes' mass, centre and inertia at their densities, then scales the inertia so that
// the total mass becomes m_Mass. A custom centre or inertia replaces the computed one.
void Rigidbody2D::UpdateMass()
{
    if (m_Body == nullptr)
        return;
    // The library's own reset first: it leaves the body's centre and velocity
    // consistent; the engine's rule then replaces mass, inertia and centre.
    m_Body->ResetMassData();
    if (m_Body->GetType() != b2_dynamicBody)
        return;
    float totalMass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        const Collider2D* collider = Collider2D::OfShape(*fixture);
        // A fixture without a collider still counts; zero density or an excluded collider leaves
        // it out.
        if (fixture->GetDensity() == 0.0f || (collider != nullptr && collider->m_ExcludedFromMass))
            continue;
        b2MassData data;
        fixture->GetShape()->ComputeMass(&data, fixture->GetDensity());
        totalMass += data.mass;
        center += data.mass * data.center;
        // ComputeMass gives the inertia about the body origin, so the shapes' values can simply be
        // added.
        inertia += data.I;
    }
    if (totalMass > 0.0f)
        center *= 1.0f / totalMass;
    else
        totalMass = 1.0f;

    b2MassData mass;
    mass.mass = m_Mass;
    if (m_Body->IsFixedRotation())
        mass.I = 0.0f;
    else if (inertia > 0.0f)
    {
        // About the centre of mass; SetMassData moves it back to the origin.
        inertia -= totalMass * b2Dot(center, center);
        // A 2 x 2 box of density 1 centred at (1, 0) has mass 4 and inertia 6.667 about the
        // origin. Less 4 * 1 that is 2.667, and with m_Mass 2 it becomes 2 / 4 * 2.667 = 1.333.
        mass.I = m_UseCustomInertia ? m_Inertia : (m_Mass / totalMass) * inertia;
    }
    else
        mass.I = m_UseCustomInertia ? m_Inertia : 1.0f;
    mass.center = m_UseCustomCenterOfMass ? b2Vec2(m_CenterOfMass.x, m_CenterOfMass.y) : center;
    // The library's SetMassData takes the inertia about the body origin.
    mass.I += mass.mass * b2Dot(mass.center, mass.center);
    m_Body->SetMassData(&mass);
    // The joints are anchored at the centre of mass, which may just have moved, so they are made
    // again.
    ApplyConstraints(false);
}

// Brings fixed rotation in line with the constraint bits, then destroys both freeze joints and,
// unless removeOnly is set, builds those the bits ask for.
void Rigidbody2D::ApplyConstraints(bool removeOnly)
{
    if (m_Body == nullptr)
        return;
    Physics2DWorld* holder = Physics2DWorld::Get();
    const bool fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    if (m_Body->IsFixedRotation() != fixedRotation)
    {
        // The library resets the mass to its own on this change: the engine's
        // rule is applied again, which comes back here.
        m_Body->SetFixedRotation(fixedRotation);
        if (!removeOnly)
        {
            // The nested call ends in ApplyConstraints with the flag now matching, so it handles
            // the joints and the recursion stops there.
            UpdateMass();
            return;
        }
    }
    for (b2Joint** joint : {&m_FreezeXJoint, &m_FreezeYJoint})
    {
        if (*joint != nullptr && holder != nullptr)
            holder->GetWorld().DestroyJoint(*joint);
        *joint = nullptr;
    }
    if (removeOnly || holder == nullptr)
        return;
    // The axis is the direction left free: a wheel joint holds the body across its axis, so
    // freezing x uses the y axis. Rotation stays free as well.
    const std::pair<int, b2Vec2> freezes[] = {{kFreezePositionX, b2Vec2(0.0f, 1.0f)},
                                              {kFreezePositionY, b2Vec2(1.0f, 0.0f)}};
    for (const auto& [bit, axis] : freezes)
    {
        if ((m_Constraints & bit) == 0)
            continue;
        b2WheelJointDef definition;
        definition.Initialize(holder->GetGroundBody(), m_Body, m_Body->GetWorldCenter(), axis);
        // Colliders without a rigid body have their shapes on the ground body; without this flag
        // the frozen body would pass through them.
        definition.collideConnected = true;
        definition.enableMotor = false;
        // A spring frequency of 0 is a stiffness of 0: the axis is free.
        definition.stiffness = 0.0f;
        definition.damping = 0.0f;
        b2Joint* joint = holder->GetWorld().CreateJoint(&definition);
        (bit == kFreezePositionX ? m_FreezeXJoint : m_FreezeYJoint) = joint;
    }
}

void Rigidbody2D::SetMass(float mass)
{
    m_Mass = mass;
    UpdateMass();
}

void Rigidbody2D::SetConstraints(int constraints)
{
    m_Constraints = constraints;
    // UpdateMass leads on to ApplyConstraints. Going from 0 to kFreezeRotation runs it twice: once
    // with the old flag, then again after the flip with no inertia.
    UpdateMass();
}
