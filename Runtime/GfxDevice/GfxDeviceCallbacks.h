#pragma once

#include "Runtime/Core/Log/CallbackList.h"

// Lists a graphics device would raise when its context, and every object in
// it, is lost and made again. The devices of this platform keep their context
// for the whole run and never raise them; the modules that fill device
// objects register anyway, so that a device that loses its context has only
// to raise the lists. Static storage, empty until modules register.
struct GfxDeviceCallbacks
{
    typedef void (*DeviceEventCallback)();

    // The context's vertex and index buffers are gone: whoever filled buffers fills them again.
    CallbackList<DeviceEventCallback> buffersLost;
    // The context's textures are gone: textures made from code are made again.
    CallbackList<DeviceEventCallback> texturesLost;
    // The context is back: caches of geometry built for the old one are dropped.
    CallbackList<DeviceEventCallback> contextRestored;
};

// Constant-initialised, so that modules below and above the device library
// register without linking it.
inline GfxDeviceCallbacks gGfxDeviceCallbacks;

inline GfxDeviceCallbacks& GetGfxDeviceCallbacks()
{
    return gGfxDeviceCallbacks;
}
