/*
 * Connects the ReflectionProbeService interface to the manager that GetReflectionProbeManager
 * returns. RegisterReflectionProbes installs one static service object, which looks the manager up
 * again in each query instead of keeping a pointer that could outlive DestroyManager. Without a
 * manager the realtime update reports false, the default texture and its decode values come from
 * the base class, and the other queries leave their output as it was.
 */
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
        // Without a manager the texture and intensity are dropped here, not kept for a manager
        // created later.
        if (ReflectionProbeManager* manager = GetReflectionProbeManager())
            manager->SetDefaultReflection(PPtr<Texture>(texture), intensity);
    }
    void GetRendererReflectionData(const BaseRenderer& renderer, const AABB& worldBounds,
                                   ReflectionProbeBlend& out) override
    {
        // With no manager, out is not written and keeps what the caller put in it.
        if (const ReflectionProbeManager* manager = GetReflectionProbeManager())
            manager->GetRendererReflectionData(renderer, worldBounds, out);
    }
    Texture* GetDefaultReflectionTexture() override
    {
        const ReflectionProbeManager* manager = GetReflectionProbeManager();
        return manager != nullptr ? manager->GetDefaultReflectionTexture()
                                  : ReflectionProbeService::GetDefaultReflectionTexture();
    }
    Vector4f GetDefaultReflectionDecodeValues() override
    {
        const ReflectionProbeManager* manager = GetReflectionProbeManager();
        return manager != nullptr ? manager->GetDefaultReflectionDecodeValues()
                                  : ReflectionProbeService::GetDefaultReflectionDecodeValues();
    }
    // Card probes sample a flat texture, which a cube lookup cannot read.
    void GetReflectionProbes(dynamic_array<ReflectionProbeVolume>& out) override
    {
        // Volumes are appended and out is not cleared, so a caller that reuses the array has to
        // empty it first.
        const ReflectionProbeManager* manager = GetReflectionProbeManager();
        if (manager == nullptr)
            return;
        for (const ReflectionProbe* probe : manager->GetProbes())
        {
            if (probe->type != kReflectionProbeCube)
                continue;
            const AABB bounds = probe->GetBounds();
            // The reference points into the array and may dangle once the next emplace_back grows
            // it, so each volume is filled completely within its own pass.
            ReflectionProbeVolume& volume = out.emplace_back();
            volume.boxCenter = bounds.m_Center;
            volume.boxExtents = bounds.m_Extent;
            volume.blendDistance = probe->blendDistance;
            volume.importance = probe->importance;
            volume.boxProjection = probe->boxProjection;
            volume.texture = GetProbeTexture(*probe);
            volume.hdrDecode = GetProbeDecodeValues(*probe);
            volume.position = probe->GetPosition();
        }
    }
};

// Static storage keeps the pointer handed to SetReflectionProbeService valid after
// RegisterReflectionProbes returns.
ManagerReflectionProbeService gManagerReflectionProbeService;
} // namespace

void RegisterReflectionProbes()
{
    SetReflectionProbeService(&gManagerReflectionProbeService);
}
