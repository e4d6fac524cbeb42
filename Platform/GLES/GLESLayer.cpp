/*
 * Links each GLESLayer to the renderbuffer that serves as its drawable and hands presented frames
 * on. The calls act on whichever renderbuffer is bound: HostRenderbufferStorageFromLayer allocates
 * its storage and records its name in the layer, HostPresentRenderbuffer finds the layer by that
 * name, and HostReleaseRenderbufferStorage cuts the link. The search runs through gLayers, which
 * layers join on construction and leave on destruction.
 */
#include "Platform/GLES/GLESLayer.h"

#include "Platform/GLES/GLESContext.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <vector>

namespace
{
// Every layer alive, so that a renderbuffer finds the layer of its drawable.
std::vector<GLESLayer*> gLayers;

GLuint BoundRenderbuffer()
{
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    return GLuint(bound);
}

// Reads a renderbuffer through a framebuffer of its own, leaving the
// framebuffer bindings as they were.
void ReadRenderbuffer(GLuint renderbuffer, int width, int height, std::vector<uint8_t>& pixels)
{
    // OpenGL ES 2 has one framebuffer binding where ES 3 has a draw and a read one, so only ES 3
    // needs two saved and put back.
    const bool es2 = HostGetGLESApi() == kHostGLESApi2;
    GLint draw = 0, read = 0;
    glGetIntegerv(es2 ? GL_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    if (!es2)
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    pixels.resize(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDeleteFramebuffers(1, &framebuffer);
    if (es2)
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(draw));
    else
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    }
}
} // namespace

GLESLayer::GLESLayer()
{
    gLayers.push_back(this);
}

GLESLayer::~GLESLayer()
{
    // The functions below follow the pointers in gLayers, so a destroyed layer has to be out of
    // it.
    std::erase(gLayers, this);
}

void GLESLayer::SetDrawableSize(int width, int height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
}

bool HostRenderbufferStorageFromLayer(GLESLayer& layer)
{
    const GLuint renderbuffer = BoundRenderbuffer();
    if (renderbuffer == 0)
        return false;
    // A renderbuffer is the drawable of one layer at a time.
    for (GLESLayer* other : gLayers)
        if (other->m_Renderbuffer == renderbuffer)
            other->m_Renderbuffer = 0;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, layer.m_Width, layer.m_Height);
    // A layer that had another renderbuffer forgets it here, and presenting that one then returns
    // false.
    layer.m_Renderbuffer = renderbuffer;
    return true;
}

void HostReleaseRenderbufferStorage()
{
    const GLuint renderbuffer = BoundRenderbuffer();
    if (renderbuffer == 0)
        return;
    for (GLESLayer* layer : gLayers)
        if (layer->m_Renderbuffer == renderbuffer)
            layer->m_Renderbuffer = 0;
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
}

bool HostPresentRenderbuffer()
{
    const GLuint renderbuffer = BoundRenderbuffer();
    const auto found = std::find_if(gLayers.begin(), gLayers.end(), [renderbuffer](const GLESLayer* layer) {
        // Layers without a drawable hold 0, so without the first test an unbound renderbuffer
        // would match one of them.
        return renderbuffer != 0 && layer->m_Renderbuffer == renderbuffer;
    });
    if (found == gLayers.end())
        return false;
    GLESLayer& layer = **found;
    ++layer.m_PresentedFrames;
    if (layer.m_PresentHandler && layer.m_Width > 0 && layer.m_Height > 0)
    {
        // The buffer lives only for this call, so a handler that wants the pixels later must copy
        // them.
        std::vector<uint8_t> pixels;
        ReadRenderbuffer(renderbuffer, layer.m_Width, layer.m_Height, pixels);
        layer.m_PresentHandler(pixels.data(), layer.m_Width, layer.m_Height);
    }
    else
        glFlush();
    return true;
}
