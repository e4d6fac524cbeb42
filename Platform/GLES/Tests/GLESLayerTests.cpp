/*
 * Tests the layer's present path and the video texture cache by reading real pixels back and by
 * following object lifetimes. The layer test takes one renderbuffer through attach, draw, present
 * and release. The cache tests make textures from small images of known bytes, release the objects
 * in orders that leave the last reference in different hands, and ask GL which names still exist.
 * The Metal test needs no OpenGL ES context; the others skip or fail without one.
 */
#include "Platform/GLES/GLESLayer.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/GLES/GLESTextureCache.h"

#include <GLES3/gl3.h>
// After the core header: the extension header names its types.
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
// A renderbuffer bound for the calls that act on the bound one.
struct BoundRenderbuffer
{
    // Binds on construction and stays bound for the scope, because the host calls under test take
    // no renderbuffer argument and use the binding.
    BoundRenderbuffer()
    {
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
    }
    ~BoundRenderbuffer()
    {
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &name);
    }
    GLint Parameter(GLenum parameter) const
    {
        GLint value = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, parameter, &value);
        return value;
    }
    GLuint name = 0;
};

// OpenGL ES has no direct way to read a texture's level here, so it is attached to a temporary
// framebuffer and read from there. Afterwards the system framebuffer is bound, not the one the
// caller had.
std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, HostGetSystemFramebuffer());
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}
} // namespace

TEST(GLESLayer, RenderbufferTakesTheDrawableAndPresentsItsPixels)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    GLESLayer layer;
    layer.SetDrawableSize(6, 3);
    int handled = 0;
    std::vector<uint8_t> shown;
    layer.SetPresentHandler([&](const uint8_t* rgba, int width, int height) {
        ++handled;
        // The pixels are copied because the pointer is good only during the handler's call.
        shown.assign(rgba, rgba + size_t(width) * height * 4);
    });
    {
        BoundRenderbuffer drawable;
        EXPECT_FALSE(HostPresentRenderbuffer()) << "no layer's drawable yet";
        ASSERT_TRUE(HostRenderbufferStorageFromLayer(layer));
        EXPECT_EQ(drawable.Parameter(GL_RENDERBUFFER_WIDTH), 6);
        EXPECT_EQ(drawable.Parameter(GL_RENDERBUFFER_HEIGHT), 3);
        EXPECT_EQ(drawable.Parameter(GL_RENDERBUFFER_INTERNAL_FORMAT), GL_RGBA8);

        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, drawable.name);
        glViewport(0, 0, 6, 3);
        // Opaque blue, which reads back as 0, 0, 255, 255 in each pixel; red and blue swapped on
        // the way would show.
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(HostPresentRenderbuffer());
        GLint bound = 0;
        // Presenting binds a framebuffer of its own to read the pixels, so this one must be back
        // in place.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), framebuffer) << "presenting leaves the bindings as they were";
        EXPECT_EQ(layer.GetPresentedFrames(), 1);
        EXPECT_EQ(handled, 1);
        // 6 by 3 pixels of 4 bytes make 72 bytes.
        ASSERT_EQ(shown.size(), 6u * 3u * 4u);
        for (size_t i = 0; i < shown.size(); i += 4)
            EXPECT_EQ(std::vector<uint8_t>(shown.begin() + i, shown.begin() + i + 4),
                      (std::vector<uint8_t>{0, 0, 255, 255}));

        // Cuts the link to the layer and shrinks the storage to 0 by 0, while the renderbuffer
        // itself lives on.
        HostReleaseRenderbufferStorage();
        EXPECT_EQ(drawable.Parameter(GL_RENDERBUFFER_WIDTH), 0);
        EXPECT_FALSE(HostPresentRenderbuffer()) << "the layer's drawable went with the storage";
        glBindFramebuffer(GL_FRAMEBUFFER, HostGetSystemFramebuffer());
        glDeleteFramebuffers(1, &framebuffer);
    }
    // Of the three presents only the middle one had a layer to go to, so the refused ones are not
    // counted.
    EXPECT_EQ(layer.GetPresentedFrames(), 1);
}

