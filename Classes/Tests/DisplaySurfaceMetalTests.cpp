#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/HostDisplays.h"
#include "Classes/Display/VideoTextureCache.h"
#include "Classes/HostState.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/GLES/GLESContext.h"
#include "Platform/GLES/GLESTextureCache.h"
#include "Platform/Host/HostScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A Metal surface record on the GPU kit, as a display connection makes it,
// with the sizes and settings a request gives; the fake engine makes its
// engine surfaces.
class DisplaySurfaceMetalTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        m_SavedCaps = GetDisplaySurfaceCaps();
        // What selecting Metal gives: the framework bundle, whose descriptor classes make the textures.
        GetHostState().metalBundle = &GpuKitLoadFrameworkBundle();
        InitRenderingMTL();
        m_Surface.device = GpuKitCreateSystemDefaultDevice();
        m_Surface.commandQueue = m_Surface.device->NewCommandQueue();
        m_Surface.layer = GpuKitMake<GpuKitLayer>();
        m_Surface.layer->SetDrawableSize(8, 6);
        m_Surface.api = apiMetal;
        m_Surface.systemWidth = 8;
        m_Surface.systemHeight = 6;
    }
    void TearDown() override
    {
        EndFrameMTL(&m_Surface);
        DestroyEngineSurfacesMTL(&m_Surface);
        SetDisplaySurfaceCaps(m_SavedCaps);
        HostTest::TearDown();
    }

    // Builds every buffer for the target size, samples and colour space.
    void Build(uint32_t width, uint32_t height, int samples, bool srgb)
    {
        m_Surface.targetWidth = width;
        m_Surface.targetHeight = height;
        m_Surface.msaaSamples = samples;
        m_Surface.srgb = srgb;
        CreateSystemBuffersMTL(&m_Surface);
        CreateTargetBuffersMTL(&m_Surface);
        CreateDepthBufferMTL(&m_Surface);
        CreateEngineSurfacesMTL(&m_Surface);
    }

    OrvexDisplaySurfaceMTL m_Surface;
    DisplaySurfaceCaps m_SavedCaps;
};

TEST_F(DisplaySurfaceMetalTest, SRGBGivesTheLayerTargetAndMultisampleTexturesTheSRGBFormat)
{
    for (const bool srgb : {true, false})
    {
        SCOPED_TRACE(srgb ? "sRGB" : "linear");
        const GpuKitPixelFormat format = srgb ? kGpuKitPixelBGRA8UnormSRGB : kGpuKitPixelBGRA8Unorm;
        Build(4, 3, 4, srgb);
        EXPECT_EQ(m_Surface.colorFormat, uint32_t(format));
        EXPECT_EQ(m_Surface.layer->GetPixelFormat(), format);
        EXPECT_FALSE(m_Surface.layer->IsFramebufferOnly());
        EXPECT_TRUE(m_Surface.layer->DrawsAsynchronously());
        EXPECT_EQ(m_Surface.layer->GetDevice(), m_Surface.device.Get());
        ASSERT_TRUE(m_Surface.targetColorRT);
        EXPECT_EQ(m_Surface.targetColorRT->GetPixelFormat(), format);
        EXPECT_EQ(m_Surface.targetColorRT->GetLabel(), "targetColorRT");
        EXPECT_EQ(m_Surface.targetColorRT->GetWidth(), 4u);
        ASSERT_TRUE(m_Surface.targetAAColorRT);
        EXPECT_EQ(m_Surface.targetAAColorRT->GetPixelFormat(), format);
        EXPECT_EQ(m_Surface.targetAAColorRT->GetTextureType(), kGpuKitTexture2DMultisample);
        EXPECT_EQ(m_Surface.targetAAColorRT->GetSampleCount(), 4u);
        EXPECT_EQ(m_Surface.targetAAColorRT->GetLabel(), "targetAAColorRT");

        // The frame renders multisampled and resolves into the target, which
        // present blits onto the drawable.
        const FakeRenderSurface& color = AsFakeSurface(m_Surface.renderColorBuffer);
        EXPECT_EQ(color.metalTexture, m_Surface.targetAAColorRT.Get());
        EXPECT_EQ(color.metalSecondTexture, m_Surface.targetColorRT.Get());
        ASSERT_NE(m_Surface.systemColorBuffer, nullptr);
        EXPECT_TRUE(AsFakeSurface(m_Surface.systemColorBuffer).dummy) << "until a frame gives the drawable";
    }
}

