/*
 * Builds, presents and tears down the GL objects behind one display and wraps them in the engine
 * surfaces the frame draws into. The create functions depend on each other: system buffers set the
 * colour format, target buffers use it, the depth buffer attaches to whichever framebuffer the
 * frame will render into, and the engine surfaces wrap the result. A frame then goes through
 * PreparePresentGLES, which resolves, captures, blits and discards in that order, and PresentGLES,
 * which shows the system renderbuffer. The capabilities and extension calls found by
 * InitRenderingGLES are process-wide and decide which of these steps take effect.
 */
#include "Classes/Display/HostDisplays.h"
#include "Classes/Display/OrvexDisplaySurface.h"
#include "Classes/Display/RenderPluginDelegate.h"
#include "Classes/Display/VideoTextureCache.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostState.h"
#include "Classes/OrvexAppController.h"
#include "Platform/GLES/GLESContext.h"
#include "Platform/GLES/GLESLayer.h"
#include "Platform/GLES/GLESTextureCache.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
// After the core header: the extension header names its types.
#include <GLES2/gl2ext.h>
#include <cstdio>
#include <cstring>

namespace
{
// Filled by InitRenderingGLES for OpenGL ES; the Metal code changes it through the getter and
// setter below.
DisplaySurfaceCaps gCaps;

// The extension calls of an OpenGL ES 2 context, taken only where it lists
// their extension.
struct ExtensionCalls
{
    // Stays null unless the OpenGL ES 2 context lists the extension, so Discard tests it before
    // calling.
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisampleFramebuffer = nullptr;
};
// Cleared at each InitRenderingGLES and left empty on OpenGL ES 3, where the core functions are
// called instead.
ExtensionCalls gExtensions;

// The listing decides, not the pointer: eglGetProcAddress may return a non-null address for a
// function the context does not support.
template<class Function>
Function ExtensionCall(bool listed, const char* name)
{
    return listed ? reinterpret_cast<Function>(eglGetProcAddress(name)) : nullptr;
}

// A macro rather than a function, so that __FILE__ and __LINE__ name the place of the check.
#define CHECK_GLES() CheckGLESError(__FILE__, __LINE__)

// Goes by the api stored in the surface, so the choice of calls follows the record and not the
// process-wide capabilities.
bool IsES3(const OrvexDisplaySurfaceGLES* surface)
{
    return surface->api == apiOpenGLES3;
}

// Binds through the graphics device's state cache where the engine's context
// is current; another display's context is not the device's, so its
// framebuffers are bound directly.
void BindFramebuffer(const OrvexDisplaySurfaceGLES* surface, int target, GLuint framebuffer)
{
    if (HostGetCurrentGLContext() == HostGetEngineGLContext())
    {
        // In both paths target 0 is the draw binding and 1 the read binding.
        EngineBindGLESFramebuffer(target, framebuffer);
        return;
    }
    // OpenGL ES 2 has one framebuffer binding, so there a bind for reading also replaces the one
    // for drawing. The order of two successive binds therefore matters.
    const GLenum binding = !IsES3(surface) ? GL_FRAMEBUFFER : target == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
    glBindFramebuffer(binding, framebuffer);
    CHECK_GLES();
}

// Gives storage of the target size to the renderbuffer bound at the moment, so the caller binds it
// first. Colour and depth both come through here and so get the same size and sample count,
// without which their framebuffer would be incomplete.
void RenderbufferStorageMultisample(const OrvexDisplaySurfaceGLES* surface, GLenum format)
{
    if (IsES3(surface))
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSamples, format, GLsizei(surface->targetWidth),
                                         GLsizei(surface->targetHeight));
    else if (gExtensions.renderbufferStorageMultisample)
        gExtensions.renderbufferStorageMultisample(GL_RENDERBUFFER, surface->msaaSamples, format,
                                                   GLsizei(surface->targetWidth), GLsizei(surface->targetHeight));
    CHECK_GLES();
}

// Drops contents nobody reads again: glInvalidateFramebuffer on OpenGL ES 3,
// the discard extension on OpenGL ES 2 where it exists, else nothing.
void Discard(const OrvexDisplaySurfaceGLES* surface, GLenum target, const GLenum* attachments, GLsizei count)
{
    // Both calls act on the framebuffer bound to the given target, so callers bind the right one
    // first.
    if (IsES3(surface))
        glInvalidateFramebuffer(target, count, attachments);
    else if (gCaps.discardSupported && gExtensions.discardFramebuffer)
        gExtensions.discardFramebuffer(target, count, attachments);
    CHECK_GLES();
}

