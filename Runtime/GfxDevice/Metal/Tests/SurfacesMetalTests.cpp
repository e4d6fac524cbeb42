/*
 * Exercises the life of Metal render surfaces: creating and destroying them, resolving samples,
 * binding drawables, and copying pixels out to memory, images or other surfaces. Tests create
 * surfaces through the device, then look inside the Metal record to compare its textures with what
 * the device reports for the surface's texture ID. The pixel tests fill the back buffer with rows
 * that carry their own index, so a flipped or shifted copy shows up in the values. Copies that
 * interrupt a render pass must leave the frame able to continue.
 */
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using SurfacesMetalTest = MetalDeviceTest;

// The cast is unchecked, so pass only surfaces that the Metal device or its helpers created.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// Row y of the texture holds bytes (y, y, y, 255), row 0 being Metal's top row.
void FillRows(GpuKitTexture& texture)
{
    const uint32_t width = texture.GetWidth();
    for (uint32_t y = 0; y < texture.GetHeight(); ++y)
    {
        // Red, green and blue are equal, so the tests don't depend on channel order. The index is
        // cut to a byte and would repeat from row 256 on; the frames here have at most five rows.
        std::vector<uint8_t> row(width * 4, uint8_t(y));
        for (uint32_t x = 0; x < width; ++x)
            row[x * 4 + 3] = 255;
        // Uploads a single row to mip level 0, with the row's size in bytes as its pitch.
        texture.ReplaceRegion({{0, y, 0}, {width, 1, 1}}, 0, row.data(), row.size());
    }
}

TEST_F(SurfacesMetalTest, AMultisampledSurfaceResolvesIntoATextureItsDestinationThenSamples)
{
    RenderSurfaceBase* source = m_Device.CreateRenderColorSurface(0, 8, 8, 1, 4, 2, 7, 0);
    const GfxTextureID destinationID = m_Device.CreateTextureID();
    RenderSurfaceBase* destination = m_Device.CreateRenderColorSurface(destinationID, 8, 8, 1, 1, 2, 7, 0);
    const RenderSurfaceMetal& multisampled = *AsMetal(source);
    // A multisampled colour surface owns two textures: the one drawn into and a single-sample one
    // that receives the resolve.
    ASSERT_TRUE(multisampled.texture && multisampled.secondTexture);
    EXPECT_EQ(multisampled.texture->GetTextureType(), kGpuKitTexture2DMultisample);
    EXPECT_EQ(multisampled.texture->GetSampleCount(), 4u);
    EXPECT_EQ(multisampled.secondTexture->GetSampleCount(), 1u);
    EXPECT_EQ(multisampled.secondTexture->GetPixelFormat(), kGpuKitPixelRGBA8Unorm);

    m_Device.SetRenderSurfaceLabel(source, "scene");
    EXPECT_EQ(multisampled.secondTexture->GetLabel(), "scene");
    // The resolve result is handed over by sharing the texture instead of copying pixels, so the
    // destination's ID and its record must both point at the source's second texture.
    m_Device.ResolveColorSurface(source, destination);
    EXPECT_EQ(m_Device.GetNativeTextureName(destinationID),
              reinterpret_cast<intptr_t>(multisampled.secondTexture.Get()));
    EXPECT_EQ(AsMetal(destination)->texture, multisampled.secondTexture);
    // The source goes first while the destination still refers to the shared texture, so the
    // texture must survive until its last user is gone.
    m_Device.DestroyRenderSurface(source);
    m_Device.DestroyRenderSurface(destination);
    // Destroying a surface also clears the caller's pointer.
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(m_Device.GetNativeTextureName(destinationID), 0);
    // No texture may remain, including the one the destination had before the resolve replaced it.
    EXPECT_EQ(Gpu().GetLiveTextureCount(), 0);
}

TEST_F(SurfacesMetalTest, SampleCountsAreClampedToOneToFour)
{
    struct Case
    {
        int asked;
        int samples;
    };
    // Requests above 4 come down to 4, so 9 gives 4; zero and negative requests come up to 1.
    for (const Case c : {Case{9, 4}, Case{4, 4}, Case{2, 2}, Case{0, 1}, Case{-3, 1}})
    {
        RenderSurfaceBase* surface = m_Device.CreateRenderColorSurface(0, 4, 4, 1, c.asked, 2, 7, 0);
        EXPECT_EQ(AsMetal(surface)->samples, c.samples) << c.asked;
        ASSERT_TRUE(AsMetal(surface)->texture) << c.asked;
        // The texture must agree with the clamped count in the record, not with the count asked
        // for.
        EXPECT_EQ(AsMetal(surface)->texture->GetSampleCount(), uint32_t(c.samples));
        m_Device.DestroyRenderSurface(surface);
    }
}

