/*
 * Keeps one GL framebuffer per combination of render targets and puts off binding until it is
 * needed. SetRenderTargets records the wanted setup as active and finds or builds its framebuffer;
 * BindPendingTargets later makes it current, sets draw buffers, viewport and scissor, and runs
 * clears asked for on load. Discards are marked on the surfaces and sent while the old targets are
 * still current. Framebuffers supplied by the host sit in the same map but are marked in a second
 * set, so they are forgotten and not deleted.
 */
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FullscreenBlitGLES.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

// A surface of the size and texture with as many samples as the device allows
// of those asked for; its format and storage are the caller's.
RenderSurfaceGLES* NewSurface(int32_t texture, int width, int height, int samples, int dimension, uint32_t flags)
{
    auto* surface = new RenderSurfaceGLES();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    // Asking for 8 samples on a device with 4 gives 4, and 0 gives 1. The inner maximum keeps the
    // upper bound from falling below 1, which std::clamp requires.
    surface->samples = std::clamp(samples, 1, std::max(GetGraphicsCaps().gles.maxSamples, 1));
    surface->dimension = dimension;
    surface->flags = flags;
    return surface;
}

bool IsDepthStencilFormat(GLenum format)
{
    return format == GL_DEPTH_STENCIL || format == GL_UNSIGNED_INT_24_8 || format == GL_DEPTH24_STENCIL8 ||
           format == GL_DEPTH32F_STENCIL8;
}

bool UsesSurface(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    return setup.depth == surface ||
           std::find(setup.color, setup.color + setup.colorCount, surface) != setup.color + setup.colorCount;
}

bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The debug label of the GL object behind a surface; empty without one.
std::string SurfaceDebugLabel(const GLDispatchGLES& dispatch, GfxDeviceGLES& device, const RenderSurfaceGLES& surface)
{
    const GLuint texture = GLuint(device.GetNativeTextureName(surface.textureID));
    const GLuint name = texture != 0 ? texture : surface.renderbuffer;
    if (name == 0)
        return {};
    return dispatch.GetObjectLabel(texture != 0 ? kGLLabelTexture : kGLLabelRenderbuffer, name);
}
} // namespace

// Orders setups by what is attached, leaving out colour slots past colorCount, so leftovers there
// don't make a second framebuffer. Colour pointers go through std::less because plain < on
// unrelated addresses has no guaranteed order.
bool FramebufferManagerGLES::SetupLess::operator()(const RenderTargetSetup& a, const RenderTargetSetup& b) const
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    const int count = std::clamp(a.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < count; ++i)
        if (a.color[i] != b.color[i])
            return std::less<>()(a.color[i], b.color[i]);
    return std::tie(a.depth, a.mipLevel, a.cubemapFace) < std::tie(b.depth, b.mipLevel, b.cubemapFace);
}

FramebufferManagerGLES::FramebufferManagerGLES(GfxDeviceGLES& device, GLDispatchGLES& dispatch)
    : m_Device(device), m_Dispatch(dispatch)
{
}

FramebufferManagerGLES::~FramebufferManagerGLES() = default;

// Starts over for a context whose screen is the given framebuffer. The names in the map are
// dropped without a GL delete, and the screen's framebuffer is entered as the host's, so this
// manager won't delete it.
void FramebufferManagerGLES::InitForContext(GLuint framebuffer, int width, int height)
{
    for (RenderSurfaceGLES* screen : {&m_ScreenColor, &m_ScreenDepth})
    {
        *screen = RenderSurfaceGLES();
        screen->width = width;
        screen->height = height;
        screen->backBuffer = true;
    }
    m_ScreenDepth.color = false;
    m_Default = RenderTargetSetup();
    m_Default.color[0] = &m_ScreenColor;
    m_Default.depth = &m_ScreenDepth;
    m_Default.colorCount = 1;
    m_Framebuffers.clear();
    m_HostSetups.clear();
    HostMapSetup(m_Default, framebuffer);
    m_Current = m_Active = m_Default;
    m_CurrentFramebuffer = m_ActiveFramebuffer = framebuffer;
    m_Viewport = m_Scissor = {0, 0, width, height};
    InvalidateAppliedState();
}

