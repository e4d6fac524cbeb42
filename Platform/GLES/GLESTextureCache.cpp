#include "Platform/GLES/GLESTextureCache.h"

#include "Platform/GLES/GLESContext.h"

#include <GLES3/gl3.h>
// After the core header: the extension header names its types.
#include <GLES2/gl2ext.h>
#include <cstddef>

void HostVideoRetain(HostVideoObject* object)
{
    if (object)
        ++object->m_References;
}

void HostVideoRelease(HostVideoObject* object)
{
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
    HostVideoRetain(m_Cache);
    HostVideoRetain(m_Image);
}

HostVideoTexture::~HostVideoTexture()
{
    m_Cache->m_Released.push_back(m_Name);
    HostVideoRelease(m_Image);
    HostVideoRelease(m_Cache);
}

HostVideoTextureCache::~HostVideoTextureCache()
{
    Reclaim();
}

void HostVideoTextureCache::Reclaim()
{
    if (m_Released.empty())
        return;
    void* previous = HostGetCurrentGLContext();
    if (previous != m_Context)
        HostMakeGLContextCurrent(m_Context);
    glDeleteTextures(GLsizei(m_Released.size()), m_Released.data());
    m_Released.clear();
    if (previous != m_Context)
        HostMakeGLContextCurrent(previous);
}

int HostPixelBufferCreate(int width, int height, const HostPixelBufferAttributes& attributes, HostPixelBuffer** buffer)
{
    *buffer = nullptr;
    // A bound of our own: no image larger than 16384 pixels a side.
    constexpr int kMaxSide = 16384;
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

int HostVideoTextureCacheCreateTextureFromImage(HostVideoTextureCache* cache, HostPixelBuffer* image, uint32_t target,
                                                int internalFormat, int width, int height, uint32_t format,
                                                uint32_t type, int plane, HostVideoTexture** texture)
{
    *texture = nullptr;
    if (cache == nullptr || image == nullptr || plane != 0 || width != image->GetWidth() ||
        height != image->GetHeight())
        return kHostVideoErrorInvalidArgument;
    if (target != GL_TEXTURE_2D || internalFormat != GL_RGBA || format != GL_BGRA_EXT || type != GL_UNSIGNED_BYTE)
        return kHostVideoErrorUnsupported;
    // The image's BGRA bytes become RGBA, which every OpenGL ES context takes.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    const uint8_t* bgra = image->GetBaseAddress();
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = bgra[i + 3];
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    *texture = new HostVideoTexture(cache, image, name, target);
    return kHostVideoSuccess;
}

void HostVideoTextureCacheFlush(HostVideoTextureCache* cache, uint64_t)
{
    if (cache)
        cache->Reclaim();
}
