#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Camera;
struct SceneCullInputs;

constexpr int kMaxLODLevels = 8;

// Level fades that are not a band width: percentage mode is -0.0, and a
// time-based cross-fade is one of the two tags (bit 1 also fades in from the
// more detailed level). Compared by bit pattern.
constexpr uint32_t kLODFadePercentageBits = 0x80000000u;
constexpr uint32_t kLODFadeTimeBits = 0x80000001u;
constexpr uint32_t kLODFadeTimeBothWaysBits = 0x80000003u;

// One LOD group as selection reads it. Level i is active while the scaled
// distance lies below levelEnds[i].
struct LODGroupRecord
{
    Vector3f referencePoint;
    // Lower end of level 0's band in percentage mode (perspective).
    float firstBandStart = 0.0f;
    // Scaled squared distance beyond which no level is active (perspective).
    float cullThreshold = 0.0f;
    int32_t levelCount = 0;
    float levelEnds[kMaxLODLevels] = {};
    // A positive width of the cross-fade band before the level's end, or one
    // of the tags above; anything else does not fade.
    float levelFades[kMaxLODLevels] = {};
    // When not 0 the active-level mask is this, with fade 0.
    uint32_t forcedMask = 0;
};

// One manager's selection for one camera, as culling reads it: one mask and
// one fade per group record.
struct LODSelectionView
{
    const uint8_t* activeMasks = nullptr;
    const float* fades = nullptr;
    size_t count = 0;
};

// Chooses per camera and frame which level of each LOD group is active, or
// two adjacent levels while they cross-fade. Group record 0 is a placeholder
// that is never a real group.
class LODSelectionManager
{
public:
    LODSelectionManager();
    ~LODSelectionManager();
    LODSelectionManager(const LODSelectionManager&) = delete;
    LODSelectionManager& operator=(const LODSelectionManager&) = delete;

    // The camera's selection, recomputed unless it was computed less than a
    // millisecond ago.
    LODSelectionView SelectForCamera(const SceneCullInputs& parameters, const Camera* camera, float deltaTime);
    // Drops the selection of cameras that have not culled for the fade duration.
    void DropIdleCameras();
    void ForgetCamera(const Camera* camera);

    // Adds a real group and returns its index (1 and up); the camera arrays grow with it.
    int AddGroup(const LODGroupRecord& record);
    LODGroupRecord& GetGroup(int index) { return m_Groups[size_t(index)]; }
    int GetGroupCount() const { return int(m_Groups.size()); }

    int GetManagerIndex() const { return m_ManagerIndex; }
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetFadeDuration() const { return m_FadeDuration; }
    void SetFadeDuration(float seconds) { m_FadeDuration = seconds; }
    size_t GetCameraDataCount() const { return m_CameraData.size(); }

private:
    struct CameraData;
    void Recompute(CameraData& data, const SceneCullInputs& parameters, float deltaTime) const;

    int32_t m_ManagerIndex;
    dynamic_array<LODGroupRecord> m_Groups;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_FadeDuration = 0.5f;
    dynamic_array<CameraData*> m_CameraData;
};

// The global manager, which lives from start-up to shutdown; null outside.
LODSelectionManager* GetLODSelectionManagerPtr();
// The start-up pair RegisterLODSelectionStartup installs (start-up order 0).
void CreateGlobalLODSelectionManager();
void DestroyGlobalLODSelectionManager();
void RegisterLODSelectionStartup();

// Flag of CollectLODSelectionManagers: only the global manager.
constexpr uint32_t kCollectGlobalLODManagerOnly = 1;
// One entry per manager index: the global manager at 0, the others null
// unless the culling module supplies them (never in this build).
void CollectLODSelectionManagers(const Camera* camera, dynamic_array<LODSelectionManager*>& managers, uint32_t flags);

// The fade value of one renderer of group `group` with level mask `nodeMask`.
float LODFadeForSlot(int group, uint32_t nodeMask, const uint8_t* activeMasks, const float* fades);
