/*
 * Keeps the Metal textures of one display and the engine surfaces over them, with the shown buffer
 * borrowed anew each frame. The create functions set up the layer, the optional offscreen and
 * multisample textures, depth and stencil, and then engine surfaces in which placeholders stand
 * for the drawable. BeginFrameMTL takes a drawable and swaps its texture into the right surface,
 * PreparePresentMTL captures and blits, PresentMTL queues the drawable on the command buffer and
 * EndFrameMTL lets it go. Whether targetColorRT and targetAAColorRT exist decides the path at each
 * of these steps.
 */
#include "Classes/Display/OrvexDisplaySurface.h"
#include "Classes/Display/RenderPluginDelegate.h"
#include "Classes/Display/VideoTextureCache.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Platform/GLES/GLESTextureCache.h"

namespace
{
// The layer, the target and the multisample texture all take their format from here, which keeps
// them equal, as a multisample resolve requires.
GpuKitPixelFormat ColorFormatMTL(const OrvexDisplaySurfaceMTL& surface)
{
    return surface.srgb ? kGpuKitPixelBGRA8UnormSRGB : kGpuKitPixelBGRA8Unorm;
}

// Sample counts of 0 and 1 both mean a plain texture.
bool IsMultisampledMTL(const OrvexDisplaySurfaceMTL& surface)
{
    return surface.msaaSamples >= 2;
}

// The descriptor class of the framework bundle loaded when Metal was
// selected, looked up once it is there and kept for the process.
const GpuKitClass* TextureDescriptorClass()
{
    static const GpuKitClass* descriptorClass = nullptr;
    // A lookup that finds no bundle or no class leaves the pointer null and is tried again on the
    // next call.
    if (descriptorClass == nullptr)
        if (const GpuKitBundle* bundle = HostGetMetalBundle())
            descriptorClass = bundle->ClassNamed("MTLTextureDescriptor");
    return descriptorClass;
}

// A 2D texture of the target size, multisampled with the surface when asked.
GpuKitRef<GpuKitTexture> MakeTargetTextureMTL(const OrvexDisplaySurfaceMTL& surface, GpuKitPixelFormat format,
                                              bool multisampled, const char* label)
{
    // Without a device or descriptor the result is null, which the callers store as a texture that
    // does not exist.
    if (!surface.device)
        return nullptr;
    GpuKitRef<GpuKitTextureDescriptor> descriptor = GpuKitNew<GpuKitTextureDescriptor>(TextureDescriptorClass());
    if (!descriptor)
        return nullptr;
    // Type and sample count have to agree: 4 samples give the multisample type with a count of 4,
    // anything else the plain type with 1.
    descriptor->textureType = multisampled ? kGpuKitTexture2DMultisample : kGpuKitTexture2D;
    descriptor->pixelFormat = format;
    descriptor->width = surface.targetWidth;
    descriptor->height = surface.targetHeight;
    descriptor->depth = 1;
    descriptor->arrayLength = 1;
    descriptor->mipmapLevelCount = 1;
    descriptor->sampleCount = multisampled ? uint32_t(surface.msaaSamples) : 1;
    GpuKitRef<GpuKitTexture> texture = surface.device->NewTexture(*descriptor);
    if (texture && label != nullptr)
        texture->SetLabel(label);
    return texture;
}

void ReleaseEngineSurfaceMTL(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        EngineDestroyRenderSurface(surface);
    surface = nullptr;
}

RenderSurfaceDesc TargetDescMTL(const OrvexDisplaySurfaceMTL& surface)
{
    return {surface.targetWidth, surface.targetHeight, 1, uint32_t(surface.msaaSamples)};
}

RenderSurfaceDesc SystemDescMTL(const OrvexDisplaySurfaceMTL& surface)
{
    return {surface.systemWidth, surface.systemHeight, 1, 1};
}
} // namespace

// Reads the capabilities, changes one flag and writes them back, so the other two keep their
// values.
void InitRenderingMTL()
{
    DisplaySurfaceCaps caps = GetDisplaySurfaceCaps();
    caps.msaaSupported = true;
    SetDisplaySurfaceCaps(caps);
}

// Makes no buffer, because the shown texture comes with each frame's drawable; only the layer is
// configured.
void CreateSystemBuffersMTL(OrvexDisplaySurfaceMTL* surface)
{
    surface->drawableTexture.Reset();
    if (GpuKitLayer* layer = surface->layer.Get())
    {
        // The drawable is presented through the frame's command buffer, not together with a layer
        // transaction.
        layer->SetPresentsWithTransaction(false);
        layer->SetDrawsAsynchronously(true);
        layer->SetBackgroundColor(0, 0, 0, 1);
        layer->SetDevice(surface->device.Get());
        layer->SetPixelFormat(ColorFormatMTL(*surface));
        // A framebuffer-only drawable could not be read, sampled or copied from; this keeps its
        // texture usable for more than rendering.
        layer->SetFramebufferOnly(false);
    }
    surface->colorFormat = ColorFormatMTL(*surface);
}

