#pragma once

#include "Platform/GI/GIKitUpdateManager.h"
#include "Runtime/GIRuntime/AtlasedSystem.h"

// The kit's update manager whose systems are the engine's AtlasedSystem
// objects, writing their outputs into the atlas textures of the context.
class HLRTManager final : public GIKit::UpdateManager
{
public:
    // Made from the kit's allocator; released with Release. The context must
    // outlive the manager.
    static HLRTManager* Create(const GIKit::UpdateManagerProperties& properties, const AtlasOutputContext& context);

    HLRTManager(const GIKit::UpdateManagerProperties& properties, const AtlasOutputContext& context);

protected:
    ~HLRTManager() override = default;
    GIKit::CpuSystem* CreateSystemObject(const GIKit::Guid& guid, const GIKit::RadSystemCore* core) override;

private:
    AtlasOutputContext m_Context;
};
