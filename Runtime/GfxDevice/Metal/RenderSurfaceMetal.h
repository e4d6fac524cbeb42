#pragma once

#include "Platform/Metal/GpuKitResources.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

class Image;
class ImageView;
struct DeviceStateMetal;

// Creation flags of render surfaces.
enum RenderSurfaceFlagsMetal : uint32_t
{
    kSurfaceFlagMipmapsMetal = 0x2,
    kSurfaceFlagSRGBMetal = 0x4,
    // A placeholder: the surface has no texture.
    kSurfaceFlagNoTextureMetal = 0x40,
    // Mipmaps are generated when a pass drawing into it ends.
    kSurfaceFlagAutoMipmapsMetal = 0x80,
};

// A colour or depth buffer of a render texture or of the host's display.
// Records are zero-filled when allocated; copying one retains its textures.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    // Kept and copied; Metal surfaces are never volumes.
    int32_t depth = 0;
    // 1 to 4.
    int32_t samples = 0;
    uint32_t flags = 0;
    bool color = false;
    bool backBuffer = false;
    // Multisampled when samples > 1.
    GpuKitRef<GpuKitTexture> texture;
    // The single-sample resolve texture of a multisampled colour surface, or
    // the stencil texture of a depth surface.
    GpuKitRef<GpuKitTexture> secondTexture;
};

// What the host says of a display surface.
struct RenderSurfaceSizeMetal
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t samples = 0;
    int32_t backBuffer = 0;
};

// The host's surface helpers. Init fills a record (a new one when null)
// without making textures; with the no-texture flag it becomes a placeholder.
RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* surface, bool color, int dimension,
                                           GfxTextureID textureID, const RenderSurfaceSizeMetal& size, uint32_t flags);
RenderSurfaceMetal* CreateTexturelessSurfaceMetal(bool color, const RenderSurfaceSizeMetal& size);
// Frees the record only.
void FreeRenderSurfaceMetal(RenderSurfaceMetal* surface);
// Gives the surface a texture ID when it has none and maps the ID to the
// texture; answers the ID (0 while no Metal device state exists).
GfxTextureID BindDrawableTextureMetal(RenderSurfaceMetal* surface, GpuKitTexture* texture);

// The device's surfaces. A refused texture leaves the surface without one.
RenderSurfaceMetal* CreateColorSurfaceMetal(DeviceStateMetal& state, GfxTextureID textureID, int width, int height,
                                            int samples, int dimension, RenderTextureFormat format, uint32_t flags);
RenderSurfaceMetal* CreateDepthSurfaceMetal(DeviceStateMetal& state, GfxTextureID textureID, int width, int height,
                                            int samples, int dimension, DepthBufferFormat depthFormat, uint32_t flags);
// Deletes the surface's texture ID on the device, releases its textures and
// frees it.
void DestroyRenderSurfaceMetal(DeviceStateMetal& state, RenderSurfaceMetal* surface);
RenderSurfaceMetal* AllocRenderSurfaceMetal();
void CopyRenderSurfaceDescMetal(RenderSurfaceMetal& destination, const RenderSurfaceMetal& source);
void DeallocRenderSurfaceMetal(RenderSurfaceMetal* surface);
// The destination samples the source's resolve texture from now on; the
// resolve itself happened when the source's pass ended.
void ResolveColorSurfaceMetal(DeviceStateMetal& state, RenderSurfaceMetal* source, RenderSurfaceMetal* destination);
// The next pass drawing into the surface need not load its contents.
void DiscardContentsMetal(RenderSurfaceMetal* surface);
void SetRenderSurfaceLabelMetal(RenderSurfaceMetal* surface, const char* label);

// Read-back of a bottom-left origin rectangle of a colour surface: ends the
// pass (later passes load what was drawn), commits the command buffer and
// waits for it, then reads the pixels, top row first. Empty when the surface
// has no texture, the rectangle lies outside it or its pixels have no image
// format of their size.
void ReadbackSurfaceMetal(DeviceStateMetal& state, RenderSurfaceMetal& surface, int x, int y, int width, int height,
                          Image& pixels);
// RGBA 8-bit pixels of the back buffer, bottom row first, as the device's
// CaptureScreenshot gives them; false when nothing could be read.
bool CaptureScreenshotMetal(DeviceStateMetal& state, int x, int y, int width, int height, uint8_t* rgba32);
// Colour surface 0 of the current target into the image at the destination
// position, bottom row first.
bool ReadbackImageMetal(DeviceStateMetal& state, ImageView& image, int x, int y, int width, int height,
                        int destinationX, int destinationY);
// Copies a bottom-left origin rectangle of the current colour target into the
// destination surface's texture at its origin; only while a pass is encoding.
void GrabIntoRenderTextureMetal(DeviceStateMetal& state, RenderSurfaceMetal* destination, const RectInt& rect);
