/*
 * Checks the pixel copies of the OpenGL ES device: reading a target back into an image, grabbing a
 * target into a render texture, and resolving a multisampled surface. The fixture tests paint
 * targets with clears, some of them scissored, then run a copy and compare chosen pixels, so a
 * wrong offset shows up as a wrong colour. The last test builds two devices of its own, one per GL
 * level, and compares their resolved pixels byte for byte. Both of those use the global graphics
 * caps, which the second run changes and the test puts back.
 */
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GfxDevice/GLES/Tests/RenderTargetsGLESTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

using GLESRenderTargetCopies = GLESRenderTargetTest;

namespace
{
// Fills image memory before a copy. None of the colours cleared here converts to this byte, so a
// byte that still holds it was not written.
constexpr uint8_t kUntouched = 0xCD;
constexpr RenderTextureFormat kRGBAHalf = 2;
} // namespace

TEST_F(GLESRenderTargetCopies, ReadsBackIntoAPlaceOfTheImage)
{
    RenderSurfaceBase* color = MakeColor(8, 8);
    Bind(color, nullptr);
    ClearTo(1, 0, 0);
    // Blue covers pixels 0 and 1 in both directions. A read that starts at (1, 1) therefore gets
    // blue in its first pixel and red in the other three.
    device->SetScissorRect({0, 0, 2, 2});
    ClearTo(0, 0, 1);
    device->DisableScissor();

    Image image(4, 4, kTexFormatRGBA32);
    std::memset(image.GetImageData(), kUntouched, 4 * 4 * 4);
    // The 2x2 square at (1, 1) of the target goes to (1, 2) of the image, so target pixel (2, 1)
    // lands on (2, 2) and target pixel (2, 2) on (2, 3).
    ASSERT_TRUE(device->ReadbackImage(image, 1, 1, 2, 2, 1, 2));
    const auto at = [&](int x, int y) {
        const uint8_t* p = image.GetRowPtr(y) + x * 4;
        return Rgba(p, p + 4);
    };
    EXPECT_EQ(at(1, 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(2, 3), (Rgba{255, 0, 0, 255}));
    // The written square spans x 1 to 2 and y 2 to 3. These three pixels lie left of it, right of
    // it and in the row before it.
    EXPECT_EQ(at(0, 2), (Rgba(4, kUntouched)));
    EXPECT_EQ(at(3, 3), (Rgba(4, kUntouched)));
    EXPECT_EQ(at(1, 1), (Rgba(4, kUntouched)));

    // An RGB image converts through an RGBA read, rows packed at 3 bytes.
    Image rgb(3, 3, kTexFormatRGB24);
    ASSERT_TRUE(device->ReadbackImage(rgb, 0, 0, 3, 3, 0, 0));
    // Pixels 0 and 1 of the first row are both blue, six bytes with no alpha between them. In row
    // 2 the third pixel starts at byte 2 * 3 = 6 and is red.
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
    // In the 4x4 image the first two cases end at 1 + 4 = 5, the third is 5 wide, the fourth
    // starts before the image, the fifth is empty, and the last ends at 3 + 2 = 5 both ways.
    for (const Case& c :
         {Case{4, 4, 1, 0}, Case{4, 4, 0, 1}, Case{5, 1, 0, 0}, Case{2, 2, -1, 0}, Case{0, 2, 0, 0}, Case{2, 2, 3, 3}})
        EXPECT_FALSE(device->ReadbackImage(image, 0, 0, c.width, c.height, c.destX, c.destY))
            << c.width << "x" << c.height << " at " << c.destX << "," << c.destY;
    // A refused read must leave the image alone, so all 4 * 4 * 4 = 64 bytes are compared after
    // the whole loop.
    EXPECT_EQ(Rgba(image.GetImageData(), image.GetImageData() + 64), Rgba(64, kUntouched));

    Image rgba4444(2, 2, kTexFormatRGBA4444);
    EXPECT_FALSE(device->ReadbackImage(rgba4444, 0, 0, 2, 2, 0, 0));
}

TEST_F(GLESRenderTargetCopies, ReadsHalfFloatTargetsIntoByteHalfAndFloatImages)
{
    if (!GetGraphicsCaps().supportsRenderTextureFormat[kRGBAHalf])
        ORVEX_SKIP_WITHOUT_GLES() << "no half-float render targets";
    Bind(MakeColor(4, 4, kRGBAHalf), nullptr);
    // Four different values reveal swapped channels, and 2.0 shows whether the range above 1
    // survives the read.
    ClearTo(0.25f, 2.0f, 0.5f, 1.0f);
    // Half floats: 0.25 = 0x3400, 2.0 = 0x4000, 0.5 = 0x3800, 1.0 = 0x3C00.
    const uint16_t halfPixel[4] = {0x3400, 0x4000, 0x3800, 0x3C00};
    const float floatPixel[4] = {0.25f, 2.0f, 0.5f, 1.0f};
    struct Case
    {
        TextureFormat format;
        int imageWidth; // wider than the read: rows go through the temporary
        int bytes;
    };
    for (const Case& c : {Case{kTexFormatRGBAHalf, 2, 8}, Case{kTexFormatRGBAHalf, 3, 8},
                          Case{kTexFormatRGBAFloat, 2, 16}, Case{kTexFormatRGBAFloat, 3, 16}})
    {
        Image image(c.imageWidth, 2, c.format);
        std::memset(image.GetImageData(), kUntouched, size_t(c.imageWidth) * 2 * c.bytes);
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 2, 2, 0, 0)) << c.format;
        // The last pixel read, (1, 1). It is right only if the second row was placed by the
        // image's own row size and not by the width of the read.
        const uint8_t* last = image.GetRowPtr(1) + c.bytes;
        const uint8_t* expected = c.format == kTexFormatRGBAHalf ? reinterpret_cast<const uint8_t*>(halfPixel)
                                                                 : reinterpret_cast<const uint8_t*>(floatPixel);
        EXPECT_EQ(Rgba(last, last + c.bytes), Rgba(expected, expected + c.bytes))
            << "format " << c.format << ", image width " << c.imageWidth;
        // With a 3-pixel image the 2-pixel read must leave the third pixel of the row as it was.
        if (c.imageWidth == 3)
        {
            EXPECT_EQ(Rgba(last + c.bytes, last + 2 * c.bytes), Rgba(c.bytes, kUntouched)) << c.format;
        }
    }
    // Bytes clamp what they cannot hold.
    Image bytes(2, 2, kTexFormatRGBA32);
    ASSERT_TRUE(device->ReadbackImage(bytes, 0, 0, 2, 2, 0, 0));
    // 0.25 * 255 = 63.75 rounds to 64, 2.0 is cut to 255, and 0.5 * 255 = 127.5 rounds to 128.
    EXPECT_EQ(Rgba(bytes.GetImageData(), bytes.GetImageData() + 4), (Rgba{64, 255, 128, 255}));
}