TEST_F(SurfacesMetalTest, DepthSurfacesGetAStencilTextureOnlyWithStencil)
{
    struct Case
    {
        DepthBufferFormat format;
        GpuKitPixelFormat depth;
        bool stencil;
    };
    // The 16-bit format also gets a 32-bit float depth texture, and no depth format means no
    // texture at all.
    for (const Case c :
         {Case{kDepthFormatNone, kGpuKitPixelInvalid, false}, Case{kDepthFormat16, kGpuKitPixelDepth32Float, false},
          Case{kDepthFormat24Stencil, kGpuKitPixelDepth32Float, true}})
    {
        const GfxTextureID id = m_Device.CreateTextureID();
        RenderSurfaceBase* surface = m_Device.CreateRenderDepthSurface(id, 4, 4, 1, 2, c.format, 0);
        const RenderSurfaceMetal& depth = *AsMetal(surface);
        EXPECT_FALSE(depth.color);
        // Stands in the invalid format for a missing texture, so the case without depth can be
        // compared without a null dereference.
        EXPECT_EQ(depth.texture ? depth.texture->GetPixelFormat() : kGpuKitPixelInvalid, c.depth) << c.format;
        EXPECT_EQ(bool(depth.secondTexture), c.stencil) << c.format;
        if (c.stencil)
        {
            EXPECT_EQ(depth.secondTexture->GetPixelFormat(), kGpuKitPixelStencil8);
        }
        EXPECT_EQ(m_Device.GetNativeTextureName(id) != 0, bool(depth.texture)) << "the ID samples the depth texture";
        m_Device.DestroyRenderSurface(surface);
    }
}

TEST_F(SurfacesMetalTest, PlaceholdersAndBackBufferSurfacesStayAsTheyAre)
{
    // The flag yields a surface record with no texture behind it.
    RenderSurfaceBase* placeholder = m_Device.CreateRenderColorSurface(0, 4, 4, 1, 1, 2, 7, kSurfaceFlagNoTextureMetal);
    EXPECT_FALSE(AsMetal(placeholder)->texture);
    EXPECT_EQ(AsMetal(placeholder)->flags, kSurfaceFlagNoTextureMetal);
    m_Device.DestroyRenderSurface(placeholder);

    StartDisplayFrame(4, 4);
    RenderSurfaceBase* backBuffer = m_Device.GetBackBufferColorSurface();
    // Destroy takes the pointer by reference and may clear it, so a copy is passed. For a back
    // buffer surface the call must change nothing: the copy stays equal and the texture stays in
    // place.
    RenderSurfaceBase* pointer = backBuffer;
    m_Device.DestroyRenderSurface(pointer);
    EXPECT_EQ(pointer, backBuffer);
    EXPECT_TRUE(AsMetal(backBuffer)->texture);

    RenderSurfaceMetal* host = CreateTexturelessSurfaceMetal(true, {16, 8, 1, 2, 1});
    EXPECT_EQ(host->width, 16);
    EXPECT_EQ(host->samples, 1);
    EXPECT_TRUE(host->backBuffer);
    GpuKitTextureDescriptor descriptor;
    GpuKitRef<GpuKitTexture> drawable = Gpu().NewTexture(descriptor);
    // The first binding gives the surface a texture ID, and binding again must reuse it, so users
    // of the ID keep working from one drawable to the next.
    const GfxTextureID id = BindDrawableTextureMetal(host, drawable.Get());
    EXPECT_EQ(host->textureID, id);
    EXPECT_EQ(BindDrawableTextureMetal(host, drawable.Get()), id) << "the surface keeps its ID";
    EXPECT_EQ(m_Device.GetNativeTextureName(id), reinterpret_cast<intptr_t>(drawable.Get()));
    // Reinitialising drops the surface's ID and its back buffer mark.
    InitRenderSurfaceMetal(host, true, 2, 0, {4, 4, 1, 1, 0}, kSurfaceFlagNoTextureMetal);
    EXPECT_EQ(host->textureID, 0) << "made a placeholder again";
    EXPECT_FALSE(host->backBuffer);
    // The surface no longer carries the ID, so the test clears and unregisters it through its own
    // copy.
    RegisterHostTextureMetal(id, nullptr);
    EXPECT_EQ(m_Device.GetNativeTextureName(id), 0);
    m_Device.UnregisterNativeTexture(id);
    FreeRenderSurfaceMetal(host);
    CommitFrame();
}

