#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class PhysicsMaterial2D;

// The 2D physics material class is not built yet: its reference type name is
// written out here.
template<>
inline const char* PPtrTypeString<PhysicsMaterial2D>()
{
    return "PPtr<PhysicsMaterial2D>";
}

// The 2D physics library's tuning values. The library has them compiled in:
// only the velocity threshold reaches it, as each fixture's restitution
// threshold; the others are kept for the settings' readers. Until the
// settings are applied they hold the library's own values, so shapes made
// before that get the library's threshold. Angles are in radians.
struct Physics2DTuning
{
    float linearSlop = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 157.07964f;
    float maxRotationSquared = 24674.012f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.034906588f;
};

const Physics2DTuning& GetPhysics2DTuning();

// The project's 2D physics settings: gravity, the default 2D material, solver
// iterations, the library's tuning values, the trigger and start-inside
// behaviour of 2D queries, whether contact messages that change colliders
// stop the contact's other messages, and the 32 x 32 layer collision matrix.
class Physics2DSettings : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(Physics2DSettings)

    static constexpr int kLayerCount = 32;

    explicit Physics2DSettings(MemoryLabel label);

    // Class set-up: registers the re-creation of a world that an unload left
    // empty, then creates the world, so it exists before the settings load.
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;

    // True when layers a and b do not collide. Layers outside 0..31 are
    // reported and answer false (they collide).
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Gives the world the gravity; unless it is (0, 0), every dynamic body
    // that gravity moves is woken, so resting bodies follow the new gravity.
    void ApplyGravity() const;
    // Writes the tuning values into the library.
    void ApplyToLibrary() const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    void SetDefaults();

    // Bit b of word a set: layers a and b collide. Always 32 words.
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    // Degrees, as are the rotation speed and the angular sleep tolerance.
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
};

inline Physics2DSettings* GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings*>(GetManagerFromContext(ManagerContext::kPhysics2DSettings));
}
