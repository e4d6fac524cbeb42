/*
 * Gives device creation a factory that builds a threaded client and, unless the flags ask for a
 * client alone, its real device.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceThreadedRegistration.h"

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <memory>

namespace
{
GfxDevice* CreateGfxDeviceClient(GfxRendererType type, int flags)
{
    // A client whose worker runs no thread performs everything itself.
    const bool threaded = (flags & kGfxCreateThreaded) != 0 && (flags & kGfxCreateNoWorkerThread) == 0;
    const bool clientOnly = (flags & kGfxCreateClientOnly) != 0;
    auto client = std::make_unique<GfxDeviceClient>(threaded, clientOnly);
    // On failure the unique_ptr deletes the client; on success release hands ownership to the
    // caller.
    if (!clientOnly && !client->CreateRealDevice(type, threaded))
        return nullptr;
    return client.release();
}
} // namespace

void RegisterGfxDeviceThreaded()
{
    SetGfxDeviceClientFactory(&CreateGfxDeviceClient);
}
