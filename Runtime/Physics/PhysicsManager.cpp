/*
 * Holds the physics settings and applies them to the kit's scene, and keeps the body lists and
 * queues that the simulation step works on. The constructor hooks the manager up as the scene's
 * event receiver, AwakeAfterLoad pushes the loaded settings, and CleanupBeforeDelete undoes the
 * link. A flag for a loaded kit guards several settings, so that without a kit, reading still
 * consumes their stored values but leaves the fields alone.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include "Platform/Physics/PhysicsKit.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr uint32_t kSettingMetaFlags = 0x800;
constexpr uint32_t kMatrixMetaFlags = 0x1;
constexpr uint32_t kAllLayersCollide = 0xFFFFFFFFu;
constexpr int kLastVersionWithRaycastsHitTriggers = 1;

bool gPhysicsKitLoaded = false;
} // namespace

bool IsPhysicsKitLoaded()
{
    return gPhysicsKitLoaded;
}

void SetPhysicsKitLoaded(bool loaded)
{
    gPhysicsKitLoaded = loaded;
}

PhysicsManager::PhysicsManager(MemoryLabel label)
    : GlobalGameManager(label), m_LayerCollisionMatrix(kLayerCount, kAllLayersCollide, label),
      m_ColliderClassIDs(label), m_TriggerEvents(label), m_CollisionRecords(label), m_BrokenJoints(label),
      m_InterpolatedBodies(label)
{
    m_RaycastResults.reserve(kRaycastTouchBufferSize);
    m_RigidbodyClassLinked = FindClassRecord(Rigidbody::kClassID) != nullptr;
    // Without a scene the manager still holds settings, but it is not hooked up for events here
    // and its collider class list stays empty.
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    ApplyDefaultMaterial();
    scene->SetSimulationEventCallback(this);
    std::vector<int> colliderClasses;
    FindAllDerivedClasses(Collider::kClassID, colliderClasses, true);
    m_ColliderClassIDs.assign(colliderClasses.begin(), colliderClasses.end());
}

void PhysicsManager::CleanupBeforeDelete()
{
    m_InterpolatedBodies.clear();
    for (dynamic_array<Rigidbody*>& list : m_BodyLists)
        list.clear();
    // Records of a step that never dispatched them would leak.
    for (Collision* record : m_CollisionRecords)
        delete record;
    m_CollisionRecords.clear();
    // Only this manager's own link: deleting a stray one must not silence the
    // events of the manager in the context.
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene != nullptr && scene->GetSimulationEventCallback() == this)
        scene->SetSimulationEventCallback(nullptr);
    GlobalGameManager::CleanupBeforeDelete();
}

void PhysicsManager::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    scene->SetGravity({m_Gravity.x, m_Gravity.y, m_Gravity.z});
    scene->SetBounceThresholdVelocity(m_BounceThreshold);
    if (GetPhysicsManager() != nullptr)
        ApplyDefaultMaterial();
}

void PhysicsManager::Reset()
{
    if (!IsPhysicsKitLoaded())
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayersCollide);
    m_SolverIterationCount = kDefaultSolverIterationCount;
    m_TriggerStayPairs.clear();
    m_SilentTriggerPairs.clear();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    m_CachedDefaultMaterial = m_DefaultMaterial;
    PhysicsKitPhysics* physics = GetKitPhysics();
    PhysicsKitMaterial* kitMaterial = nullptr;
    // The first material the kit lists serves as the default one, so its values are changed in
    // place instead of making another.
    if (physics == nullptr || physics->GetMaterials(&kitMaterial, 1, 0) == 0)
        return;
    if (m_CachedDefaultMaterial != nullptr)
    {
        m_CachedDefaultMaterial->CopyToKitMaterial(kitMaterial);
        return;
    }
    // The values a new PhysicMaterial starts with.
    kitMaterial->SetDynamicFriction(0.6f);
    kitMaterial->SetStaticFriction(0.6f);
    kitMaterial->SetRestitution(0.0f);
}

void PhysicsManager::AddSimulatedBody(Rigidbody& body, int list)
{
    // Out-of-range lists are pulled to the nearest one: -1 goes to the first, anything past the
    // end to the last.
    m_BodyLists[std::clamp(list, 0, kBodyListCount - 1)].push_back(&body);
}

void PhysicsManager::RemoveSimulatedBody(Rigidbody& body)
{
    // The body's list is not recorded here, so each one is searched. The removal keeps the order
    // of the other bodies, and a body that is in no list changes nothing.
    for (dynamic_array<Rigidbody*>& list : m_BodyLists)
        list.erase(std::remove(list.begin(), list.end(), &body), list.end());
}

void PhysicsManager::AddInterpolatedBody(RigidbodyInterpolationNode& node)
{
    // Holds the node's address, so a node has to be removed before it is destroyed.
    m_InterpolatedBodies.push_back(&node);
}

void PhysicsManager::RemoveInterpolatedBody(RigidbodyInterpolationNode& node)
{
    m_InterpolatedBodies.erase(std::remove(m_InterpolatedBodies.begin(), m_InterpolatedBodies.end(), &node),
                               m_InterpolatedBodies.end());
}

void PhysicsManager::QueuePendingReport(const char* message, Object* object)
{
    // Keeps the instance ID, 0 for no object, so that a report does not hold on to a pointer to an
    // object destroyed in the meantime.
    m_PendingReports.emplace_back(message, object != nullptr ? object->GetInstanceID() : 0);
}

bool PhysicsManager::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    // The check comes before the indexing and the shift, which need layers in range. A refused
    // pair is reported and counts as colliding.
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ErrorString(Format("layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return false;
    }
    // A set bit means the layers collide. With word 3 at 0xFFFFFFDF, bit 5 is clear and the answer
    // for (3, 5) is true. Just layerA's word is read, so (5, 3) gives the same answer only if word
    // 5 agrees.
    return (m_LayerCollisionMatrix[size_t(layerA)] & (1u << layerB)) == 0;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (!IsPhysicsKitLoaded())
        return;
    // Written so that NaN is refused as well.
    if (!(offset > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

template<class TransferFunction>
void PhysicsManager::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity", kSettingMetaFlags | kMetaVectorValue);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kSettingMetaFlags);
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", kSettingMetaFlags);

    // This and the next two values go through locals, so that reading takes them from the stored
    // data in any case, yet changes the fields just with a kit loaded.
    float sleepThreshold = m_SleepThreshold;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    float contactOffset = m_DefaultContactOffset;
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    int32_t solverIterationCount = m_SolverIterationCount;
    transfer.Transfer(solverIterationCount, "m_SolverIterationCount");
    if constexpr (TransferFunction::IsReading())
    {
        if (IsPhysicsKitLoaded())
        {
            m_SleepThreshold = sleepThreshold;
            m_SolverIterationCount =
                std::clamp(solverIterationCount, kMinSolverIterationCount, kMaxSolverIterationCount);
        }
        // Makes its own check for the kit, and refuses a stored offset that is zero, negative or
        // NaN, keeping the present one.
        SetDefaultContactOffset(contactOffset);
    }

    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    // Data of version 1 and older has this setting under another name; it is read into the same
    // field. Transfer types that cannot tell a stored version leave this out at compile time.
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastVersionWithRaycastsHitTriggers); })
    {
        if (transfer.IsStoredVersionAtMost(kLastVersionWithRaycastsHitTriggers))
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    }
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMatrixMetaFlags);
    // The layer query indexes a word per layer: stored matrices of another
    // size are completed with layers that collide.
    if constexpr (TransferFunction::IsReading())
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayersCollide);
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)
