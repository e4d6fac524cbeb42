#include "Runtime/GIRuntime/HLRTManager.h"

HLRTManager* HLRTManager::Create(const GIKit::UpdateManagerProperties& properties, ContextSource source, void* owner)
{
    return GIKit::New<HLRTManager>(properties, source, owner);
}

HLRTManager::HLRTManager(const GIKit::UpdateManagerProperties& properties, ContextSource source, void* owner)
    : UpdateManager(properties), m_Source(source), m_Owner(owner)
{
}

GIKit::CpuSystem* HLRTManager::CreateSystemObject(const GIKit::Guid& guid, const GIKit::RadSystemCore* core)
{
    return GIKit::New<AtlasedSystem>(guid, core, m_Source(m_Owner));
}