// Multisampling without an offscreen target: the multisample texture
// resolves straight into the drawable's texture; depth and stencil are
// multisampled with it.
TEST_F(DisplaySurfaceMetalTest, MultisamplingWithoutATargetResolvesIntoTheDrawable)
{
    m_Surface.noDepthAndStencil = 1;
    Build(8, 6, 2, false);
    EXPECT_FALSE(m_Surface.targetColorRT);
    ASSERT_TRUE(m_Surface.targetAAColorRT);
    ASSERT_TRUE(m_Surface.depthTexture) << "made whatever noDepthAndStencil says";
    EXPECT_EQ(m_Surface.depthTexture->GetPixelFormat(), kGpuKitPixelDepth32Float);
    EXPECT_EQ(m_Surface.depthTexture->GetSampleCount(), 2u);
    ASSERT_TRUE(m_Surface.stencilTexture);
    EXPECT_EQ(m_Surface.stencilTexture->GetPixelFormat(), kGpuKitPixelStencil8);
    EXPECT_EQ(m_Surface.stencilTexture->GetSampleCount(), 2u);
    EXPECT_EQ(m_Surface.systemColorBuffer, nullptr);
    const FakeRenderSurface& depth = AsFakeSurface(m_Surface.renderDepthBuffer);
    EXPECT_EQ(depth.metalTexture, m_Surface.depthTexture.Get());
    EXPECT_EQ(depth.metalSecondTexture, m_Surface.stencilTexture.Get());

    BeginFrameMTL(&m_Surface);
    ASSERT_TRUE(m_Surface.drawableTexture);
    EXPECT_EQ(m_Surface.drawableTexture->GetWidth(), 8u);
    const FakeRenderSurface& color = AsFakeSurface(m_Surface.renderColorBuffer);
    EXPECT_EQ(color.metalTexture, m_Surface.targetAAColorRT.Get());
    EXPECT_EQ(color.metalSecondTexture, m_Surface.drawableTexture.Get());
    EndFrameMTL(&m_Surface);
    EXPECT_FALSE(m_Surface.drawable);
    EXPECT_FALSE(m_Surface.drawableTexture);
}

// The frame's command buffer presents the drawable; an offscreen target is
// blitted onto it first.
TEST_F(DisplaySurfaceMetalTest, PresentShowsTheDrawableWhenTheFrameIsCommitted)
{
    Build(4, 3, 0, false);
    BeginFrameMTL(&m_Surface);
    ASSERT_TRUE(m_Surface.drawable);
    EXPECT_EQ(AsFakeSurface(m_Surface.systemColorBuffer).metalTexture, m_Surface.drawableTexture.Get());
    GpuKitRef<GpuKitCommandBuffer> frame = m_Surface.commandQueue->CommandBuffer();
    GetFakeEngine().metalCommandBuffer = frame.Get();
    TakeActions();
    PreparePresentMTL(&m_Surface);
    PresentMTL(&m_Surface);
    EXPECT_EQ(TakeActions(), std::vector<std::string>{"EngineBlitToSystemBuffers 4x3 to 8x6"});
    EXPECT_EQ(m_Surface.layer->GetPresentCount(), 0);
    frame->Commit();
    EXPECT_EQ(m_Surface.layer->GetPresentedTexture(), m_Surface.drawableTexture.Get());
    GetFakeEngine().metalCommandBuffer = nullptr;
}

