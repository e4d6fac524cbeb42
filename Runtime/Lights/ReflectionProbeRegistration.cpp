#include "Runtime/Lights/ReflectionProbeRegistration.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Objects/PPtr.h"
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
    void SetDefaultReflection(InstanceID texture, float intensity) override
    {
        if (ReflectionProbeManager* manager = GetReflectionProbeManager())
            manager->SetDefaultReflection(PPtr<Texture>(texture), intensity);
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
