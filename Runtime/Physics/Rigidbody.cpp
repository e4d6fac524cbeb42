/*
 * Creates, moves and releases the kit actor that simulates a body. Mass, kinematic and
 * interpolation settings are stored in the body first, so they hold without an actor and
 * CreateActor applies them later; poses and velocities go straight to the actor and are dropped
 * when there is none. Changes of mass or kinematic state run through UpdateMassDistribution, which
 * also renews the wheels' sprung masses and the constraints. ReleaseActor undoes it all, detaching
 * the manager, vehicle and colliders before the actor goes.
 */
#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitValues.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PhysicsVehicles.h"

#include "Platform/Physics/PhysicsKit.h"

#include <algorithm>
#include <cmath>

namespace
{
// A quaternion of length 0.995 is accepted, one of length 1.02 refused.
constexpr float kUnitLengthTolerance = 0.01f;
constexpr uint32_t kShapeBatch = 32;

// Whether the actor has a shape that takes contact responses (not a
// trigger). The shape list is read into scratch memory: up to 248 shapes on
// the stack, more from TempAlloc.
bool HasSolidShape(const PhysicsKitActor& actor)
{
    ScopedTempArray<PhysicsKitShape*> shapes(actor.GetNbShapes());
    const uint32_t count = actor.GetShapes(shapes.data(), uint32_t(shapes.size()));
    // Searches only the entries the actor filled in. An actor without shapes answers false, which
    // sends UpdateMassDistribution to its fallback.
    return std::any_of(shapes.begin(), shapes.begin() + count,
                       [](const PhysicsKitShape* shape) { return (shape->GetFlags() & kPhysicsKitShapeTrigger) == 0; });
}
} // namespace

Rigidbody::~Rigidbody()
{
    // Covers a body destroyed without having been deactivated. After Deactivate the actor is
    // already null and the colliders are not told again.
    ReleaseActor();
}

void Rigidbody::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
        CreateActor();
}

void Rigidbody::Deactivate(int mode)
{
    // Released before the base class deactivates, the reverse of the order in AwakeAfterLoad.
    ReleaseActor();
    Component::Deactivate(mode);
}

void Rigidbody::CreateActor()
{
    PhysicsKitPhysics* physics = GetKitPhysics();
    PhysicsKitScene* scene = GetPhysicsScene();
    PhysicsManager* manager = GetPhysicsManager();
    // An existing actor ends the call, so waking twice does not make a second one.
    if (m_Actor != nullptr || physics == nullptr || scene == nullptr || manager == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    // Needs a game object, which AwakeAfterLoad has checked.
    GetGameObjectPtr()->GetTransform()->GetPositionAndRotation(position, rotation);
    m_Actor = physics->CreateRigidDynamic({ToKit(rotation), ToKit(position)});
    if (m_Actor == nullptr)
        return;
    // Leads from the actor back to this body.
    m_Actor->userData = this;
    scene->AddActor(*m_Actor);
    m_Actor->SetSleepThreshold(manager->GetSleepThreshold());
    m_Actor->SetKinematic(m_IsKinematic);
    // The new actor has been given no shapes yet, so a dynamic body gets the fallback's unit
    // inertia here; the distribution has to be updated again once shapes are attached.
    UpdateMassDistribution();
    manager->AddSimulatedBody(*this, 0);
    if (m_Interpolate != kNoInterpolation && m_InterpolationNode == nullptr)
    {
        m_InterpolationNode = new RigidbodyInterpolationNode();
        m_InterpolationNode->body = this;
        // Starting from the current pose keeps the first interpolated frame from blending in from
        // the origin.
        m_InterpolationNode->previousPosition = position;
        m_InterpolationNode->previousRotation = rotation;
        manager->AddInterpolatedBody(*m_InterpolationNode);
    }
}

// May be called with parts already gone, since each pointer is tested and then cleared. The order
// matters: whatever refers to the actor lets go before it is released.
void Rigidbody::ReleaseActor()
{
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        manager->RemoveSimulatedBody(*this);
        // The node must leave the manager's list before it is deleted below.
        if (m_InterpolationNode != nullptr)
            manager->RemoveInterpolatedBody(*m_InterpolationNode);
    }
    delete m_InterpolationNode;
    m_InterpolationNode = nullptr;
    // Takes the vehicle off the update list and releases it; otherwise the next UpdateVehicles
    // would work on a vehicle without its actor.
    if (m_Vehicle != nullptr)
        RemoveVehicle(*m_Vehicle);
    m_Vehicle = nullptr;
    if (m_Actor == nullptr)
        return;
    PhysicsKitShape* shapes[kShapeBatch];
    // Reads 32 shapes at a time and stops at the first short batch: 33 shapes come as 32 and 1.
    // The start offset relies on the list staying unchanged, so ShapeReleased must not detach
    // shapes.
    for (uint32_t start = 0, count = kShapeBatch; count == kShapeBatch; start += kShapeBatch)
    {
        count = m_Actor->GetShapes(shapes, kShapeBatch, start);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Told while the actor still exists, so the collider can drop its shape pointer.
            // Shapes without a collider are passed over.
            if (auto* collider = static_cast<Collider*>(shapes[i]->userData))
                collider->ShapeReleased();
        }
    }
    m_Actor->Release();
    m_Actor = nullptr;
}

