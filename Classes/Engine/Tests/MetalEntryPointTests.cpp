/*
 * Runs the Metal entry points against a fake host, whose command buffers can describe their
 * commands as text. The tests wrap textures in render surfaces, run one frame from setting the
 * back buffer through the blit to the commit, and present through the host's own seam. The order
 * within the frame matters: setting the back buffer surfaces comes first, and the command buffer
 * has to be fetched before the commit, after which the entry point answers null.
 */
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/HostMetalHost.h"
#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/Engine/Tests/HostCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"
#include "TestSupport/FakeMetalHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The Metal device on the fake host, installed while it lives, with display
// textures of the host's.
class MetalEntryPointTest : public testing::Test
{
protected:
    // The members are built before this body runs and destroyed after the destructor's body, so
    // the installed pointer refers to a live device for as long as it is set.
    MetalEntryPointTest() { SetGfxDevice(&m_Device); }
    ~MetalEntryPointTest() override { SetGfxDevice(nullptr); }

    // The caller has to keep the returned reference in a local, because the entry points are
    // handed only the raw pointer from Get().
    GpuKitRef<GpuKitTexture> Texture(GpuKitPixelFormat format, uint32_t width, uint32_t height)
    {
        GpuKitTextureDescriptor descriptor;
        descriptor.pixelFormat = format;
        descriptor.width = width;
        descriptor.height = height;
        return m_Host.device->NewTexture(descriptor);
    }

    // Has to be declared before m_Device, which is constructed from its device and is destroyed
    // first.
    FakeMetalHost m_Host;
    GfxDeviceMetal m_Device{*m_Host.device};
};

TEST_F(MetalEntryPointTest, DisplaySurfacesAreBackBuffersOverTheHostsTextures)
{
    GpuKitRef<GpuKitTexture> multisampled;
    // Filled in by hand because Texture() sets neither a texture type nor a sample count.
    GpuKitTextureDescriptor descriptor;
    descriptor.textureType = kGpuKitTexture2DMultisample;
    descriptor.pixelFormat = kGpuKitPixelBGRA8Unorm;
    descriptor.width = 4;
    descriptor.height = 4;
    descriptor.sampleCount = 4;
    multisampled = m_Host.device->NewTexture(descriptor);
    GpuKitRef<GpuKitTexture> drawable = Texture(kGpuKitPixelBGRA8Unorm, 4, 4);
    RenderSurfaceBase* color = EngineCreateMetalColorSurface(nullptr, multisampled.Get(), drawable.Get(), {4, 4, 1, 4});
    // Points at the same object as color, so the checks after the second create call see the
    // updated surface without another cast.
    const auto* record = static_cast<const RenderSurfaceMetal*>(color);
    EXPECT_EQ(record->texture, multisampled);
    EXPECT_EQ(record->secondTexture, drawable);
    EXPECT_EQ(record->samples, 4);
    EXPECT_TRUE(record->backBuffer);
    // Passing an existing surface updates it and returns the same address: the drawable becomes
    // its main texture and the second texture is dropped.
    EXPECT_EQ(EngineCreateMetalColorSurface(color, drawable.Get(), nullptr, {4, 4, 1, 1}), color) << "in place";
    EXPECT_EQ(record->texture, drawable);
    EXPECT_FALSE(record->secondTexture);

    RenderSurfaceBase* placeholder = EngineCreateDummyRenderSurface(nullptr, false, {4, 4, 1, 1});
    EXPECT_FALSE(static_cast<const RenderSurfaceMetal*>(placeholder)->texture);
    m_Device.DestroyRenderSurface(color);
    EXPECT_NE(color, nullptr) << "the device leaves the host's surfaces alone";
    // The device's destroy call left the pointer set, so the surface is still there for the entry
    // point to destroy.
    EngineDestroyRenderSurface(color);
    EngineDestroyRenderSurface(placeholder);
}

