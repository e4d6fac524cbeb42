#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Platform/Metal/GpuKitResources.h"

#include <cstdint>
#include <vector>

// Stands in for the platform's video texture cache: pixel buffers in host
// memory (32-bit BGRA), sample buffers that may carry one, and a texture
// cache of an OpenGL ES context that makes GL textures from pixel buffers,
// or of a Metal device (the GPU kit's) that makes Metal textures from them.
// Every object is reference counted: a create call gives its caller one
// reference, HostVideoRetain adds one and HostVideoRelease drops one; the
// object goes with its last reference. Calls answer 0 on success, else an
// error code.

constexpr int kHostVideoSuccess = 0;
constexpr int kHostVideoErrorInvalidArgument = -6661;
constexpr int kHostVideoErrorUnsupported = -6663;

class HostVideoObject
{
public:
    virtual ~HostVideoObject() = default;

private:
    friend void HostVideoRetain(HostVideoObject* object);
    friend void HostVideoRelease(HostVideoObject* object);
    int m_References = 1;
};

// Null is ignored by both.
void HostVideoRetain(HostVideoObject* object);
void HostVideoRelease(HostVideoObject* object);

// What a pixel buffer is asked to be usable for.
struct HostPixelBufferAttributes
{
    bool openGLESCompatible = false;
    bool metalCompatible = false;
    // Backed by a surface that the GPU can share.
    bool surfaceBacked = false;
};

class HostPixelBuffer final : public HostVideoObject
{
public:
    HostPixelBuffer(int width, int height, const HostPixelBufferAttributes& attributes);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const HostPixelBufferAttributes& GetAttributes() const { return m_Attributes; }
    // BGRA, 4 bytes a pixel, top row first.
    uint8_t* GetBaseAddress() { return m_Pixels.data(); }

private:
    int m_Width;
    int m_Height;
    HostPixelBufferAttributes m_Attributes;
    std::vector<uint8_t> m_Pixels;
};

// One sample of a video stream; its image may be missing.
class HostSampleBuffer final : public HostVideoObject
{
public:
    // Takes a reference on the image.
    explicit HostSampleBuffer(HostPixelBuffer* image);
    ~HostSampleBuffer() override;
    // Null when the sample has no image; the sample keeps its reference.
    HostPixelBuffer* GetImageBuffer() const { return m_Image; }

private:
    HostPixelBuffer* m_Image;
};

class HostVideoTextureCache;

// A texture of a cache made from a pixel buffer: a GL texture, or a Metal
// texture for a Metal cache; it holds the image and the cache. Rendering
// into it does not write the image's bytes back.
class HostVideoTexture final : public HostVideoObject
{
public:
    ~HostVideoTexture() override;
    // 0 for a Metal texture.
    uint32_t GetName() const { return m_Name; }
    uint32_t GetTarget() const { return m_Target; }
    // Null for a GL texture.
    GpuKitTexture* GetMetalTexture() const { return m_MetalTexture.Get(); }

private:
    friend int HostVideoTextureCacheCreateTextureFromImage(HostVideoTextureCache*, HostPixelBuffer*, uint32_t, int, int,
                                                           int, uint32_t, uint32_t, int, HostVideoTexture**);
    friend int HostVideoTextureCacheCreateMetalTextureFromImage(HostVideoTextureCache*, HostPixelBuffer*,
                                                                GpuKitPixelFormat, int, int, int, HostVideoTexture**);
    HostVideoTexture(HostVideoTextureCache* cache, HostPixelBuffer* image, uint32_t name, uint32_t target);
    HostVideoTexture(HostVideoTextureCache* cache, HostPixelBuffer* image, GpuKitRef<GpuKitTexture> texture);

    HostVideoTextureCache* m_Cache;
    HostPixelBuffer* m_Image;
    uint32_t m_Name = 0;
    uint32_t m_Target = 0;
    GpuKitRef<GpuKitTexture> m_MetalTexture;
};

class HostVideoTextureCache final : public HostVideoObject
{
public:
    explicit HostVideoTextureCache(void* context) : m_Context(context) {}
    explicit HostVideoTextureCache(GpuKitDevice& device) : m_Context(nullptr), m_MetalDevice(&device) {}
    ~HostVideoTextureCache() override;
    // Null for an OpenGL ES cache.
    GpuKitDevice* GetMetalDevice() const { return m_MetalDevice.Get(); }

private:
    friend class HostVideoTexture;
    friend void HostVideoTextureCacheFlush(HostVideoTextureCache*, uint64_t);
    friend int HostVideoTextureCacheCreateTextureFromImage(HostVideoTextureCache*, HostPixelBuffer*, uint32_t, int, int,
                                                           int, uint32_t, uint32_t, int, HostVideoTexture**);
    friend int HostVideoTextureCacheCreateMetalTextureFromImage(HostVideoTextureCache*, HostPixelBuffer*,
                                                                GpuKitPixelFormat, int, int, int, HostVideoTexture**);
    // A GL texture of a released cache texture, with its level's size.
    struct CachedTexture
    {
        uint32_t name;
        int width;
        int height;
    };
    // Released cache textures become free for new ones of their size, the
    // rest are deleted on the cache's context.
    void Reclaim();
    // A free texture of the size, or 0.
    uint32_t TakeFreeTexture(int width, int height);
    // On the cache's context.
    void DeleteTextures(const std::vector<uint32_t>& names);
    // The image's pixels as RGBA, in a buffer the cache keeps for the next image.
    const uint8_t* ConvertToRGBA(HostPixelBuffer& image);

    void* m_Context;
    GpuKitRef<GpuKitDevice> m_MetalDevice;
    std::vector<CachedTexture> m_Released;
    std::vector<CachedTexture> m_Free;
    std::vector<uint8_t> m_RGBA;
};

int HostPixelBufferCreate(int width, int height, const HostPixelBufferAttributes& attributes, HostPixelBuffer** buffer);
// A cache for the OpenGL ES context; fails without a context.
int HostVideoTextureCacheCreate(void* context, HostVideoTextureCache** cache);
// A texture over a plane of the image. The cache keeps 32-bit BGRA images
// only: asked as internal format GL_RGBA with pixel format GL_BGRA_EXT and
// type GL_UNSIGNED_BYTE, plane 0, at the image's size; the cache's context
// must be current.
int HostVideoTextureCacheCreateTextureFromImage(HostVideoTextureCache* cache, HostPixelBuffer* image, uint32_t target,
                                                int internalFormat, int width, int height, uint32_t format,
                                                uint32_t type, int plane, HostVideoTexture** texture);
// A cache for the Metal device; fails without a device.
int HostVideoTextureCacheCreateMetal(GpuKitDevice* device, HostVideoTextureCache** cache);
// A Metal texture over a plane of the image, for a Metal cache. The cache
// keeps 32-bit BGRA images only: asked as kGpuKitPixelBGRA8Unorm, plane 0, at
// the image's size. The texture holds the image's pixels as they were when it
// was made.
int HostVideoTextureCacheCreateMetalTextureFromImage(HostVideoTextureCache* cache, HostPixelBuffer* image,
                                                     GpuKitPixelFormat pixelFormat, int width, int height, int plane,
                                                     HostVideoTexture** texture);
// Lets the cache reclaim the GL textures of cache textures no longer held: the
// next textures of their size take their storage, the others are deleted.
void HostVideoTextureCacheFlush(HostVideoTextureCache* cache, uint64_t options);
