/*
 * Wraps pixel buffers as textures of the selected rendering interface, so that an image in memory
 * can be drawn without a copy step in this code. A cache is made first, then textures are made
 * from it over pixel buffers, and the getters turn such a texture into a GL name or a Metal
 * texture pointer. The sampling functions keep one current image and one current texture in the
 * caller's record: start with VideoSamplingInit, call VideoSamplingSample for each sample, and end
 * with VideoSamplingRelease.
 */
#include "Classes/Display/VideoTextureCache.h"

#include "Classes/Display/HostDisplays.h"
#include "Classes/Display/OrvexDisplaySurface.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Platform/GLES/GLESTextureCache.h"

#include <GLES3/gl3.h>
// After the core header: the extension header names its types.
#include <GLES2/gl2ext.h>
#include <cstdio>

namespace
{
void PrintVideoError(const char* call, int status)
{
    // The text has no newline, so a line-buffered standard output would hold it back; the flush
    // sends it out at once.
    std::printf("Error at %s: %d", call, status);
    std::fflush(stdout);
}

bool IsOpenGLES(int api)
{
    return api == apiOpenGLES2 || api == apiOpenGLES3;
}
} // namespace

HostVideoTextureCache* MakeCVTextureCache()
{
    HostVideoTextureCache* cache = nullptr;
    // The message names the OpenGL ES call on both interfaces.
    const int status = OrvexSelectedRenderingAPI() == apiMetal
                           ? HostVideoTextureCacheCreateMetal(HostGetMetalDevice(), &cache)
                           : HostVideoTextureCacheCreate(HostGetMainDisplayGLContext(), &cache);
    // On failure the status is printed and null is returned, so whatever the call may have left in
    // the local pointer never reaches the caller.
    if (status != kHostVideoSuccess)
    {
        PrintVideoError("CVOpenGLESTextureCacheCreate", status);
        return nullptr;
    }
    return cache;
}

void FlushCVTextureCache(HostVideoTextureCache* cache)
{
    HostVideoTextureCacheFlush(cache, 0);
}

HostVideoTexture* MakeTextureFromCVTextureCache(HostVideoTextureCache* cache, HostPixelBuffer* image, int width,
                                                int height)
{
    HostVideoTexture* texture = nullptr;
    // Both branches describe the same pixels, 8-bit BGRA, and differ only in the interface that
    // receives them. The GL branch keeps GL_RGBA as the internal format and names the byte order
    // with GL_BGRA_EXT.
    const int status =
        OrvexSelectedRenderingAPI() == apiMetal
            ? HostVideoTextureCacheCreateMetalTextureFromImage(cache, image, kGpuKitPixelBGRA8Unorm, width, height, 0,
                                                               &texture)
            : HostVideoTextureCacheCreateTextureFromImage(cache, image, GL_TEXTURE_2D, GL_RGBA, width, height,
                                                          GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, &texture);
    if (status != kHostVideoSuccess)
    {
        PrintVideoError("CVOpenGLESTextureCacheCreateTextureFromImage", status);
        return nullptr;
    }
    return texture;
}

uint32_t GetGLTextureFromCVTextureCache(HostVideoTexture* texture)
{
    // The check comes before the null test, so a null texture under the wrong interface still
    // trips it.
    HostAssert(OrvexSelectedRenderingAPI() != apiMetal, "OrvexSelectedRenderingAPI() != apiMetal");
    return texture != nullptr ? texture->GetName() : 0;
}

GpuKitTexture* GetMetalTextureFromCVTextureCache(HostVideoTexture* texture)
{
    HostAssert(OrvexSelectedRenderingAPI() == apiMetal, "OrvexSelectedRenderingAPI() == apiMetal");
    return texture != nullptr ? texture->GetMetalTexture() : nullptr;
}

uintptr_t GetTextureFromCVTextureCache(HostVideoTexture* texture)
{
    // One integer type carries either a Metal texture pointer or a GL name; the reader must know
    // the selected interface to interpret it. Zero means no texture under both.
    if (OrvexSelectedRenderingAPI() == apiMetal)
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return GetGLTextureFromCVTextureCache(texture);
}

