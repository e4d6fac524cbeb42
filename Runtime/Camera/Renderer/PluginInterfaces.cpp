/*
 * Keeps a map from GUIDs to interface pointers, which plugins search and extend through the
 * function pointers of one registry object. At start-up CreateRegistry makes the map at order -1,
 * so that it exists when RegisterGraphicsInterface adds the graphics interface at order 0.
 * Clean-up deletes the map but not the interfaces it points to.
 */
#include "Runtime/Camera/Renderer/PluginInterfaces.h"

#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <map>

namespace
{
// The renderer code plugins are told in this build.
constexpr int kPluginRendererCode = 4;

std::map<PluginInterfaceGUID, void*>* gInterfaces = nullptr;
PluginInterfaceRegistry gRegistry;

void* FindInterface(PluginInterfaceGUID guid)
{
    const auto it = gInterfaces->find(guid);
    return it != gInterfaces->end() ? it->second : nullptr;
}

void AddInterface(PluginInterfaceGUID guid, void* pointer)
{
    // A GUID that is already present keeps its first pointer, since emplace does not overwrite.
    gInterfaces->emplace(guid, pointer);
}

int QueryRendererCode()
{
    return kPluginRendererCode;
}

void AddDeviceEventHandler(PluginDeviceEventHandler handler)
{
    GetGlobalCallbacks().pluginDeviceEvents.Register(handler);
}

void RemoveDeviceEventHandler(PluginDeviceEventHandler handler)
{
    GetGlobalCallbacks().pluginDeviceEvents.Unregister(handler);
}

GraphicsPluginInterface gGraphicsInterface{&QueryRendererCode, &AddDeviceEventHandler, &RemoveDeviceEventHandler};

void CreateRegistry(void*)
{
    gInterfaces = new std::map<PluginInterfaceGUID, void*>();
    gRegistry = {&FindInterface, &AddInterface};
}

void DestroyRegistry(void*)
{
    delete gInterfaces;
    gInterfaces = nullptr;
}

void RegisterGraphicsInterface(void*)
{
    gRegistry.AddInterface(kGraphicsPluginInterfaceGUID, &gGraphicsInterface);
}
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    // FindInterface and AddInterface use the map without a null test, so the registry is handed
    // out only while the map exists.
    return gInterfaces != nullptr ? &gRegistry : nullptr;
}

void RegisterPluginInterfacesStartup()
{
    RegisterStartupCleanupCallbacks(&CreateRegistry, &DestroyRegistry, -1, nullptr);
    RegisterStartupCleanupCallbacks(&RegisterGraphicsInterface, nullptr, 0, nullptr);
}
