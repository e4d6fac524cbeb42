/*
 * Provides the fixture that runs a GfxDeviceMetal on a fake host. A test starts a frame on new
 * display surfaces, issues device calls, then takes the committed command buffer or reads texture
 * bytes back. The surfaces are collected on the way and freed in TearDown.
 */
#pragma once

#include "Runtime/GfxDevice/Metal/BuffersMetal.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/FakeMetalHost.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A Metal device on the fake host, with what its tests look at.
class MetalDeviceTest : public ::testing::Test
{
protected:
    DeviceStateMetal& State() { return m_Device.GetState(); }
    GpuKitDevice& Gpu() { return *m_Host.device; }

    // A host display surface over a new texture of its own.
    RenderSurfaceMetal* MakeDisplaySurface(bool color, int width, int height)
    {
        RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, color, 2, 0, {width, height, 1, 1, 1}, 0);
        GpuKitTextureDescriptor descriptor;
        descriptor.pixelFormat = color ? kGpuKitPixelBGRA8Unorm : kGpuKitPixelDepth32Float;
        descriptor.width = uint32_t(width);
        descriptor.height = uint32_t(height);
        surface->texture = Gpu().NewTexture(descriptor);
        // Recorded so that TearDown frees it; tests must not free it themselves.
        m_DisplaySurfaces.push_back(surface);
        return surface;
    }

    // Starts a frame on display surfaces of the size, as the host does.
    void StartDisplayFrame(int width, int height)
    {
        m_Host.displayColor = MakeDisplaySurface(true, width, height);
        m_Host.displayDepth = MakeDisplaySurface(false, width, height);
        // The display surfaces are handed over before BeginFrame, so the frame begins with its
        // targets known.
        StartFrameMetal(m_Host.displayColor, m_Host.displayDepth);
        m_Device.BeginFrame();
    }

    // The frame's command buffer, committed as the host commits it.
    GpuKitRef<GpuKitCommandBuffer> CommitFrame()
    {
        // An open pass has to end first, because Metal does not allow a command buffer to be
        // committed while an encoder is still recording into it. The result may be null.
        EndRenderPassMetal(State());
        GpuKitRef<GpuKitCommandBuffer> frame = TakeFrameCommandBufferMetal();
        if (frame)
            frame->Commit();
        return frame;
    }

    static std::vector<uint8_t> ReadLevel(const GpuKitTexture& texture, uint32_t level, uint32_t slice = 0)
    {
        const GpuKitSize size = texture.GetLevelSize(level);
        const size_t rowBytes = GetGpuKitRowBytes(texture.GetPixelFormat(), size.width);
        std::vector<uint8_t> bytes(rowBytes * size.height);
        texture.GetBytes(bytes.data(), rowBytes, 0, {{}, size}, level, slice);
        return bytes;
    }

    void TearDown() override
    {
        for (RenderSurfaceMetal* surface : m_DisplaySurfaces)
            FreeRenderSurfaceMetal(surface);
    }

    // Must stay declared before m_Device, which is built from the host's device and has to be
    // destroyed first.
    FakeMetalHost m_Host;
    GfxDeviceMetal m_Device{*m_Host.device};
    std::vector<RenderSurfaceMetal*> m_DisplaySurfaces;
};