TEST_F(GLESRenderTargetCopies, GrabsTheScreenIntoARenderTexture)
{
    ClearTo(0, 1, 0);
    device->SetScissorRect({10, 10, 4, 4});
    ClearTo(1, 0, 0);
    device->DisableScissor();
    RenderSurfaceBase* texture = MakeColor(8, 8);
    // The grab starts at (8, 8), so the red square at 10 to 13 on the screen appears at 2 to 5 in
    // the texture. The checks take its two opposite corners and two green pixels outside it.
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
        ORVEX_SKIP_WITHOUT_GLES() << "no half-float render targets";
    // The last argument asks for a surface without a texture, so the grab cannot sample the source
    // as it could above. The half-float source also differs in format from the 8-bit destination.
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
        // The capture lives in its own block so that it covers only this refused resolve and ends
        // before the checks that may skip the test.
        LogCapture log;
        RenderSurfaceBase* depth = MakeDepth(4, 4);
        device->ResolveColorSurface(depth, MakeColor(4, 4));
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces.")) << log.Text();
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasMultiSampleAutoResolve)
        GTEST_SKIP() << "the context resolves multisampled surfaces itself";
    if (!caps.hasMultiSample || caps.gles.maxSamples < 4)
        ORVEX_SKIP_WITHOUT_GLES() << "the context has no 4-sample surfaces";
    // Four samples and no texture behind the surface; its pixels reach a texture only through the
    // resolve.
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

