/*
 * Creates the graphics device and keeps the process-wide pointers through which other code reaches
 * it. CreateGfxDevice turns the host's API number into a renderer type, then builds the device
 * directly through a registered back-end factory or, when the flags allow it, through the client
 * factory. Factories must therefore be registered before it is called. While no device is
 * installed, GetGfxDevice hands out a shared null device, so callers always get a usable
 * reference.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <atomic>
#include <iterator>
#include <memory>

namespace
{
// 0 automatic, 1 force threaded, 2 force not threaded. Nothing on this
// platform forces either way.
constexpr int kThreadingOverride = 0;

// Borrowed: installing a device here does not pass on ownership. The device made by
// CreateGfxDevice is owned by gCreatedDevice.
GfxDevice* gDevice;
// Deleted by DestroyRealGfxDevice, so it must not be a device that gCreatedDevice owns as well.
GfxDevice* gRealDevice;
std::unique_ptr<GfxDevice> gCreatedDevice;
// 0 when no client is in use, 1 for a client created with the threaded flag, 2 for a client
// without it.
int gThreadingMode;
// By renderer type; the types beyond the last real renderer have none.
GfxDeviceBackEndFactory gBackEndFactories[kGfxRendererOpenGLCore + 1];
GfxDeviceClientFactory gClientFactory;
// Atomic because one thread stores it while others may compare themselves with it.
std::atomic<ThreadID> gRealDeviceThread{};

// Never destroyed: destructors of statics run after the memory manager's
// clean-up, too late to hand the device's own allocations back.
NullGfxDevice& DefaultDevice()
{
    // Built on first use, so it also serves callers that run during static initialisation.
    static NullGfxDevice* device = new NullGfxDevice;
    return *device;
}

// Textures live below this layer; their sampler settings reach the installed device.
const bool gTextureParamsHookInstalled = [] {
    // The device is looked up on each call, so the hook follows later changes of the installed
    // device.
    SetTextureParamsFunctionHook([](uint32_t textureID, int dimension, int filter, int wrap, int aniso, float mipBias,
                                    bool hasMipMap, int colorSpace) {
        GetGfxDevice().SetTextureParams(GfxTextureID(textureID), dimension, filter, wrap, aniso, mipBias, hasMipMap,
                                        colorSpace);
    });
    return true;
}();
} // namespace

GfxDevice& GetGfxDevice()
{
    return gDevice != nullptr ? *gDevice : DefaultDevice();
}

GfxDevice* GetGfxDeviceUnchecked()
{
    return gDevice;
}

bool IsGfxDeviceCreated()
{
    return gDevice != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    gDevice = device;
}

GfxDevice& GetRealGfxDevice()
{
    // Without a separate real device, the installed one does the real work itself.
    return gRealDevice != nullptr ? *gRealDevice : GetGfxDevice();
}

void SetRealGfxDevice(GfxDevice* device)
{
    gRealDevice = device;
}

void DestroyRealGfxDevice()
{
    delete gRealDevice;
    gRealDevice = nullptr;
}

void SetRealGfxDeviceThreadOwnership()
{
    gRealDeviceThread.store(Thread::GetCurrentThreadID());
}

bool IsRealGfxDeviceThread()
{
    return Thread::EqualThreadID(gRealDeviceThread.load(), Thread::GetCurrentThreadID());
}

int GetGfxThreadingMode()
{
    return gThreadingMode;
}

void SetGfxThreadingMode(int mode)
{
    gThreadingMode = mode;
}

GfxRendererType MapHostRenderingAPI(int hostRenderingAPI)
{
    switch (hostRenderingAPI)
    {
    case 2: return kGfxRendererOpenGLES20;
    case 3: return kGfxRendererOpenGLES3x;
    case 4: return kGfxRendererMetal;
    // Any other number ends as the null renderer, for which CreateRealGfxDevice returns no device
    // and CreateGfxDevice reports false.
    default: return kGfxRendererNull;
    }
}

void SetGfxDeviceBackEndFactory(GfxRendererType type, GfxDeviceBackEndFactory factory)
{
    // Types outside the table are ignored, which keeps the write within its bounds.
    if (type >= 0 && type < GfxRendererType(std::size(gBackEndFactories)))
        gBackEndFactories[type] = factory;
}

void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory)
{
    gClientFactory = factory;
}

bool CreateGfxDevice(int hostRenderingAPI, int physicalMemoryMB)
{
    GetGlobalCallbacks().gfxDeviceCreating.Invoke();
    const bool multiCore = GetProcessorCount() > 1;
    const int threaded = kThreadingOverride == 1 || (multiCore && IsInteractiveSession() && kThreadingOverride != 2);
    const int directFlags = threaded | kGfxCreateDirect;
    // Only a forced choice lets a threadable renderer run behind a client.
    const int clientFlags = kThreadingOverride == 0 ? directFlags : threaded;

    const GfxRendererType type = MapHostRenderingAPI(hostRenderingAPI);
    // The shift binds tighter than the mask, so this tests the bit whose position is the renderer
    // type.
    const bool threadable = (kThreadableRendererMask >> type & 1) != 0;
    gCreatedDevice.reset(CreateGfxDeviceWithOptionalClient(type, threadable ? clientFlags : directFlags));
    SetGfxDevice(gCreatedDevice.get());

    ComputeDerivedCaps(GetGraphicsCaps(), physicalMemoryMB);
    return gCreatedDevice != nullptr;
}

GfxDevice* CreateGfxDeviceWithOptionalClient(GfxRendererType type, int flags)
{
    if ((flags & kGfxCreateDirect) != 0)
    {
        // Ownership is recorded before the factory runs, so IsRealGfxDeviceThread already holds
        // while the back end is being built.
        SetRealGfxDeviceThreadOwnership();
        return CreateRealGfxDevice(type);
    }
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", flags & kGfxCreateThreaded);
    if (gClientFactory == nullptr)
    {
        ErrorString("GfxDevice: no threaded device client is registered");
        return nullptr;
    }
    // Set before the factory is called so that the mode can be read during creation, and put back
    // to 0 if no client results.
    SetGfxThreadingMode((flags & kGfxCreateThreaded) != 0 ? 1 : 2);
    GfxDevice* client = gClientFactory(type, flags);
    if (client == nullptr)
        SetGfxThreadingMode(0);
    return client;
}

GfxDevice* CreateRealGfxDevice(GfxRendererType type)
{
    switch (type)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
    // A renderer with no registered factory gives null instead of a call through an empty pointer.
    case kGfxRendererMetal: return gBackEndFactories[type] != nullptr ? gBackEndFactories[type](type) : nullptr;
    default: return nullptr;
    }
}

void DestroyGfxDevice()
{
    // A device installed by someone else stays in place. Clearing the pointer before the delete
    // means that GetGfxDevice returns the null device, not a half-destroyed one, while the
    // destructor runs.
    if (gDevice == gCreatedDevice.get())
        SetGfxDevice(nullptr);
    gCreatedDevice.reset();
}

TextureIdMap& GetTextureIdMap()
{
    // Never destroyed: texture objects destroyed at exit still erase their IDs.
    static TextureIdMap* map = new TextureIdMap();
    return *map;
}
