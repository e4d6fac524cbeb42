/*
 * Runs the Metal device's frames and render passes: it counts frames, makes and hands over command
 * buffers, and opens and closes encoders on the current target. The host calls StartFrameMetal and
 * later takes the buffer with TakeFrameCommandBufferMetal to commit it. In between, setting a
 * target only marks a pass as pending, and the first clear or draw opens it through
 * BeginRenderPassMetal. The pass state, encoder and command buffer in DeviceStateMetal are shared
 * by these functions, so an open pass is ended before the target changes. WaitForFrameMetal blocks
 * on buffers handed over earlier.
 */
#include "Runtime/GfxDevice/Metal/FramesMetal.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/MetalHost.h"

#include <algorithm>

namespace
{
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// The whole of colour surface 0 at the setup's mip level; depth-only
// targets use the depth surface.
RectInt TargetRect(const RenderTargetSetup& setup)
{
    const RenderSurfaceBase* surface = setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    if (surface == nullptr)
        return {};
    // Keeps the shift within what a 32-bit int allows and counts a negative level as 0. A 1024x512
    // surface at level 3 gives 1024 >> 3 = 128 by 512 >> 3 = 64.
    const int mip = std::clamp(setup.mipLevel, 0, 30);
    return {0, 0, surface->width >> mip, surface->height >> mip};
}

GpuKitLoadAction LoadActionOf(bool clear, uint8_t recorded)
{
    // A clear flag outranks the recorded action; without one, only a recorded don't-care discards
    // the old contents.
    if (clear)
        return kGpuKitLoadActionClear;
    return recorded == kLoadActionDontCare ? kGpuKitLoadActionDontCare : kGpuKitLoadActionLoad;
}

void SendViewport(GpuKitRenderCommandEncoder& encoder, const RectInt& rect)
{
    // The last two numbers are the depth range, from near 0 to far 1.
    encoder.SetViewport({double(rect.x), double(rect.y), double(rect.width), double(rect.height), 0.0, 1.0});
}

void SendScissor(GpuKitRenderCommandEncoder& encoder, const RectInt& rect)
{
    // Negative values become 0 first: cast straight to unsigned, -1 would turn into 4294967295.
    encoder.SetScissorRect({uint32_t(std::max(rect.x, 0)), uint32_t(std::max(rect.y, 0)),
                            uint32_t(std::max(rect.width, 0)), uint32_t(std::max(rect.height, 0))});
}

// Forgets taken command buffers that have completed, and those nobody but
// this list holds any more without having committed them: those never will.
void PruneFramesInFlight(DeviceStateMetal& state)
{
    std::erase_if(state.framesInFlight, [](const auto& taken) {
        const GpuKitCommandBuffer& buffer = *taken.second;
        // A retain count of 1 is the list's own reference. A buffer the host still holds
        // uncommitted has at least 2 and stays listed.
        return buffer.GetStatus() == kGpuKitStatusCompleted ||
               (buffer.GetStatus() == kGpuKitStatusNotEnqueued && buffer.GetRetainCount() == 1);
    });
}

void MakeTargetCurrent(DeviceStateMetal& state, const RenderTargetSetup& setup)
{
    // Must come before the assignment: ending the pass reads the old target to generate its
    // mipmaps and then clears two of its fields.
    EndRenderPassMetal(state);
    state.currentTarget = setup;
    state.passState = kPassPendingMetal;
    state.viewport = state.scissor = TargetRect(setup);
}
} // namespace

GpuKitCommandBuffer* GetMetalCommandBuffer()
{
    DeviceStateMetal* state = GetDeviceStateMetal();
    return state != nullptr ? state->commandBuffer.Get() : nullptr;
}

void StartFrameMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    DeviceStateMetal* state = GetDeviceStateMetal();
    if (state == nullptr)
        return;
    state->frameCounter.fetch_add(1, std::memory_order_seq_cst);
    EnsureCommandBufferMetal(*state);
    SetBackBufferSurfacesMetal(color, depth);
    // Marked before the target is set below, so that the frame's first pass clears instead of
    // loading an earlier image.
    state->backBufferColor.pendingLoadAction = kLoadActionClear;
    state->backBufferDepth.pendingLoadAction = kLoadActionClear;
    RenderSurfaceBase* colors[1] = {&state->backBufferColor};
    SetRenderTargets(state->device, 1, colors, &state->backBufferDepth, 0, -1, 0);
    state->constantBuffers.AdvanceConstBufferRing(*state, true);
}

void SetBackBufferSurfacesMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    DeviceStateMetal* state = GetDeviceStateMetal();
    if (state == nullptr)
        return;
    // A null surface leaves that half of the back buffer as it was.
    if (color != nullptr)
        state->device.SetBackBufferColorSurface(color);
    if (depth != nullptr)
        state->device.SetBackBufferDepthSurface(depth);
}

GpuKitRef<GpuKitCommandBuffer> TakeFrameCommandBufferMetal()
{
    DeviceStateMetal* state = GetDeviceStateMetal();
    if (state == nullptr || !state->commandBuffer)
        return nullptr;
    // Moving the reference out empties the slot, so the next EnsureCommandBufferMetal makes a
    // fresh buffer.
    GpuKitRef<GpuKitCommandBuffer> buffer = std::move(state->commandBuffer);
    const int frame = state->frameCounter.load();
    // Metal takes completion handlers only before the commit, so this one is added before the host
    // gets the buffer. The lambda holds its own share of the counter and a copy of the frame
    // number, so it needs nothing from the device state when it runs.
    buffer->AddCompletedHandler(
        [lastCompleted = state->lastCompletedFrame, frame](GpuKitCommandBuffer&) { lastCompleted->store(frame); });
    PruneFramesInFlight(*state);
    state->framesInFlight.emplace_back(frame, buffer);
    return buffer;
}

void SetCurrentRenderTargetMetal(const RenderTargetSetup& setup)
{
    if (DeviceStateMetal* state = GetDeviceStateMetal())
        MakeTargetCurrent(*state, setup);
}

GpuKitCommandBuffer* EnsureCommandBufferMetal(DeviceStateMetal& state)
{
    // Asked for at each call, so a queue the host supplies late is still picked up. A command
    // buffer that already exists is kept; the result is null while there is neither.
    state.commandQueue = GpuKitRef<GpuKitCommandQueue>(GetMetalHost().GetMetalCommandQueue());
    if (!state.commandBuffer && state.commandQueue)
        state.commandBuffer = state.commandQueue->CommandBuffer();
    return state.commandBuffer.Get();
}

