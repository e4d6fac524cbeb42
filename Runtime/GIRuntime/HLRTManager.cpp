/*
 * Makes the kit's update manager and, through its creation hook, the AtlasedSystem objects it
 * works with, both through the kit's own New.
 */
#include "Runtime/GIRuntime/HLRTManager.h"

namespace
{
// The update manager and its systems are 8-byte aligned in the kit's memory.
constexpr size_t kKitObjectAlignment = 8;
} // namespace

HLRTManager* HLRTManager::Create(const GIKit::UpdateManagerProperties& properties, ContextSource source, void* owner)
{
    return GIKit::New<HLRTManager>("HLRTManager (properties)", kKitObjectAlignment, properties, source, owner);
}

HLRTManager::HLRTManager(const GIKit::UpdateManagerProperties& properties, ContextSource source, void* owner)
    : UpdateManager(properties), m_Source(source), m_Owner(owner)
{
}

GIKit::CpuSystem* HLRTManager::CreateSystemObject(const GIKit::Guid& guid, const GIKit::RadSystemCore* core)
{
    // m_Source runs here for every system, so each gets the owner's context of this moment, not
    // one kept from construction.
    return GIKit::New<AtlasedSystem>("AtlasedSystem", kKitObjectAlignment, guid, core, m_Source(m_Owner));
}