// For framebuffers whose picture has already been copied on: nothing in them is needed after the
// frame.
constexpr GLenum kColorDepthStencil[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
// For framebuffers whose colour is still to be read or shown.
constexpr GLenum kDepthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};

// Takes the name by reference and zeroes it, so a second call does nothing and tests against 0
// elsewhere stay true. The context that owns the name has to be current.
void DeleteFramebuffer(uint32_t& framebuffer)
{
    if (framebuffer == 0)
        return;
    glDeleteFramebuffers(1, &framebuffer);
    CHECK_GLES();
    framebuffer = 0;
}

void DeleteRenderbuffer(uint32_t& renderbuffer)
{
    if (renderbuffer == 0)
        return;
    glDeleteRenderbuffers(1, &renderbuffer);
    CHECK_GLES();
    renderbuffer = 0;
}

// Clears the caller's pointer as well, because the create function hands the old pointer back to
// the engine and must not pass a destroyed surface.
void DestroyEngineSurface(RenderSurfaceBase*& surface)
{
    if (surface == nullptr)
        return;
    EngineDestroyRenderSurface(surface);
    surface = nullptr;
}

// The multisample colour resolved into the target (or the shown buffer).
void ResolveMultisample(const OrvexDisplaySurfaceGLES* surface)
{
    // With 4 samples and a 1280x720 target on a 1920x1080 display the resolve goes to the target
    // and a later blit scales it up. With equal sizes and no target it goes straight into the
    // shown buffer.
    const GLuint draw = surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
    // Source and destination use the same rectangle, as OpenGL ES 3 demands of a multisample blit.
    // Without a target framebuffer the target size equals the system size, so it also fits the
    // shown buffer.
    const GLint width = GLint(surface->targetWidth), height = GLint(surface->targetHeight);
    // A blit is clipped by the scissor the frame may have left on.
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    if (IsES3(surface))
    {
        BindFramebuffer(surface, 1, surface->msaaFramebuffer);
        BindFramebuffer(surface, 0, draw);
        // Only colour is resolved, so depth and stencil can be dropped before the blit. This needs
        // the multisample framebuffer bound for reading, which the binds above have done.
        Discard(surface, GL_READ_FRAMEBUFFER, kDepthStencil, 2);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        CHECK_GLES();
    }
    else if (gExtensions.resolveMultisampleFramebuffer)
    {
        // The device's cache knows one binding for both targets on OpenGL
        // ES 2: the two are set apart for the resolve only.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, surface->msaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, draw);
        Discard(surface, GL_READ_FRAMEBUFFER_APPLE, kDepthStencil, 2);
        gExtensions.resolveMultisampleFramebuffer();
        CHECK_GLES();
        // Puts back the binding found above, so that what the device's cache believes to be bound
        // is bound again.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    }
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}
} // namespace

const DisplaySurfaceCaps& GetDisplaySurfaceCaps()
{
    return gCaps;
}

void SetDisplaySurfaceCaps(const DisplaySurfaceCaps& caps)
{
    gCaps = caps;
}

ScopedGLContext::ScopedGLContext(void* context)
{
    Enter(context);
}

ScopedGLContext::ScopedGLContext(const OrvexDisplaySurfaceBase* surface)
{
    // The cast is valid only because api tells the record kinds apart. For a null or Metal surface
    // Enter is not called, m_Made stays null and the destructor changes nothing.
    if (surface != nullptr && surface->api != apiMetal)
        Enter(static_cast<const OrvexDisplaySurfaceGLES*>(surface)->context);
}

void ScopedGLContext::Enter(void* context)
{
    m_Previous = HostGetCurrentGLContext();
    // Scopes nest: when a function here calls another on the same surface, the inner scope finds
    // the context current, leaves m_Made null and does not switch back on exit.
    if (context != nullptr && context != m_Previous)
    {
        HostMakeGLContextCurrent(context);
        m_Made = context;
    }
}

ScopedGLContext::~ScopedGLContext()
{
    // Tests m_Made and not m_Previous, since the context found may have been null and is restored
    // all the same.
    if (m_Made != nullptr)
        HostMakeGLContextCurrent(m_Previous);
}

