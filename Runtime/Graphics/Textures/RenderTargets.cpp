/*
 * Changes the device's render targets and records which render texture stands behind each colour
 * target. SetActiveRenderTarget turns one texture into its surfaces and passes them to
 * SetActiveRenderTargets, which fills a setup for Bind. Bind resolves outgoing multisampled
 * textures, hands the setup to the device, updates the record and sets viewport and projection
 * flip. The next change resolves from that record, so it has to agree with what the device has
 * bound. The other functions copy, discard and clear target contents and draw a textured quad.
 */
#include "Runtime/Graphics/Textures/RenderTargets.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

#include <algorithm>

namespace
{
// The render texture of each bound colour target; null for back-buffer surfaces.
RenderTexture* gActiveTextures[kMaxColorRenderTargets] = {};

bool NoBackBufferViewport(RectInt&)
{
    return false;
}
// Never null, so Bind calls it unchecked.
BackBufferViewportSource gBackBufferViewportSource = &NoBackBufferViewport;

// Setup flags the caller flags turn into.
enum : int32_t
{
    kSetupDontLoadColor = 1,
    kSetupDontLoadDepth = 2,
    kSetupPassedOnA = 8,
    kSetupPassedOnB = 16,
};

// Resolves the multisampled textures that stop being rendered into.
void ResolveLeavingTargets(GfxDevice& device, const RenderTargetSetup& setup, int flags)
{
    // Must run before the device switches, while its bound surfaces and gActiveTextures both still
    // describe the old targets. The smaller of the two counts keeps the index inside
    // gActiveTextures.
    for (int i = 0; i < std::min(device.GetActiveRenderTargetCount(), kMaxColorRenderTargets); ++i)
    {
        RenderSurfaceBase* bound = device.GetActiveRenderColorSurface(i);
        // The slot does not matter: a surface that moves from target 0 to target 1 counts as
        // staying.
        const bool stays =
            std::find(setup.color, setup.color + setup.colorCount, bound) != setup.color + setup.colorCount;
        RenderTexture* texture = gActiveTextures[i];
        if ((stays && !(flags & kRTDontLoadDepth)) || texture == nullptr)
            continue;
        // A resolved surface exists only where Create had to make one beside the multisampled
        // colour surface; without it there is nothing to copy into.
        if (texture->GetAntiAliasing() >= 2 && texture->GetResolvedSurface() != nullptr)
            device.ResolveColorSurface(texture->GetColorSurface(), texture->GetResolvedSurface());
    }
}

bool Bind(const RenderTargetSetup& setup, RenderTexture* const* textures, int flags)
{
    GfxDevice& device = GetGfxDevice();
    const bool backBuffer = setup.color[0] == device.GetBackBufferColorSurface();
    // Tested before the resolve and the switch, so a refusal leaves the old targets and the record
    // as they were.
    if (textures[0] != nullptr && textures[0]->GetDimension() == kTexDimension3D)
    {
        ReportMessageOnce("3D RenderTexture cannot be set as active render target", kLogModeError,
                          textures[0]->GetInstanceID());
        return false;
    }
    ResolveLeavingTargets(device, setup, flags);
    device.SetRenderTargets(setup);
    // Slots past colorCount become null; otherwise textures from an earlier setup with more
    // targets would still pass as bound.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        gActiveTextures[i] = i < setup.colorCount ? textures[i] : nullptr;

    const bool flip = !backBuffer && !GetGraphicsCaps().usesOpenGLTextureCoords;
    if (!(flags & kRTKeepViewport))
    {
        // The back buffer shows the current camera's viewport or the
        // screen; a texture its level's full size.
        const RenderSurfaceBase* surface = setup.color[0];
        // A 1024 x 512 surface at mip level 2 gets a viewport of 256 x 128.
        RectInt viewport{0, 0, surface->width >> setup.mipLevel, surface->height >> setup.mipLevel};
        // The rectangle is built anew when the source answers false, in case it wrote into
        // viewport before giving up.
        if (backBuffer && !gBackBufferViewportSource(viewport))
            viewport = RectInt{0, 0, surface->width, surface->height};
        device.SetViewport(viewport);
    }
    // Set even when the viewport is kept, because the flip depends on the new target and not on
    // the viewport.
    device.SetInvertProjectionMatrix(flip);
    return true;
}
} // namespace

