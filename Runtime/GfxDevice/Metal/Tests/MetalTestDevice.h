/*
 * Lets tests drive the free Metal functions through the virtual device interface. MetalTestDevice
 * owns one DeviceStateMetal, and nearly every override passes that state and downcast arguments to
 * the function doing the work. The fixture below it pairs the device with a fake host, starts
 * frames on display surfaces, commits the command buffer and reads textures back. A frame runs
 * from StartFrameMetal through BeginFrame and the test's calls to CommitFrame.
 */
#pragma once

#include "Runtime/GfxDevice/Metal/BuffersMetal.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "TestSupport/FakeMetalHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stand-in: the Metal device wires these bodies into its slots; until it
// exists, tests reach them through the device interface of this null device,
// whose slots of frames, targets, surfaces, textures and buffers are wired
// the same way. Clear begins a pass with clear load actions while none has
// begun on the target; after that it does nothing, where the Metal device
// draws a quad.
class MetalTestDevice final : public NullGfxDevice
{
public:
    // The base class's back buffers are saved before the pointers are turned to the surfaces
    // inside m_State. The order matters: saving afterwards would lose the originals that the
    // destructor puts back.
    explicit MetalTestDevice(GpuKitDevice& gpu) : m_State(*this, gpu)
    {
        m_NullBackBuffers[0] = m_BackBufferColor;
        m_NullBackBuffers[1] = m_BackBufferDepth;
        m_BackBufferColor = &m_State.backBufferColor;
        m_BackBufferDepth = &m_State.backBufferDepth;
        m_RendererType = kGfxRendererMetal;
    }
    ~MetalTestDevice() override
    {
        // Released in the destructor's body, while m_State still exists and virtual calls still
        // reach the overrides of this class. From the base destructor they would reach
        // NullGfxDevice instead.
        ReleaseSharedResources();
        ReleaseDynamicVBO();
        // By the time the base destructor runs, m_State is gone, so the pointers must not lead
        // into it any more.
        m_BackBufferColor = m_NullBackBuffers[0];
        m_BackBufferDepth = m_NullBackBuffers[1];
    }

    DeviceStateMetal& State() { return m_State; }
    int GetInvalidationCount() const { return m_Invalidations; }

