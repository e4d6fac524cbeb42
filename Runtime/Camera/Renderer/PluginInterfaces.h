#pragma once

#include <compare>
#include <cstdint>

// A native plugin interface's identity: 128 bits, ordered by the first half,
// then the second.
struct PluginInterfaceGUID
{
    uint64_t first;
    uint64_t second;

    friend constexpr auto operator<=>(const PluginInterfaceGUID&, const PluginInterfaceGUID&) = default;
};

// What native plugins use to find engine interfaces and offer their own. The
// first interface registered under a GUID stays.
struct PluginInterfaceRegistry
{
    void* (*FindInterface)(PluginInterfaceGUID guid);
    void (*AddInterface)(PluginInterfaceGUID guid, void* pointer);
};

typedef void (*PluginDeviceEventHandler)(int eventType);

// The graphics interface offered to native plugins.
struct GraphicsPluginInterface
{
    int (*QueryRendererCode)();
    void (*AddDeviceEventHandler)(PluginDeviceEventHandler handler);
    void (*RemoveDeviceEventHandler)(PluginDeviceEventHandler handler);
};

// The value plugins are built against.
constexpr PluginInterfaceGUID kGraphicsPluginInterfaceGUID{0x5E1C2A7F9B3D4E60ull, 0xA2F4C81D07B6E935ull};

// Null outside start-up and shutdown.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();
// Creates the registry at start-up, then registers the graphics interface in it.
void RegisterPluginInterfacesStartup();