TEST(GLESTextureCache, TexturesOfPixelBuffersAreReclaimedOnFlush)
{
    HostVideoTextureCache* cache = nullptr;
    // These refusals come before any GL call, so they are checked even where no context can be
    // had.
    EXPECT_EQ(HostVideoTextureCacheCreate(nullptr, &cache), kHostVideoErrorInvalidArgument);
    EXPECT_EQ(cache, nullptr);
    HostPixelBuffer* image = nullptr;
    EXPECT_EQ(HostPixelBufferCreate(0, 4, {}, &image), kHostVideoErrorInvalidArgument);
    // 1 << 20 is 1048576, far over the limit of 16384 a side.
    EXPECT_EQ(HostPixelBufferCreate(4, 1 << 20, {}, &image), kHostVideoErrorInvalidArgument);
    EXPECT_EQ(image, nullptr);

    ORVEX_REQUIRE_GLES_CONTEXT();
    ASSERT_EQ(HostVideoTextureCacheCreate(HostGetGLESContext(), &cache), kHostVideoSuccess);
    ASSERT_EQ(HostPixelBufferCreate(2, 1, {}, &image), kHostVideoSuccess);
    // Blue, then red with half alpha, as BGRA.
    const uint8_t bgra[8] = {255, 0, 0, 255, 0, 0, 255, 128};
    std::copy(bgra, bgra + 8, image->GetBaseAddress());
    HostVideoTexture* texture = nullptr;
    EXPECT_EQ(HostVideoTextureCacheCreateTextureFromImage(cache, image, GL_TEXTURE_2D, GL_RGBA, 2, 1, GL_RGBA,
                                                          GL_UNSIGNED_BYTE, 0, &texture),
              kHostVideoErrorUnsupported);
    // The format is right this time, but a width of 4 does not match the image's 2.
    EXPECT_EQ(HostVideoTextureCacheCreateTextureFromImage(cache, image, GL_TEXTURE_2D, GL_RGBA, 4, 1, GL_BGRA_EXT,
                                                          GL_UNSIGNED_BYTE, 0, &texture),
              kHostVideoErrorInvalidArgument);
    ASSERT_EQ(HostVideoTextureCacheCreateTextureFromImage(cache, image, GL_TEXTURE_2D, GL_RGBA, 2, 1, GL_BGRA_EXT,
                                                          GL_UNSIGNED_BYTE, 0, &texture),
              kHostVideoSuccess);
    // The name is kept apart because the texture object is gone when it is checked at the end.
    const GLuint name = texture->GetName();
    // The first and third byte of each pixel have changed places and alpha is untouched: 0, 0,
    // 255, 128 became 255, 0, 0, 128.
    EXPECT_EQ(ReadTexture(name, 2, 1), (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 128}));

    // The sample keeps the image, the texture keeps the cache.
    auto* sample = new HostSampleBuffer(image);
    // The image has three references, from its creation, the texture and the sample. This drops it
    // to two, and the sample's release to one.
    HostVideoRelease(image);
    EXPECT_EQ(sample->GetImageBuffer()->GetWidth(), 2);
    HostVideoRelease(sample);
    HostVideoRelease(cache);
    // The texture held the last references to both image and cache. Its destructor lists the name
    // as released, then drops the cache, whose destructor deletes the name.
    HostVideoRelease(texture);
    EXPECT_FALSE(glIsTexture(name)) << "the last reference to the cache reclaimed the texture";
}

// A Metal cache makes BGRA textures of the GPU kit holding the image's bytes;
// each half refuses the other's cache.
TEST(HostVideoTextureCache, AMetalCacheMakesKitTexturesOfTheImage)
{
    // Follows a Metal cache from the refused requests to one accepted texture, then releases the
    // cache before the texture that still holds it.
    HostVideoTextureCache* cache = nullptr;
    EXPECT_EQ(HostVideoTextureCacheCreateMetal(nullptr, &cache), kHostVideoErrorInvalidArgument);
    GpuKitRef<GpuKitDevice> device = GpuKitCreateSystemDefaultDevice();
    ASSERT_EQ(HostVideoTextureCacheCreateMetal(device.Get(), &cache), kHostVideoSuccess);
    EXPECT_EQ(cache->GetMetalDevice(), device.Get());
    HostPixelBuffer* image = nullptr;
    ASSERT_EQ(HostPixelBufferCreate(2, 1, {}, &image), kHostVideoSuccess);
    const uint8_t bgra[8] = {255, 0, 0, 255, 0, 0, 255, 128};
    std::copy(bgra, bgra + 8, image->GetBaseAddress());

    HostVideoTexture* texture = nullptr;
    // The size and plane are valid here, so it is the pixel format that gets refused.
    EXPECT_EQ(HostVideoTextureCacheCreateMetalTextureFromImage(cache, image, kGpuKitPixelRGBA8Unorm, 2, 1, 0, &texture),
              kHostVideoErrorUnsupported);
    EXPECT_EQ(HostVideoTextureCacheCreateMetalTextureFromImage(cache, image, kGpuKitPixelBGRA8Unorm, 2, 1, 1, &texture),
              kHostVideoErrorInvalidArgument)
        << "plane 0 only";
    EXPECT_EQ(HostVideoTextureCacheCreateTextureFromImage(cache, image, GL_TEXTURE_2D, GL_RGBA, 2, 1, GL_BGRA_EXT,
                                                          GL_UNSIGNED_BYTE, 0, &texture),
              kHostVideoErrorInvalidArgument)
        << "no GL textures from a Metal cache";
    ASSERT_EQ(HostVideoTextureCacheCreateMetalTextureFromImage(cache, image, kGpuKitPixelBGRA8Unorm, 2, 1, 0, &texture),
              kHostVideoSuccess);
    EXPECT_EQ(texture->GetName(), 0u);
    GpuKitTexture* metal = texture->GetMetalTexture();
    ASSERT_NE(metal, nullptr);
    EXPECT_EQ(metal->GetPixelFormat(), kGpuKitPixelBGRA8Unorm);
    EXPECT_EQ(metal->GetWidth(), 2u);
    uint8_t texels[8] = {};
    // The region is 2 by 1 texels, so one row takes 8 bytes.
    metal->GetBytes(texels, 8, {{0, 0, 0}, {2, 1, 1}}, 0);
    // The bytes come back in the image's own BGRA order, unlike the GL texture, whose bytes are
    // converted to RGBA.
    EXPECT_TRUE(std::equal(texels, texels + 8, bgra));
    // A Metal cache never lists released names, so a flush finds nothing to do and touches no GL
    // context.
    HostVideoTextureCacheFlush(cache, 0);
    HostVideoRelease(image);
    HostVideoRelease(cache);
    HostVideoRelease(texture);
}