namespace
{
// Stands in for the vendor resolve of OpenGL ES 2 drivers, which this
// machine's driver lacks: it resolves the whole read framebuffer into the
// draw framebuffer.
struct VendorResolveStandIn
{
    // The entry point takes no arguments, so the blit function and the size reach Resolve through
    // static members. They must be set before the device resolves anything.
    static inline decltype(GLEntryPointsGLES::glBlitFramebuffer) blit = nullptr;
    static inline int size = 0;
    static inline int calls = 0;
    static void Resolve()
    {
        ++calls;
        blit(0, 0, size, size, 0, 0, size, size, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
};

// A multisampled surface, yellow with a blue corner, resolved into a
// texture on a device of the level; the texture's pixels.
Rgba ResolvedOnLevel(int level)
{
    constexpr int kSize = 8;
    LogCapture quiet;
    GfxDeviceGLES device;
    // A failed Init gives an empty vector, which the size check in the test catches.
    if (!device.Init(level))
        return {};
    if (level == kGLLevelES20)
    {
        // An OpenGL ES 2 driver that multisamples and resolves only through its vendor call.
        GraphicsCaps& caps = GetGraphicsCaps();
        // The caps are global and are changed after Init, while the device is already running. The
        // caller has to restore them.
        caps.hasMultiSample = true;
        caps.hasMultiSampleAutoResolve = false;
        caps.gles.hasFramebufferBlit = false;
        caps.gles.maxSamples = 4;
        GLEntryPointsGLES& gl = device.GetDispatch().gl;
        // The blit is taken from this device's own table, so the vendor call still does its work
        // on the ES 3 context underneath.
        VendorResolveStandIn::blit = gl.glBlitFramebuffer;
        VendorResolveStandIn::size = kSize;
        VendorResolveStandIn::calls = 0;
        gl.glResolveMultisampleFramebufferAPPLE = &VendorResolveStandIn::Resolve;
    }
    RenderSurfaceBase* multisampled = device.CreateRenderColorSurface(0, kSize, kSize, 1, 4, 2, 0, 0);
    RenderSurfaceBase* resolved =
        device.CreateRenderColorSurface(device.CreateTextureID(), kSize, kSize, 1, 1, 2, 0, 0);
    RenderTargetSetup setup;
    setup.color[0] = multisampled;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    const float yellow[4] = {1, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    device.Clear(kGfxClearColor, yellow, 1, 0);
    // Blue covers x and y 0 to 2, so the first pixel of the result is blue and the last one
    // yellow. A flipped or shifted resolve would not match.
    device.SetScissorRect({0, 0, 3, 3});
    device.Clear(kGfxClearColor, blue, 1, 0);
    device.DisableScissor();
    device.ResolveColorSurface(multisampled, resolved);

    setup.color[0] = resolved;
    device.SetRenderTargets(setup);
    // Applies the target switch before the pixels are read; otherwise the screenshot could still
    // see the previous target.
    device.GetFramebuffers().BindPendingTargets();
    Rgba pixels(kSize * kSize * 4);
    device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data());
    device.DestroyRenderSurface(multisampled);
    device.DestroyRenderSurface(resolved);
    return pixels;
}
} // namespace

TEST(GLESResolveLevels, TheOpenGLES2ResolveGivesThePixelsOfTheBlitResolve)
{
    // A context of another API would not do for this test, so it is destroyed before an ES 3 one
    // is asked for.
    if (HostGetGLESApi() != 0 && HostGetGLESApi() != kHostGLESApi3)
        HostDestroyGLESContext();
    ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi3, 64, 64);
    const Rgba blitted = ResolvedOnLevel(kGLLevelES30);
    // The caps are checked after the first run because they describe the device which that run
    // initialised.
    if (GetGraphicsCaps().hasMultiSampleAutoResolve)
        GTEST_SKIP() << "the context resolves multisampled surfaces itself";
    if (GetGraphicsCaps().gles.maxSamples < 4)
        ORVEX_SKIP_WITHOUT_GLES() << "the context has no 4-sample surfaces to resolve";
    // Copied before the ES 2 run overwrites the sample and blit caps, so that later tests see the
    // real ones.
    const GraphicsCaps saved = GetGraphicsCaps();
    const Rgba vendor = ResolvedOnLevel(kGLLevelES20);
    GetGraphicsCaps() = saved;
    ASSERT_EQ(blitted.size(), 8u * 8 * 4);
    EXPECT_EQ(Rgba(blitted.begin(), blitted.begin() + 4), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Rgba(blitted.end() - 4, blitted.end()), (Rgba{255, 255, 0, 255}));
    // Proves that the second result came through the vendor entry point, exactly once, and not
    // through another resolve path.
    EXPECT_EQ(VendorResolveStandIn::calls, 1);
    EXPECT_EQ(vendor, blitted);
}
