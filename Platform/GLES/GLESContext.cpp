/*
 * Opens an EGL display, makes an OpenGL ES context on it without any surface, and keeps that
 * context, its sharing contexts and the framebuffer to show in file-level state. The host
 * functions fill this state. The engine functions further down build on them:
 * CreateMasterGLESContext picks the context to render on, and AcquireGLESContext and
 * ReleaseGLESContext bind and unbind it. Creation has to come first, because the sharing contexts
 * and the framebuffer formats depend on the stored display, config and API. No lock guards the
 * state.
 */
#include "Platform/GLES/GLESContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Once context is set, display, config and api are valid too, so the functions here test context
// alone to learn whether creation succeeded.
struct HostContext
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    int api = 0;
    // Contexts made by HostCreateSharedGLContext with their APIs, destroyed
    // with the display.
    std::vector<std::pair<EGLContext, int>> sharedContexts;
};

// A framebuffer object of the host's own, for rendering without display surfaces.
struct OwnFramebuffer
{
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthBuffer = 0;
};

// Only a record of what to show: the name may belong to gOwnFramebuffer or come from a caller, so
// resetting this struct deletes no GL object.
struct SystemFramebuffer
{
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
};

HostContext gHost;
OwnFramebuffer gOwnFramebuffer;
SystemFramebuffer gSystemFramebuffer;
void* gMasterContext = nullptr;
// The context the engine renders on, which AcquireGLESContext binds. It differs from
// gMasterContext when the main display's set-up answers another one.
void* gCachedContext = nullptr;
void (*gHostPresent)() = nullptr;
bool (*gHostContextLost)() = nullptr;
void* (*gHostMainDisplaySetup)() = nullptr;

// Shared by context and framebuffer creation. HostGetGLESContextError hands out a pointer into
// this string, so a later change to it can invalidate that pointer.
std::string gCreationError;

// Must run before any clean-up call, since eglGetError reports only the most recent EGL call on
// the thread. With code 0x3008 the text ends in "(error 0x3008)"; the closing bracket comes from
// the format string.
void ReportEGLError(const char* what)
{
    char code[16];
    snprintf(code, sizeof(code), "%04X)", eglGetError());
    gCreationError = std::string("EGL: ") + what + " failed (error 0x" + code;
}

// The surfaceless platform needs no window system; without it the default
// display is tried, which also works headless where the driver allows it.
EGLDisplay OpenDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // A non-null function pointer does not prove support, so the extension string decides. That
    // string is null where EGL has no client extensions, and must be checked before std::string is
    // built from it.
    if (getPlatformDisplay && clientExtensions &&
        std::string(clientExtensions).find("EGL_MESA_platform_surfaceless") != std::string::npos)
        return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// Reads display and config from gHost, so both must be stored before the call. EGL_NO_CONTEXT as
// share gives a context with objects of its own.
EGLContext CreateContext(int api, EGLContext share)
{
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api == kHostGLESApi2 ? 2 : 3, EGL_NONE};
    return eglCreateContext(gHost.display, gHost.config, share, attributes);
}

// GL ignores the name 0 in these deletes, so this also works when nothing or only part was made.
// The reset to zeros makes a second call harmless. The context owning the objects must be current.
void DeleteOwnFramebuffer()
{
    glDeleteFramebuffers(1, &gOwnFramebuffer.framebuffer);
    glDeleteRenderbuffers(1, &gOwnFramebuffer.colorBuffer);
    glDeleteRenderbuffers(1, &gOwnFramebuffer.depthBuffer);
    gOwnFramebuffer = OwnFramebuffer();
}
} // namespace

bool HostCreateGLESContext(int api)
{
    // An existing context wins over the requested API: after creation for 3, a call with 2 answers
    // true and HostGetGLESApi still gives 3.
    if (gHost.context != EGL_NO_CONTEXT)
        return true;
    gCreationError.clear();
    if (api != kHostGLESApi2 && api != kHostGLESApi3)
    {
        gCreationError = "EGL: the host API is not an OpenGL ES one";
        return false;
    }
    EGLDisplay display = OpenDisplay();
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        ReportEGLError("eglInitialize");
        return false;
    }
    // The surface type mask defaults to window support, which a display without windows may not
    // offer. Setting it to 0 accepts configs regardless of the surfaces they support.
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
    // Stored early because CreateContext reads them; the failure path below resets gHost.
    gHost.display = display;
    gHost.config = config;
    EGLContext context = CreateContext(api, EGL_NO_CONTEXT);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        ReportEGLError("eglCreateContext");
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        eglTerminate(display);
        gHost = HostContext();
        return false;
    }
    // Set only after the context became current, so a failed attempt is never taken for an
    // existing context.
    gHost.context = context;
    gHost.api = api;
    return true;
}