TEST(HostVideoTextureCache, ReleasedTexturesServeTheNextImagesOfTheirSize)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    HostVideoTextureCache* cache = nullptr;
    ASSERT_EQ(HostVideoTextureCacheCreate(HostGetGLESContext(), &cache), kHostVideoSuccess);
    // Makes a one-row image whose pixels share one blue value, which tells later whose pixels a
    // texture holds.
    const auto makeImage = [](int width, uint8_t blue) {
        HostPixelBuffer* image = nullptr;
        HostPixelBufferCreate(width, 1, {}, &image);
        for (int x = 0; x < width; ++x)
            std::copy_n(std::begin({blue, uint8_t(0), uint8_t(0), uint8_t(255)}), 4, image->GetBaseAddress() + x * 4);
        return image;
    };
    const auto makeTexture = [&](HostPixelBuffer* image) {
        HostVideoTexture* texture = nullptr;
        HostVideoTextureCacheCreateTextureFromImage(cache, image, GL_TEXTURE_2D, GL_RGBA, image->GetWidth(), 1,
                                                    GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, &texture);
        return texture;
    };
    HostPixelBuffer* first = makeImage(2, 10);
    HostPixelBuffer* second = makeImage(2, 20);
    HostPixelBuffer* wide = makeImage(3, 30);
    // All three are alive at once, so none can take another's storage and their names differ.
    std::vector<HostVideoTexture*> textures{makeTexture(first), makeTexture(first), makeTexture(first)};
    std::vector<GLuint> names;
    for (HostVideoTexture* texture : textures)
    {
        names.push_back(texture->GetName());
        // Releasing only lists the name with the cache; the GL texture exists until the flush
        // decides.
        HostVideoRelease(texture);
    }
    HostVideoTextureCacheFlush(cache, 0);
    // Names are kept in order of release, so the first two fill the free list and the third is
    // deleted.
    EXPECT_FALSE(glIsTexture(names[2])) << "two are kept for reuse, the rest deleted";

    HostVideoTexture* wideTexture = makeTexture(wide);
    // Compared with names[0], which is still in use by the free list; GL may hand out the deleted
    // names[2] again.
    EXPECT_NE(wideTexture->GetName(), names[0]) << "another size takes a new texture";
    HostVideoTexture* reused = makeTexture(second);
    // Both free textures are 2 by 1, and the search takes the first in the list.
    EXPECT_EQ(reused->GetName(), names[0]);
    // Blue is 20 and no longer 10, so the reused storage has the second image's pixels.
    EXPECT_EQ(ReadTexture(reused->GetName(), 2, 1), (std::vector<uint8_t>{0, 0, 20, 255, 0, 0, 20, 255}));
    for (HostVideoObject* object : std::initializer_list<HostVideoObject*>{reused, wideTexture, first, second, wide})
        HostVideoRelease(object);
    // This is the last reference. names[0] is in the released list again and names[1] is still
    // free, so the checks below cover both lists that the destructor empties.
    HostVideoRelease(cache);
    EXPECT_FALSE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1])) << "a cache that goes deletes its free textures";
}
