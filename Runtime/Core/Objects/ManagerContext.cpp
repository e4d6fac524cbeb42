/*
 * Holds the one process-wide table of manager pointers and class IDs and gives access to it by
 * slot number, with no range check.
 */
#include "Runtime/Core/Objects/ManagerContext.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

namespace
{
// Zero-initialised static storage: every slot starts empty before any start-up code runs.
ManagerContext gManagerContext;
} // namespace

// Entries stand in the order of ManagerContext::Slot, because the slot number is the index: slot
// 21, kSceneSettings, reads "SceneSettings". A slot added in the middle of the enum needs its name
// at the same place here.
const char* const kManagerContextClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MoxtarManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshAreas",
    "Physics2DSettings",
    "OrvexAdsSettings",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "OrvexAnalyticsManager",
    "SceneSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

void ManagerContext::InitializeClassIDs()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        m_ManagerClassIDs[slot] = ClassNameToID(kManagerContextClassNames[slot]);
}

ManagerContext& GetManagerContext()
{
    return gManagerContext;
}

Object* GetManagerFromContext(int slot)
{
    return gManagerContext.m_Managers[slot];
}

Object* GetManagerPtrFromContext(int slot)
{
    return gManagerContext.m_Managers[slot];
}

// Overwrites the slot without destroying the manager it held; null empties the slot.
void SetManagerPtrInContext(int slot, Object* manager)
{
    gManagerContext.m_Managers[slot] = manager;
}

bool ManagerContextSlotIsSet(int slot)
{
    return gManagerContext.m_Managers[slot] != nullptr;
}