// The layer keeps its settings, and only the reference to a frame's texture is dropped.
void DestroySystemBuffersMTL(OrvexDisplaySurfaceMTL* surface)
{
    surface->drawableTexture.Reset();
}

void CreateTargetBuffersMTL(OrvexDisplaySurfaceMTL* surface)
{
    DestroyTargetBuffersMTL(surface);
    const GpuKitPixelFormat format = ColorFormatMTL(*surface);
    // A 1280x720 target on a 1920x1080 display gets its own texture. Equal sizes need none, unless
    // the texture cache is asked for.
    if (surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight ||
        surface->useCVTextureCache)
    {
        if (surface->useCVTextureCache)
            surface->cvTextureCache = MakeCVTextureCache();
        // Over a pixel buffer when the cache was made; a texture of its own otherwise.
        if (surface->cvTextureCache != nullptr)
        {
            surface->cvTextureCacheTexture =
                MakeReadableTargetFromCVTextureCache(surface->cvTextureCache, int(surface->targetWidth),
                                                     int(surface->targetHeight), &surface->cvPixelBuffer);
            if (surface->cvTextureCacheTexture != nullptr)
            {
                surface->targetColorRT =
                    GpuKitRef<GpuKitTexture>(GetMetalTextureFromCVTextureCache(surface->cvTextureCacheTexture));
                surface->targetColorRT->SetLabel("targetColorRT");
            }
        }
        // Testing the texture covers each way to arrive without one: no cache asked for, no cache
        // made, or no texture from the cache.
        if (!surface->targetColorRT)
            surface->targetColorRT = MakeTargetTextureMTL(*surface, format, false, "targetColorRT");
    }
    // Made with or without an offscreen target. With one, it resolves into targetColorRT; without
    // one, into the drawable's texture.
    if (IsMultisampledMTL(*surface))
        surface->targetAAColorRT = MakeTargetTextureMTL(*surface, format, true, "targetAAColorRT");
}

// The Metal references go before the video objects their texture may lie over, and the cache goes
// last. Clearing the pointers keeps a repeated call from releasing anything twice.
void DestroyTargetBuffersMTL(OrvexDisplaySurfaceMTL* surface)
{
    surface->targetColorRT.Reset();
    surface->targetAAColorRT.Reset();
    HostVideoRelease(surface->cvTextureCacheTexture);
    surface->cvTextureCacheTexture = nullptr;
    HostVideoRelease(surface->cvPixelBuffer);
    surface->cvPixelBuffer = nullptr;
    HostVideoRelease(surface->cvTextureCache);
    surface->cvTextureCache = nullptr;
}

void CreateDepthBufferMTL(OrvexDisplaySurfaceMTL* surface)
{
    DestroyDepthBufferMTL(surface);
    // Follows the same test as the colour texture, since the attachments of one pass must share a
    // sample count.
    const bool multisampled = IsMultisampledMTL(*surface);
    surface->depthTexture = MakeTargetTextureMTL(*surface, kGpuKitPixelDepth32Float, multisampled, nullptr);
    surface->stencilTexture = MakeTargetTextureMTL(*surface, kGpuKitPixelStencil8, multisampled, nullptr);
}

void DestroyDepthBufferMTL(OrvexDisplaySurfaceMTL* surface)
{
    surface->depthTexture.Reset();
    surface->stencilTexture.Reset();
}

void CreateEngineSurfacesMTL(OrvexDisplaySurfaceMTL* surface)
{
    const RenderSurfaceDesc target = TargetDescMTL(*surface);
    const RenderSurfaceDesc system = SystemDescMTL(*surface);
    if (surface->targetAAColorRT)
        surface->renderColorBuffer = EngineCreateMetalColorSurface(
            surface->renderColorBuffer, surface->targetAAColorRT.Get(), surface->targetColorRT.Get(), target);
    else if (surface->targetColorRT)
        surface->renderColorBuffer =
            EngineCreateMetalColorSurface(surface->renderColorBuffer, surface->targetColorRT.Get(), nullptr, target);
    else
        // The drawable's texture comes in at the start of each frame.
        surface->renderColorBuffer = EngineCreateDummyRenderSurface(surface->renderColorBuffer, true, system);
    // Uses the target description even when the colour is a placeholder of system size; without an
    // offscreen target the two sizes are equal.
    surface->renderDepthBuffer = EngineCreateMetalDepthSurface(surface->renderDepthBuffer, surface->depthTexture.Get(),
                                                               surface->stencilTexture.Get(), target);
    // Only the offscreen target counts here. Multisampling alone needs no system pair, because it
    // resolves into the drawable within the render surface.
    if (surface->targetColorRT)
    {
        surface->systemColorBuffer = EngineCreateDummyRenderSurface(surface->systemColorBuffer, true, system);
        surface->systemDepthBuffer = EngineCreateDummyRenderSurface(surface->systemDepthBuffer, false, system);
    }
    else
    {
        ReleaseEngineSurfaceMTL(surface->systemColorBuffer);
        ReleaseEngineSurfaceMTL(surface->systemDepthBuffer);
    }
}