// The framebuffer names are dropped without GL deletes, so this fits only a context whose objects
// are already lost.
void FramebufferManagerGLES::ForgetGLObjects()
{
    m_Framebuffers.clear();
    m_HostSetups.clear();
    m_Blitter.reset();
}

RenderSurfaceGLES* FramebufferManagerGLES::CreateColorSurface(int32_t texture, int width, int height, int depth,
                                                              int samples, int dimension, RenderTextureFormat format,
                                                              uint32_t flags)
{
    RenderSurfaceGLES* surface = NewSurface(texture, width, height, samples, dimension, flags);
    surface->depth = depth;
    // The sRGB flag overrides the requested format. A format out of range leaves internalFormat
    // untouched; the unsigned compare catches negative values too.
    if (flags & kSurfaceFlagSRGB)
        surface->internalFormat = GetGraphicsCaps().gles.srgbRGBAFormat;
    else if (unsigned(format) < unsigned(kRenderTextureFormatCount))
        surface->internalFormat = m_Dispatch.formats.renderTextureFormats[format];
    if (!surface->IsDummy())
        CreateStorage(*surface);
    return surface;
}

RenderSurfaceGLES* FramebufferManagerGLES::CreateDepthSurface(int32_t texture, int width, int height, int samples,
                                                              int dimension, int depthFormat, uint32_t flags)
{
    RenderSurfaceGLES* surface = NewSurface(texture, width, height, samples, dimension, flags);
    surface->color = false;
    if (unsigned(depthFormat) < unsigned(kGLDepthFormatCount))
        surface->internalFormat = m_Dispatch.formats.depthFormats[depthFormat];
    if (surface->IsDummy())
        return surface;
    CreateStorage(*surface);
    const GLuint name = texture != 0 ? GLuint(m_Device.GetNativeTextureName(texture)) : 0;
    // With comparison on, sampling returns whether the reference depth is at or below the stored
    // one instead of the depth itself, which is what shadow lookups need. Multisampled surfaces
    // qualify only where textures can be multisampled.
    if (name != 0 && (flags & kSurfaceFlagShadowCompare) &&
        (surface->samples < 2 || GetGraphicsCaps().gles.hasMultisampleTextures))
    {
        BindTextureUnit(name, kGLTexDim2D, 0, kSamplerKindNone);
        m_Dispatch.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_Dispatch.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return surface;
}

RenderSurfaceGLES* FramebufferManagerGLES::CreateDummySurface(bool color, int width, int height)
{
    auto* surface = new RenderSurfaceGLES();
    surface->color = color;
    surface->width = width;
    surface->height = height;
    surface->flags = kSurfaceFlagDummy;
    return surface;
}

int32_t FramebufferManagerGLES::RegisterNativeSurfaceTexture(RenderSurfaceGLES& surface, GLuint texture)
{
    if (surface.textureID == 0)
        surface.textureID = m_Device.CreateTextureID();
    // The entry names the host's texture; the device makes none for it.
    if (TextureEntryGLES* entry = m_Device.m_Textures.FindOrInsert(surface.textureID))
        *entry = {texture, kGLTexDim2D};
    return surface.textureID;
}

void FramebufferManagerGLES::HostSetDefaultSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth,
                                                    GLuint framebuffer)
{
    const bool screenActive = m_Active.colorCount > 0 && m_Active.color[0] == &m_ScreenColor;
    const bool screenCurrent = m_Current.colorCount > 0 && m_Current.color[0] == &m_ScreenColor;
    m_Framebuffers.erase(m_Default);
    m_HostSetups.erase(m_Default);
    // The screen surfaces are overwritten in place, so their addresses, and the setups that point
    // at them, stay valid.
    m_ScreenColor = color;
    m_ScreenDepth = depth;
    m_ScreenColor.backBuffer = m_ScreenDepth.backBuffer = true;
    m_Default = RenderTargetSetup();
    m_Default.color[0] = &m_ScreenColor;
    m_Default.depth = &m_ScreenDepth;
    m_Default.colorCount = 1;
    HostMapSetup(m_Default, framebuffer);
    // Whoever draws into the screen next draws into the host's new framebuffer.
    if (screenActive)
    {
        m_Active = m_Default;
        m_ActiveFramebuffer = framebuffer;
        m_TargetsApplied = false;
    }
    if (screenCurrent)
        m_Current = m_Default;
}