TEST_F(DisplaySurfaceMetalTest, WithoutADrawableTheFrameShowsNothing)
{
    Build(8, 6, 0, false);
    m_Surface.layer->SetDrawableSize(0, 0);
    BeginFrameMTL(&m_Surface);
    EXPECT_FALSE(m_Surface.drawable);
    GpuKitRef<GpuKitCommandBuffer> frame = m_Surface.commandQueue->CommandBuffer();
    GetFakeEngine().metalCommandBuffer = frame.Get();
    PresentMTL(&m_Surface);
    EXPECT_TRUE(frame->GetCommands().empty());
    GetFakeEngine().metalCommandBuffer = nullptr;
}

// The engine view's Metal layer takes each reported size times the scale,
// unrounded, from the view's first report on.
TEST_F(DisplaySurfaceMetalTest, TheEngineViewSizesItsMetalLayerWithEverySurfaceSize)
{
    const bool glesViews = OrvexRenderingView::GetLayerClass() != nullptr;
    OrvexRenderingView::InitializeForAPI(apiMetal);
    OrvexView view(HostRect{0.0, 0.0, 10.25, 5.0}, 2.0);
    OrvexRenderingView::InitializeForAPI(glesViews ? apiOpenGLES3 : 0);
    GpuKitLayer* layer = view.GetMetalLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->IsFramebufferOnly());
    EXPECT_EQ(layer->GetDrawableWidth(), 20.5);
    EXPECT_EQ(layer->GetDrawableHeight(), 10.0);
    view.OnUpdateSurfaceSize(HostSize{3.25, 4.75});
    EXPECT_EQ(layer->GetDrawableWidth(), 6.5);
    EXPECT_EQ(layer->GetDrawableHeight(), 9.5);
}

