/*
 * Creates, registers, reads back and frees the surfaces Metal renders into. A surface carries up
 * to two textures: the second is the single-sampled resolve texture of a multisampled colour
 * surface, or the stencil of a depth surface. Its texture ID is the key under which the device
 * state finds the texture, so the two must change together. Reading pixels interrupts the frame:
 * the pass ends, the command buffer is committed and waited for, and a new one has to follow with
 * a pass that loads the earlier contents. Rectangles count from the bottom left while textures
 * count from the top, so vertical positions are converted on the way.
 */
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"

#include <algorithm>

namespace
{
// Assigning a fresh surface drops textures and the texture ID a reused one still held. The sample
// count is 1 whatever the size asks for.
void MakeTextureless(RenderSurfaceMetal& surface, bool color, const RenderSurfaceSizeMetal& size)
{
    surface = RenderSurfaceMetal();
    surface.width = size.width;
    surface.height = size.height;
    surface.samples = 1;
    surface.color = color;
    surface.flags = kSurfaceFlagNoTextureMetal;
    surface.backBuffer = size.backBuffer != 0;
}

// The texture of a new surface, as the device makes render targets; none for
// an invalid pixel format (a render-texture format Metal lacks, or no depth).
GpuKitRef<GpuKitTextureDescriptor> MakeSurfaceTexture(DeviceStateMetal& state, RenderSurfaceMetal& surface,
                                                      int dimension, GpuKitPixelFormat pixelFormat)
{
    GpuKitRef<GpuKitTextureDescriptor> descriptor =
        state.NewDescriptor<GpuKitTextureDescriptor>(kTextureDescriptorClass);
    // The null descriptor tells the callers to make no second texture either; the surface itself
    // still exists, without textures.
    if (!descriptor || pixelFormat == kGpuKitPixelInvalid)
        return nullptr;
    constexpr int kCubeDimension = 4;
    // The cube test comes first, so a cube surface gets the cube type whatever its sample count.
    descriptor->textureType = dimension == kCubeDimension ? kGpuKitTextureCube
                              : surface.samples > 1       ? kGpuKitTexture2DMultisample
                                                          : kGpuKitTexture2D;
    // A negative size would turn into a huge unsigned one.
    descriptor->width = uint32_t(std::max(surface.width, 0));
    descriptor->height = uint32_t(std::max(surface.height, 0));
    descriptor->depth = 1;
    descriptor->pixelFormat = pixelFormat;
    descriptor->arrayLength = 1;
    descriptor->mipmapLevelCount = (surface.flags & kSurfaceFlagMipmapsMetal)
                                       ? uint32_t(ComputeMipLevelCount(surface.width, surface.height, 1))
                                       : 1;
    descriptor->sampleCount = uint32_t(surface.samples);
    surface.texture = state.metalDevice->NewTexture(*descriptor);
    // Without an ID nothing could look the texture up, and without a texture there is nothing to
    // register.
    if (surface.textureID != 0 && surface.texture)
        RegisterMetalTexture(state, surface.textureID, surface.texture.Get());
    // Returned so that callers can copy it for a second texture of the same size.
    return descriptor;
}

// The image format pixels of the pixel format are read back in.
TextureFormat ImageFormatOfPixelFormat(GpuKitPixelFormat format)
{
    switch (format)
    {
    case kGpuKitPixelRGBA8Unorm:
    case kGpuKitPixelRGBA8UnormSRGB: return kTexFormatRGBA32;
    case kGpuKitPixelRGBA16Float: return kTexFormatRGBAHalf;
    case kGpuKitPixelRGBA32Float: return kTexFormatRGBAFloat;
    // Also catches formats with no image counterpart, which is why callers check ReadsAsImage
    // before relying on the result.
    default: return kTexFormatBGRA32;
    }
}

// True when the pixels of the format are as large as those of the image
// format they are read in, so that reading them fills whole pixels.
bool ReadsAsImage(GpuKitPixelFormat format)
{
    // Compares sizes, not channel layouts. A format of 2 bytes per pixel, for example, falls to
    // kTexFormatBGRA32 with 4 bytes and is refused; the block width test refuses block-compressed
    // formats.
    const GpuKitPixelLayout& layout = GetGpuKitPixelLayout(format);
    return layout.blockWidth == 1 &&
           layout.bytesPerBlock == uint32_t(GetBytesPerPixel(ImageFormatOfPixelFormat(format)));
}

RenderSurfaceMetal* ColorTarget0(DeviceStateMetal& state)
{
    return static_cast<RenderSurfaceMetal*>(state.currentTarget.color[0]);
}

// What a pass begun after a read keeps: colour target 0 and the depth target.
void KeepTargetContents(DeviceStateMetal& state)
{
    // The load action is kept both on the surfaces and in the target setup, and both are set so
    // that they agree. Otherwise the next pass could drop what was drawn before the read.
    RenderTargetSetup& target = state.currentTarget;
    if (target.color[0] != nullptr)
        target.color[0]->pendingLoadAction = kLoadActionLoad;
    if (target.depth != nullptr)
        target.depth->pendingLoadAction = kLoadActionLoad;
    target.colorLoadAction[0] = kLoadActionLoad;
    target.depthLoadAction = kLoadActionLoad;
}

// After a read the frame goes on in a new command buffer, with a pass begun
// anew.
void ResumeAfterRead(DeviceStateMetal& state)
{
    // The read has committed the previous command buffer, which cannot be encoded into again. A
    // new encoder starts without the earlier bindings, so the device's cached state has to be
    // invalidated for it to be sent again.
    EnsureCommandBufferMetal(state);
    state.passState = kPassPendingMetal;
    state.device.InvalidateState();
}

// A colour surface's sampled texture: its resolve texture when it has one.
GpuKitTexture* SampledTexture(const RenderSurfaceMetal& surface)
{
    // The colour test matters because the second texture of a depth surface is its stencil.
    return surface.color && surface.secondTexture ? surface.secondTexture.Get() : surface.texture.Get();
}
} // namespace