void CheckGLESError(const char* file, int line)
{
    // Fetches one error, and fetching clears it. An error raised by an earlier unchecked call is
    // therefore reported at the next check.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    const char* name = std::strrchr(file, '/');
    // Prints the bare file name: "Classes/Display/A.cpp" becomes "A.cpp", and a path without a
    // slash is printed whole.
    std::printf("OpenGLES error 0x%04X in %s:%i\n", error, name != nullptr ? name + 1 : file, line);
    std::fflush(stdout);
}

void InitRenderingGLES()
{
    const int api = OrvexSelectedRenderingAPI();
    HostAssert(api == apiOpenGLES2 || api == apiOpenGLES3, "api == apiOpenGLES2 || api == apiOpenGLES3");
    // Drops pointers from an earlier initialisation, which may have been for another API.
    gExtensions = ExtensionCalls();
    if (api == apiOpenGLES3)
    {
        // Framebuffer invalidation, multisample renderbuffers and packed depth-stencil are all
        // core in OpenGL ES 3, so no extension is looked up.
        gCaps = {true, true, true};
        return;
    }
    gCaps.discardSupported = EngineGLESHasExtension("GL_EXT_discard_framebuffer");
    gCaps.msaaSupported = EngineGLESHasExtension("GL_APPLE_framebuffer_multisample");
    gCaps.packedDepthStencilSupported = EngineGLESHasExtension("GL_OES_packed_depth_stencil");
    // The calls are looked up after the flags because each flag decides whether its pointer is
    // fetched at all.
    gExtensions.discardFramebuffer =
        ExtensionCall<PFNGLDISCARDFRAMEBUFFEREXTPROC>(gCaps.discardSupported, "glDiscardFramebufferEXT");
    gExtensions.renderbufferStorageMultisample = ExtensionCall<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>(
        gCaps.msaaSupported, "glRenderbufferStorageMultisampleAPPLE");
    gExtensions.resolveMultisampleFramebuffer = ExtensionCall<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(
        gCaps.msaaSupported, "glResolveMultisampleFramebufferAPPLE");
}