// A frame as the host runs it: its back buffer, the blit of a lower
// resolution target onto the drawable, and the commit.
TEST_F(MetalEntryPointTest, AFrameStartsBlitsOntoTheDrawableAndIsCommitted)
{
    GpuKitRef<GpuKitTexture> target = Texture(kGpuKitPixelBGRA8Unorm, 2, 2);
    GpuKitRef<GpuKitTexture> depth = Texture(kGpuKitPixelDepth32Float, 2, 2);
    GpuKitRef<GpuKitTexture> drawable = Texture(kGpuKitPixelBGRA8Unorm, 4, 4);
    RenderSurfaceBase* render = EngineCreateMetalColorSurface(nullptr, target.Get(), nullptr, {2, 2, 1, 1});
    RenderSurfaceBase* renderDepth = EngineCreateMetalDepthSurface(nullptr, depth.Get(), nullptr, {2, 2, 1, 1});
    RenderSurfaceBase* system = EngineCreateMetalColorSurface(nullptr, drawable.Get(), nullptr, {4, 4, 1, 1});
    RenderSurfaceBase* systemDepth = EngineCreateDummyRenderSurface(nullptr, false, {4, 4, 1, 1});

    // The blit draws with a texture owned by the screen manager, so one has to exist before the
    // frame is run.
    CreateScreenManager(new ScreenManagerIPhone());
    // Setting the surfaces is what starts the frame: the counter goes to 1 and a command buffer
    // becomes available.
    EngineSetBackBufferSurfaces(render, renderDepth);
    EXPECT_EQ(m_Device.GetState().frameCounter.load(), 1);
    ASSERT_NE(EngineGetMetalCommandBuffer(), nullptr);
    const float red[4] = {1, 0, 0, 1};
    m_Device.Clear(kGfxClearColor, red, 1, 0);
    EngineBlitToSystemBuffers(render, system, systemDepth);
    // Kept in a local because the entry point answers null once the frame is committed, while the
    // status is still to be checked.
    GpuKitCommandBuffer* frame = EngineGetMetalCommandBuffer();
    std::vector<std::string> lines = frame->DescribeCommands();
    EngineCommitMetalFrame();
    EXPECT_EQ(EngineGetMetalCommandBuffer(), nullptr);
    EXPECT_EQ(frame->GetStatus(), kGpuKitStatusCompleted);
    EXPECT_EQ(m_Device.GetState().lastCompletedFrame->load(), 1);

    // The blit drew through the screen's blit texture, pointed at the target.
    const LowerResBlitTexture& blitTexture = *GetScreenManager()->GetLowerResBlitTexture();
    EXPECT_EQ(blitTexture.GetWidth(), 2);
    EXPECT_EQ(blitTexture.GetHeight(), 2);
    // One texel of the 2 x 2 target is 1 / 2 = 0.5 of its width.
    EXPECT_EQ(blitTexture.GetTexelSizeX(), 0.5f);
    EXPECT_EQ(blitTexture.GetTexelSizeY(), -0.5f) << "the texel height is negated on Metal";
    // Has to follow the checks above, since blitTexture refers into the screen manager.
    ReleaseScreenManager();

    std::vector<std::string> passes;
    // Keeps only the lines that begin with one of three prefixes; rfind with position 0 can match
    // nowhere but at the start.
    for (const std::string& line : lines)
        if (line.rfind("renderPass", 0) == 0 || line.rfind("fragmentTexture", 0) == 0 || line.rfind("pipeline", 0) == 0)
            passes.push_back(line);
    // The first pass clears the 2 x 2 target to red but loads its depth, as only colour was
    // cleared. The second covers the 4 x 4 drawable without loading its old contents and samples
    // the 2 x 2 target.
    EXPECT_EQ(passes, (std::vector<std::string>{
                          "renderPass color0[80 2x2 level 0 slice 0 load clear(1 0 0 1) store store] depth[252 2x2 "
                          "level 0 slice 0 load load store store]",
                          "renderPass color0[80 4x4 level 0 slice 0 load dontCare store store]", "pipeline Final Blit",
                          "fragmentTexture 0 80 2x2"}));
    for (RenderSurfaceBase* surface : {render, renderDepth, system, systemDepth})
        EngineDestroyRenderSurface(surface);
}

// The Metal device presents through the host's seam, which hands the host the
// frame's statistics as the OpenGL ES device's present does.
TEST_F(MetalEntryPointTest, APresentHandsTheFramesStatisticsToTheHost)
{
    // Replaces the fake host for this one present, so that the call ends in HostPresent; the fake
    // is put back before the checks.
    SetMetalHost(&GetHostMetalHost());
    const int presentsBefore = gHostPresentCount;
    m_Device.AddSetPassCall();
    m_Device.AddSetPassCall();
    m_Device.PresentFrame();
    SetMetalHost(&m_Host);
    EXPECT_EQ(gHostPresentCount, presentsBefore + 1);
    // The fixture builds a new device for each test, so the two calls above are the whole count.
    EXPECT_EQ(gHostPresentedStats.setPassCalls, 2);
}
} // namespace