// A framebuffer this manager built for the same setup is deleted before it is replaced, or its
// name would be lost. One mapped by the host is merely overwritten.
void FramebufferManagerGLES::HostMapSetup(const RenderTargetSetup& setup, GLuint framebuffer)
{
    const auto found = m_Framebuffers.find(setup);
    if (found != m_Framebuffers.end() && !m_HostSetups.contains(setup))
    {
        GLuint made = found->second;
        m_Dispatch.DeleteFramebuffer(&made);
    }
    m_Framebuffers[setup] = framebuffer;
    m_HostSetups.insert(setup);
}

void FramebufferManagerGLES::HostReleaseSurface(RenderSurfaceGLES& surface)
{
    if (UsesSurface(m_Current, &surface))
        InvalidatePendingDiscards();
    DropFramebuffersUsing(&surface);
    if (UsesSurface(m_Active, &surface) || UsesSurface(m_Current, &surface))
    {
        // Nothing is bound through the surface any more: the next draw binds the default setup.
        m_Current = RenderTargetSetup();
        SelectSetup(kDefaultSetup, false);
    }
    // Unlike DestroySurface, this only unregisters the texture, because the host owns it.
    if (surface.textureID != 0)
        m_Device.UnregisterNativeTexture(surface.textureID);
}

// Removes each cached framebuffer that has the surface attached. Must run before the surface is
// freed: a new surface at the same address would otherwise match the old key and get a framebuffer
// with dead attachments.
void FramebufferManagerGLES::DropFramebuffersUsing(const RenderSurfaceGLES* surface)
{
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (!UsesSurface(it->first, surface))
        {
            ++it;
            continue;
        }
        // Erasing from the host set doubles as the test: 0 means the framebuffer was built here
        // and must be deleted, 1 means that forgetting it is enough.
        if (m_HostSetups.erase(it->first) == 0)
        {
            // Detaching first keeps the surface's storage from lingering in a
            // framebuffer the driver deletes lazily.
            auto& gl = m_Dispatch.gl;
            const GLuint previous = m_Dispatch.GetFramebuffer(0);
            m_Dispatch.BindFramebuffer(0, it->second);
            const GLenum target = GetGLLevelGLES() == kGLLevelES20 ? GL_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
            // Attaching renderbuffer 0 detaches whatever is there, textures included.
            for (int i = 0; i < it->first.colorCount; ++i)
                gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
            if (it->first.depth)
            {
                gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
                gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            }
            m_Dispatch.BindFramebuffer(0, previous);
            GLuint name = it->second;
            m_Dispatch.DeleteFramebuffer(&name);
        }
        it = m_Framebuffers.erase(it);
    }
}

// Gives the surface a renderbuffer when it has no texture ID, else storage in the texture behind
// the ID. Does nothing without a format or when the device yields no texture.
void FramebufferManagerGLES::CreateStorage(RenderSurfaceGLES& surface)
{
    if (surface.internalFormat == 0)
        return;
    if (surface.textureID == 0)
    {
        if (surface.renderbuffer == 0)
            surface.renderbuffer =
                m_Dispatch.CreateRenderbuffer(surface.samples, surface.internalFormat, surface.width, surface.height);
        return;
    }
    const TextureEntryGLES* entry = m_Device.GetOrCreateTexture(surface.textureID, surface.dimension);
    if (entry == nullptr)
        return;
    const GLuint name = entry->name;
    // AllocateTextureStorage and the parameter calls below take no texture name; they act on what
    // is bound to unit 0.
    BindTextureUnit(name, surface.dimension, 0, kSamplerKindNone);
    AllocateTextureStorage(surface.dimension, surface.internalFormat, surface.width, surface.height, surface.depth,
                           (surface.flags & kSurfaceFlagMipMaps) != 0, surface.samples);
    auto& gl = m_Dispatch.gl;
    const GLenum target = GL_TEXTURE_2D;
    if (surface.dimension == kGLTexDim2D)
    {
        // GL's default minifying filter reads mip levels, and a texture without them would be
        // incomplete and not sample properly.
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
}

void FramebufferManagerGLES::LabelFramebuffer(GLuint framebuffer, const RenderTargetSetup& setup)
{
    // A framebuffer takes the label its surfaces share.
    std::string label;
    // Surfaces without a label count too: "Main" with an unlabelled depth gives the framebuffer no
    // label, while "Main" on both gives "Main".
    bool first = true;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = AsGLES(setup.color[i]);
        if (!surface || surface->IsDummy())
            continue;
        std::string own = SurfaceDebugLabel(m_Dispatch, m_Device, *surface);
        if (!first && own != label)
            return;
        label = std::move(own);
        first = false;
    }
    if (const RenderSurfaceGLES* depth = AsGLES(setup.depth))
    {
        std::string own = SurfaceDebugLabel(m_Dispatch, m_Device, *depth);
        if (!first && own != label)
            return;
        label = std::move(own);
    }
    if (!label.empty())
        m_Dispatch.SetObjectLabel(kGLLabelFramebuffer, framebuffer, 0, label.c_str());
}