void CreateSystemBuffersGLES(OrvexDisplaySurfaceGLES* surface)
{
    // Makes the function repeatable: the old objects go first, so their names are not overwritten
    // and leaked.
    DestroySystemBuffersGLES(surface);
    ScopedGLContext context(surface);
    if (surface->layer != nullptr)
    {
        surface->layer->SetOpaque(true);
        surface->layer->SetRetainedBacking(false);
    }
    // Set before the target buffers are made, since the multisample colour storage and the engine
    // surfaces take their format from here.
    surface->colorFormat = GL_RGBA8_OES;
    glGenRenderbuffers(1, &surface->systemColorRenderbuffer);
    CHECK_GLES();
    // The renderbuffer has to be bound before the storage call below, which is given the layer but
    // no renderbuffer name. The storage takes its size from the layer; systemWidth and
    // systemHeight are not updated here.
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    CHECK_GLES();
    if (surface->layer != nullptr)
        HostRenderbufferStorageFromLayer(*surface->layer);
    CHECK_GLES();
    glGenFramebuffers(1, &surface->systemFramebuffer);
    CHECK_GLES();
    // Target 0 matters on OpenGL ES 3, where GL_FRAMEBUFFER in the attach call below means the
    // draw binding.
    BindFramebuffer(surface, 0, surface->systemFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    CHECK_GLES();
}

// Which buffers go depends on the order of calls. If the target buffers were destroyed before,
// both offscreen framebuffers are 0 and the depth buffer is deleted here too. Since
// CreateSystemBuffersGLES starts with this function, a surface that renders directly needs its
// depth buffer made again afterwards.
void DestroySystemBuffersGLES(OrvexDisplaySurfaceGLES* surface)
{
    ScopedGLContext context(surface);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    CHECK_GLES();
    // Neither binding may keep naming a framebuffer deleted here.
    BindFramebuffer(surface, 0, 0);
    BindFramebuffer(surface, 1, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        // Bound once more because the release call takes no name. The layer's storage is given up
        // while the renderbuffer still exists, and only then is the name deleted.
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
        CHECK_GLES();
        HostReleaseRenderbufferStorage();
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        CHECK_GLES();
        DeleteRenderbuffer(surface->systemColorRenderbuffer);
    }
    // Without a target or multisample framebuffer the depth buffer hangs on this one.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteRenderbuffer(surface->depthRenderbuffer);
    DeleteFramebuffer(surface->systemFramebuffer);
}

void CreateTargetBuffersGLES(OrvexDisplaySurfaceGLES* surface)
{
    DestroyTargetBuffersGLES(surface);
    ScopedGLContext context(surface);
    const GLsizei width = GLsizei(surface->targetWidth), height = GLsizei(surface->targetHeight);
    // A 960x540 target on a 1920x1080 display needs an offscreen texture. With equal sizes the
    // frame can go directly to the shown buffer, unless the texture cache is asked for, which
    // forces a target.
    if (surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight ||
        surface->useCVTextureCache)
    {
        if (surface->useCVTextureCache)
            surface->cvTextureCache = MakeCVTextureCache();
        if (surface->cvTextureCache != nullptr)
        {
            surface->cvTextureCacheTexture =
                MakeReadableTargetFromCVTextureCache(surface->cvTextureCache, width, height, &surface->cvPixelBuffer);
            surface->targetColorRT = GetGLTextureFromCVTextureCache(surface->cvTextureCacheTexture);
        }
        // Without a cache texture (none asked for, or making it failed) the target is a texture of our own.
        if (surface->cvTextureCacheTexture == nullptr)
        {
            glGenTextures(1, &surface->targetColorRT);
            CHECK_GLES();
        }
        // The bind below goes straight to GL, so the texture found here is bound again at the end.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, surface->targetColorRT);
        CHECK_GLES();
        // The texture has a single level, and the default minifying filter expects mipmaps, which
        // would leave it incomplete. Clamping is needed as well, because OpenGL ES 2 samples sizes
        // that are not powers of two only with clamped edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        CHECK_GLES();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        CHECK_GLES();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        CHECK_GLES();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        CHECK_GLES();
        // A cache texture already has its storage in the pixel buffer; defining the image again
        // would cut it loose from that buffer.
        if (surface->cvTextureCacheTexture == nullptr)
        {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            CHECK_GLES();
        }
        glGenFramebuffers(1, &surface->targetFramebuffer);
        CHECK_GLES();
        BindFramebuffer(surface, 0, surface->targetFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0);
        CHECK_GLES();
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        CHECK_GLES();
    }
    // Independent of the target above: 4 samples at the display's own size give a multisample
    // framebuffer and no target, and a different size gives both.
    if (gCaps.msaaSupported && surface->msaaSamples > 1)
    {
        glGenRenderbuffers(1, &surface->msaaColorRenderbuffer);
        CHECK_GLES();
        glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        CHECK_GLES();
        glGenFramebuffers(1, &surface->msaaFramebuffer);
        CHECK_GLES();
        BindFramebuffer(surface, 0, surface->msaaFramebuffer);
        // Works on the renderbuffer bound above and uses colorFormat, so the system buffers must
        // have been created before.
        RenderbufferStorageMultisample(surface, surface->colorFormat);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  surface->msaaColorRenderbuffer);
        CHECK_GLES();
    }
}