// Adds or removes the node only when crossing between none and some interpolation; a change from
// one interpolating mode to another keeps the node and its stored pose.
void Rigidbody::SetInterpolation(Interpolation mode)
{
    m_Interpolate = mode;
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Actor == nullptr || manager == nullptr)
        return;
    if (mode == kNoInterpolation && m_InterpolationNode != nullptr)
    {
        manager->RemoveInterpolatedBody(*m_InterpolationNode);
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
    }
    else if (mode != kNoInterpolation && m_InterpolationNode == nullptr)
    {
        const PhysicsKitTransform pose = m_Actor->GetGlobalPose();
        m_InterpolationNode = new RigidbodyInterpolationNode();
        m_InterpolationNode->body = this;
        m_InterpolationNode->previousPosition = FromKit(pose.p);
        m_InterpolationNode->previousRotation = FromKit(pose.q);
        manager->AddInterpolatedBody(*m_InterpolationNode);
    }
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    if (m_Actor != nullptr)
        UpdateMassDistribution();
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    m_Actor->SetKinematic(kinematic);
    // Going kinematic sets just the mass; coming back to dynamic rebuilds the inertia and applies
    // the constraints again.
    UpdateMassDistribution();
}

// Needs an actor, which SetPosition and SetRotation check. A null argument leaves that half of the
// pose as it is.
void Rigidbody::SetGlobalPose(const Vector3f* position, const Quaternionf* rotation)
{
    PhysicsKitTransform pose = m_Actor->GetGlobalPose();
    if (position != nullptr)
        pose.p = ToKit(*position);
    if (rotation != nullptr)
        pose.q = ToKit(*rotation);
    // A kinematic body's target is moved as well, or a target set earlier would pull it away from
    // the new pose at the next step.
    if (m_IsKinematic)
    {
        if (position != nullptr)
            MovePosition(*position);
        if (rotation != nullptr)
            MoveRotation(*rotation);
        m_State &= ~kStateSkipWriteBack;
    }
    else if (m_InterpolationNode != nullptr)
    {
        m_InterpolationNode->movedThisFrame = 1;
    }
    m_Actor->SetGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor != nullptr)
        SetGlobalPose(&position, nullptr);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    const float length = std::sqrt(Dot(rotation, rotation));
    // The separate finite test is needed because a NaN length makes the comparison false and would
    // pass as valid. A refused rotation leaves the body untouched, and is reported even without an
    // actor.
    if (!std::isfinite(length) || std::fabs(length - 1.0f) >= kUnitLengthTolerance)
    {
        ReportMessage("Rotation quaternions must be unit length.", 0, __FILE__, __LINE__, kLogModeError,
                      GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        SetGlobalPose(nullptr, &rotation);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f kept = velocity;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The X, Y and Z bits follow one another, so shifting by the axis picks the right one:
        // with Y frozen, (1, 2, 3) becomes (1, 0, 3).
        if (m_Constraints & (kFreezePositionX << axis))
            kept[axis] = 0.0f;
    }
    m_Actor->SetLinearVelocity(ToKit(kept), true);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f kept = velocity;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_Constraints & (kFreezeRotationX << axis))
            kept[axis] = 0.0f;
    }
    m_Actor->SetAngularVelocity(ToKit(kept), true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !m_AcceptsKinematicTargets)
        return;
    PhysicsKitTransform target;
    // Building on a target already set lets MovePosition and MoveRotation before the same step
    // combine, instead of the second undoing the first.
    if (!m_Actor->GetKinematicTarget(target))
        target = m_Actor->GetGlobalPose();
    target.p = ToKit(position);
    m_Actor->SetKinematicTarget(target);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !m_AcceptsKinematicTargets)
        return;
    PhysicsKitTransform target;
    // As in MovePosition, a position already asked for is kept and only the rotation replaced.
    if (!m_Actor->GetKinematicTarget(target))
        target = m_Actor->GetGlobalPose();
    target.q = ToKit(rotation);
    m_Actor->SetKinematicTarget(target);
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // No forces turn a kinematic body, so its inertia, centre of mass and constraints are left
    // alone.
    if (m_IsKinematic)
    {
        m_Actor->SetMass(m_Mass);
        return;
    }
    // The tests run left to right: the kit computes inertia only when it is automatic and a solid
    // shape exists. If it fails, control falls through to the plain values below.
    if (m_AutomaticInertia && HasSolidShape(*m_Actor) && m_Actor->SetMassAndUpdateInertia(m_Mass))
    {
        // Has to follow the new centre of mass, from which the wheel offsets are measured.
        if (m_Vehicle != nullptr)
            UpdateSprungMasses(*m_Vehicle, m_Mass);
        // Has to follow the new inertia, which overwrites the zeros that mark frozen axes.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    m_Actor->SetMass(m_Mass);
    PhysicsKitTransform massPose = m_Actor->GetCMassLocalPose();
    // The fallback puts the centre of mass at the actor's origin but keeps the rotation of the
    // mass frame.
    massPose.p = PhysicsKitVec3{};
    m_Actor->SetCMassLocalPose(massPose);
    // Also restores axes that an earlier ApplyConstraints set to 0, so an axis no longer frozen
    // turns again.
    m_Actor->SetMassSpaceInertiaTensor({1.0f, 1.0f, 1.0f});
    if (m_Constraints != 0)
        ApplyConstraints();
    if (m_Vehicle != nullptr)
        UpdateSprungMasses(*m_Vehicle, m_Mass);
}