void DestroyEngineSurfacesMTL(OrvexDisplaySurfaceMTL* surface)
{
    ReleaseEngineSurfaceMTL(surface->renderColorBuffer);
    ReleaseEngineSurfaceMTL(surface->systemColorBuffer);
    ReleaseEngineSurfaceMTL(surface->renderDepthBuffer);
    ReleaseEngineSurfaceMTL(surface->systemDepthBuffer);
}

void BeginFrameMTL(OrvexDisplaySurfaceMTL* surface)
{
    // The layer may have no drawable to give. The frame then goes on without one, and PresentMTL
    // finds nothing to present.
    surface->drawable = surface->layer ? surface->layer->NextDrawable() : nullptr;
    if (!surface->drawable)
        return;
    surface->drawableTexture = GpuKitRef<GpuKitTexture>(surface->drawable->GetTexture());
    if (!surface->drawableTexture)
    {
        // With no texture to draw into, the cameras are taken off the render surfaces instead of
        // drawing into what an earlier frame left there.
        EngineDetachSurfaceFromCameras(surface->renderColorBuffer, surface->renderDepthBuffer);
        return;
    }
    // With a target the drawable becomes the system surface that the blit fills. With
    // multisampling alone it becomes the resolve texture of the render surface, and with neither
    // it is the render surface's own colour.
    if (surface->targetColorRT)
        surface->systemColorBuffer = EngineCreateMetalColorSurface(
            surface->systemColorBuffer, surface->drawableTexture.Get(), nullptr, SystemDescMTL(*surface));
    else if (surface->targetAAColorRT)
        surface->renderColorBuffer =
            EngineCreateMetalColorSurface(surface->renderColorBuffer, surface->targetAAColorRT.Get(),
                                          surface->drawableTexture.Get(), TargetDescMTL(*surface));
    else
        surface->renderColorBuffer = EngineCreateMetalColorSurface(
            surface->renderColorBuffer, surface->drawableTexture.Get(), nullptr, TargetDescMTL(*surface));
}

void EndFrameMTL(OrvexDisplaySurfaceMTL* surface)
{
    // Both references are dropped, since a layer has only a few drawables and holding one would
    // keep it from being reused. PresentMTL needs the drawable and so has to run before this.
    surface->drawableTexture.Reset();
    surface->drawable.Reset();
}

void PreparePresentMTL(OrvexDisplaySurfaceMTL* surface)
{
    if (surface->allowScreenshot && EngineIsScreenshotRequested())
    {
        // Binds the frame's own surfaces, so the screenshot has the target's size and not the
        // display's.
        EngineBindRenderTargets(surface->renderColorBuffer, surface->renderDepthBuffer);
        EngineCaptureScreenshot();
    }
    if (surface->targetColorRT)
    {
        HostAssert(surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr,
                   "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // No separate resolved surface is needed as on OpenGL ES: the render surface already
        // carries targetColorRT, either as its colour or as its resolve texture.
        EngineBlitToSystemBuffers(surface->renderColorBuffer, surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    // Runs after the blit has been issued, whereas the OpenGL ES path calls the delegate before
    // it.
    if (OrvexAppController* app = GetAppController())
        if (RenderPluginDelegate* delegate = app->GetRenderDelegate();
            delegate != nullptr && delegate->RespondsTo(RenderPluginMethod::kOnFrameResolved))
            delegate->OnFrameResolved();
}

void PresentMTL(OrvexDisplaySurfaceMTL* surface)
{
    if (!surface->drawable)
        return;
    // Without a command buffer the drawable is not presented, and EndFrameMTL still releases it.
    if (GpuKitCommandBuffer* commandBuffer = EngineGetMetalCommandBuffer())
        commandBuffer->PresentDrawable(*surface->drawable);
}
