#include "Platform/GLES/GLESContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <cstdio>
#include <string>

namespace
{
struct HostContext
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    int api = 0;
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthBuffer = 0;
    int width = 0;
    int height = 0;
};

HostContext g_Host;
void* g_MasterContext = nullptr;
void* g_CachedContext = nullptr;
void (*g_HostPresent)() = nullptr;
bool (*gHostContextLost)() = nullptr;

std::string g_CreationError;

void ReportEGLError(const char* what)
{
    char code[16];
    snprintf(code, sizeof(code), "%04X)", eglGetError());
    g_CreationError = std::string("EGL: ") + what + " failed (error 0x" + code;
}

// The surfaceless platform needs no window system; without it the default
// display is tried, which also works headless where the driver allows it.
EGLDisplay OpenDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (getPlatformDisplay && clientExtensions &&
        std::string(clientExtensions).find("EGL_MESA_platform_surfaceless") != std::string::npos)
        return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

bool CreateSystemFramebuffer(int width, int height)
{
    glGenRenderbuffers(1, &g_Host.colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, g_Host.colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, g_Host.api == kHostGLESApi2 ? GL_RGB565 : GL_RGBA8, width, height);
    glGenRenderbuffers(1, &g_Host.depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, g_Host.depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, g_Host.api == kHostGLESApi2 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                          width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &g_Host.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, g_Host.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_Host.colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g_Host.depthBuffer);
    if (g_Host.api != kHostGLESApi2)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g_Host.depthBuffer);
    g_Host.width = width;
    g_Host.height = height;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
} // namespace

bool HostCreateGLESContext(int api, int width, int height)
{
    if (g_Host.context != EGL_NO_CONTEXT)
        return true;
    g_CreationError.clear();
    if (api != kHostGLESApi2 && api != kHostGLESApi3)
    {
        g_CreationError = "EGL: the host API is not an OpenGL ES one";
        return false;
    }
    if (width <= 0 || height <= 0)
    {
        g_CreationError = "EGL: the system framebuffer needs a positive size";
        return false;
    }
    EGLDisplay display = OpenDisplay();
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        ReportEGLError("eglInitialize");
        return false;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       api == kHostGLESApi2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                       0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(display, configAttributes, &config, 1, &configCount) ||
        configCount == 0)
    {
        ReportEGLError("eglChooseConfig");
        eglTerminate(display);
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, api == kHostGLESApi2 ? 2 : 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        ReportEGLError("eglCreateContext");
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    g_Host.display = display;
    g_Host.context = context;
    g_Host.api = api;
    if (!CreateSystemFramebuffer(width, height))
    {
        HostDestroyGLESContext();
        g_CreationError = "EGL: the system framebuffer is incomplete";
        return false;
    }
    return true;
}

void HostDestroyGLESContext()
{
    if (g_Host.context == EGL_NO_CONTEXT)
        return;
    eglMakeCurrent(g_Host.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_Host.context);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &g_Host.framebuffer);
    glDeleteRenderbuffers(1, &g_Host.colorBuffer);
    glDeleteRenderbuffers(1, &g_Host.depthBuffer);
    eglMakeCurrent(g_Host.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(g_Host.display, g_Host.context);
    eglTerminate(g_Host.display);
    g_Host = HostContext();
    g_MasterContext = nullptr;
    g_CachedContext = nullptr;
}

const char* HostGetGLESContextError()
{
    return g_CreationError.c_str();
}

int HostGetGLESApi()
{
    return g_Host.api;
}

void* HostGetGLESContext()
{
    return g_Host.context == EGL_NO_CONTEXT ? nullptr : g_Host.context;
}

void* HostGetCurrentGLContext()
{
    EGLContext current = eglGetCurrentContext();
    return current == EGL_NO_CONTEXT ? nullptr : current;
}

bool HostMakeGLContextCurrent(void* context)
{
    if (g_Host.display == EGL_NO_DISPLAY)
        return context == nullptr;
    return eglMakeCurrent(g_Host.display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                          context ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT) == EGL_TRUE;
}

uint32_t HostGetSystemFramebuffer()
{
    return g_Host.framebuffer;
}

int HostGetSystemFramebufferWidth()
{
    return g_Host.width;
}

int HostGetSystemFramebufferHeight()
{
    return g_Host.height;
}

bool CreateMasterGLESContext()
{
    g_MasterContext = HostGetGLESContext();
    g_CachedContext = g_MasterContext;
    if (g_CachedContext)
        HostMakeGLContextCurrent(g_CachedContext);
    return g_MasterContext != nullptr;
}

bool AcquireGLESContext()
{
    if (!g_CachedContext)
        g_CachedContext = HostGetGLESContext();
    HostMakeGLContextCurrent(g_CachedContext);
    return true;
}

void ReleaseGLESContext()
{
    HostMakeGLContextCurrent(nullptr);
}

void* GetCurrentGLESContext()
{
    return HostGetCurrentGLContext();
}

void* GetMasterGLESContext()
{
    return g_MasterContext;
}

void PresentFrameToHost()
{
    if (g_HostPresent)
        g_HostPresent();
}

void SetHostPresentFunction(void (*present)())
{
    g_HostPresent = present;
}

bool EngineCheckGLESContextLost(bool& lost)
{
    lost = gHostContextLost && gHostContextLost();
    return true;
}

void SetHostContextLostFunction(bool (*contextLost)())
{
    gHostContextLost = contextLost;
}

bool EngineSetUpGLESContext(int)
{
    return CreateMasterGLESContext();
}

bool EngineMakeMainGLESContextCurrent()
{
    return AcquireGLESContext();
}

void EngineClearGLESContext()
{
    ReleaseGLESContext();
}

void* EngineGetCurrentGLESContext()
{
    return GetCurrentGLESContext();
}
