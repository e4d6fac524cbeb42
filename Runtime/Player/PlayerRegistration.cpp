/*
 * Connects the player's settings and classes to the layers below it. RegisterPlayer hands over
 * class registrars, start-up work and two settings objects; the render loops and the particle code
 * then ask those objects through abstract interfaces and need not know the player's managers. The
 * settings objects hold no values of their own but look up the managers at each call, so a change
 * of quality level shows at the next question. RegisterPlayer has to run before the start-up
 * callbacks and the class registration.
 */
#include "Runtime/Player/PlayerRegistration.h"

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Particles/ParticleQualitySettings.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The build's and the current quality level's answers to the render loops.
class PlayerRenderLoopSettings : public RenderLoopSettings
{
public:
    // Without build settings batching stays on, unlike the quality switches below, which answer
    // false when their manager is absent.
    bool GetEnableDynamicBatching() override
    {
        const BuildSettings* settings = GetBuildSettings();
        return settings == nullptr || settings->enableDynamicBatching;
    }
    int GetPixelLightCount() override
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr ? settings->GetCurrent().pixelLightCount : 0;
    }
    bool GetSoftVegetation() override
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr && settings->GetCurrent().softVegetation;
    }
    bool GetSoftParticles() override
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr && settings->GetCurrent().softParticles;
    }
    int GetAntiAliasing() override
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr ? settings->GetCurrent().antiAliasing : 0;
    }
    int GetMobileRenderingPath() override
    {
        const PlayerSettings* settings = GetPlayerSettings();
        // Forward rendering is the answer while no player settings are loaded.
        return settings != nullptr ? settings->GetMobileRenderingPath() : kRenderPathForward;
    }
    bool GetRealtimeReflectionProbes() override
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr && settings->GetCurrent().realtimeReflectionProbes;
    }
    bool GetBillboardsFaceCameraPosition() override
    {
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr && settings->GetCurrent().billboardsFaceCameraPosition;
    }
    ShadowQualitySettings GetShadowSettings() override
    {
        const QualitySettings* settings = GetQualitySettings();
        if (settings == nullptr)
            return ShadowQualitySettings();
        const QualitySetting& level = settings->GetCurrent();
        // The values are matched by position, so their order has to follow that of
        // ShadowQualitySettings. Swapping two neighbours of the same type would compile and mix up
        // their meaning.
        return {BuildShadowSetting(level.shadows),
                level.shadowResolution,
                level.shadowProjection,
                level.shadowCascades,
                level.shadowDistance,
                level.shadowNearPlaneOffset,
                level.shadowCascade2Split,
                level.shadowCascade4Split};
    }

private:
    // The quality level's shadows as far as the build has them: none without
    // its shadow switch, hard ones only without its soft-shadow switch.
    static int32_t BuildShadowSetting(int32_t shadows)
    {
        // The build can lower the level's value but not raise it. Without soft shadows a level of
        // 2 becomes 1 while 0 and 1 stay as they are; without shadows the result is 0; without
        // build settings the level's value passes unchanged.
        const BuildSettings* build = GetBuildSettings();
        if (build == nullptr)
            return shadows;
        if (!build->hasShadows)
            return 0;
        return build->hasSoftShadows ? shadows : std::min(shadows, int32_t(1));
    }
};

// Initialised at compile time, so it is ready before any dynamic initialiser runs, and it lives as
// long as the program. The render loops can therefore keep the pointer that RegisterPlayer gives
// them.
constinit PlayerRenderLoopSettings gPlayerRenderLoopSettings;

// The current quality level's answer to the particle frame.
class PlayerParticleQualitySettings final : public ParticleQualitySettings
{
public:
    int GetParticleRaycastBudget() override
    {
        // Without quality settings the budget is 0, which leaves no raycasts to spend.
        const QualitySettings* settings = GetQualitySettings();
        return settings != nullptr ? settings->GetCurrent().particleRaycastBudget : 0;
    }
};

constinit PlayerParticleQualitySettings gPlayerParticleQualitySettings;

// PlayerSettings has its own initialise and post-initialise functions, so it gets a registrar
// written out here, while the other classes share the template registrar in RegisterPlayer.
void RegisterPlayerSettingsCallbacks()
{
    RegisterClassCallbacks(PlayerSettings::kClassID, &RegisterObjectClass<PlayerSettings>,
                           &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass);
}
} // namespace

void RegisterPlayer()
{
    SetObjectClassRegistrars<BuildSettings, QualitySettings, PreloadData, ResourceManager, AssetBundle>();
    // Passes the function's address without calling it; the registration of PlayerSettings happens
    // later, when the registrars are run.
    SetClassRegistrar(PlayerSettings::kClassID, &RegisterPlayerSettingsCallbacks);
    InstallPlayerColorSpaceSettings();
    SetRenderLoopSettings(&gPlayerRenderLoopSettings);
    SetParticleQualitySettings(&gPlayerParticleQualitySettings);
    // These three add start-up work to be run later, so they must come before RunStartupCallbacks,
    // which PlayerStartupOnce calls after the subsystems have registered.
    RegisterSceneManagerStartup();
    RegisterBuiltinResourceManagerStartup();
    RegisterAssetBundleManagerStartup();
}
