#include "Runtime/Lights/ReflectionProbeRegistration.h"

#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/Lights/ReflectionProbeManager.h"

namespace
{
class ManagerReflectionProbeService final : public ReflectionProbeService
{
public:
    void CreateManager() override { CreateReflectionProbeManager(); }
    void DestroyManager() override { DestroyReflectionProbeManager(); }
    bool UpdateRealtimeProbes() override
    {
        ReflectionProbeManager* manager = GetReflectionProbeManager();
        return manager != nullptr && manager->UpdateRealtimeProbes();
    }
    void SetDefaultReflection(Texture* texture, float intensity) override
    {
        if (ReflectionProbeManager* manager = GetReflectionProbeManager())
            manager->SetDefaultReflection(texture, intensity);
    }
    void GetRendererReflectionData(const BaseRenderer& renderer, const AABB& worldBounds,
                                   ReflectionProbeBlend& out) override
    {
        if (const ReflectionProbeManager* manager = GetReflectionProbeManager())
            manager->GetRendererReflectionData(renderer, worldBounds, out);
    }
};

ManagerReflectionProbeService gManagerReflectionProbeService;
} // namespace

void RegisterReflectionProbes()
{
    SetReflectionProbeService(&gManagerReflectionProbeService);
}