TEST_F(SurfacesMetalTest, AScreenshotReadsTheBottomRowsOfTheBackBufferBottomFirst)
{
    constexpr int kWidth = 2;
    constexpr int kHeight = 5;
    StartDisplayFrame(kWidth, kHeight);
    FillRows(*m_Host.displayColor->texture);
    constexpr int kRows = 2;
    // Rows are tightly packed: 2 pixels of 4 bytes make 8 bytes a row, 16 in all.
    std::vector<uint8_t> pixels(kWidth * kRows * 4);
    ASSERT_TRUE(m_Device.CaptureScreenshot(0, 0, kWidth, kRows, pixels.data()));
    // The first row given is the bottom one: Metal's row H - 1, then H - 2.
    EXPECT_EQ(pixels[0], kHeight - 1);
    // Byte 8 starts the second row, which is Metal's row 3 of 0 to 4.
    EXPECT_EQ(pixels[kWidth * 4], kHeight - 2);
    EXPECT_EQ(pixels[3], 255);
    // Reading back interrupts the render pass, so the next draw has to open a new one.
    EXPECT_EQ(State().passState, kPassPendingMetal);
    EXPECT_NE(GetMetalCommandBuffer(), nullptr) << "the frame goes on in a new command buffer";

    LogCapture log;
    // Starting at (1, 1), a 2 by 5 area would reach column 3 and row 6 of a 2 by 5 surface. It
    // must be refused before anything is written, since the buffer holds only two rows.
    EXPECT_FALSE(m_Device.CaptureScreenshot(1, 1, kWidth, kHeight, pixels.data()));
    EXPECT_TRUE(log.Contains("lies outside the surface"));
    CommitFrame();
}

TEST_F(SurfacesMetalTest, ReadBackPixelsLandAtTheImagesDestinationAndLaterPassesKeepTheContents)
{
    StartDisplayFrame(3, 3);
    FillRows(*m_Host.displayColor->texture);
    // Opens a pass first, so the read-back has to interrupt one.
    EnsureRenderPassMetal(State());
    Image image(4, 4, kTexFormatRGBA32);
    // A value that no filled row contains marks the image pixels that must stay untouched.
    const uint8_t clear[4] = {9, 9, 9, 9};
    image.ClearImage(clear, kClearColor | kClearAlpha);
    // Left as it is, this would let the next pass discard the back buffer. The read-back must turn
    // it into a load.
    State().backBufferColor.pendingLoadAction = kLoadActionDontCare;
    ASSERT_TRUE(m_Device.ReadbackImage(image, 0, 1, 2, 2, 1, 2));
    // Rows 1 and 2 from the bottom are Metal rows 1 and 0; the image's rows 2 and 3 get them.
    EXPECT_EQ(image.GetRowPtr(2)[4], 1);
    EXPECT_EQ(image.GetRowPtr(3)[4], 0);
    // Column 0 lies left of the destination's x of 1, and row 1 lies before its y of 2, so both
    // keep the clear value.
    EXPECT_EQ(image.GetRowPtr(2)[0], 9);
    EXPECT_EQ(image.GetRowPtr(1)[4], 9);
    EXPECT_EQ(State().backBufferColor.pendingLoadAction, kLoadActionLoad);
    CommitFrame();
}

TEST_F(SurfacesMetalTest, GrabsCopyOnTheGPUOrConvertThroughTheCPU)
{
    StartDisplayFrame(4, 4);
    FillRows(*m_Host.displayColor->texture);
    RenderSurfaceBase* sameFormat = m_Device.CreateRenderColorSurface(0, 2, 2, 1, 1, 2, 0, 0);
    RenderSurfaceBase* otherFormat = m_Device.CreateRenderColorSurface(0, 2, 2, 1, 1, 2, 7, 0);

    // No render pass is open yet, so this grab must leave the surface unchanged.
    m_Device.GrabIntoRenderTexture(sameFormat, nullptr, {0, 0, 2, 2});
    EXPECT_EQ(ReadLevel(*AsMetal(sameFormat)->texture, 0)[0], 0) << "nothing happens outside a pass";

    EnsureRenderPassMetal(State());
    m_Device.GrabIntoRenderTexture(sameFormat, nullptr, {1, 0, 2, 2});
    EXPECT_EQ(State().passState, kPassPendingMetal);
    // The temporary vector lives until the end of this call, so the pointer to its data is valid
    // just that long.
    SetRenderTargets(m_Device, 1, std::vector<RenderSurfaceBase*>{m_Device.GetBackBufferColorSurface()}.data(),
                     m_Device.GetBackBufferDepthSurface(), 0, -1, 0);
    // The first grab ended its pass, and a grab outside a pass does nothing, so another one is
    // opened.
    EnsureRenderPassMetal(State());
    m_Device.GrabIntoRenderTexture(otherFormat, nullptr, {1, 0, 2, 2});
    // The results are read after the commit, once the recorded GPU copy has been submitted.
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();

    // Both take the bottom two rows (Metal rows 2 and 3), top row first.
    const std::vector<uint8_t> copied = ReadLevel(*AsMetal(sameFormat)->texture, 0);
    const std::vector<uint8_t> converted = ReadLevel(*AsMetal(otherFormat)->texture, 0);
    EXPECT_EQ(copied[0], 2);
    // Byte 8 is the start of the second row of a level two pixels wide.
    EXPECT_EQ(copied[2 * 4], 3);
    EXPECT_EQ(converted, copied) << "one grey level reads the same in both channel orders";
    m_Device.DestroyRenderSurface(sameFormat);
    m_Device.DestroyRenderSurface(otherFormat);
}
} // namespace