// A screen connected while Metal is the selected interface: its connection
// makes a Metal surface over its view's layer when the engine first asks,
// shows its frames and tears it down with the screen.
TEST_F(DisplaySurfaceMetalTest, AConnectionMakesPresentsAndTearsDownAMetalSurface)
{
    // The selected interface is the context's while one exists.
    HostDestroyGLESContext();
    const bool glesViews = OrvexRenderingView::GetLayerClass() != nullptr;
    GetHostState().renderingAPI = apiMetal;
    GetHostState().metalDevice = m_Surface.device;
    OrvexRenderingView::InitializeForAPI(apiMetal);
    HostScreen* screen = HostConnectScreen({8.0, 6.0}, 1.0);
    const int liveSurfaces = GetFakeEngine().liveSurfaces;

    int width = 0, height = 0;
    HostGetDisplaySystemSize(screen, &width, &height);
    EXPECT_EQ(width, 8);
    DisplayConnection* display = DisplayManager::Instance().GetDisplay(screen);
    ASSERT_NE(display, nullptr);
    OrvexDisplaySurfaceMTL* surface = display->GetSurfaceMTL();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->device, m_Surface.device);
    ASSERT_TRUE(surface->layer);
    EXPECT_EQ(surface->layer.Get(), static_cast<OrvexRenderingView*>(display->GetView())->GetMetalLayer());
    ASSERT_TRUE(surface->drawableTexture) << "the engine asks within a frame";
    RenderSurfaceBase* color = nullptr;
    HostGetDisplayRenderBuffers(screen, &color, nullptr);
    EXPECT_EQ(AsFakeSurface(color).metalTexture, surface->drawableTexture.Get());

    GpuKitRef<GpuKitCommandBuffer> frame = surface->commandQueue->CommandBuffer();
    GetFakeEngine().metalCommandBuffer = frame.Get();
    DisplayManager::Instance().Present();
    DisplayManager::Instance().EndFrameRendering();
    EXPECT_FALSE(surface->drawable);
    frame->Commit();
    EXPECT_EQ(surface->layer->GetPresentCount(), 1);
    GetFakeEngine().metalCommandBuffer = nullptr;

    HostDisconnectScreen(screen);
    EXPECT_EQ(GetFakeEngine().liveSurfaces, liveSurfaces);
    OrvexRenderingView::InitializeForAPI(glesViews ? apiOpenGLES3 : 0);
    GetHostState().metalDevice.Reset();
}
// Asked for a target the video texture cache backs, the surface renders into
// the Metal texture over a pixel buffer; without a Metal device the cache
// cannot be made, which is printed, and the target is a texture of its own.
TEST_F(DisplaySurfaceMetalTest, AVideoCacheBacksTheTargetWhenAsked)
{
    // The selected interface is the context's while one exists.
    HostDestroyGLESContext();
    GetHostState().renderingAPI = apiMetal;
    m_Surface.useCVTextureCache = 1;
    GetHostState().metalDevice = m_Surface.device;
    Build(8, 6, 1, false);
    ASSERT_NE(m_Surface.cvTextureCache, nullptr);
    ASSERT_NE(m_Surface.cvPixelBuffer, nullptr);
    EXPECT_TRUE(m_Surface.cvPixelBuffer->GetAttributes().metalCompatible);
    ASSERT_NE(m_Surface.cvTextureCacheTexture, nullptr);
    EXPECT_EQ(m_Surface.targetColorRT.Get(), m_Surface.cvTextureCacheTexture->GetMetalTexture());
    EXPECT_EQ(m_Surface.targetColorRT->GetLabel(), "targetColorRT");
    EXPECT_EQ(m_Surface.targetColorRT->GetPixelFormat(), kGpuKitPixelBGRA8Unorm);
    EXPECT_EQ(GetTextureFromCVTextureCache(m_Surface.cvTextureCacheTexture),
              reinterpret_cast<uintptr_t>(m_Surface.targetColorRT.Get()));
    DestroyTargetBuffersMTL(&m_Surface);
    EXPECT_EQ(m_Surface.cvTextureCache, nullptr);
    EXPECT_FALSE(m_Surface.targetColorRT);

    GetHostState().metalDevice.Reset();
    testing::internal::CaptureStdout();
    Build(8, 6, 1, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreate: -6661");
    EXPECT_EQ(m_Surface.cvTextureCache, nullptr);
    ASSERT_TRUE(m_Surface.targetColorRT);
    EXPECT_EQ(m_Surface.targetColorRT->GetLabel(), "targetColorRT");
}

// Video samples on Metal become Metal textures holding the frame's bytes.
TEST_F(DisplaySurfaceMetalTest, VideoSamplesBecomeMetalTextures)
{
    // The selected interface is the context's while one exists.
    HostDestroyGLESContext();
    GetHostState().renderingAPI = apiMetal;
    GetHostState().metalDevice = m_Surface.device;
    CMVideoSampling sampling;
    ASSERT_NE(VideoSamplingInit(&sampling), nullptr);
    HostPixelBuffer* image = nullptr;
    ASSERT_EQ(HostPixelBufferCreate(1, 1, {}, &image), kHostVideoSuccess);
    const uint8_t bgra[4] = {10, 20, 30, 255};
    std::memcpy(image->GetBaseAddress(), bgra, 4);
    auto* sample = new HostSampleBuffer(image);
    HostVideoRelease(image);
    int width = 0;
    int height = 0;
    const uintptr_t handle = VideoSamplingSample(&sampling, sample, &width, &height);
    HostVideoRelease(sample);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(width, 1);
    auto* texture = reinterpret_cast<GpuKitTexture*>(handle);
    uint8_t texel[4] = {};
    texture->GetBytes(texel, 4, {{0, 0, 0}, {1, 1, 1}}, 0);
    EXPECT_EQ(std::memcmp(texel, bgra, 4), 0);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), handle);
    VideoSamplingRelease(&sampling);
}
} // namespace