void SetBackBufferViewportSource(BackBufferViewportSource source)
{
    gBackBufferViewportSource = source != nullptr ? source : &NoBackBufferViewport;
}

RenderTexture* GetActiveRenderTexture()
{
    return gActiveTextures[0];
}

RenderTexture* GetActiveRenderTextureAt(int index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? gActiveTextures[index] : nullptr;
}

void ClearActiveRenderTextures()
{
    // Only the record is emptied; the device's own targets are not switched.
    std::fill(std::begin(gActiveTextures), std::end(gActiveTextures), nullptr);
}

bool SetActiveRenderTarget(RenderTexture* texture, int mipLevel, int cubeFace, int flags)
{
    GfxDevice& device = GetGfxDevice();
    // Without render textures, or when the texture cannot be created (Create
    // says why), the back buffer is the target.
    if (texture != nullptr && !(RenderTexture::IsEnabled() && texture->Create()))
        texture = nullptr;
    RenderSurfaceBase* color = device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = device.GetBackBufferDepthSurface();
    if (texture != nullptr)
    {
        // Read only after Create has succeeded, since the surfaces do not exist before it.
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
        // A texture without mip levels has level 0 alone; a higher level would make Bind shrink
        // the viewport.
        mipLevel = texture->HasMipLevels() ? mipLevel : 0;
    }
    else
        mipLevel = 0;
    return SetActiveRenderTargets(1, &color, depth, &texture, mipLevel, cubeFace, flags);
}

bool SetActiveRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                            RenderTexture* const* textures, int mipLevel, int cubeFace, int flags)
{
    GfxDevice& device = GetGfxDevice();
    const bool enabled = RenderTexture::IsEnabled();
    // At least one target is kept, so entry 0 of both arrays is read even for a count of 0 when
    // render textures are enabled. When they are disabled, one back-buffer target remains whatever
    // was asked for.
    count = enabled ? std::clamp(count, 1, kMaxColorRenderTargets) : 1;
    RenderTexture* bound[kMaxColorRenderTargets] = {};
    RenderTargetSetup setup;
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        // A null surface means the back buffer; its entry in textures should be null too, as that
        // array alone feeds the record of bound textures.
        setup.color[i] = enabled && colors[i] != nullptr ? colors[i] : device.GetBackBufferColorSurface();
        bound[i] = enabled ? textures[i] : nullptr;
    }
    setup.depth = enabled && depth != nullptr ? depth : device.GetBackBufferDepthSurface();
    // Comes before the flags are applied, so a caller's flag wins over any load action already put
    // into the setup.
    TakePendingActions(setup);
    if (flags & kRTDontLoadColor)
        std::fill_n(setup.colorLoadAction, count, uint8_t(kLoadActionDontCare));
    if (flags & kRTDontLoadDepth)
        setup.depthLoadAction = kLoadActionDontCare;
    if (setup.color[0] == device.GetBackBufferColorSurface())
        setup.mipLevel = 0;
    else
        setup.mipLevel =
            std::clamp(mipLevel, 0, ComputeMipLevelCount(setup.color[0]->width, setup.color[0]->height, 1) - 1);
    setup.cubemapFace = cubeFace;
    // Caller and setup flags are numbered differently: kRTDontLoadColor is 4, kSetupDontLoadColor
    // is 1. Each bit is therefore translated by itself. kRTKeepViewport has no setup bit, because
    // Bind reads it from the caller's flags.
    setup.flags = ((flags & kRTDontLoadColor) ? kSetupDontLoadColor : 0) |
                  ((flags & kRTDontLoadDepth) ? kSetupDontLoadDepth : 0) |
                  ((flags & kRTPassedOnA) ? kSetupPassedOnA : 0) | ((flags & kRTPassedOnB) ? kSetupPassedOnB : 0);
    return Bind(setup, bound, flags);
}