// Sets the description only: textures of a surface passed in for reuse stay as they are unless the
// no-texture flag is set. The unnamed parameter receives the dimension, which the surface does not
// store.
RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* surface, bool color, int, GfxTextureID textureID,
                                           const RenderSurfaceSizeMetal& size, uint32_t flags)
{
    if (flags & kSurfaceFlagNoTextureMetal)
    {
        if (surface == nullptr)
            return CreateTexturelessSurfaceMetal(color, size);
        MakeTextureless(*surface, color, size);
        return surface;
    }
    if (surface == nullptr)
        surface = AllocRenderSurfaceMetal();
    surface->pendingLoadAction = surface->pendingStoreAction = 0;
    surface->color = color;
    surface->width = size.width;
    surface->height = size.height;
    surface->flags = flags;
    // 0 samples become 1, and 8 become 4.
    surface->samples = std::clamp(size.samples, 1, 4);
    surface->backBuffer = size.backBuffer != 0;
    surface->textureID = textureID;
    return surface;
}

RenderSurfaceMetal* CreateTexturelessSurfaceMetal(bool color, const RenderSurfaceSizeMetal& size)
{
    RenderSurfaceMetal* surface = AllocRenderSurfaceMetal();
    MakeTextureless(*surface, color, size);
    return surface;
}

// Frees the surface alone; its texture ID stays registered, unlike in DestroyRenderSurfaceMetal.
void FreeRenderSurfaceMetal(RenderSurfaceMetal* surface)
{
    DeallocRenderSurfaceMetal(surface);
}

GfxTextureID BindDrawableTextureMetal(RenderSurfaceMetal* surface, GpuKitTexture* texture)
{
    DeviceStateMetal* state = GetDeviceStateMetal();
    if (state == nullptr)
        return 0;
    // An ID the surface already has is reused, so whoever holds it sees the new drawable's texture
    // when the texture changes. The surface's own texture member is not touched.
    const GfxTextureID id =
        surface != nullptr && surface->textureID != 0 ? surface->textureID : state->device.CreateTextureID();
    if (surface != nullptr)
        surface->textureID = id;
    RegisterMetalTexture(*state, id, texture);
    return id;
}