void BeginRenderPassMetal(DeviceStateMetal& state, uint32_t clearFlags, const float color[4], int stencil, float depth)
{
    const RenderTargetSetup& target = state.currentTarget;
    GpuKitRef<GpuKitRenderPassDescriptor> pass =
        state.NewDescriptor<GpuKitRenderPassDescriptor>(kRenderPassDescriptorClass);
    GpuKitCommandBuffer* commandBuffer = EnsureCommandBufferMetal(state);
    if (!pass || commandBuffer == nullptr)
    {
        ErrorString("Metal: a render pass cannot begin without the host's framework and command queue");
        return;
    }
    // Cube faces are slices 0 to 5; a face of -1 becomes slice 0.
    const uint32_t slice = uint32_t(std::clamp(target.cubemapFace, 0, 5));
    const int colorCount = std::clamp(target.colorCount, 0, kMaxColorRenderTargets);
    bool anyAttachment = false;
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceMetal* surface = AsMetal(target.color[i]);
        // An empty slot is passed over without shifting the others: with textures only in slots 0
        // and 2, attachments 0 and 2 are filled and 1 stays empty.
        if (surface == nullptr || !surface->texture)
            continue;
        GpuKitRef<GpuKitRenderPassColorAttachmentDescriptor> attachment =
            state.NewDescriptor<GpuKitRenderPassColorAttachmentDescriptor>(kRenderPassColorAttachmentDescriptorClass);
        if (!attachment)
            continue;
        attachment->texture = surface->texture;
        attachment->slice = slice;
        attachment->level = uint32_t(std::max(target.mipLevel, 0));
        attachment->clearColor = {color[0], color[1], color[2], color[3]};
        attachment->loadAction = LoadActionOf(clearFlags & kGfxClearColor, target.colorLoadAction[i]);
        attachment->storeAction =
            target.colorStoreAction[i] == kStoreActionDontCare ? kGpuKitStoreActionDontCare : kGpuKitStoreActionStore;
        // A multisampled surface is always resolved: its resolve texture is
        // what gets sampled and read back.
        if (surface->samples >= 2)
        {
            attachment->storeAction = kGpuKitStoreActionMultisampleResolve;
            attachment->resolveTexture = surface->secondTexture;
        }
        pass->colorAttachments[i] = attachment;
        anyAttachment = true;
    }
    if (const RenderSurfaceMetal* surface = AsMetal(target.depth); surface != nullptr && surface->texture)
    {
        // Multisampled depth is dropped whatever the setup asks, since no resolve texture is set
        // for it.
        const bool keep = target.depthStoreAction != kStoreActionDontCare && surface->samples < 2;
        const GpuKitStoreAction store = keep ? kGpuKitStoreActionStore : kGpuKitStoreActionDontCare;
        pass->depthAttachment =
            state.NewDescriptor<GpuKitRenderPassDepthAttachmentDescriptor>(kRenderPassDepthAttachmentDescriptorClass);
        if (pass->depthAttachment)
        {
            pass->depthAttachment->texture = surface->texture;
            pass->depthAttachment->slice = slice;
            pass->depthAttachment->clearDepth = depth;
            pass->depthAttachment->loadAction = LoadActionOf(clearFlags & kGfxClearDepth, target.depthLoadAction);
            pass->depthAttachment->storeAction = store;
            anyAttachment = true;
        }
        // On a depth surface the second texture holds the stencil, while on a colour surface it is
        // the resolve texture. Stencil has no recorded actions of its own and follows those of
        // depth.
        if (surface->secondTexture)
        {
            pass->stencilAttachment = state.NewDescriptor<GpuKitRenderPassStencilAttachmentDescriptor>(
                kRenderPassStencilAttachmentDescriptorClass);
            if (pass->stencilAttachment)
            {
                pass->stencilAttachment->texture = surface->secondTexture;
                pass->stencilAttachment->slice = slice;
                pass->stencilAttachment->clearStencil = uint32_t(stencil);
                pass->stencilAttachment->loadAction =
                    LoadActionOf(clearFlags & kGfxClearStencil, target.depthLoadAction);
                pass->stencilAttachment->storeAction = store;
            }
        }
    }
    if (!anyAttachment)
    {
        ErrorString("Metal: a render pass begins with no render target to draw into; set one first");
        return;
    }
    state.encoder = commandBuffer->RenderCommandEncoder(*pass);
    // The pass state stays as it was, so the next draw tries again.
    if (!state.encoder)
        return;
    state.passState = kPassEncodingMetal;
    // A new encoder starts with default rectangles, so the kept ones are sent for each pass.
    SendViewport(*state.encoder, state.viewport);
    SendScissor(*state.encoder, state.scissor);
}

void EnsureRenderPassMetal(DeviceStateMetal& state)
{
    if (state.passState == kPassEncodingMetal)
        return;
    // With no clear flags no attachment gets the clear action, so the clear values passed here
    // have no effect.
    const float clearColor[4] = {};
    BeginRenderPassMetal(state, 0, clearColor, 0, 1.0f);
}