    // Counts the call and then lets the base class do its part, so a test can compare
    // GetInvalidationCount before and after an action.
    void InvalidateState() override
    {
        ++m_Invalidations;
        NullGfxDevice::InvalidateState();
    }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        // BeginRenderPassMetal takes the stencil before the depth, the reverse of Clear. An int
        // and a float convert into each other silently, so swapped arguments would still compile.
        if (m_State.passState == kPassPendingMetal)
            BeginRenderPassMetal(m_State, clearFlags, color, stencil, depth);
    }

    void SetRenderTargets(const RenderTargetSetup& setup) override { SetRenderTargetsMetal(m_State, setup); }
    RenderSurfaceBase* CreateRenderColorSurface(GfxTextureID texture, int width, int height, int, int samples,
                                                int dimension, RenderTextureFormat format, uint32_t flags) override
    {
        // The unnamed int before samples is not passed on.
        return CreateColorSurfaceMetal(m_State, texture, width, height, samples, dimension, format, flags);
    }
    RenderSurfaceBase* CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples, int dimension,
                                                DepthBufferFormat depthFormat, uint32_t flags) override
    {
        return CreateDepthSurfaceMetal(m_State, texture, width, height, samples, dimension, depthFormat, flags);
    }
    // A null surface or a back buffer is left alone, and the caller's pointer keeps its value. The
    // back buffers live inside m_State and must not be destroyed here. For any other surface the
    // pointer is set to null after destruction, so the caller cannot go on using it.
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override
    {
        auto* metal = static_cast<RenderSurfaceMetal*>(surface);
        if (metal == nullptr || metal->backBuffer)
            return;
        DestroyRenderSurfaceMetal(m_State, metal);
        surface = nullptr;
    }
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override
    {
        // As in the other surface methods, the static_cast checks nothing at run time. Surfaces
        // passed in must be RenderSurfaceMetal objects, not surfaces of the null device.
        ResolveColorSurfaceMetal(m_State, static_cast<RenderSurfaceMetal*>(source),
                                 static_cast<RenderSurfaceMetal*>(destination));
    }
    void DiscardContents(RenderSurfaceBase* surface) override
    {
        DiscardContentsMetal(static_cast<RenderSurfaceMetal*>(surface));
    }
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override
    {
        // An index outside the array gives null. An index inside the array but at or past
        // colorCount is not refused; it returns whatever that slot holds.
        return index >= 0 && index < kMaxColorRenderTargets ? m_State.currentTarget.color[index] : nullptr;
    }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_State.currentTarget.depth; }
    int GetActiveRenderTargetCount() const override { return m_State.currentTarget.colorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool) override { return AllocRenderSurfaceMetal(); }
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override
    {
        // Both arguments are dereferenced, so neither may be null.
        CopyRenderSurfaceDescMetal(*static_cast<RenderSurfaceMetal*>(destination),
                                   *static_cast<const RenderSurfaceMetal*>(source));
    }
    void DeallocRenderSurface(RenderSurfaceBase* surface) override
    {
        DeallocRenderSurfaceMetal(static_cast<RenderSurfaceMetal*>(surface));
    }
    void SetRenderSurfaceLabel(RenderSurfaceBase* surface, const char* name) override
    {
        SetRenderSurfaceLabelMetal(static_cast<RenderSurfaceMetal*>(surface), name);
    }

    void RegisterNativeTexture(GfxTextureID texture, intptr_t nativeTexture) override
    {
        // The integer carries a GpuKitTexture pointer, the same form in which GetNativeTextureName
        // gives one back.
        RegisterMetalTexture(m_State, texture, reinterpret_cast<GpuKitTexture*>(nativeTexture));
    }
    void UnregisterNativeTexture(GfxTextureID texture) override { UnregisterMetalTexture(m_State, texture); }
    void UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t, int colorSpace) override
    {
        // An upload with no width or no height is dropped before it reaches the state. Otherwise
        // the face size is 0 and the depth 1, since those matter to cube and 3D textures.
        if (width != 0 && height != 0)
            UploadTextureMetal(m_State, texture, TextureKindMetal(dimension), format, data, dataSize, 0, width, height,
                               1, mipCount, colorSpace);
    }
    void UploadTextureSubData2D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, TextureFormat format, int colorSpace) override
    {
        UploadTextureSubData2DMetal(m_State, texture, data, dataSize, mipLevel, x, y, width, height, format,
                                    colorSpace);
    }
    void UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t, int colorSpace) override
    {
        // One size serves as width and height, and the depth is 1. faceDataSize must not be
        // negative, because the cast to size_t would turn it into a huge number.
        UploadTextureMetal(m_State, texture, kTextureKindCubeMetal, format, data, dataSize, size_t(faceDataSize), size,
                           size, 1, mipCount, colorSpace);
    }
    void UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t) override
    {
        // This slot has no colour space parameter, so 0 is passed.
        UploadTextureMetal(m_State, texture, kTextureKind3DMetal, format, data, dataSize, 0, width, height, depth,
                           mipCount, 0);
    }
    void DeleteTexture(GfxTextureID texture) override { DeleteTextureMetal(m_State, texture); }
    intptr_t GetNativeTextureName(GfxTextureID texture) override
    {
        return reinterpret_cast<intptr_t>(GetMetalTexture(m_State, texture));
    }
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override
    {
        SetTexturesMetal(m_State, stage, count, bindings);
    }
    void SetTextureParams(GfxTextureID texture, int, int filter, int wrap, int anisoLevel, float, bool hasMipMap,
                          int) override
    {
        // The unnamed arguments are ignored; filter, wrap, anisotropy and the mip flag are what
        // reaches the state.
        SetTextureSamplingMetal(m_State, texture, filter, wrap, anisoLevel, hasMipMap);
    }
    void SetTextureLabel(GfxTextureID texture, const char* name) override
    {
        SetTextureLabelMetal(m_State, texture, name);
    }

    // Creating and deleting buffers takes the device itself, while updating and writing take
    // m_State.
    IndexBuffer* CreateIndexBuffer() override { return CreateIndexBufferMetal(*this); }
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                           uint32_t flags) override
    {
        UpdateIndexBufferMetal(m_State, buffer, usage, size, data, flags);
    }
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override
    {
        return BeginIndexBufferWriteMetal(m_State, buffer, offset, size);
    }
    // No step follows the caller's writes through the pointer from BeginIndexBufferWrite, so the
    // byte count is ignored. EndVertexBufferWrite does the same.
    void EndIndexBufferWrite(IndexBuffer*, size_t) override {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override { DeleteIndexBufferMetal(*this, buffer); }
    VertexBuffer* CreateVertexBuffer() override { return CreateVertexBufferMetal(*this); }
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                            uint32_t flags) override
    {
        UpdateVertexBufferMetal(m_State, buffer, usage, size, data, flags);
    }
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        return BeginVertexBufferWriteMetal(m_State, buffer, offset, size);
    }
    void EndVertexBufferWrite(VertexBuffer*, size_t) override {}
    void DeleteVertexBuffer(VertexBuffer* buffer) override { DeleteVertexBufferMetal(*this, buffer); }
    void SetIndexBufferLabel(IndexBuffer* buffer, const char* name) override { SetIndexBufferLabelMetal(buffer, name); }
    void SetVertexBufferLabel(VertexBuffer* buffer, const char* name) override
    {
        SetVertexBufferLabelMetal(buffer, name);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        return m_State.vertexDeclarations.GetVertexDeclaration(layout);
    }
    DynamicVBO* CreateDynamicVBO() override { return CreateDynamicVBOMetal(*this); }

    void BeginFrame() override
    {
        BeginFrameMetal(m_State);
        // Set once BeginFrameMetal has returned, so that function still runs with the flag as it
        // was before.
        m_InsideFrame = true;
    }
    // Only clears the flag. It neither ends an open pass nor commits anything; the fixture's
    // CommitFrame does that.
    void EndFrame() override { m_InsideFrame = false; }
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        return CaptureScreenshotMetal(m_State, left, bottom, width, height, rgba32);
    }
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        return ReadbackImageMetal(m_State, image, left, bottom, width, height, destX, destY);
    }
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, const RectInt& rect) override
    {
        // The second surface is ignored: only colour is grabbed.
        GrabIntoRenderTextureMetal(m_State, static_cast<RenderSurfaceMetal*>(color), rect);
    }