RenderSurfaceMetal* CreateColorSurfaceMetal(DeviceStateMetal& state, GfxTextureID textureID, int width, int height,
                                            int samples, int dimension, RenderTextureFormat format, uint32_t flags)
{
    const GpuKitPixelFormat pixelFormat =
        GetRenderTexturePixelFormatMetal(format, (flags & kSurfaceFlagSRGBMetal) != 0);
    RenderSurfaceMetal* surface =
        InitRenderSurfaceMetal(nullptr, true, dimension, textureID, {width, height, 1, samples, 0}, flags);
    if (flags & kSurfaceFlagNoTextureMetal)
        return surface;
    GpuKitRef<GpuKitTextureDescriptor> descriptor = MakeSurfaceTexture(state, *surface, dimension, pixelFormat);
    // Multisampled colour gets a second texture with one sample per pixel, which is what shaders
    // sample and reads use. The copied descriptor keeps size, format and mip count.
    if (descriptor && surface->samples >= 2)
    {
        GpuKitRef<GpuKitTextureDescriptor> resolve = descriptor->Copy();
        resolve->sampleCount = 1;
        resolve->textureType = kGpuKitTexture2D;
        surface->secondTexture = state.metalDevice->NewTexture(*resolve);
    }
    return surface;
}

RenderSurfaceMetal* CreateDepthSurfaceMetal(DeviceStateMetal& state, GfxTextureID textureID, int width, int height,
                                            int samples, int dimension, DepthBufferFormat depthFormat, uint32_t flags)
{
    // Every depth format is stored as 32-bit float. No depth gives the invalid format, which
    // leaves the surface without a texture.
    const GpuKitPixelFormat pixelFormat =
        depthFormat != kDepthFormatNone ? kGpuKitPixelDepth32Float : kGpuKitPixelInvalid;
    RenderSurfaceMetal* surface =
        InitRenderSurfaceMetal(nullptr, false, dimension, textureID, {width, height, 1, samples, 0}, flags);
    if (flags & kSurfaceFlagNoTextureMetal)
        return surface;
    GpuKitRef<GpuKitTextureDescriptor> descriptor = MakeSurfaceTexture(state, *surface, dimension, pixelFormat);
    // Stencil lives in a texture of its own, with the size and sample count of the depth texture
    // because the descriptor is copied from it.
    if (descriptor && depthFormat == kDepthFormat24Stencil)
    {
        GpuKitRef<GpuKitTextureDescriptor> stencil = descriptor->Copy();
        stencil->pixelFormat = kGpuKitPixelStencil8;
        surface->secondTexture = state.metalDevice->NewTexture(*stencil);
    }
    return surface;
}

void DestroyRenderSurfaceMetal(DeviceStateMetal& state, RenderSurfaceMetal* surface)
{
    if (surface == nullptr)
        return;
    // The ID is released on the device and in the texture registry before the surface that holds
    // it is freed; a later lookup would otherwise find a texture whose surface is gone.
    if (surface->textureID != 0)
    {
        state.device.DeleteTexture(surface->textureID);
        UnregisterMetalTexture(state, surface->textureID);
    }
    DeallocRenderSurfaceMetal(surface);
}

RenderSurfaceMetal* AllocRenderSurfaceMetal()
{
    return NewWithLabel<RenderSurfaceMetal>(kMemGfxDevice);
}

void CopyRenderSurfaceDescMetal(RenderSurfaceMetal& destination, const RenderSurfaceMetal& source)
{
    destination = source;
}

void DeallocRenderSurfaceMetal(RenderSurfaceMetal* surface)
{
    // The label has to match the one AllocRenderSurfaceMetal allocates with.
    DeleteWithLabel(surface, kMemGfxDevice);
}

// Copies no pixels: the destination takes a reference to the source's resolve texture, so later
// resolves into it show in the destination as well. Its ID is registered again because it now
// stands for another texture.
void ResolveColorSurfaceMetal(DeviceStateMetal& state, RenderSurfaceMetal* source, RenderSurfaceMetal* destination)
{
    // Only a multisampled source has a resolve texture for the destination to sample.
    if (source == nullptr || destination == nullptr || !source->secondTexture)
        return;
    destination->texture = source->secondTexture;
    if (destination->textureID != 0)
        RegisterMetalTexture(state, destination->textureID, destination->texture.Get());
}