// Holds the frozen axes at the transform's position and takes the rest from the actor. It works on
// the centre of mass and converts back to the actor's origin at the end.
void Rigidbody::ApplyConstraints()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Actor == nullptr || gameObject == nullptr)
        return;
    Vector3f transformPosition;
    Quaternionf transformRotation;
    gameObject->GetTransform()->GetPositionAndRotation(transformPosition, transformRotation);
    const PhysicsKitTransform pose = m_Actor->GetGlobalPose();
    const Quaternionf actorRotation = FromKit(pose.q);
    const PhysicsKitTransform massPose = m_Actor->GetCMassLocalPose();
    const Vector3f massOffset = FromKit(massPose.p);

    const Vector3f fromTransform = transformPosition + RotateVector(transformRotation, massOffset);
    Vector3f centre = FromKit(pose.p) + RotateVector(actorRotation, massOffset);
    Vector3f velocity = FromKit(m_Actor->GetLinearVelocity());
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_Constraints & (kFreezePositionX << axis))
        {
            // With X frozen, the transform at x = 0 and the actor drifted to 0.1, equal rotations
            // put the centre back by 0.1 while Y and Z stay.
            centre[axis] = fromTransform[axis];
            velocity[axis] = 0.0f;
        }
    }
    if (!m_IsKinematic)
        m_Actor->SetLinearVelocity(ToKit(velocity), false);

    if (m_Constraints & kFreezeRotation)
    {
        // The inertia tensor is given along the axes of the mass frame, so the angular velocity is
        // turned into that frame before single axes are cleared.
        const Quaternionf massFrame = actorRotation * FromKit(massPose.q);
        Vector3f angular = RotateVector(Conjugate(massFrame), FromKit(m_Actor->GetAngularVelocity()));
        Vector3f inertia = FromKit(m_Actor->GetMassSpaceInertiaTensor());
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            // An entry already at 0 is frozen, so repeated calls write nothing new.
            if ((m_Constraints & (kFreezeRotationX << axis)) && inertia[axis] > 0.0f)
            {
                inertia[axis] = 0.0f;
                angular[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed)
        {
            m_Actor->SetMassSpaceInertiaTensor(ToKit(inertia));
            if (!m_IsKinematic)
                m_Actor->SetAngularVelocity(ToKit(RotateVector(massFrame, angular)), false);
        }
    }

    PhysicsKitTransform corrected = pose;
    // Takes the offset off again to get from the centre of mass to the actor's origin. With no
    // position axis frozen this gives back the old position, apart from rounding.
    corrected.p = ToKit(centre - RotateVector(actorRotation, massOffset));
    m_Actor->SetGlobalPose(corrected, false);
}
