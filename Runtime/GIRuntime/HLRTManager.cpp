#include "Runtime/GIRuntime/HLRTManager.h"

HLRTManager* HLRTManager::Create(const GIKit::UpdateManagerProperties& properties, const AtlasOutputContext& context)
{
    return GIKit::New<HLRTManager>(properties, context);
}

HLRTManager::HLRTManager(const GIKit::UpdateManagerProperties& properties, const AtlasOutputContext& context)
    : UpdateManager(properties), m_Context(context)
{
}

GIKit::CpuSystem* HLRTManager::CreateSystemObject(const GIKit::Guid& guid, const GIKit::RadSystemCore* core)
{
    return GIKit::New<AtlasedSystem>(guid, core, m_Context);
}
