#pragma once

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/GI/ActiveLights.h"

#include <memory>
#include <vector>

// The quality level's shadow settings the shadow code reads, installed while
// it lives; the rest answers as without settings.
class ScopedShadowSettings final : public RenderLoopSettings
{
public:
    ScopedShadowSettings()
    {
        shadows.shadows = 2;
        shadows.distance = 20.0f;
        shadows.resolution = 3;
        SetRenderLoopSettings(this);
    }
    ~ScopedShadowSettings() { SetRenderLoopSettings(nullptr); }
    ScopedShadowSettings(const ScopedShadowSettings&) = delete;
    ScopedShadowSettings& operator=(const ScopedShadowSettings&) = delete;

    ShadowQualitySettings GetShadowSettings() override { return shadows; }

    ShadowQualitySettings shadows;
};

// Lights in the scene's light list for one test.
class ScopedSceneLights
{
public:
    ScopedSceneLights() = default;
    ~ScopedSceneLights() { GetLightManager().GetLights().clear(); }
    ScopedSceneLights(const ScopedSceneLights&) = delete;
    ScopedSceneLights& operator=(const ScopedSceneLights&) = delete;

    Light& Add(LightType type, const Vector3f& position, const Quaternionf& rotation)
    {
        Light& light = *m_Lights.emplace_back(std::make_unique<Light>());
        light.type = type;
        light.shadowType = kLightShadowsHard;
        light.SetPositionAndRotation(position, rotation);
        GetLightManager().AddLight(light);
        return light;
    }

private:
    std::vector<std::unique_ptr<Light>> m_Lights;
};

// The rotation that turns (0, 0, 1) to point down (a light shining straight down).
inline Quaternionf LookingDown()
{
    // 90 degrees about x.
    return Quaternionf(0.70710678f, 0.0f, 0.0f, 0.70710678f);
}
