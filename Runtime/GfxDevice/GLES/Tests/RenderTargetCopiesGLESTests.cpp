#include "Runtime/GfxDevice/GLES/Tests/RenderTargetsGLESTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"

#include <cstring>

using GLESRenderTargetCopies = GLESRenderTargetTest;

namespace
{
constexpr uint8_t kUntouched = 0xCD;
constexpr RenderTextureFormat kRGBAHalf = 2;
} // namespace

TEST_F(GLESRenderTargetCopies, ReadsBackIntoAPlaceOfTheImage)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    device->SetScissorRect({0, 0, 2, 2});
    ClearTo(0, 0, 1);
    device->DisableScissor();

    Image image(4, 4, kTexFormatRGBA32);
    std::memset(image.GetImageData(), kUntouched, 4 * 4 * 4);
    ASSERT_TRUE(device->ReadbackImage(image, 1, 1, 2, 2, 1, 2));
    const auto at = [&](int x, int y) {
        const uint8_t* p = image.GetRowPtr(y) + x * 4;
        return Rgba(p, p + 4);
    };
    EXPECT_EQ(at(1, 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(2, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(0, 2), (Rgba(4, kUntouched)));
    EXPECT_EQ(at(3, 3), (Rgba(4, kUntouched)));
    EXPECT_EQ(at(1, 1), (Rgba(4, kUntouched)));

    // An RGB image converts through an RGBA read, rows packed at 3 bytes.
    Image rgb(3, 3, kTexFormatRGB24);
    ASSERT_TRUE(device->ReadbackImage(rgb, 0, 0, 3, 3, 0, 0));
    EXPECT_EQ(Rgba(rgb.GetRowPtr(0), rgb.GetRowPtr(0) + 6), (Rgba{0, 0, 255, 0, 0, 255}));
    EXPECT_EQ(Rgba(rgb.GetRowPtr(2) + 6, rgb.GetRowPtr(2) + 9), (Rgba{255, 0, 0}));
}

TEST_F(GLESRenderTargetCopies, ReadbackRefusesRectanglesOutsideTheImageAndUnknownFormats)
{
    ClearTo(1, 1, 1);
    Image image(4, 4, kTexFormatRGBA32);
    std::memset(image.GetImageData(), kUntouched, 4 * 4 * 4);
    struct Case
    {
        int width, height, destX, destY;
    };
    for (const Case& c :
         {Case{4, 4, 1, 0}, Case{4, 4, 0, 1}, Case{5, 1, 0, 0}, Case{2, 2, -1, 0}, Case{0, 2, 0, 0}, Case{2, 2, 3, 3}})
        EXPECT_FALSE(device->ReadbackImage(image, 0, 0, c.width, c.height, c.destX, c.destY))
            << c.width << "x" << c.height << " at " << c.destX << "," << c.destY;
    EXPECT_EQ(Rgba(image.GetImageData(), image.GetImageData() + 64), Rgba(64, kUntouched));

    Image rgba4444(2, 2, kTexFormatRGBA4444);
    EXPECT_FALSE(device->ReadbackImage(rgba4444, 0, 0, 2, 2, 0, 0));
}

TEST_F(GLESRenderTargetCopies, GrabsTheScreenIntoARenderTexture)
{
    ClearTo(0, 1, 0);
    device->SetScissorRect({10, 10, 4, 4});
    ClearTo(1, 0, 0);
    device->DisableScissor();
    RenderSurfaceBase* texture = MakeColor(8, 8);
    device->GrabIntoRenderTexture(texture, nullptr, {8, 8, 8, 8});
    Bind(texture, nullptr);
    EXPECT_EQ(ReadPixel(0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(5, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(7, 7), (Rgba{0, 255, 0, 255}));
}

TEST_F(GLESRenderTargetCopies, GrabsFromTexturesAndFromFloatRenderbuffers)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderSurfaceBase* source = MakeColor(8, 8);
    RenderSurfaceBase* destination = MakeColor(4, 4);
    Bind(source, nullptr);
    ClearTo(0, 0, 1, 0.5f);
    // A texture-backed source is drawn across, alpha included.
    device->GrabIntoRenderTexture(destination, nullptr, {2, 2, 4, 4});
    Bind(destination, nullptr);
    EXPECT_EQ(ReadPixel(3, 3), (Rgba{0, 0, 255, 128}));

    if (!caps.supportsRenderTextureFormat[kRGBAHalf])
        GTEST_SKIP() << "no half-float render targets";
    RenderSurfaceBase* halfFloat = MakeColor(8, 8, kRGBAHalf, 2, 0, 1, false);
    Bind(halfFloat, nullptr);
    ClearTo(1, 0, 1);
    device->GrabIntoRenderTexture(destination, nullptr, {0, 0, 4, 4});
    Bind(destination, nullptr);
    EXPECT_EQ(ReadPixel(1, 1), (Rgba{255, 0, 255, 255}));
}

TEST_F(GLESRenderTargetCopies, ResolvesMultisampledSurfaces)
{
    {
        LogCapture log;
        RenderSurfaceBase* depth = MakeDepth(4, 4);
        device->ResolveColorSurface(depth, MakeColor(4, 4));
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces.")) << log.Text();
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMultiSample || caps.hasMultiSampleAutoResolve || caps.gles.maxSamples < 4)
        GTEST_SKIP() << "the context resolves no multisampled surfaces";
    RenderSurfaceBase* multisampled = MakeColor(8, 8, kRGBA8, 2, 0, 4, false);
    RenderSurfaceBase* resolved = MakeColor(8, 8);
    Bind(multisampled, nullptr);
    ClearTo(1, 1, 0);
    device->ResolveColorSurface(multisampled, resolved);
    Bind(resolved, nullptr);
    EXPECT_EQ(ReadPixel(4, 4), (Rgba{255, 255, 0, 255}));

    // Reading back from the multisampled target goes through a resolve.
    Bind(multisampled, nullptr);
    Image image(2, 2, kTexFormatRGBA32);
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 2, 2, 0, 0));
    EXPECT_EQ(Rgba(image.GetImageData(), image.GetImageData() + 4), (Rgba{255, 255, 0, 255}));
}