HostPixelBuffer* MakePixelBufferForCVTextureCache(int width, int height)
{
    // Exactly one of the two compatibility flags is set, and it has to match the interface that
    // MakeTextureFromCVTextureCache will use on the buffer.
    const bool metal = OrvexSelectedRenderingAPI() == apiMetal;
    HostPixelBufferAttributes attributes;
    attributes.openGLESCompatible = !metal;
    attributes.metalCompatible = metal;
    attributes.surfaceBacked = true;
    HostPixelBuffer* buffer = nullptr;
    return HostPixelBufferCreate(width, height, attributes, &buffer) == kHostVideoSuccess ? buffer : nullptr;
}

HostVideoTexture* MakeReadableTargetFromCVTextureCache(HostVideoTextureCache* cache, int width, int height,
                                                       HostPixelBuffer** pixelBuffer)
{
    *pixelBuffer = MakePixelBufferForCVTextureCache(width, height);
    // If only the texture fails, the result is null while *pixelBuffer still holds the new buffer,
    // so the caller has to look after both results separately.
    return MakeTextureFromCVTextureCache(cache, *pixelBuffer, width, height);
}

// The record is overwritten without releasing what it held, so a record already in use must go
// through VideoSamplingRelease first.
HostVideoTextureCache* VideoSamplingInit(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
    sampling->cvTextureCache = MakeCVTextureCache();
    return sampling->cvTextureCache;
}

void VideoSamplingRelease(CMVideoSampling* sampling)
{
    // Each pointer is nulled after its release, so VideoSamplingLastTexture answers 0 afterwards
    // and no reference is given back twice.
    HostVideoRelease(sampling->cvImageBuffer);
    sampling->cvImageBuffer = nullptr;
    HostVideoRelease(sampling->cvTextureCacheTexture);
    sampling->cvTextureCacheTexture = nullptr;
    HostVideoRelease(sampling->cvTextureCache);
    sampling->cvTextureCache = nullptr;
}

uintptr_t VideoSamplingSample(CMVideoSampling* sampling, HostSampleBuffer* sampleBuffer, int* width, int* height)
{
    HostVideoRelease(sampling->cvImageBuffer);
    // The record takes its own reference on the image, which keeps it alive after the caller lets
    // go of the sample buffer.
    sampling->cvImageBuffer = sampleBuffer != nullptr ? sampleBuffer->GetImageBuffer() : nullptr;
    HostVideoRetain(sampling->cvImageBuffer);
    *width = sampling->cvImageBuffer != nullptr ? sampling->cvImageBuffer->GetWidth() : 0;
    *height = sampling->cvImageBuffer != nullptr ? sampling->cvImageBuffer->GetHeight() : 0;
    // The old texture is released before the flush, so the cache no longer finds it held by this
    // record. The first sample has no old texture and skips the flush.
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        HostVideoRelease(sampling->cvTextureCacheTexture);
        sampling->cvTextureCacheTexture = nullptr;
        FlushCVTextureCache(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture =
        MakeTextureFromCVTextureCache(sampling->cvTextureCache, sampling->cvImageBuffer, *width, *height);
    const uintptr_t texture =
        sampling->cvTextureCacheTexture != nullptr ? GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture) : 0;
    if (texture != 0 && IsOpenGLES(OrvexSelectedRenderingAPI()))
    {
        // The texture the graphics device has bound is bound again afterwards:
        // the device's state cache still names it.
        GLint previous = 0;
        // The default minifying filter expects mipmaps, which this texture is not given; linear
        // filtering makes it complete without them. Clamping lets OpenGL ES 2 sample sizes that
        // are not powers of two.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        CheckGLESError(__FILE__, __LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        CheckGLESError(__FILE__, __LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        CheckGLESError(__FILE__, __LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        CheckGLESError(__FILE__, __LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        CheckGLESError(__FILE__, __LINE__);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        CheckGLESError(__FILE__, __LINE__);
    }
    return texture;
}

uintptr_t VideoSamplingLastTexture(CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture != nullptr ? GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture)
                                                      : 0;
}
