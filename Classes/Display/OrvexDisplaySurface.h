#pragma once

// The rendering surface of one display: the record both rendering
// interfaces share, the OpenGL ES and Metal records that continue it and the
// functions that make, present and tear down their buffers. Which buffers
// are remade when is the display connection's decision (DisplayManager.h).

#include "Classes/Display/HostDisplays.h"
#include "Platform/Metal/GpuKitDevice.h"
#include "Platform/Metal/GpuKitLayer.h"

#include <cstdint>

struct RenderSurfaceBase;
class GLESLayer;
class HostPixelBuffer;
class HostVideoTexture;
class HostVideoTextureCache;

// What a surface is asked to be; a width or height of 0 or less means the
// display's own.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount = 0;
    int32_t renderWidth = 0;
    int32_t renderHeight = 0;
    int32_t srgb = 0;
    int32_t noDepthAndStencil = 0;
    int32_t useCVTextureCache = 0;
};

// The head both surface kinds share. A display connection makes the record
// value-initialised and frees it; the record owns every GL object, engine
// surface and video object it names.
struct OrvexDisplaySurfaceBase
{
    // What the frame renders into.
    RenderSurfaceBase* renderColorBuffer = nullptr;
    RenderSurfaceBase* renderDepthBuffer = nullptr;
    // The shown colour buffer and a placeholder depth beside it, only while
    // the frame renders offscreen (a target or multisample buffers exist).
    RenderSurfaceBase* systemColorBuffer = nullptr;
    RenderSurfaceBase* systemDepthBuffer = nullptr;
    // The video texture cache backing the offscreen target, when asked for.
    HostVideoTextureCache* cvTextureCache = nullptr;
    HostVideoTexture* cvTextureCacheTexture = nullptr;
    HostPixelBuffer* cvPixelBuffer = nullptr;
    // The size the engine renders at, and that of the shown buffer (pixels).
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    uint32_t systemWidth = 0;
    uint32_t systemHeight = 0;
    // 0 or 1 is none; 0 where multisampling is unsupported.
    int32_t msaaSamples = 0;
    int32_t useCVTextureCache = 0;
    // sRGB colour buffers; only the Metal surface makes them.
    int32_t srgb = 0;
    int32_t noDepthAndStencil = 0;
    // Screenshots may be taken from this surface: the main display's, once built.
    int32_t allowScreenshot = 0;
    // A RenderingAPI value: tells the two record kinds apart.
    int32_t api = 0;
};

// Every GL name is 0 while its object does not exist.
struct OrvexDisplaySurfaceGLES : OrvexDisplaySurfaceBase
{
    GLESLayer* layer = nullptr;
    void* context = nullptr;
    // The framebuffer over the layer's drawable.
    uint32_t systemFramebuffer = 0;
    uint32_t systemColorRenderbuffer = 0;
    // The offscreen target.
    uint32_t targetFramebuffer = 0;
    uint32_t targetColorRT = 0;
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColorRenderbuffer = 0;
    // An engine surface over targetColorRT while both multisample and target buffers exist.
    RenderSurfaceBase* resolvedColorBuffer = nullptr;
    // Depth (and stencil, where packed), shared by whichever framebuffer the frame renders into.
    uint32_t depthRenderbuffer = 0;
    uint32_t colorFormat = 0;
    uint32_t depthFormat = 0;
};

// The Metal record: the view's layer on the GPU kit, the device and a command
// queue made from it, the drawable of the current frame and its texture
// (none outside a frame), the offscreen and multisample colour textures, and
// depth and stencil textures. Each reference is the record's own.
struct OrvexDisplaySurfaceMTL : OrvexDisplaySurfaceBase
{
    GpuKitRef<GpuKitLayer> layer;
    GpuKitRef<GpuKitDevice> device;
    GpuKitRef<GpuKitCommandQueue> commandQueue;
    GpuKitRef<GpuKitDrawable> drawable;
    GpuKitRef<GpuKitTexture> drawableTexture;
    GpuKitRef<GpuKitTexture> targetColorRT;
    GpuKitRef<GpuKitTexture> targetAAColorRT;
    GpuKitRef<GpuKitTexture> depthTexture;
    GpuKitRef<GpuKitTexture> stencilTexture;
    // BGRA8, in sRGB when srgb is set.
    uint32_t colorFormat = 0;
    // Nothing sets or reads it.
    uint32_t depthFormat = 0;
};

