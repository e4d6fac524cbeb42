#pragma once

class Object;

// The global table of manager objects, by fixed slot. The pointers do not own
// the managers: managers are engine objects, and destroying one clears every
// slot that points to it.
struct ManagerContext
{
    enum Slot
    {
        kPlayerSettings = 0,
        kInputManager,
        kTagManager,
        kAudioManager,
        kScriptMapper,
        kMoxtarManager,
        kGraphicsSettings,
        kTimeManager,
        kDelayedCallManager,
        kPhysicsManager,
        kBuildSettings,
        kQualitySettings,
        kResourceManager,
        kNetworkManager,
        kMasterServerInterface,
        kNavMeshAreas,
        kPhysics2DSettings,
        kOrvexAdsSettings,
        kRuntimeInitializeOnLoadManager,
        kCloudWebServicesManager,
        kOrvexAnalyticsManager,
        kGlobalManagerCount,
        kSceneSettings = kGlobalManagerCount,
        kRenderSettings,
        kLightmapSettings,
        kNavMeshSettings,
        kManagerCount
    };

    // Resolves each slot's class name through the class registry (-1 when
    // this build has no such class). Called once all classes are registered.
    void InitializeClassIDs();

    Object* m_Managers[kManagerCount];
    int m_ManagerClassIDs[kManagerCount];
};

// The class name of each slot.
extern const char* const kManagerContextClassNames[ManagerContext::kManagerCount];

ManagerContext& GetManagerContext();
// slot must be 0..24 (not checked).
Object* GetManagerFromContext(int slot);
Object* GetManagerPtrFromContext(int slot);
void SetManagerPtrInContext(int slot, Object* manager);
bool ManagerContextSlotIsSet(int slot);
