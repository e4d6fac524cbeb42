#pragma once

#include "Platform/GI/GIKitUpdateManager.h"
#include "Runtime/GIRuntime/AtlasedSystem.h"

// The kit's update manager whose systems are the engine's AtlasedSystem
// objects, writing their outputs into the atlas textures of the context the
// owner gives at each creation (the scene mapping changes between scenes).
class HLRTManager final : public GIKit::UpdateManager
{
public:
    using ContextSource = AtlasOutputContext (*)(void* owner);

    // Made from the kit's allocator; released with Release.
    static HLRTManager* Create(const GIKit::UpdateManagerProperties& properties, ContextSource source, void* owner);

    HLRTManager(const GIKit::UpdateManagerProperties& properties, ContextSource source, void* owner);

protected:
    ~HLRTManager() override = default;
    GIKit::CpuSystem* CreateSystemObject(const GIKit::Guid& guid, const GIKit::RadSystemCore* core) override;

private:
    ContextSource m_Source;
    void* m_Owner;
};