// Set by InitRenderingGLES (and InitRenderingMTL) for the process.
struct DisplaySurfaceCaps
{
    bool discardSupported = false;
    bool msaaSupported = false;
    bool packedDepthStencilSupported = false;
};
const DisplaySurfaceCaps& GetDisplaySurfaceCaps();
void SetDisplaySurfaceCaps(const DisplaySurfaceCaps& caps);

// Makes a context current for its scope and restores the one it found; a
// Metal surface touches no context. A null context (a surface whose context
// is not made yet) leaves the current one, so that the scope's GL calls never
// run without a context.
class ScopedGLContext
{
public:
    explicit ScopedGLContext(void* context);
    explicit ScopedGLContext(const OrvexDisplaySurfaceBase* surface);
    ~ScopedGLContext();
    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

private:
    void Enter(void* context);

    void* m_Previous = nullptr;
    void* m_Made = nullptr;
};

// The OpenGL ES surface; each function runs with the surface's context current.
void InitRenderingGLES();
void CreateSystemBuffersGLES(OrvexDisplaySurfaceGLES* surface);
void DestroySystemBuffersGLES(OrvexDisplaySurfaceGLES* surface);
void CreateTargetBuffersGLES(OrvexDisplaySurfaceGLES* surface);
void DestroyTargetBuffersGLES(OrvexDisplaySurfaceGLES* surface);
void CreateDepthBufferGLES(OrvexDisplaySurfaceGLES* surface);
void DestroyDepthBufferGLES(OrvexDisplaySurfaceGLES* surface);
void CreateEngineSurfacesGLES(OrvexDisplaySurfaceGLES* surface);
void DestroyEngineSurfacesGLES(OrvexDisplaySurfaceGLES* surface);
// Resolve, screenshot, the render delegate's frame-resolved event, blit of
// the offscreen target, discards.
void PreparePresentGLES(OrvexDisplaySurfaceGLES* surface);
void PresentGLES(OrvexDisplaySurfaceGLES* surface);
// Nothing for OpenGL ES: the frame's buffers exist between frames.
inline void BeginFrameGLES(OrvexDisplaySurfaceGLES*) {}
inline void EndFrameGLES(OrvexDisplaySurfaceGLES*) {}
// Prints a pending GL error with the file and line of the call before it.
void CheckGLESError(const char* file, int line);

// The Metal surface. The shown colour buffer exists only within a frame: a
// drawable is taken from the layer when the frame starts and dropped when it
// ends. An offscreen target asked to be backed by the video texture cache is
// the Metal texture over a pixel buffer; when making the cache fails it is a
// texture of its own.
void InitRenderingMTL();
// Sets the layer up to show the surface's colour format.
void CreateSystemBuffersMTL(OrvexDisplaySurfaceMTL* surface);
void DestroySystemBuffersMTL(OrvexDisplaySurfaceMTL* surface);
// The offscreen target when the target size is not the system size, and the
// multisample texture when 2 or more samples are asked for.
void CreateTargetBuffersMTL(OrvexDisplaySurfaceMTL* surface);
void DestroyTargetBuffersMTL(OrvexDisplaySurfaceMTL* surface);
// Depth and stencil textures, multisampled with the target; made even with
// noDepthAndStencil.
void CreateDepthBufferMTL(OrvexDisplaySurfaceMTL* surface);
void DestroyDepthBufferMTL(OrvexDisplaySurfaceMTL* surface);
void CreateEngineSurfacesMTL(OrvexDisplaySurfaceMTL* surface);
void DestroyEngineSurfacesMTL(OrvexDisplaySurfaceMTL* surface);
// Takes the layer's next drawable and points the engine surfaces at its texture.
void BeginFrameMTL(OrvexDisplaySurfaceMTL* surface);
void EndFrameMTL(OrvexDisplaySurfaceMTL* surface);
// Screenshot, blit of the offscreen target, the render delegate's frame-resolved event.
void PreparePresentMTL(OrvexDisplaySurfaceMTL* surface);
// The frame's command buffer presents the drawable when it is committed.
void PresentMTL(OrvexDisplaySurfaceMTL* surface);
