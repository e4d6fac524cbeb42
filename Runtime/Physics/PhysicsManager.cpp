#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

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
    : GlobalGameManager(label), m_LayerCollisionMatrix(kLayerCount, kAllLayersCollide, label)
{
}

void PhysicsManager::Reset()
{
    if (!IsPhysicsKitLoaded())
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayersCollide);
    m_SolverIterationCount = kDefaultSolverIterationCount;
}

bool PhysicsManager::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ErrorString(Format("layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return false;
    }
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
        SetDefaultContactOffset(contactOffset);
    }

    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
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
