#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <vector>

// One quality level: the rendering choices that the subsystems read from the
// current level. A new record holds the values of "Fastest".
struct QualitySetting
{
    EngineString name{"Fastest"};
    int32_t pixelLightCount = 0;
    // 0 none, 1 hard only, 2 hard and soft.
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split{1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
    // Brings every value into the range its readers index or divide by.
    void Clamp();
};

// The build's quality levels, lowest first, and the current one, which the
// player preference "OrvexGraphicsQuality" may override once after loading.
class QualitySettings : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(QualitySettings)

    static constexpr int kDefaultLevelCount = 6;
    static constexpr const char* kPreferenceKey = "OrvexGraphicsQuality";

    explicit QualitySettings(MemoryLabel label) : GlobalGameManager(label) {}

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;

    // The six levels "Fastest" to "Fantastic".
    static std::vector<QualitySetting> DefaultLevels();

    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    // Negative distances are stored as 0.
    void SetShadowDistance(float distance);

    // Pushes the current level into the settings that textures and the
    // level-of-detail manager keep process-wide.
    void ApplySettings();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // The first layout kept each of the six levels in a field named after it.
    template<class TransferFunction>
    void ReadNamedLevels(TransferFunction& transfer);
    template<class TransferFunction>
    void ReadPlatformDefaultLevel(TransferFunction& transfer);
    // An empty list gets one "Good" level, so the current level always exists.
    void EnsureOneLevel();

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// The manager in its context slot; null until "mainData" has been read. The
// callers that first test whether there are quality settings use the Ptr form.
inline QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings));
}
inline QualitySettings* GetQualitySettings()
{
    return GetQualitySettingsPtr();
}