void DiscardContentsMetal(RenderSurfaceMetal* surface)
{
    // Just marks the surface and encodes nothing; a read of the current target before the next
    // pass sets the action back to load.
    if (surface != nullptr)
        surface->pendingLoadAction = kLoadActionDontCare;
}

void SetRenderSurfaceLabelMetal(RenderSurfaceMetal* surface, const char* label)
{
    if (surface == nullptr || !surface->texture)
        return;
    surface->texture->SetLabel(label);
    if (surface->secondTexture)
        surface->secondTexture->SetLabel(label);
}

// Leaves the image untouched on failure, so callers pass an empty one and test it afterwards. The
// frame has no usable command buffer on return, which the caller must put right on success and
// failure alike. Rows arrive top first.
void ReadbackSurfaceMetal(DeviceStateMetal& state, RenderSurfaceMetal& surface, int x, int y, int width, int height,
                          Image& pixels)
{
    KeepTargetContents(state);
    EndRenderPassMetal(state);
    // Moved out of the state because a committed buffer takes no more work. The wait is needed
    // since GetBytes reads the texture on the CPU and would otherwise miss drawing still under
    // way.
    if (GpuKitRef<GpuKitCommandBuffer> commandBuffer = std::move(state.commandBuffer))
    {
        commandBuffer->Commit();
        commandBuffer->WaitUntilCompleted();
    }
    GpuKitTexture* source = SampledTexture(surface);
    if (source == nullptr)
        return;
    const GpuKitPixelFormat pixelFormat = source->GetPixelFormat();
    if (!ReadsAsImage(pixelFormat))
    {
        ErrorString(Format("Metal: pixels of format %u cannot be read back", unsigned(pixelFormat)).c_str());
        return;
    }
    // Turns the bottom-left rectangle into a top row: in a surface 100 high, y 10 and height 20
    // give 100 - 10 - 20 = 70. The 64-bit arithmetic keeps extreme arguments from overflowing.
    const int64_t top = int64_t(surface.height) - y - height;
    // Checked against the texture's real size as well as the surface's height, since the two may
    // differ.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || top < 0 || int64_t(x) + width > source->GetWidth() ||
        top + height > source->GetHeight())
    {
        ErrorString("Metal: the rectangle to read back lies outside the surface");
        return;
    }
    pixels.SetDimensions(width, height, ImageFormatOfPixelFormat(pixelFormat), true);
    source->GetBytes(pixels.GetImageData(), size_t(pixels.GetRowBytes()),
                     {{uint32_t(x), uint32_t(top), 0}, {uint32_t(width), uint32_t(height), 1}}, 0);
}

bool CaptureScreenshotMetal(DeviceStateMetal& state, int x, int y, int width, int height, uint8_t* rgba32)
{
    // Returns before the pass is interrupted, so nothing needs resuming.
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    Image pixels;
    ReadbackSurfaceMetal(state, state.backBufferColor, x, y, width, height, pixels);
    const bool read = !pixels.IsEmpty();
    if (read)
    {
        // The rows were read top first, and the caller gets them bottom first.
        pixels.FlipImageY();
        // Wraps the caller's memory as an image with tightly packed rows, so it must hold width *
        // height * 4 bytes; the blit converts from the surface's format.
        ImageView(width, height, width * 4, kTexFormatRGBA32, rgba32).BlitImage(pixels, kImageBlitCopy);
    }
    // Needed after a failed read too, because the command buffer was committed before the checks
    // that can fail.
    ResumeAfterRead(state);
    return read;
}