// The depth buffer is left alone, yet it may have been attached to a framebuffer deleted here. New
// target buffers start without depth until CreateDepthBufferGLES has run again.
void DestroyTargetBuffersGLES(OrvexDisplaySurfaceGLES* surface)
{
    ScopedGLContext context(surface);
    if (surface->targetColorRT != 0)
    {
        // A cache texture's GL texture goes with the cache texture.
        if (surface->cvTextureCacheTexture == nullptr)
        {
            glDeleteTextures(1, &surface->targetColorRT);
            CHECK_GLES();
        }
        surface->targetColorRT = 0;
    }
    // Unbinds both targets through BindFramebuffer before the deletions, so the engine's state
    // cache does not keep a name GL may hand out again.
    BindFramebuffer(surface, 0, 0);
    BindFramebuffer(surface, 1, 0);
    // The texture and pixel buffer are released before the cache they were made from.
    // targetColorRT is already 0 here, so nothing still names the texture.
    HostVideoRelease(surface->cvTextureCacheTexture);
    HostVideoRelease(surface->cvPixelBuffer);
    HostVideoRelease(surface->cvTextureCache);
    surface->cvTextureCacheTexture = nullptr;
    surface->cvPixelBuffer = nullptr;
    surface->cvTextureCache = nullptr;
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

// Has to run after the system and target buffers are made, as it picks its framebuffer from those
// that exist at that moment.
void CreateDepthBufferGLES(OrvexDisplaySurfaceGLES* surface)
{
    DestroyDepthBufferGLES(surface);
    // Tested after the destroy, so switching depth off also removes the old buffer. The name stays
    // 0, and CreateEngineSurfacesGLES then uses a placeholder.
    if (surface->noDepthAndStencil)
        return;
    ScopedGLContext context(surface);
    // Without the packed format there is a depth buffer but no stencil, and the stencil attachment
    // below is skipped.
    surface->depthFormat = gCaps.packedDepthStencilSupported ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT24_OES;
    glGenRenderbuffers(1, &surface->depthRenderbuffer);
    CHECK_GLES();
    glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    CHECK_GLES();
    // The exact opposite of the multisample test in CreateTargetBuffersGLES. Depth and colour must
    // agree on the sample count or the framebuffer is incomplete.
    if (!gCaps.msaaSupported || surface->msaaSamples <= 1)
    {
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, GLsizei(surface->targetWidth),
                              GLsizei(surface->targetHeight));
        CHECK_GLES();
    }
    else
        RenderbufferStorageMultisample(surface, surface->depthFormat);
    // Multisample first, then target, then system: the same order CreateEngineSurfacesGLES uses,
    // so the depth buffer sits on the framebuffer registered with the engine.
    const GLuint framebuffer = surface->msaaFramebuffer != 0     ? surface->msaaFramebuffer
                               : surface->targetFramebuffer != 0 ? surface->targetFramebuffer
                                                                 : surface->systemFramebuffer;
    BindFramebuffer(surface, 0, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    CHECK_GLES();
    if (gCaps.packedDepthStencilSupported)
    {
        // The same renderbuffer goes to both attachment points, because OpenGL ES 2 has no
        // combined depth-stencil attachment.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
        CHECK_GLES();
    }
}

void DestroyDepthBufferGLES(OrvexDisplaySurfaceGLES* surface)
{
    ScopedGLContext context(surface);
    DeleteRenderbuffer(surface->depthRenderbuffer);
}

void CreateEngineSurfacesGLES(OrvexDisplaySurfaceGLES* surface)
{
    // The engine's surfaces are the device's: they are made on its context.
    ScopedGLContext context(HostGetEngineGLContext());
    const RenderSurfaceDesc target{surface->targetWidth, surface->targetHeight, 1, uint32_t(surface->msaaSamples)};
    const RenderSurfaceDesc system{surface->systemWidth, surface->systemHeight, 1, 1};
    uint32_t texture = 0, renderbuffer = 0, framebuffer = 0;
    // One of texture and renderbuffer stays 0 in each branch. With 4 samples and a target, the
    // frame renders into the multisample renderbuffer and the target texture is wrapped separately
    // as resolvedColorBuffer below.
    if (surface->msaaFramebuffer != 0)
    {
        renderbuffer = surface->msaaColorRenderbuffer;
        framebuffer = surface->msaaFramebuffer;
    }
    else if (surface->targetFramebuffer != 0)
    {
        texture = surface->targetColorRT;
        framebuffer = surface->targetFramebuffer;
    }
    else
    {
        renderbuffer = surface->systemColorRenderbuffer;
        framebuffer = surface->systemFramebuffer;
    }
    // The surface held so far is passed in and replaced by the result, so calls can be repeated
    // after buffers are remade.
    surface->renderColorBuffer = EngineCreateGLESRenderSurface(surface->renderColorBuffer, true, texture, renderbuffer,
                                                               surface->colorFormat, target);
    surface->renderDepthBuffer =
        surface->depthRenderbuffer != 0
            ? EngineCreateGLESRenderSurface(surface->renderDepthBuffer, false, 0, surface->depthRenderbuffer,
                                            surface->depthFormat, target)
            : EngineCreateDummyRenderSurface(surface->renderDepthBuffer, false, target);
    // Tells the engine which framebuffer belongs to this colour and depth pair, so both surfaces
    // have to exist first.
    EngineRegisterGLESFramebuffer(surface->renderColorBuffer, surface->renderDepthBuffer, framebuffer);

    if (surface->msaaFramebuffer != 0 || surface->targetFramebuffer != 0)
    {
        surface->systemColorBuffer = EngineCreateGLESRenderSurface(
            surface->systemColorBuffer, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, system);
        surface->systemDepthBuffer = EngineCreateDummyRenderSurface(surface->systemDepthBuffer, false, system);
        EngineRegisterGLESFramebuffer(surface->systemColorBuffer, surface->systemDepthBuffer,
                                      surface->systemFramebuffer);
    }
    else
    {
        // The display may have rendered offscreen before. Without these the old system surfaces
        // would outlive the buffers they describe.
        DestroyEngineSurface(surface->systemColorBuffer);
        DestroyEngineSurface(surface->systemDepthBuffer);
    }
    if (surface->msaaFramebuffer != 0 && surface->targetFramebuffer != 0)
        surface->resolvedColorBuffer = EngineCreateGLESRenderSurface(
            surface->resolvedColorBuffer, true, surface->targetColorRT, 0, surface->colorFormat, target);
    else
        DestroyEngineSurface(surface->resolvedColorBuffer);
}

void DestroyEngineSurfacesGLES(OrvexDisplaySurfaceGLES* surface)
{
    ScopedGLContext context(HostGetEngineGLContext());
    DestroyEngineSurface(surface->renderColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->renderDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
    DestroyEngineSurface(surface->resolvedColorBuffer);
}

// The order carries the result: the resolve comes first so that the screenshot and the blit see a
// finished single-sample picture, and the discards come last, when nothing reads the offscreen
// buffers any more.
void PreparePresentGLES(OrvexDisplaySurfaceGLES* surface)
{
    {
        ScopedGLContext context(surface);
        if (gCaps.msaaSupported && surface->msaaSamples > 1 && surface->msaaFramebuffer != 0)
            ResolveMultisample(surface);
        if (surface->allowScreenshot && EngineIsScreenshotRequested())
        {
            // The device reads a screenshot from the framebuffer bound for drawing.
            const GLuint shown =
                surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer;
            BindFramebuffer(surface, 1, shown);
            BindFramebuffer(surface, 0, shown);
            EngineCaptureScreenshot();
        }
    }
    // Runs outside the scope above, so the delegate finds the context that was current when this
    // function was called, and before the blit, so the offscreen picture is not yet in the shown
    // buffer.
    if (OrvexAppController* app = GetAppController())
        if (RenderPluginDelegate* delegate = app->GetRenderDelegate();
            delegate != nullptr && delegate->RespondsTo(RenderPluginMethod::kOnFrameResolved))
            delegate->OnFrameResolved();
    // Without a target nothing is left to copy: the frame was drawn into the shown buffer or
    // resolved into it.
    if (surface->targetColorRT != 0)
    {
        ScopedGLContext context(HostGetMainDisplayGLContext());
        HostAssert(surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr,
                   "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // A multisample renderbuffer is not the source here: resolvedColorBuffer wraps the texture
        // it was resolved into. Without multisampling the render surface is that texture itself.
        EngineBlitToSystemBuffers(surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer
                                                                          : surface->renderColorBuffer,
                                  surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    if (gCaps.discardSupported)
    {
        ScopedGLContext context(surface);
        if (surface->msaaFramebuffer != 0)
        {
            // Bound again: the screenshot and the blit may have bound others for reading.
            BindFramebuffer(surface, 1, surface->msaaFramebuffer);
            // On OpenGL ES 2 the single bind above sets the read binding of the multisample
            // extension too, so this target names the multisample framebuffer there as well.
            Discard(surface, IsES3(surface) ? GL_READ_FRAMEBUFFER : GL_READ_FRAMEBUFFER_APPLE, kColorDepthStencil, 3);
        }
        if (surface->targetFramebuffer != 0)
        {
            BindFramebuffer(surface, 0, surface->targetFramebuffer);
            Discard(surface, GL_FRAMEBUFFER, kColorDepthStencil, 3);
        }
        // The shown colour must survive until it is presented, so only depth and stencil are
        // dropped. This framebuffer stays bound for drawing.
        BindFramebuffer(surface, 0, surface->systemFramebuffer);
        Discard(surface, GL_FRAMEBUFFER, kDepthStencil, 2);
    }
}

void PresentGLES(OrvexDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0)
        return;
    ScopedGLContext context(surface);
    // The present call takes no argument and shows the renderbuffer bound here.
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    CHECK_GLES();
    HostPresentRenderbuffer();
    CHECK_GLES();
}
