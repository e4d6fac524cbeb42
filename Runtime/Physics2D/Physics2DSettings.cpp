/*
 * Holds the project's 2D physics settings and passes them on to the simulation. Values start from
 * SetDefaults, may be replaced by Serialize and are brought into range by CheckConsistency.
 * AwakeAfterLoad then sends gravity to the world and the remaining tuning to a shared struct that
 * other code reads through GetPhysics2DTuning. The class callbacks also own the lifetime of the
 * physics world, which is created and destroyed with this class. A matrix of bits records which
 * layers collide.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <box2d/b2_body.h>

#include <algorithm>

namespace
{
constexpr uint32_t kMatrixMetaFlags = 0x1;
constexpr uint32_t kAllLayersCollide = 0xFFFFFFFFu;
constexpr int kLastVersionWithRaycastFlags = 1;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinTuningValue = 0.0001f;
constexpr float kMaxTuningValue = 1000000.0f;

// One copy serves the whole program. ApplyToLibrary fills it, with angles in radians where the
// settings keep degrees.
Physics2DTuning gTuning;

// NaN becomes the lower bound, so the library never receives it.
void ClampTuningValue(float& value, float upper = kMaxTuningValue)
{
    // Zero and negative values also rise to 0.0001, while 2000000 drops to the default upper bound
    // of 1000000.
    value = value >= kMinTuningValue ? std::min(value, upper) : kMinTuningValue;
}
} // namespace

const Physics2DTuning& GetPhysics2DTuning()
{
    // The reference is to the shared struct, so a caller that keeps it sees later changes.
    return gTuning;
}

// The matrix has one 32-bit word per layer, and a set bit means the two layers collide; at first
// all of them do.
Physics2DSettings::Physics2DSettings(MemoryLabel label)
    : GlobalGameManager(label), m_LayerCollisionMatrix(kLayerCount, kAllLayersCollide, label)
{
    SetDefaults();
}

void Physics2DSettings::InitializeClass()
{
    GetGlobalCallbacks().oldSceneObjectsGone.Register(&Physics2DWorld::RecreateIfEmpty);
    Physics2DWorld::Create();
}

void Physics2DSettings::CleanupClass()
{
    // The callback goes before the world does, so it cannot run after the world has been
    // destroyed.
    GetGlobalCallbacks().oldSceneObjectsGone.Unregister(&Physics2DWorld::RecreateIfEmpty);
    Physics2DWorld::Destroy();
}

// Leaves the layer matrix alone; the constructor and Reset fill that themselves. The angular
// correction, rotation speed and angular sleep tolerance are in degrees.
void Physics2DSettings::SetDefaults()
{
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
}

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    SetDefaults();
    ApplyToLibrary();
    // Clearing first matters: resize alone would keep the existing words and so the old layer
    // choices.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayersCollide);
}

void Physics2DSettings::CheckConsistency()
{
    // At least one iteration of each solver pass is kept.
    m_VelocityIterations = std::max(m_VelocityIterations, 1);
    m_PositionIterations = std::max(m_PositionIterations, 1);
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                         &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
                         &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        ClampTuningValue(*value);
    // This value has a much lower ceiling than the others: 5 becomes 1.
    ClampTuningValue(m_MinPenetrationForPenalty, 1.0f);
}

void Physics2DSettings::AwakeAfterLoad(int mode)
{
    // The base class runs first, then the loaded values are pushed out, because loading alone
    // changes only the fields.
    GlobalGameManager::AwakeAfterLoad(mode);
    ApplyGravity();
    ApplyToLibrary();
}

void Physics2DSettings::ApplyGravity() const
{
    Physics2DWorld* holder = Physics2DWorld::Get();
    if (holder == nullptr)
        return;
    holder->SetGravity(m_Gravity);
    // Without gravity there is no new pull to react to, so sleeping bodies are left asleep.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // Box2D does not move sleeping bodies, so they would hang where they are under a new gravity
    // until something else woke them. Static and kinematic bodies, and those with a gravity scale
    // of 0, are not affected by gravity and are skipped.
    for (b2Body* body = holder->GetWorld().GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // Waking also starts the body's time to sleep again.
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    // The check protects both the word index and the bit shift below.
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        // Reported as an error without a file name or line.
        ReportMessage(
            Format("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str(),
            0, "", 0, kLogModeError);
        // An invalid layer is answered as not ignored, after the error has been reported.
        return false;
    }
    // A clear bit means ignored: if the word of layer 2 is 0xFFFFFFF7, bit 3 is clear and the pair
    // (2, 3) is ignored. Only layerA's word is read, so (2, 3) and (3, 2) agree only while both
    // words hold the same choice.
    return (m_LayerCollisionMatrix[size_t(layerA)] & (1u << layerB)) == 0;
}

void Physics2DSettings::ApplyToLibrary() const
{
    gTuning.linearSlop = m_MinPenetrationForPenalty;
    gTuning.velocityThreshold = m_VelocityThreshold;
    gTuning.maxLinearCorrection = m_MaxLinearCorrection;
    // The default of 8 degrees becomes about 0.14 radians.
    gTuning.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    gTuning.maxTranslation = m_MaxTranslationSpeed;
    // Squares are stored next to the limits and must change with them: a limit of 100 is stored
    // with 10000.
    gTuning.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    gTuning.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    // The square is taken from the radian value, so 360 degrees gives about 6.283 and then 39.48.
    gTuning.maxRotationSquared = gTuning.maxRotation * gTuning.maxRotation;
    gTuning.baumgarte = m_BaumgarteScale;
    gTuning.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    gTuning.timeToSleep = m_TimeToSleep;
    gTuning.linearSleepTolerance = m_LinearSleepTolerance;
    gTuning.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
    // The library has its other tuning values compiled in; the velocity
    // threshold is each fixture's own.
    if (Physics2DWorld* holder = Physics2DWorld::Get())
        holder->ApplyVelocityThreshold(m_VelocityThreshold);
}

template<class TransferFunction>
void Physics2DSettings::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    // Raise this number when the stored layout changes; the test further down relies on it to
    // recognise older data.
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity", kMetaVectorValue);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    // The branch is compiled only for transfer types that can tell the stored version; the others
    // have no such method.
    if constexpr (requires { transfer.IsStoredVersionAtMost(kLastVersionWithRaycastFlags); })
    {
        // Version 1 data has these two flags under their raycast names, so they are read again
        // from there. Newer data got them from the transfers above.
        if (transfer.IsStoredVersionAtMost(kLastVersionWithRaycastFlags))
        {
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
            transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
        }
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // The flags before this may end off a word boundary, so the stream is aligned before the
    // matrix words.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMatrixMetaFlags);
    // The layer query indexes a word per layer: stored matrices of another
    // size are completed with layers that collide.
    if constexpr (TransferFunction::IsReading())
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayersCollide);
}

IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)
