#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Input/CollisionReport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/IRaycast.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Collider;
class PhysicMaterial;
class Rigidbody;
class SkinnedMeshRenderer;

// Whether the physics kit came up. The scene lifecycle sets it; the settings
// bound to the kit (sleep threshold, contact offset, solver iterations) are
// only taken while it is loaded.
bool IsPhysicsKitLoaded();
void SetPhysicsKitLoaded(bool loaded);

// A trigger pair's touch the kit reported: 4 found, 16 lost.
struct TriggerEvent
{
    uint32_t status = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// A touching trigger pair, keyed by (trigger shape, other shape).
struct TriggerPairKey
{
    PhysicsKitShape* trigger = nullptr;
    PhysicsKitShape* other = nullptr;
    friend bool operator<(const TriggerPairKey& a, const TriggerPairKey& b)
    {
        return a.trigger != b.trigger ? a.trigger < b.trigger : a.other < b.other;
    }
};

struct TriggerPairEntry
{
    uint8_t flags = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// A touching pair as the kit reported it: the events (4 touch found, 8 touch
// persists, 16 touch lost) and the report the two sides are told, which
// points into the record's own contacts.
struct Collision
{
    uint32_t events = 0;
    CollisionReport report;
    dynamic_array<CollisionContact> contacts{kMemPhysics};
};

// A body whose transform is interpolated or extrapolated between fixed steps.
struct RigidbodyInterpolationNode
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body = nullptr;
    // A script placed the body since the last fixed step.
    uint8_t movedThisFrame = 0;
};

// The project's 3D physics settings: gravity, default material, thresholds,
// solver iterations, the trigger behaviour of queries and the 32 x 32 layer
// collision matrix. It is also the kit's event callback, and keeps what the
// simulation step fills and drains: trigger and contact events, broken
// joints and the bodies whose transforms follow the kit's actors.
class PhysicsManager : public GlobalGameManager, public PhysicsKitSimulationEventCallback
{
public:
    DECLARE_CLASS_CONSTANTS(PhysicsManager)

    static constexpr int kLayerCount = 32;
    static constexpr int kDefaultSolverIterationCount = 6;
    static constexpr int kMinSolverIterationCount = 1;
    static constexpr int kMaxSolverIterationCount = 100;

    static constexpr int kBodyListCount = 64;
    // Kit hits RaycastAll takes in at a time; it returns any number.
    static constexpr uint32_t kRaycastTouchBufferSize = 128;

    // With a kit: applies the default material, becomes the scene's event
    // callback and records the collider classes.
    explicit PhysicsManager(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void Reset() override;

    // Class callbacks: bring the kit and its scene up with the player-loop
    // hooks, and take them down.
    static void InitializeClass();
    static void CleanupClass();

    // The simulation: one step of the fixed time step, the interpolation
    // after the fixed steps, and the restore before the first of them.
    void FixedUpdate();
    void Interpolate();
    void RestoreInterpolatedTransforms();
    // Once a frame: skins the cloth-driven meshes into their cloths,
    // simulates the cloth scene and writes the cloths back into them.
    void UpdateCloth();
    // After a scene unload: a scene left without actors is made anew with the
    // current settings.
    void RecreateSceneIfEmpty();
    void SetTransformMessagesEnabled(bool enabled);
    void ApplyDefaultMaterial();
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }
    double GetSimulatedTime() const { return m_SimulatedTime; }

    // Bodies written back after each step (lists 0 to 63, in order) and
    // interpolated between steps; the bodies add and remove themselves.
    void AddSimulatedBody(Rigidbody& body, int list);
    void RemoveSimulatedBody(Rigidbody& body);
    void AddInterpolatedBody(RigidbodyInterpolationNode& node);
    void RemoveInterpolatedBody(RigidbodyInterpolationNode& node);
    // An error printed with the object's hierarchy at the start of the next step.
    void QueuePendingReport(const char* message, Object* object);

    // The kit's reports, during FetchResults.
    void OnConstraintBreak(PhysicsKitConstraintInfo* constraints, uint32_t count) override;
    void OnWake(PhysicsKitActor** actors, uint32_t count) override;
    void OnSleep(PhysicsKitActor** actors, uint32_t count) override;
    void OnContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                   uint32_t count) override;
    void OnTrigger(PhysicsKitTriggerPair* pairs, uint32_t count) override;

    // The dispatch after each step, with immediate destruction forbidden.
    void ProcessTriggerEvents();
    void ProcessTriggerStays();
    void ProcessCollisions();
    void ProcessJointBreaks();

    // True when layers a and b do not collide. Layers outside 0..31 are
    // reported and answer false (they collide).
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    const Vector3f& GetGravity() const { return m_Gravity; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // Values of zero or less are reported and ignored; nothing happens without a kit.
    void SetDefaultContactOffset(float offset);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    PPtr<PhysicMaterial> GetDefaultMaterial() const { return m_DefaultMaterial; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // Scene queries along the ray (unit direction) up to maxDistance, on the
    // layers of the mask, treating triggers as triggerInteraction says (0 by
    // m_QueriesHitTriggers, 1 ignore, 2 hit). Raycast: the closest hit, false
    // when there is none. RaycastAll: every hit in the kit's order, in an
    // array the next call replaces.
    bool Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction, RaycastHit& hit, float maxDistance);
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerInteraction,
                                                float maxDistance);

private:
    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = 0.01f;
    float m_BounceThreshold = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    int32_t m_SolverIterationCount = kDefaultSolverIterationCount;
    // Bit b of word a set: layers a and b collide. Always 32 words.
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

    bool m_TransformMessagesEnabled = true;
    bool m_RigidbodyClassLinked = false;
    PhysicMaterial* m_CachedDefaultMaterial = nullptr;
    double m_SimulatedTime = 0.0;
    dynamic_array<int> m_ColliderClassIDs;
    dynamic_array<TriggerEvent> m_TriggerEvents;
    dynamic_array<Collision*> m_CollisionRecords;
    dynamic_array<InstanceID> m_BrokenJoints;
    dynamic_array<RigidbodyInterpolationNode*> m_InterpolatedBodies;
    dynamic_array<Rigidbody*> m_BodyLists[kBodyListCount];
    // Message and object of each queued report.
    std::vector<std::pair<std::string, InstanceID>> m_PendingReports;
    std::map<TriggerPairKey, TriggerPairEntry> m_TriggerStayPairs;
    std::map<TriggerPairKey, TriggerPairEntry> m_SilentTriggerPairs;
    dynamic_array<RaycastHit> m_RaycastResults{kMemPhysics};
    // The renderers the cloth hook skinned this frame.
    std::vector<SkinnedMeshRenderer*> m_ClothSkinningRenderers;
    PhysicsKitRaycastHit m_RaycastTouchBuffer[kRaycastTouchBufferSize];
};

inline PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetManagerFromContext(ManagerContext::kPhysicsManager));
}
