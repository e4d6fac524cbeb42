#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class FullscreenBlitGLES;
class GfxDeviceGLES;
class GLDispatchGLES;

// Creation flags of render surfaces.
enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceFlagMipMaps = 0x2,
    kSurfaceFlagSRGB = 0x4,
    // Depth textures sampled with a depth comparison.
    kSurfaceFlagShadowCompare = 0x8,
    // No storage: stands for a buffer that does not exist.
    kSurfaceFlagDummy = 0x40,
    kSurfaceFlagGenerateMips = 0x80,
};

// The surface's contents are cleared before the next drawing into it.
constexpr uint8_t kSurfaceLoadClear = 2;

// A colour or depth buffer that can be drawn into: backed by the GL texture
// of its texture ID, or by a renderbuffer when it has no texture ID.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    int32_t depth = 1;
    int32_t samples = 1;
    uint32_t flags = 0;
    uint8_t loadAction = 0;
    // The contents may be invalidated when the surface is next switched away from.
    uint8_t discardPending = 0;
    bool color = true;
    bool backBuffer = false;
    GLuint renderbuffer = 0;
    GLenum internalFormat = 0;
    int32_t dimension = 2;

    bool IsDummy() const { return (flags & kSurfaceFlagDummy) != 0; }
};

// Binds sets of render surfaces through one cached GL framebuffer per
// distinct setup. A requested setup is bound lazily, just before the next
// draw, clear or read, so that target switches nobody draws into cost
// nothing; surfaces marked for clearing are cleared at that bind.
class FramebufferManagerGLES
{
public:
    FramebufferManagerGLES(GfxDeviceGLES& device, GLDispatchGLES& dispatch);
    FramebufferManagerGLES(const FramebufferManagerGLES&) = delete;
    FramebufferManagerGLES& operator=(const FramebufferManagerGLES&) = delete;
    ~FramebufferManagerGLES();

    // Resets the screen surfaces to the host's framebuffer of the given size
    // and makes it the default, current and active target.
    void InitForContext(GLuint framebuffer, int width, int height);
    // Drops the cached framebuffers and the blitter without deleting their
    // GL objects: they went with a lost context.
    void ForgetGLObjects();

    RenderSurfaceGLES* CreateColorSurface(int32_t texture, int width, int height, int depth, int samples, int dimension,
                                          RenderTextureFormat format, uint32_t flags);
    RenderSurfaceGLES* CreateDepthSurface(int32_t texture, int width, int height, int samples, int dimension,
                                          int depthFormat, uint32_t flags);
    // Host use: a surface without storage that stands for a buffer the
    // screen does not have.
    RenderSurfaceGLES* CreateDummySurface(bool color, int width, int height);
    // Host use: backs the surface by a GL texture the host made; gives the
    // surface a texture ID when it has none. Answers the texture ID.
    int32_t RegisterNativeSurfaceTexture(RenderSurfaceGLES& surface, GLuint texture);
    // Host use: the host's own screen surfaces and framebuffer become the
    // default target.
    void HostSetDefaultSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth, GLuint framebuffer);
    // Host use: a framebuffer the host made for a setup. The host deletes it;
    // the manager only forgets it.
    void HostMapSetup(const RenderTargetSetup& setup, GLuint framebuffer);
    // Host use: before a surface over the host's storage is freed or changed
    // in place. Drops the framebuffers that use it (deleting only those the
    // manager made), leaves a setup that uses it for the default one, and
    // unmaps its texture ID; the GL objects the host made stay.
    void HostReleaseSurface(RenderSurfaceGLES& surface);
    // Drops every framebuffer that uses the surface and deletes its storage.
    void DestroySurface(RenderSurfaceGLES* surface, bool freeRecord);

    void SetRenderTargets(const RenderTargetSetup& setup);
    enum Which
    {
        kDefaultSetup,
        kActiveSetup,
        kCurrentSetup,
    };
    // Requests one of the setups, optionally marking its surfaces for clearing.
    void SelectSetup(Which which, bool markForClear);
    // Binds the requested setup when it is not bound yet.
    void BindPendingTargets();
    void DiscardContents(RenderSurfaceGLES* surface);
    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);
    // Flags: kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);
    // Forgets the applied viewport, scissor and binding so the next bind
    // issues them again.
    void InvalidateAppliedState();
    // Invalidates the screen's depth and stencil where the driver can, and
    // leaves the screen requested.
    void EndFrame();
    // Invalidates the surfaces of the current setup whose discard is pending.
    void InvalidatePendingDiscards();

    GLuint FramebufferForSetup(const RenderTargetSetup& setup);
    GLuint FramebufferForColor(RenderSurfaceGLES* surface);
    GLuint FramebufferForDepth(RenderSurfaceGLES* surface);

    const RenderTargetSetup& GetActiveSetup() const { return m_Active; }
    const RenderTargetSetup& GetCurrentSetup() const { return m_Current; }
    GLuint GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    const RectInt& GetRequestedViewport() const { return m_Viewport; }
    RenderSurfaceGLES& GetScreenColor() { return m_ScreenColor; }
    RenderSurfaceGLES& GetScreenDepth() { return m_ScreenDepth; }
    FullscreenBlitGLES& GetBlitter();

private:
    struct SetupLess
    {
        bool operator()(const RenderTargetSetup& a, const RenderTargetSetup& b) const;
    };

    void CreateStorage(RenderSurfaceGLES& surface);
    // Deletes the framebuffers this manager made for setups that use the
    // surface and forgets those of the host.
    void DropFramebuffersUsing(const RenderSurfaceGLES* surface);
    void LabelFramebuffer(GLuint framebuffer, const RenderTargetSetup& setup);
    void ClearWithWriteMasks(bool color, bool depth, bool stencil, const float rgba[4], float depthValue,
                             int stencilValue);
    void ApplyRects();

    GfxDeviceGLES& m_Device;
    GLDispatchGLES& m_Dispatch;
    std::map<RenderTargetSetup, GLuint, SetupLess> m_Framebuffers;
    // The setups whose framebuffer the host made and deletes.
    std::set<RenderTargetSetup, SetupLess> m_HostSetups;
    RenderSurfaceGLES m_ScreenColor;
    RenderSurfaceGLES m_ScreenDepth;
    RenderTargetSetup m_Default;
    RenderTargetSetup m_Current;
    GLuint m_CurrentFramebuffer = 0;
    RenderTargetSetup m_Active;
    GLuint m_ActiveFramebuffer = 0;
    RectInt m_Viewport;
    RectInt m_Scissor;
    RectInt m_AppliedViewport;
    RectInt m_AppliedScissor;
    bool m_RectsApplied = false;
    bool m_TargetsApplied = false;
    std::unique_ptr<FullscreenBlitGLES> m_Blitter;
};