void EndRenderPassMetal(DeviceStateMetal& state)
{
    if (state.passState != kPassEncodingMetal)
        return;
    // Only one encoder may be open on a command buffer, so this one ends before the blit encoder
    // below is made.
    state.encoder->EndEncoding();
    state.encoder.Reset();
    const RenderSurfaceMetal* color = AsMetal(state.currentTarget.color[0]);
    constexpr uint32_t kAutoMipmaps = kSurfaceFlagMipmapsMetal | kSurfaceFlagAutoMipmapsMetal;
    // The test compares with the whole mask, so a surface that has mipmaps but lacks the automatic
    // flag is left alone.
    if (color != nullptr && color->texture && (color->flags & kAutoMipmaps) == kAutoMipmaps && state.commandBuffer)
    {
        if (GpuKitRef<GpuKitBlitCommandEncoder> blit = state.commandBuffer->BlitCommandEncoder())
        {
            blit->GenerateMipmaps(*color->texture);
            blit->EndEncoding();
        }
    }
    state.passState = kPassEndedMetal;
    state.currentTarget.color[0] = nullptr;
    state.currentTarget.depth = nullptr;
}

void SetViewportMetal(DeviceStateMetal& state, const RectInt& rect)
{
    state.viewport = rect;
    // Outside a pass the stored rectangle is enough, because BeginRenderPassMetal sends it.
    if (state.passState == kPassEncodingMetal)
        SendViewport(*state.encoder, rect);
}

void SetScissorMetal(DeviceStateMetal& state, const RectInt& rect)
{
    state.scissor = rect;
    if (state.passState == kPassEncodingMetal)
        SendScissor(*state.encoder, rect);
}

void ResetScissorMetal(DeviceStateMetal& state)
{
    const RenderSurfaceBase* color = state.currentTarget.color[0];
    SetScissorMetal(state, color != nullptr ? RectInt{0, 0, color->width, color->height} : RectInt{});
}

void BeginFrameMetal(DeviceStateMetal& state)
{
    const int frame = state.frameCounter.load();
    // lastFrameSeen starts at -1, so even frame 0 counts as new. Further calls within the same
    // frame do not reach the host's surfaces again.
    if (frame != state.lastFrameSeen)
    {
        MetalHost& host = GetMetalHost();
        host.StartFrameRendering();
        if (const RenderSurfaceMetal* color = host.GetDisplayColorSurface())
            CopyRenderSurfaceDescMetal(state.backBufferColor, *color);
        if (const RenderSurfaceMetal* depth = host.GetDisplayDepthSurface())
            CopyRenderSurfaceDescMetal(state.backBufferDepth, *depth);
        state.lastFrameSeen = frame;
    }
    EnsureCommandBufferMetal(state);
}

void SetRenderTargetsMetal(DeviceStateMetal& state, const RenderTargetSetup& setup)
{
    const RenderTargetSetup& current = state.currentTarget;
    // Load and store actions are not compared, so a setup that differs only in them leaves the
    // current target and its actions in place.
    const bool same = std::equal(std::begin(setup.color), std::end(setup.color), std::begin(current.color)) &&
                      setup.depth == current.depth && setup.colorCount == current.colorCount &&
                      setup.mipLevel == current.mipLevel && setup.cubemapFace == current.cubemapFace &&
                      setup.reserved == current.reserved;
    if (same)
        return;
    ++state.device.GetFrameStats().counters.renderTargetSwitches;
    state.device.InvalidateState();
    MakeTargetCurrent(state, setup);
}

void WaitForFrameMetal(DeviceStateMetal& state, int frame)
{
    if (state.lastCompletedFrame->load() >= frame)
        return;
    for (auto& [takenFrame, buffer] : state.framesInFlight)
    {
        // Only committed buffers are waited on, because one the host has not committed cannot
        // complete. With frames 5, 6 and 7 listed, waiting for 6 covers 5 and 6.
        if (takenFrame <= frame && buffer->GetStatus() == kGpuKitStatusCommitted)
            buffer->WaitUntilCompleted();
    }
    PruneFramesInFlight(state);
}
