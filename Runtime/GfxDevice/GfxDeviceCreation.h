#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The one device of the run. Until a device is created the null device is
// installed, so GetGfxDevice always answers a device.
GfxDevice& GetGfxDevice();
// The installed device itself, null while none is: for the code that makes
// and frees device objects, which must tell whether a device exists.
GfxDevice* GetGfxDeviceUnchecked();
// True once a device other than the default null device is installed.
bool IsGfxDeviceCreated();
// Installs a device without taking it over; null installs the null device again.
void SetGfxDevice(GfxDevice* device);
// The device that talks to the GPU itself: the real device behind a threaded
// client when one is set, else the installed device.
GfxDevice& GetRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
// Destroys the real device set with SetRealGfxDevice, if any.
void DestroyRealGfxDevice();
// The thread that drives the real device: the creating thread, then the
// threaded device's worker or, while it hands the device over, its client's.
void SetRealGfxDeviceThreadOwnership();
bool IsRealGfxDeviceThread();

// 0 direct device, 1 threaded client with a worker thread, 2 client without one.
int GetGfxThreadingMode();
void SetGfxThreadingMode(int mode);

// The host's rendering API numbers: 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
GfxRendererType MapHostRenderingAPI(int hostRenderingAPI);

// Makes the back end of a renderer type. Each back end's registration
// installs its factory for the types it makes (OpenGL ES for 8 and 11, Metal
// for 16); null removes a type's factory. Without one no real device of the
// type can be made.
using GfxDeviceBackEndFactory = GfxDevice* (*)(GfxRendererType type);
void SetGfxDeviceBackEndFactory(GfxRendererType type, GfxDeviceBackEndFactory factory);

// Creation flags of CreateGfxDeviceWithOptionalClient.
enum GfxDeviceCreationFlags
{
    kGfxCreateThreaded = 1 << 0,
    kGfxCreateForwardedFlag = 1 << 1,
    kGfxCreateDirect = 1 << 2,
    kGfxCreateClientOnly = 1 << 3,
    kGfxCreateNoWorkerThread = 1 << 4,
};

// Renderer types that may run behind a threaded client (bit n for type n).
constexpr uint32_t kThreadableRendererMask = 0x147047;

// Makes the threaded device client for the creation flags, with its real
// device unless the flags ask for a client alone; null when the real device
// cannot be made. Installed by the threaded device's library when it
// registers; without it no client can be made.
using GfxDeviceClientFactory = GfxDevice* (*)(GfxRendererType type, int flags);
void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory);

// The whole creation for the host's rendering API, then the derived
// capability flags, which depend on the host's physical memory (0 when
// unknown); true when a device exists afterwards. The device is kept until
// DestroyGfxDevice.
bool CreateGfxDevice(int hostRenderingAPI, int physicalMemoryMB);
GfxDevice* CreateGfxDeviceWithOptionalClient(GfxRendererType type, int flags);
GfxDevice* CreateRealGfxDevice(GfxRendererType type);
// Destroys the device CreateGfxDevice made and installs the null device again.
void DestroyGfxDevice();