GLuint FramebufferManagerGLES::FramebufferForDepth(RenderSurfaceGLES* surface)
{
    RenderTargetSetup setup;
    setup.depth = surface;
    return FramebufferForSetup(setup);
}

// Returns the cached framebuffer, or builds one and restores the previous binding, so callers keep
// their draw target. The name stays owned by the map; callers must not delete it.
GLuint FramebufferManagerGLES::FramebufferForSetup(const RenderTargetSetup& setup)
{
    const auto found = m_Framebuffers.find(setup);
    if (found != m_Framebuffers.end())
        return found->second;
    auto& gl = m_Dispatch.gl;
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    const GLuint previous = m_Dispatch.GetFramebuffer(0);
    m_Dispatch.BindFramebuffer(0, framebuffer);
    const GLenum target = GetGLLevelGLES() == kGLLevelES20 ? GL_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = AsGLES(setup.color[i]);
        if (!surface)
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        const GLuint texture = GLuint(m_Device.GetNativeTextureName(surface->textureID));
        // Without a texture or format the slot takes the renderbuffer; for a surface that has
        // neither, its 0 leaves the slot empty.
        if (texture == 0 || surface->internalFormat == 0)
        {
            gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            if (caps.gles.needsExplicitNoneDrawBuffer && surface->renderbuffer == 0 && gl.glDrawBuffers)
            {
                const GLenum none = GL_NONE;
                m_Dispatch.DrawBuffers(1, &none);
            }
        }
        else if (surface->dimension == kGLTexDimCube)
            gl.glFramebufferTexture2D(target, attachment,
                                      GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubemapFace, 0, 5), texture,
                                      setup.mipLevel);
        else if (surface->samples > 1 && caps.hasMultiSampleAutoResolve && gl.glFramebufferTexture2DMultisampleEXT)
            gl.glFramebufferTexture2DMultisampleEXT(target, attachment, GL_TEXTURE_2D, texture, setup.mipLevel,
                                                    surface->samples);
        else
            gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture, setup.mipLevel);
    }
    if (const RenderSurfaceGLES* depth = AsGLES(setup.depth))
    {
        // Depth and stencil share one image, so it is attached twice when the format carries
        // stencil. Otherwise the stencil point gets 0, which leaves it empty.
        const bool stencil = caps.hasStencil && IsDepthStencilFormat(depth->internalFormat);
        const GLuint texture = GLuint(m_Device.GetNativeTextureName(depth->textureID));
        if (texture != 0)
        {
            gl.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
            gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                                      stencil && caps.hasRenderTargetStencil ? texture : 0, 0);
        }
        else
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                         stencil ? depth->renderbuffer : 0);
        }
    }
    // The draw buffer of a new framebuffer starts as attachment 0, so with nothing attached there,
    // drivers that want it are told GL_NONE.
    if (setup.colorCount == 0 && caps.gles.needsExplicitNoneDrawBuffer && gl.glDrawBuffers)
    {
        const GLenum none = GL_NONE;
        m_Dispatch.DrawBuffers(1, &none);
    }
    if (caps.gles.hasDebugLabels)
        LabelFramebuffer(framebuffer, setup);
    m_Dispatch.BindFramebuffer(0, previous);
    m_Framebuffers[setup] = framebuffer;
    return framebuffer;
}

GLuint FramebufferManagerGLES::FramebufferForColor(RenderSurfaceGLES* surface)
{
    // The screen is drawn through the framebuffer the host mapped, possibly 0, so none is built
    // for it.
    if (surface->backBuffer)
        return m_Framebuffers[m_Default];
    RenderTargetSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    setup.cubemapFace = 0;
    return FramebufferForSetup(setup);
}

