/*
 * Checks the blit that draws a texture onto the current target, by reading back pixels of the
 * screen. A blit object must be prepared before it draws, and it keeps the shader variant of its
 * first preparation until it is released. The source has four differently coloured texels, so a
 * flipped or shifted copy shows up as a wrong colour.
 */
#include "Runtime/GfxDevice/GLES/FullscreenBlitGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RenderTargetsGLESTestFixture.h"

namespace
{
class GLESFullscreenBlit : public GLESRenderTargetTest
{
protected:
    // 2 x 2 texels, bottom row red and green, top row blue and white, all
    // half transparent.
    GfxTextureID MakeTexture()
    {
        // Alpha 128 tells the two variants apart: forced opaque reads back as 255, kept alpha as
        // 128.
        const uint8_t texels[16] = {255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 255, 255, 255, 128};
        const GfxTextureID texture = device->CreateTextureID();
        device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0);
        device->SetTextureParams(texture, 2, 0, 1, 0, 0, false, 0);
        return texture;
    }
    void TearDown() override
    {
        // The blit is released before the base fixture tears down.
        blit.Release();
        GLESRenderTargetTest::TearDown();
    }

    FullscreenBlitGLES blit;
};
} // namespace

TEST_F(GLESFullscreenBlit, CopiesTheWholeTextureAndKeepsTheFirstVariant)
{
    const GfxTextureID texture = MakeTexture();
    ClearTo(0, 0, 0);
    ASSERT_TRUE(blit.Prepare(*device, FullscreenBlitGLES::kForceOpaque));
    // This succeeds but changes nothing, which is why the pixels below still have alpha 255.
    EXPECT_TRUE(blit.Prepare(*device, FullscreenBlitGLES::kKeepAlpha));
    blit.Blit(*device, texture);
    EXPECT_EQ(ReadPixel(8, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(56, 8), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(8, 56), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(56, 56), (Rgba{255, 255, 255, 255}));

    // Released, the next preparation builds the variant it asks for.
    blit.Release();
    ASSERT_TRUE(blit.Prepare(*device, FullscreenBlitGLES::kKeepAlpha));
    blit.Blit(*device, texture);
    EXPECT_EQ(ReadPixel(8, 8), (Rgba{255, 0, 0, 128}));
}

TEST_F(GLESFullscreenBlit, RectanglesLandInTheirDestinationAndTheViewportAndScissorComeBack)
{
    const GfxTextureID texture = MakeTexture();
    ClearTo(0, 0, 0);
    ASSERT_TRUE(blit.Prepare(*device, FullscreenBlitGLES::kForceOpaque));
    const RectInt viewport{0, 0, kScreenSize, kScreenSize};
    // The second round sets a 4 x 4 scissor, which must be enabled again with its own size after
    // the blit.
    for (bool scissor : {false, true})
    {
        if (scissor)
            device->SetScissorRect({0, 0, 4, 4});
        // The top-right texel into a 16 x 16 square at (32, 16).
        blit.BlitRect(*device, 2, 2, texture, 1, 1, 1, 1, 32, 16, 16, 16);
        EXPECT_EQ(device->IsScissorEnabled(), scissor);
        EXPECT_EQ(device->GetViewport().width, viewport.width);
        if (scissor)
        {
            EXPECT_EQ(device->GetScissorRect().width, 4);
        }
    }
    device->DisableScissor();
    // The square covers x 32 to 47 and y 16 to 31; the two black pixels lie just outside it.
    EXPECT_EQ(ReadPixel(32, 16), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(ReadPixel(47, 31), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(ReadPixel(31, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(48, 32), (Rgba{0, 0, 0, 255}));
}