void HostDestroyGLESContext()
{
    if (gHost.context == EGL_NO_CONTEXT)
        return;
    // GL deletes act on the current context, so the host's is bound before its framebuffer goes.
    // It is unbound again afterwards because EGL postpones destroying a context that is still
    // current.
    eglMakeCurrent(gHost.display, EGL_NO_SURFACE, EGL_NO_SURFACE, gHost.context);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    DeleteOwnFramebuffer();
    eglMakeCurrent(gHost.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (const auto& [shared, api] : gHost.sharedContexts)
        eglDestroyContext(gHost.display, shared);
    eglDestroyContext(gHost.display, gHost.context);
    // The display stays initialised for the process, and a later creation
    // takes it again: terminating it leaks inside Mesa's software driver.
    gHost = HostContext();
    gSystemFramebuffer = SystemFramebuffer();
    gMasterContext = nullptr;
    gCachedContext = nullptr;
}

const char* HostGetGLESContextError()
{
    return gCreationError.c_str();
}

int HostGetGLESApi()
{
    return gHost.api;
}

void* HostGetGLESContext()
{
    return gHost.context == EGL_NO_CONTEXT ? nullptr : gHost.context;
}

int HostGetGLContextApi(void* context)
{
    if (context == nullptr)
        return 0;
    if (context == gHost.context)
        return gHost.api;
    for (const auto& [shared, api] : gHost.sharedContexts)
        if (shared == context)
            return api;
    return 0;
}

// An unknown share gets API 0 from HostGetGLContextApi and is therefore refused by the check
// below. The new context is recorded but not made current.
void* HostCreateSharedGLContext(void* share, int api)
{
    // A context to share with gives the new one its own API.
    if (share != nullptr)
        api = HostGetGLContextApi(share);
    if (gHost.context == EGL_NO_CONTEXT || (api != kHostGLESApi2 && api != kHostGLESApi3))
        return nullptr;
    EGLContext context = CreateContext(api, share ? static_cast<EGLContext>(share) : EGL_NO_CONTEXT);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    gHost.sharedContexts.emplace_back(context, api);
    return context;
}

void HostDestroySharedGLContext(void* context)
{
    // The host's own context is not in this list, so passing it here leaves it alone.
    const auto found = std::find_if(gHost.sharedContexts.begin(), gHost.sharedContexts.end(),
                                    [context](const auto& shared) { return shared.first == context; });
    if (found == gHost.sharedContexts.end())
        return;
    // Unbinding first lets EGL destroy the context at once; this covers the calling thread only.
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(gHost.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(gHost.display, found->first);
    gHost.sharedContexts.erase(found);
}

void* HostGetCurrentGLContext()
{
    EGLContext current = eglGetCurrentContext();
    return current == EGL_NO_CONTEXT ? nullptr : current;
}

bool HostMakeGLContextCurrent(void* context)
{
    // Without a display there is nothing to bind, so only a request for no context counts as
    // fulfilled.
    if (gHost.display == EGL_NO_DISPLAY)
        return context == nullptr;
    return eglMakeCurrent(gHost.display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                          context ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT) == EGL_TRUE;
}

void HostSetSystemFramebuffer(uint32_t framebuffer, int width, int height)
{
    gSystemFramebuffer = {framebuffer, width, height};
}

bool HostCreateSystemFramebuffer(int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        gCreationError = "EGL: the system framebuffer needs a positive size";
        return false;
    }
    // Only one such framebuffer exists at a time, so a call with a new size replaces the earlier
    // one.
    DeleteOwnFramebuffer();
    OwnFramebuffer& own = gOwnFramebuffer;
    // ES 2.0 itself guarantees only small formats for renderbuffers, hence 16-bit colour and depth
    // there. ES 3 gets RGBA8 and a packed depth and stencil buffer, which is why the same buffer
    // is attached twice below.
    const bool es2 = gHost.api == kHostGLESApi2;
    glGenRenderbuffers(1, &own.colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, own.colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, es2 ? GL_RGB565 : GL_RGBA8, width, height);
    glGenRenderbuffers(1, &own.depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, own.depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, es2 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &own.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, own.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, own.colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, own.depthBuffer);
    if (!es2)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, own.depthBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        DeleteOwnFramebuffer();
        gCreationError = "EGL: the system framebuffer is incomplete";
        return false;
    }
    // The new framebuffer also stays bound to GL_FRAMEBUFFER on success.
    HostSetSystemFramebuffer(own.framebuffer, width, height);
    return true;
}

uint32_t HostGetSystemFramebuffer()
{
    return gSystemFramebuffer.framebuffer;
}

int HostGetSystemFramebufferWidth()
{
    return gSystemFramebuffer.width;
}

int HostGetSystemFramebufferHeight()
{
    return gSystemFramebuffer.height;
}

bool CreateMasterGLESContext()
{
    gMasterContext = HostGetGLESContext();
    // The set-up runs after the master context is stored, and leaves its own answer current, so
    // only the fallback below has to bind one.
    gCachedContext = gHostMainDisplaySetup != nullptr ? gHostMainDisplaySetup() : nullptr;
    // Without a main display to render on, the device renders on the master
    // context rather than on none.
    if (gCachedContext == nullptr && gMasterContext != nullptr)
    {
        gCachedContext = gMasterContext;
        HostMakeGLContextCurrent(gCachedContext);
    }
    return gMasterContext != nullptr;
}

void SetHostMainDisplaySetupFunction(void* (*setUp)())
{
    gHostMainDisplaySetup = setUp;
}

bool IsGLESDeviceValid()
{
    return true;
}

bool HandleInvalidGLESState(bool& recreateResources)
{
    recreateResources = gHostContextLost != nullptr && gHostContextLost();
    return true;
}

bool AcquireGLESContext()
{
    // HostDestroyGLESContext clears the remembered context, so the first call after a new creation
    // picks up the new one here.
    if (!gCachedContext)
        gCachedContext = HostGetGLESContext();
    HostMakeGLContextCurrent(gCachedContext);
    return true;
}

// The remembered context is kept, so the next AcquireGLESContext binds the same one again.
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
    return gMasterContext;
}

void PresentFrameToHost()
{
    if (gHostPresent)
        gHostPresent();
}

void SetHostPresentFunction(void (*present)())
{
    gHostPresent = present;
}

void SetHostContextLostFunction(bool (*contextLost)())
{
    gHostContextLost = contextLost;
}
