#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class PhysicMaterial;

// The physic material class is not built yet: its reference type name is
// written out here.
template<>
inline const char* PPtrTypeString<PhysicMaterial>()
{
    return "PPtr<PhysicMaterial>";
}

// Whether the physics kit came up. The scene lifecycle sets it; the settings
// bound to the kit (sleep threshold, contact offset, solver iterations) are
// only taken while it is loaded.
bool IsPhysicsKitLoaded();
void SetPhysicsKitLoaded(bool loaded);

// The project's 3D physics settings: gravity, default material, thresholds,
// solver iterations, the trigger behaviour of queries and the 32 x 32 layer
// collision matrix.
class PhysicsManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(PhysicsManager)

    static constexpr int kLayerCount = 32;
    static constexpr int kDefaultSolverIterationCount = 6;
    static constexpr int kMinSolverIterationCount = 1;
    static constexpr int kMaxSolverIterationCount = 100;

    explicit PhysicsManager(MemoryLabel label);

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;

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
};

inline PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetManagerFromContext(ManagerContext::kPhysicsManager));
}