// Records the targets without binding them; the next BindPendingTargets does that. Discards on the
// old targets go out first, while those are still current. Viewport and scissor are reset to the
// full size of the first colour target, or of depth without colour, so a smaller rectangle has to
// be set after this call.
void FramebufferManagerGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    InvalidatePendingDiscards();
    m_Active = setup;
    m_TargetsApplied = false;
    const RenderSurfaceBase* color = setup.colorCount > 0 ? setup.color[0] : setup.depth;
    m_Viewport = m_Scissor = {0, 0, color ? color->width : 0, color ? color->height : 0};
    m_ActiveFramebuffer = FramebufferForSetup(m_Active);
}

void FramebufferManagerGLES::SelectSetup(Which which, bool markForClear)
{
    const RenderTargetSetup setup = which == kDefaultSetup ? m_Default : which == kActiveSetup ? m_Active : m_Current;
    // Only the first colour target and depth are marked. The clear itself happens in
    // BindPendingTargets.
    if (markForClear)
    {
        for (RenderSurfaceBase* surface : {setup.colorCount > 0 ? setup.color[0] : nullptr, setup.depth})
            if (surface)
                AsGLES(surface)->loadAction = kSurfaceLoadClear;
    }
    SetRenderTargets(setup);
}

// Sends a rectangle only when it differs from the last one sent, or when m_RectsApplied says the
// GL values are unknown.
void FramebufferManagerGLES::ApplyRects()
{
    auto& gl = m_Dispatch.gl;
    if (!m_RectsApplied || !SameRect(m_Viewport, m_AppliedViewport))
        gl.glViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
    if (!m_RectsApplied || !SameRect(m_Scissor, m_AppliedScissor))
        gl.glScissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
    m_AppliedViewport = m_Viewport;
    m_AppliedScissor = m_Scissor;
    m_RectsApplied = true;
}

// Makes the active setup current in GL, and returns at once when nothing is pending. When
// BindFramebuffer reports no change, only the rectangles are refreshed; draw buffers, load clears
// and mip generation are left out.
void FramebufferManagerGLES::BindPendingTargets()
{
    if (m_TargetsApplied)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto& gl = m_Dispatch.gl;
    // Read before m_Current is replaced: its mips are made further down, once rendering has moved
    // on.
    RenderSurfaceGLES* previousColor = m_Current.colorCount > 0 ? AsGLES(m_Current.color[0]) : nullptr;
    m_Current = m_Active;
    m_CurrentFramebuffer = m_ActiveFramebuffer;
    const bool changed = m_Dispatch.BindFramebuffer(0, m_CurrentFramebuffer);
    // Framebuffer 0 has no colour attachments to choose from, so its draw buffer is left alone.
    if (changed && m_CurrentFramebuffer != 0 && caps.gles.hasMultipleDrawBuffers && gl.glDrawBuffers)
    {
        GLenum buffers[kMaxColorRenderTargets];
        // GL wants slot i to be attachment i or none: with a dummy in slot 1 of 3, the list is
        // attachment 0, GL_NONE, attachment 2.
        for (int i = 0; i < m_Current.colorCount; ++i)
            buffers[i] =
                !m_Current.color[i] || AsGLES(m_Current.color[i])->IsDummy() ? GL_NONE : GL_COLOR_ATTACHMENT0 + i;
        if (m_Current.colorCount > 0)
            m_Dispatch.DrawBuffers(m_Current.colorCount, buffers);
    }
    ApplyRects();
    if (changed)
    {
        RenderSurfaceGLES* color = m_Current.colorCount > 0 ? AsGLES(m_Current.color[0]) : nullptr;
        RenderSurfaceGLES* depth = AsGLES(m_Current.depth);
        const bool clearColor = color && color->loadAction == kSurfaceLoadClear;
        const bool clearDepth = depth && depth->loadAction == kSurfaceLoadClear;
        if (clearColor || clearDepth)
        {
            // Telling the driver that the old contents are not needed spares tile-based GPUs from
            // loading them before the clear.
            if (caps.gles.invalidateBeforeClear && gl.glInvalidateFramebuffer)
            {
                const bool screen = m_CurrentFramebuffer == 0;
                std::vector<GLenum> attachments;
                if (clearColor)
                    attachments.push_back(screen ? GL_COLOR : GL_COLOR_ATTACHMENT0);
                if (clearDepth)
                    attachments.insert(attachments.end(),
                                       {screen ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT),
                                        screen ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT)});
                gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, GLsizei(attachments.size()), attachments.data());
            }
            if (caps.gles.clearOnLoad)
            {
                const float black[4] = {0, 0, 0, 1};
                ClearWithWriteMasks(clearColor, clearDepth, clearDepth, black, 1.0f, 0);
            }
            // A load clear holds for one bind; without this reset each return to the target would
            // wipe it again.
            if (color)
                color->loadAction = 0;
            if (depth)
                depth->loadAction = 0;
        }
        // Rendering into the previous target has ended, so its smaller levels can now be derived
        // from what was drawn.
        if (previousColor && (previousColor->flags & kSurfaceFlagMipMaps) &&
            (previousColor->flags & kSurfaceFlagGenerateMips))
            if (const GLuint texture = GLuint(m_Device.GetNativeTextureName(previousColor->textureID)))
                m_Dispatch.GenerateMipmaps(texture, previousColor->dimension);
    }
    m_TargetsApplied = true;
}

