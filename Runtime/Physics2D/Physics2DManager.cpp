/*
 * Runs the fixed 2D physics step, carries its result into object transforms, and smooths those
 * transforms for the frames between steps. Simulate steps the Box2D world and writes body poses
 * back; InterpolateAt later blends or extends the poses that Simulate left in each body's node.
 * Both mute the transform messages while they write, so physics does not react to its own moves.
 * The body lists and component list hold plain pointers, so an entry must be removed before its
 * object dies. Ignored collider pairs are kept here too, as keys in a hash map.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Twist2D.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>

namespace
{
// Writes a pose into the body's transform while marked as physics' own write.
void WritePose(Rigidbody2D& body, const Pose2D& pose)
{
    // The flag is up only while SetPositionAndRotation runs, so code reached from that call can
    // tell this write from one made by the game. appliedPose is stored before the flag drops.
    InterpolationNode2D& node = body.m_Node;
    node.writingTransform = true;
    body.GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(pose.position, pose.rotation);
    node.appliedPose = pose;
    node.writingTransform = false;
}

// The rigid body's own handling of "OnTransformChanged", muted while the
// interpolation moves bodies.
void SetRigidbody2DTransformMessages(bool enabled)
{
    GetMessageHandlerRegistry().SetMessageHandled(kOnTransformChanged.messageID, Rigidbody2D::kClassID, enabled);
}
} // namespace

Physics2DManager* GetPhysics2DModule()
{
    // The cast relies on the registered module being a Physics2DManager; a null module stays null.
    return static_cast<Physics2DManager*>(GetPhysics2DManager());
}

Physics2DManager::Physics2DManager() : m_IgnoredPairs(0, kMemPhysics2D)
{
    // The two marker keys are set before the first pair goes in, and no real pair may produce
    // either of them.
    m_IgnoredPairs.SetEmptyKey(kEmptyColliderPairKey);
    m_IgnoredPairs.SetDeletedKey(kDeletedColliderPairKey);
    FindAllDerivedClasses(Collider2D::kClassID, m_ColliderClassIDs, true);
}

Physics2DManager::~Physics2DManager() = default;

void Physics2DManager::SetTransformMessagesEnabled(bool enabled)
{
    MessageHandlerRegistry& registry = GetMessageHandlerRegistry();
    for (int classID : m_ColliderClassIDs)
        registry.SetMessageHandled(kOnTransformChanged.messageID, classID, enabled);
    m_TransformMessagesEnabled = enabled;
}

void Physics2DManager::AddStepComponent(IPhysics2DStepComponent& component)
{
    // A component that is added twice is still stepped once per fixed step.
    if (std::find(m_StepComponents.begin(), m_StepComponents.end(), &component) == m_StepComponents.end())
        m_StepComponents.push_back(&component);
}

void Physics2DManager::RemoveStepComponent(IPhysics2DStepComponent& component)
{
    std::erase(m_StepComponents, &component);
}

void Physics2DManager::AddBody(Rigidbody2D& body, int list)
{
    // An out-of-range list is moved to the nearest end: -3 becomes 0 and 100 becomes 63.
    m_BodyLists[std::clamp(list, 0, kBodyListCount - 1)].push_back(&body);
    m_RebuildInterpolatedBodies = true;
}

// The body also leaves the interpolated set at once, because InterpolateAt may run before the next
// step rebuilds that set.
void Physics2DManager::RemoveBody(Rigidbody2D& body)
{
    for (std::vector<Rigidbody2D*>& bodies : m_BodyLists)
        std::erase(bodies, &body);
    std::erase(m_InterpolatedBodies, &body);
}

void Physics2DManager::Simulate()
{
    Physics2DWorld* holder = Physics2DWorld::Get();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    TimeManager* time = GetTimeManagerPtr();
    if (holder == nullptr || settings == nullptr || time == nullptr)
        return;
    const float deltaTime = time->GetFixedDeltaTime();

    // A step component may remove itself from the list.
    const std::vector<IPhysics2DStepComponent*> stepComponents = m_StepComponents;
    for (IPhysics2DStepComponent* component : stepComponents)
    {
        if (component->HasLibraryObject())
            component->FixedStep(deltaTime);
    }

    // The last step's pose becomes the previous one, which must happen before the write-back below
    // overwrites currentPose. With x at 1.0 after the last step and 1.5 after this one, the node
    // ends with 1.0 and 1.5. A body that sleeps through the step ends with two equal poses.
    for (Rigidbody2D* body : m_InterpolatedBodies)
    {
        if (!body->IsSimulated())
            continue;
        InterpolationNode2D& node = body->m_Node;
        node.poseValid = body->m_Interpolation != Rigidbody2D::kNoInterpolation;
        if (node.poseValid)
            node.previousPose = node.currentPose;
    }

    holder->GetWorld().Step(deltaTime, settings->GetVelocityIterations(), settings->GetPositionIterations());

    // Only the collider classes are muted here. The rigid body class still handles the message,
    // with writingTransform raised during the write.
    SetTransformMessagesEnabled(false);
    // The set is emptied here and refilled by the loop below, which skips bodies that are not
    // simulated.
    if (m_RebuildInterpolatedBodies)
        m_InterpolatedBodies.clear();
    for (std::vector<Rigidbody2D*>& bodies : m_BodyLists)
    {
        for (Rigidbody2D* body : bodies)
        {
            if (!body->IsSimulated())
                continue;
            body->ApplyPendingLinearState();
            body->ApplyPendingAngularState();
            // This comes before the sleep test so that sleeping bodies join the set as well.
            // Inserting at the front leaves the set in the reverse of the list order.
            if (m_RebuildInterpolatedBodies && body->m_Interpolation != Rigidbody2D::kNoInterpolation)
                m_InterpolatedBodies.insert(m_InterpolatedBodies.begin(), body);
            if (body->IsSleeping())
                continue;
            b2Body& library = *body->GetBody();
            // A NaN or infinite pose must not reach the transform, so the body is reset before its
            // position is read for the pose.
            if (!std::isfinite(library.GetPosition().x) || !std::isfinite(library.GetPosition().y) ||
                !std::isfinite(library.GetAngle()))
                body->ResetBody();
            Transform& transform = *body->GetGameObjectPtr()->GetTransform();
            Vector3f position;
            Quaternionf rotation;
            transform.GetPositionAndRotation(position, rotation);
            // The library knows only x and y, so the transform's own z is kept.
            Pose2D pose{Vector3f(library.GetPosition().x, library.GetPosition().y, position.z),
                        TwistTo(rotation, library.GetAngle())};
            WritePose(*body, pose);
            body->m_Node.currentPose = pose;
        }
    }
    m_RebuildInterpolatedBodies = false;
    // Collider handling is back on before contacts are reported, so a transform moved by a contact
    // handler is noticed as usual.
    SetTransformMessagesEnabled(true);

    // Contact messages may destroy objects: that waits until the report is over.
    const bool disabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    holder->GetListener().ReportContacts();
    // The earlier value is put back rather than false, so a caller that had already disabled
    // destruction keeps it disabled.
    SetDisableImmediateDestruction(disabled);
}

void Physics2DManager::Interpolate()
{
    if (m_InterpolatedBodies.empty())
        return;
    const TimeManager& time = GetTimeManager();
    // With the current time at 1.03 and the last fixed step at 1.02, elapsed is 0.01; for a 0.02
    // step that is halfway.
    InterpolateAt(float(time.GetCurTime()) - float(time.GetFixedTime()), time.GetFixedDeltaTime());
}

void Physics2DManager::InterpolateAt(float elapsed, float fixedDeltaTime)
{
    if (m_InterpolatedBodies.empty())
        return;
    SetTransformMessagesEnabled(false);
    SetRigidbody2DTransformMessages(false);
    // Limiting t to 0..1 keeps blended bodies between their two poses even when a frame comes
    // later than one full step.
    const float t = std::clamp(elapsed / fixedDeltaTime, 0.0f, 1.0f);
    for (Rigidbody2D* body : m_InterpolatedBodies)
    {
        const InterpolationNode2D& node = body->m_Node;
        if (!body->IsSimulated() || body->m_Interpolation == Rigidbody2D::kNoInterpolation || !node.poseValid ||
            body->IsSleeping())
            continue;
        Pose2D pose;
        if (body->m_Interpolation == Rigidbody2D::kInterpolate)
        {
            // Blending shows the body up to one step behind the simulation. With x going from 1 to
            // 2, and 0.005 elapsed of a 0.02 step, t is 0.25 and x is 2 * 0.25 + 1 * 0.75 = 1.25.
            pose.position = node.currentPose.position * t + node.previousPose.position * (1.0f - t);
            pose.rotation = Slerp(node.previousPose.rotation, node.currentPose.rotation, t);
        }
        else
        {
            // The other mode runs ahead of the simulation from the current pose, using elapsed
            // without the limit: 3 units per second for 0.01 seconds adds 0.03.
            const Vector2f velocity = body->GetLinearVelocity();
            pose.position = node.currentPose.position + Vector3f(velocity.x, velocity.y, 0.0f) * elapsed;
            // Degrees per second become radians: 90 for 0.01 seconds is 0.9 degrees, about 0.0157.
            // A turn rate of at most 1e-6 degrees per second leaves the rotation as it was.
            const float turn = body->GetAngularVelocityDegrees() * 0.017453292f * elapsed;
            pose.rotation = std::fabs(body->GetAngularVelocityDegrees()) > 1e-6f
                                ? RotationAboutZ(turn) * node.currentPose.rotation
                                : node.currentPose.rotation;
        }
        // Depth is taken from the live transform, so a z the game set since the last step survives
        // the interpolation.
        pose.position.z = body->GetGameObjectPtr()->GetTransform()->GetPosition().z;
        WritePose(*body, pose);
    }
    SetRigidbody2DTransformMessages(true);
    SetTransformMessagesEnabled(true);
}

System::Object* Physics2DManager::CreateCollision2D(const ContactRecord2D& record)
{
    return CollisionListener2D::CreateCollision2D(record);
}

bool Physics2DManager::IsPairIgnored(const Collider2D* a, const Collider2D* b) const
{
    // A collider never counts as ignoring itself, which matches IgnorePair refusing such a pair.
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.Find(MakeColliderPairKey(*a, *b)) != m_IgnoredPairs.end();
}

void Physics2DManager::IgnorePair(Collider2D& a, Collider2D& b, bool ignore)
{
    if (&a == &b)
        return;
    // Only the presence of the key counts; the stored true is never read.
    if (ignore)
        m_IgnoredPairs.Insert(MakeColliderPairKey(a, b), true);
    else
        m_IgnoredPairs.Erase(MakeColliderPairKey(a, b));
    // The library filters a pair when it meets; refiltering makes a pair
    // that already touches follow the change at the next step.
    a.RefilterShapes();
    b.RefilterShapes();
}