bool ReadbackImageMetal(DeviceStateMetal& state, ImageView& image, int x, int y, int width, int height,
                        int destinationX, int destinationY)
{
    RenderSurfaceMetal* surface = ColorTarget0(state);
    if (surface == nullptr)
        return false;
    Image pixels;
    ReadbackSurfaceMetal(state, *surface, x, y, width, height, pixels);
    const bool read = !pixels.IsEmpty();
    if (read)
    {
        pixels.FlipImageY();
        // The destination position counts in the image's own rows, which run bottom first like the
        // flipped pixels.
        image.PasteImage(destinationX, destinationY, pixels);
    }
    ResumeAfterRead(state);
    return read;
}

void GrabIntoRenderTextureMetal(DeviceStateMetal& state, RenderSurfaceMetal* destination, const RectInt& rect)
{
    RenderSurfaceMetal* color = ColorTarget0(state);
    // Works only while a pass is encoding.
    if (state.passState != kPassEncodingMetal || color == nullptr)
        return;
    KeepTargetContents(state);
    GpuKitTexture* source = SampledTexture(*color);
    GpuKitTexture* target = destination != nullptr ? destination->texture.Get() : nullptr;
    if (source == nullptr || target == nullptr)
        return;
    // The rectangle has its origin at the bottom left, as the engine's
    // rectangles do; what lies outside the source or the destination is left out.
    const int x = std::max(rect.x, 0);
    const int y = std::max(rect.y, 0);
    // The right edge is clipped before the left one is subtracted: x -5 with width 20 starts at 0
    // and is 15 wide. A rectangle wholly outside gives 0 or less and is not copied.
    const int width = std::min({rect.x + rect.width, color->width, int(source->GetWidth())}) - x;
    const int height = std::min({rect.y + rect.height, color->height, int(source->GetHeight())}) - y;
    const int copyWidth = std::min(width, int(target->GetWidth()));
    const int copyHeight = std::min(height, int(target->GetHeight()));
    if (copyWidth > 0 && copyHeight > 0 && source->GetPixelFormat() == target->GetPixelFormat())
    {
        // A blit encoder cannot be opened while the render encoder of the same command buffer is
        // still open.
        EndRenderPassMetal(state);
        GpuKitCommandBuffer* commandBuffer = EnsureCommandBufferMetal(state);
        if (GpuKitRef<GpuKitBlitCommandEncoder> blit =
                commandBuffer != nullptr ? commandBuffer->BlitCommandEncoder() : nullptr)
        {
            // Uses the clipped copy height, so a destination that is too small receives the lower
            // left part: for height 100, y 0 and 40 rows to copy, the top row is 60.
            const uint32_t top = uint32_t(color->height - y - copyHeight);
            blit->CopyFromTexture(*source, 0, 0, {uint32_t(x), top, 0}, {uint32_t(copyWidth), uint32_t(copyHeight), 1},
                                  *target, 0, 0, {});
            blit->EndEncoding();
        }
    }
    else if (copyWidth > 0 && copyHeight > 0)
    {
        // Different formats go through the CPU, converted into the
        // destination's own image format: half-float pixels written into a
        // texture of another format would come out as garbage.
        Image pixels;
        // Waits for the GPU, unlike the blit above. The rows are not flipped, because both
        // textures count from the top.
        ReadbackSurfaceMetal(state, *color, x, y, copyWidth, copyHeight, pixels);
        const TextureFormat format = ImageFormatOfPixelFormat(target->GetPixelFormat());
        // The destination's format must have pixels as large as the image's, or the uploaded rows
        // would not match its layout.
        if (!pixels.IsEmpty() && ReadsAsImage(target->GetPixelFormat()))
        {
            Image converted(copyWidth, copyHeight, format);
            converted.BlitImage(pixels, kImageBlitCopy);
            target->ReplaceRegion({{}, {uint32_t(copyWidth), uint32_t(copyHeight), 1}}, 0, 0, converted.GetImageData(),
                                  size_t(converted.GetRowBytes()), 0);
        }
        // The read gave up the frame's command buffer, and this is needed even when nothing was
        // uploaded.
        EnsureCommandBufferMetal(state);
    }
    // Both ways of copying ended the pass, so drawing continues in a new one that loads the
    // contents marked above.
    state.passState = kPassPendingMetal;
    state.device.InvalidateState();
}