// Tells GL that contents marked by DiscardContents need not be stored. The marks are cleared even
// where the driver cannot invalidate, so they don't build up.
void FramebufferManagerGLES::InvalidatePendingDiscards()
{
    std::vector<GLenum> attachments;
    const bool screen = m_CurrentFramebuffer == 0;
    for (int i = 0; i < m_Current.colorCount; ++i)
    {
        RenderSurfaceGLES* surface = AsGLES(m_Current.color[i]);
        if (!surface || surface->discardPending != 1)
            continue;
        surface->discardPending = 0;
        attachments.push_back(screen ? GL_COLOR : GL_COLOR_ATTACHMENT0 + i);
    }
    if (RenderSurfaceGLES* depth = AsGLES(m_Current.depth); depth && depth->discardPending == 1)
    {
        depth->discardPending = 0;
        attachments.insert(attachments.end(), {screen ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT),
                                               screen ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT)});
    }
    if (attachments.empty() || !GetGraphicsCaps().gles.hasInvalidateFramebuffer ||
        !m_Dispatch.gl.glInvalidateFramebuffer)
        return;
    m_Dispatch.BindFramebuffer(0, m_CurrentFramebuffer);
    m_Dispatch.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, GLsizei(attachments.size()), attachments.data());
}

// Only marks the surface. For example, depth discarded after a pass is invalidated when
// SetRenderTargets next runs, before the new targets are recorded. A surface outside the active
// setup isn't marked for this.
void FramebufferManagerGLES::DiscardContents(RenderSurfaceGLES* surface)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (UsesSurface(m_Active, surface) && caps.gles.hasInvalidateFramebuffer)
        surface->discardPending = 1;
    // A discarded surface is undefined; clearing it on the next bind keeps
    // garbage from showing through.
    if (caps.renderLoopFlags[kCapsClearAfterDiscard])
        surface->loadAction = kSurfaceLoadClear;
}

// While targets are pending the rectangle is only stored, and BindPendingTargets sends it after
// binding the framebuffer.
void FramebufferManagerGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (m_TargetsApplied)
        ApplyRects();
}

void FramebufferManagerGLES::SetScissor(const RectInt& rect)
{
    m_Scissor = rect;
    if (m_TargetsApplied)
        ApplyRects();
}

// Makes the next BindPendingTargets run in full; needed whenever GL state was changed behind this
// manager's back.
void FramebufferManagerGLES::InvalidateAppliedState()
{
    m_RectsApplied = false;
    m_TargetsApplied = false;
}

// glClear obeys the write masks, so those of the buffers to clear are opened first. It acts on the
// bound framebuffer, so the targets must be bound before this call.
void FramebufferManagerGLES::ClearWithWriteMasks(bool color, bool depth, bool stencil, const float rgba[4],
                                                 float depthValue, int stencilValue)
{
    auto& gl = m_Dispatch.gl;
    GLbitfield mask = 0;
    if (color)
    {
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
        // Drivers with coverage sampling keep a coverage buffer beside the colour.
        if (GetGraphicsCaps().gles.hasCoverageSample)
            mask |= GL_COVERAGE_BUFFER_BIT_NV;
    }
    if (depth)
    {
        gl.glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil)
    {
        gl.glStencilMask(255);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask == 0)
        return;
    m_Dispatch.Clear(mask, rgba, stencilValue, depthValue);
    // The clear opened the write masks: the device's current states set them again.
    m_Device.ApplyRenderState();
}

void FramebufferManagerGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    // The explicit clear of the whole target replaces the pending one.
    RenderSurfaceGLES* target = m_Active.colorCount > 0 ? AsGLES(m_Active.color[0]) : nullptr;
    RenderSurfaceGLES* depthSurface = AsGLES(m_Active.depth);
    // A 512x512 viewport on a 1024x1024 target keeps the pending clear, as the explicit one is not
    // taken to cover the rest.
    if (GetGraphicsCaps().gles.clearOnLoad && target && m_Viewport.x == 0 && m_Viewport.y == 0 &&
        m_Viewport.width == target->width && m_Viewport.height == target->height)
    {
        target->loadAction = 0;
        if (depthSurface)
            depthSurface->loadAction = 0;
    }
    // Has to come after the load actions are dropped, since it would run them, and before the
    // clear, which needs the framebuffer bound.
    BindPendingTargets();
    const bool hasColor = target && !target->IsDummy();
    const bool hasDepth = depthSurface && !depthSurface->IsDummy();
    // The screen's format isn't looked at; its depth is taken to come with stencil.
    const bool hasStencil =
        hasDepth && (depthSurface->backBuffer || IsDepthStencilFormat(depthSurface->internalFormat));
    ClearWithWriteMasks((flags & kGfxClearColor) && hasColor, (flags & kGfxClearDepth) && hasDepth,
                        (flags & kGfxClearStencil) && hasStencil, color, depth, stencil);
}

// Discards go first, then the framebuffers, then the rebinding; the texture and renderbuffer go
// last, when no cached framebuffer refers to them. With freeRecord false the record stays with the
// caller.
void FramebufferManagerGLES::DestroySurface(RenderSurfaceGLES* surface, bool freeRecord)
{
    // Pending discards go out while the current framebuffer still exists.
    if (UsesSurface(m_Current, surface))
        InvalidatePendingDiscards();
    DropFramebuffersUsing(surface);
    const bool inCurrent = UsesSurface(m_Current, surface);
    if (UsesSurface(m_Active, surface))
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        SelectSetup(kDefaultSetup, false);
        if (inCurrent)
            BindPendingTargets();
    }
    else if (inCurrent)
    {
        // The current framebuffer is gone: bind the requested one again.
        m_Current = RenderTargetSetup();
        // With m_Current emptied above, BindPendingTargets generates no mips for the surface being
        // destroyed.
        m_TargetsApplied = false;
        BindPendingTargets();
    }
    if (surface->textureID != 0)
        m_Device.DeleteTexture(surface->textureID);
    m_Dispatch.DeleteRenderbuffer(&surface->renderbuffer);
    if (freeRecord)
        delete surface;
}

// Depth and stencil of the screen are not needed once the frame is shown, so the driver may skip
// storing them; colour is left out of the list. The default setup is bound first because the call
// acts on the bound framebuffer.
void FramebufferManagerGLES::EndFrame()
{
    if (GetGraphicsCaps().gles.hasInvalidateFramebuffer && m_Dispatch.gl.glInvalidateFramebuffer)
    {
        SelectSetup(kDefaultSetup, false);
        BindPendingTargets();
        const bool screen = m_CurrentFramebuffer == 0;
        const GLenum attachments[2] = {screen ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT),
                                       screen ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT)};
        m_Dispatch.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, attachments);
    }
    // Selected in either case, so the next frame starts on the screen with full-size rectangles
    // and a bind pending.
    SelectSetup(kDefaultSetup, false);
}

// Made on first use. ForgetGLObjects drops it and the next call makes a new one, so don't keep the
// reference across a lost context.
FullscreenBlitGLES& FramebufferManagerGLES::GetBlitter()
{
    if (!m_Blitter)
        m_Blitter = std::make_unique<FullscreenBlitGLES>();
    return *m_Blitter;
}
