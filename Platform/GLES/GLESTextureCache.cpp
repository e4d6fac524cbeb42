/*
 * Turns BGRA images in host memory into GL or Metal textures and manages their lifetime by
 * reference counts. For GL, the pixels are converted to RGBA and uploaded into a free texture of
 * the same size or a new one. When a HostVideoTexture dies, its GL name moves to the cache's
 * m_Released list; a flush moves names from there to m_Free or deletes them, and the next image of
 * that size takes one from m_Free. Each texture holds a reference on its cache, so the cache
 * outlives them all.
 */
#include "Platform/GLES/GLESTextureCache.h"

#include "Platform/GLES/GLESContext.h"
#include "Runtime/Core/Image/PixelBlitter.h"

#include <GLES3/gl3.h>
// After the core header: the extension header names its types.
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstddef>
#include <utility>

void HostVideoRetain(HostVideoObject* object)
{
    if (object)
        ++object->m_References;
}

void HostVideoRelease(HostVideoObject* object)
{
    // Objects are born with a count of 1, so the creator's own release is the one that brings an
    // otherwise unshared object to 0. The count is a plain int: retains and releases of one object
    // must not run on several threads at once.
    if (object && --object->m_References == 0)
        delete object;
}

HostPixelBuffer::HostPixelBuffer(int width, int height, const HostPixelBufferAttributes& attributes)
    : m_Width(width), m_Height(height), m_Attributes(attributes), m_Pixels(size_t(width) * size_t(height) * 4)
{
}

HostSampleBuffer::HostSampleBuffer(HostPixelBuffer* image) : m_Image(image)
{
    HostVideoRetain(m_Image);
}

HostSampleBuffer::~HostSampleBuffer()
{
    HostVideoRelease(m_Image);
}

HostVideoTexture::HostVideoTexture(HostVideoTextureCache* cache, HostPixelBuffer* image, uint32_t name, uint32_t target)
    : m_Cache(cache), m_Image(image), m_Name(name), m_Target(target)
{
    // The destructor hands the GL name back to the cache and reads the size from the image, so
    // both must stay alive as long as the texture.
    HostVideoRetain(m_Cache);
    HostVideoRetain(m_Image);
}

HostVideoTexture::HostVideoTexture(HostVideoTextureCache* cache, HostPixelBuffer* image,
                                   GpuKitRef<GpuKitTexture> texture)
    : m_Cache(cache), m_Image(image), m_MetalTexture(std::move(texture))
{
    HostVideoRetain(m_Cache);
    HostVideoRetain(m_Image);
}

HostVideoTexture::~HostVideoTexture()
{
    // A Metal texture goes with its last reference; a GL one is the cache's to reuse.
    if (m_Name != 0)
        m_Cache->m_Released.push_back({m_Name, m_Image->GetWidth(), m_Image->GetHeight()});
    // The image goes only after its size has been recorded with the released name.
    HostVideoRelease(m_Image);
    // The cache goes last, because this may be its final reference: its destructor then runs here
    // and deletes the name just put in m_Released.
    HostVideoRelease(m_Cache);
}

HostVideoTextureCache::~HostVideoTextureCache()
{
    std::vector<uint32_t> names;
    // No cache texture is alive by now, as each would hold a reference, so these two lists have
    // every GL name left. A Metal cache has both empty.
    for (const std::vector<CachedTexture>* textures : {&m_Released, &m_Free})
    {
        for (const CachedTexture& texture : *textures)
            names.push_back(texture.name);
    }
    DeleteTextures(names);
}

const uint8_t* HostVideoTextureCache::ConvertToRGBA(HostPixelBuffer& image)
{
    const uint64_t width = uint64_t(image.GetWidth());
    const uint64_t height = uint64_t(image.GetHeight());
    // The buffer is shared by all conversions of this cache, so the returned pointer holds good
    // only until the next one.
    m_RGBA.resize(width * height * 4);
    // Rows are tightly packed, width * 4 bytes each. A blue pixel stored as 255, 0, 0, 255 comes
    // out as 0, 0, 255, 255.
    const BlitterImage source{width, height, int64_t(width * 4), kLayoutBGRA32, image.GetBaseAddress()};
    const BlitterImage destination{width, height, int64_t(width * 4), kLayoutRGBA32, m_RGBA.data()};
    BlitPixels(destination, source, kBlitCopy);
    return m_RGBA.data();
}

void HostVideoTextureCache::Reclaim()
{
    // A bound of our own: a stream of frames of one size cycles through one or two.
    constexpr size_t kMaxFreeTextures = 2;
    std::vector<uint32_t> deleted;
    for (const CachedTexture& texture : m_Released)
    {
        // Textures already free count towards the bound, whatever their size. With none free and
        // three released, the first two released are kept and the third is deleted.
        if (m_Free.size() < kMaxFreeTextures)
            m_Free.push_back(texture);
        else
            deleted.push_back(texture.name);
    }
    m_Released.clear();
    DeleteTextures(deleted);
}