private:
    // Declared first, so it is built before the other members of this class and destroyed after
    // them.
    DeviceStateMetal m_State;
    RenderSurfaceBase* m_NullBackBuffers[2] = {};
    int m_Invalidations = 0;
};

// A Metal device on the fake host, with what its tests look at.
class MetalDeviceTest : public ::testing::Test
{
protected:
    DeviceStateMetal& State() { return m_Device.State(); }
    GpuKitDevice& Gpu() { return *m_Host.device; }

    // A host display surface over a new texture of its own.
    RenderSurfaceMetal* MakeDisplaySurface(bool color, int width, int height)
    {
        // The surface starts without a texture of its own; one matching its kind, BGRA for colour
        // or 32-bit float for depth, is attached below.
        RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, color, 2, 0, {width, height, 1, 1, 1}, 0);
        GpuKitTextureDescriptor descriptor;
        descriptor.pixelFormat = color ? kGpuKitPixelBGRA8Unorm : kGpuKitPixelDepth32Float;
        descriptor.width = uint32_t(width);
        descriptor.height = uint32_t(height);
        surface->texture = Gpu().NewTexture(descriptor);
        // TearDown frees whatever is in this list, so a test must not free the surface as well.
        m_DisplaySurfaces.push_back(surface);
        return surface;
    }

    // Starts a frame on display surfaces of the size, as the host does.
    void StartDisplayFrame(int width, int height)
    {
        m_Host.displayColor = MakeDisplaySurface(true, width, height);
        m_Host.displayDepth = MakeDisplaySurface(false, width, height);
        // Comes before BeginFrame, so the device begins the frame with the display surfaces
        // already handed over.
        StartFrameMetal(m_Host.displayColor, m_Host.displayDepth);
        m_Device.BeginFrame();
    }

    // The frame's command buffer, committed as the host commits it.
    GpuKitRef<GpuKitCommandBuffer> CommitFrame()
    {
        // Metal requires an open encoder to be ended before its command buffer is committed, so
        // the pass is closed first.
        EndRenderPassMetal(State());
        GpuKitRef<GpuKitCommandBuffer> frame = TakeFrameCommandBufferMetal();
        // There may be no command buffer to take; the null reference is then returned as it is,
        // and a test must check it before use.
        if (frame)
            frame->Commit();
        return frame;
    }

    // Returns one level of one slice, row after row. The buffer is rowBytes times the level's
    // height: rows of 16 bytes in a level 4 high give 64 bytes.
    static std::vector<uint8_t> ReadLevel(const GpuKitTexture& texture, uint32_t level, uint32_t slice = 0)
    {
        const GpuKitSize size = texture.GetLevelSize(level);
        const size_t rowBytes = GetGpuKitRowBytes(texture.GetPixelFormat(), size.width);
        std::vector<uint8_t> bytes(rowBytes * size.height);
        texture.GetBytes(bytes.data(), rowBytes, 0, {{}, size}, level, slice);
        return bytes;
    }

    // GoogleTest calls this before the fixture is destroyed, so the surfaces are freed while
    // m_Device and m_Host still exist.
    void TearDown() override
    {
        for (RenderSurfaceMetal* surface : m_DisplaySurfaces)
            FreeRenderSurfaceMetal(surface);
    }

    // Has to come before m_Device, whose initializer dereferences the host's device. Members are
    // destroyed in reverse, so the device also goes before the host.
    FakeMetalHost m_Host;
    MetalTestDevice m_Device{*m_Host.device};
    std::vector<RenderSurfaceMetal*> m_DisplaySurfaces;
};