void DrawQuadWithTexCoords(GfxDevice& device, const VertexChannelBindings* bindings, bool flip, float uMax, float vMax)
{
    // With vMax 1, the corners at y 0 get v 0 and those at y 1 get v 1; flipped, they get 1 and 0.
    const float vTop = flip ? 0.0f : vMax;
    const float vBottom = flip ? vMax : 0.0f;
    device.ImmediateBegin(kPrimitiveQuads, bindings);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // In immediate mode a vertex takes the texture coordinate set last, so each coordinate has to
    // precede its vertex.
    device.ImmediateTexCoordAll(0.0f, vBottom, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, vTop, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vTop, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vBottom, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void SetTexelSizeYSign(Texture& texture, bool rendered)
{
    if (!GetGraphicsCaps().usesOpenGLTextureCoords)
        texture.SetTexelSizeYPositive(rendered);
}

void ClipRectToOrigin(int& x, int& y, int& width, int& height)
{
    if (x < 0)
    {
        // x -10 with width 100 becomes x 0 with width 90, so the right edge stays at 90. The size
        // must be changed before x is overwritten.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
}

void GrabPixels(RenderTexture& texture, int x, int y, int width, int height)
{
    if (!texture.IsCreated())
        texture.Create();
    RenderSurfaceBase* target =
        texture.GetAntiAliasing() > 1 ? texture.GetResolvedSurface() : texture.GetColorSurface();
    // Null after a failed Create; nothing is copied then.
    if (target == nullptr)
        return;
    ClipRectToOrigin(x, y, width, height);
    // Limited after the clipping, which may already have shortened the rectangle: x -10 and width
    // 300 give 290, then 256 for a texture 256 wide.
    width = std::min(width, texture.GetWidth());
    height = std::min(height, texture.GetHeight());
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(target, texture.GetDepthSurface(), RectInt{x, y, width, height});
    // A grab is counted as a target switch in the frame's statistics.
    ++device.GetFrameStats().counters.renderTargetSwitches;
}

void DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* colorSurface =
        texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderSurfaceBase* resolved = texture != nullptr ? texture->GetResolvedSurface() : nullptr;
    RenderSurfaceBase* depthSurface =
        texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
    // Surfaces can be missing: a texture not yet created has none, and a resolved one is made only
    // for some multisampled textures.
    if (color)
        for (RenderSurfaceBase* surface : {colorSurface, resolved})
            if (surface != nullptr)
                device.DiscardContents(surface);
    if (depth && depthSurface != nullptr)
        device.DiscardContents(depthSurface);
}

void DiscardContentsIfCreated(RenderTexture* texture, bool color, bool depth)
{
    // Null does nothing here, whereas DiscardContents takes it as the back buffer.
    if (texture != nullptr && texture->IsCreated())
        DiscardContents(texture, color, depth);
}

void GraphicsClear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    GfxDevice& device = GetGfxDevice();
    // The clear's time counts in the frame's render time.
    device.BeginFrameStats();
    const RectInt viewport = device.GetViewport();
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 && viewport.width == device.GetCurrentTargetWidth() &&
                             viewport.height == device.GetCurrentTargetHeight();
    // A plain clear is enough when the viewport covers the target or the device's clears stay
    // within the viewport.
    if (wholeTarget || GetGraphicsCaps().clearUsesViewport)
        device.Clear(clearFlags, color, depth, stencil);
    else if (!ClearWithQuad(clearFlags, color))
    {
        // Without the clear shader the viewport is cleared through a scissor,
        // so the rest of the target still keeps its contents.
        const bool scissored = device.IsScissorEnabled();
        // Read before it is replaced, so that the caller's scissor can be put back after the
        // clear.
        const RectInt scissor = device.GetScissorRect();
        device.SetScissorRect(viewport);
        device.Clear(clearFlags, color, depth, stencil);
        if (scissored)
            device.SetScissorRect(scissor);
        else
            device.DisableScissor();
    }
    // All three clearing paths reach this call, which closes the BeginFrameStats above; an early
    // return would leave the timing open.
    device.EndFrameStats();
}