void HostVideoTextureCache::DeleteTextures(const std::vector<uint32_t>& names)
{
    // This return also keeps a Metal cache, whose m_Context is null, from switching contexts.
    if (names.empty())
        return;
    // GL names mean something only in their own context, and the last release may come while
    // another one, or none, is current. The caller's context is put back afterwards.
    void* previous = HostGetCurrentGLContext();
    if (previous != m_Context)
        HostMakeGLContextCurrent(m_Context);
    glDeleteTextures(GLsizei(names.size()), names.data());
    if (previous != m_Context)
        HostMakeGLContextCurrent(previous);
}

uint32_t HostVideoTextureCache::TakeFreeTexture(int width, int height)
{
    const auto found = std::find_if(m_Free.begin(), m_Free.end(), [&](const CachedTexture& texture) {
        return texture.width == width && texture.height == height;
    });
    if (found == m_Free.end())
        return 0;
    const uint32_t name = found->name;
    // Leaving the list makes the name the new texture's alone, so two live textures never share
    // one.
    m_Free.erase(found);
    return name;
}

int HostPixelBufferCreate(int width, int height, const HostPixelBufferAttributes& attributes, HostPixelBuffer** buffer)
{
    *buffer = nullptr;
    // A bound of our own: no image larger than 16384 pixels a side.
    constexpr int kMaxSide = 16384;
    // The limit also bounds the allocation: 16384 * 16384 * 4 bytes is 1 GiB at most.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return kHostVideoErrorInvalidArgument;
    *buffer = new HostPixelBuffer(width, height, attributes);
    return kHostVideoSuccess;
}

int HostVideoTextureCacheCreate(void* context, HostVideoTextureCache** cache)
{
    *cache = nullptr;
    if (context == nullptr)
        return kHostVideoErrorInvalidArgument;
    *cache = new HostVideoTextureCache(context);
    return kHostVideoSuccess;
}

int HostVideoTextureCacheCreateMetal(GpuKitDevice* device, HostVideoTextureCache** cache)
{
    *cache = nullptr;
    if (device == nullptr)
        return kHostVideoErrorInvalidArgument;
    *cache = new HostVideoTextureCache(*device);
    return kHostVideoSuccess;
}

int HostVideoTextureCacheCreateMetalTextureFromImage(HostVideoTextureCache* cache, HostPixelBuffer* image,
                                                     GpuKitPixelFormat pixelFormat, int width, int height, int plane,
                                                     HostVideoTexture** texture)
{
    *texture = nullptr;
    // A GL cache has no Metal device and is refused here; the GL call below refuses a Metal cache
    // in the same way.
    if (cache == nullptr || cache->m_MetalDevice == nullptr || image == nullptr || plane != 0 ||
        width != image->GetWidth() || height != image->GetHeight())
        return kHostVideoErrorInvalidArgument;
    if (pixelFormat != kGpuKitPixelBGRA8Unorm)
        return kHostVideoErrorUnsupported;
    GpuKitTextureDescriptor descriptor;
    descriptor.pixelFormat = pixelFormat;
    descriptor.width = uint32_t(width);
    descriptor.height = uint32_t(height);
    GpuKitRef<GpuKitTexture> metal = cache->m_MetalDevice->NewTexture(descriptor);
    // Copies the bytes unconverted, since the texture is BGRA too; later writes to the image do
    // not reach it.
    metal->ReplaceRegion({{0, 0, 0}, {uint32_t(width), uint32_t(height), 1}}, 0, image->GetBaseAddress(),
                         size_t(width) * 4);
    *texture = new HostVideoTexture(cache, image, std::move(metal));
    return kHostVideoSuccess;
}

int HostVideoTextureCacheCreateTextureFromImage(HostVideoTextureCache* cache, HostPixelBuffer* image, uint32_t target,
                                                int internalFormat, int width, int height, uint32_t format,
                                                uint32_t type, int plane, HostVideoTexture** texture)
{
    *texture = nullptr;
    if (cache == nullptr || cache->m_MetalDevice != nullptr || image == nullptr || plane != 0 ||
        width != image->GetWidth() || height != image->GetHeight())
        return kHostVideoErrorInvalidArgument;
    if (target != GL_TEXTURE_2D || internalFormat != GL_RGBA || format != GL_BGRA_EXT || type != GL_UNSIGNED_BYTE)
        return kHostVideoErrorUnsupported;
    // The image's BGRA bytes become RGBA, which every OpenGL ES context takes.
    const uint8_t* rgba = cache->ConvertToRGBA(*image);
    GLint previous = 0;
    // The caller's 2D texture binding on the active unit is saved here and restored after the
    // upload.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    // A released texture of the size takes the pixels into the storage it has.
    GLuint name = cache->TakeFreeTexture(width, height);
    if (name != 0)
    {
        glBindTexture(GL_TEXTURE_2D, name);
        // Replaces every texel without allocating, which works because TakeFreeTexture matches
        // width and height exactly.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    else
    {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    *texture = new HostVideoTexture(cache, image, name, target);
    return kHostVideoSuccess;
}

// The options argument is ignored, and a null cache is accepted.
void HostVideoTextureCacheFlush(HostVideoTextureCache* cache, uint64_t)
{
    if (cache)
        cache->Reclaim();
}
