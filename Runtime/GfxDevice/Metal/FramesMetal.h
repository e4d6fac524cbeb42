#pragma once

#include "Platform/Metal/GpuKitCommands.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

struct DeviceStateMetal;

// The host's entry points; each does nothing (or answers null) while no
// Metal device exists.
// The frame's command buffer, for the host to present its drawable on.
GpuKitCommandBuffer* GetMetalCommandBuffer();
// Counts a new frame, makes its command buffer unless one exists, makes the
// two surfaces the device's back buffer (cleared by the first pass), sets
// them as the target and moves the constants to a buffer of the new frame.
void StartFrameMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void SetBackBufferSurfacesMetal(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Detaches the frame's command buffer for the host to commit; once the GPU
// completes it, its frame is the last completed one.
GpuKitRef<GpuKitCommandBuffer> TakeFrameCommandBufferMetal();
// Ends the pass and makes the setup the current target; viewport and
// scissor cover colour surface 0 at the setup's mip level.
void SetCurrentRenderTargetMetal(const RenderTargetSetup& setup);

// The device's frame machinery.
GpuKitCommandBuffer* EnsureCommandBufferMetal(DeviceStateMetal& state);
// Begins a pass on the current target with the load and store actions of its
// setup, clearing what the flags say (kGfxClearColor, kGfxClearDepth,
// kGfxClearStencil). A target with no texture to draw into is reported and
// begins no pass.
void BeginRenderPassMetal(DeviceStateMetal& state, uint32_t clearFlags, const float color[4], int stencil, float depth);
// Begins a pass that loads what it does not discard, unless one is encoding.
void EnsureRenderPassMetal(DeviceStateMetal& state);
// Ends the encoding pass, generating the mipmaps of an auto-mipmapped colour
// target 0; colour target 0 and the depth target are then forgotten, so the
// next SetRenderTargets always sets the target again.
void EndRenderPassMetal(DeviceStateMetal& state);
// Rectangles in Metal's top-left convention, sent at once while a pass is
// encoding and at the start of every pass.
void SetViewportMetal(DeviceStateMetal& state, const RectInt& rect);
void SetScissorMetal(DeviceStateMetal& state, const RectInt& rect);
void ResetScissorMetal(DeviceStateMetal& state);
// The Metal part of the device's BeginFrame: once per counted frame it
// tells the host that rendering starts and takes the host display's surfaces
// as the back buffer; then makes sure of a command buffer.
void BeginFrameMetal(DeviceStateMetal& state);
// The device's SetRenderTargets: a setup with the current surfaces, count,
// mip, face and reserved word keeps everything as it is; any other counts a
// render-target switch, invalidates the device's state and becomes current.
void SetRenderTargetsMetal(DeviceStateMetal& state, const RenderTargetSetup& setup);
// Returns once the GPU has completed the frame: waits on the command buffers
// the host took for it and earlier frames. Frames never taken cannot be
// waited for and are not.
void WaitForFrameMetal(DeviceStateMetal& state, int frame);
