/*
 * Declares a device whose calls can have an effect in three places: members that getters return,
 * counters in the inherited frame statistics, and lists filled in recording mode. To examine
 * calls, turn on SetRecording, run the code, read the lists, and empty them with
 * ClearRecordedCalls, since switching recording off keeps what was gathered. Binding state
 * objects, textures, shaders or properties has an empty body and leaves no trace. State objects
 * and vertex declarations belong to the device, whereas buffers and surfaces from the create calls
 * last until their delete or destroy call.
 */
#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

// The device of no usable rendering API (renderer type 4): it keeps the state
// it is given, holds buffers in memory, counts its draws and uploads in the
// frame statistics, and draws nothing. It is installed until a real device
// exists, and tests use it; in recording mode it also lists the calls that
// reach the GPU on a real device (clears, target switches, draws, uploads,
// frame boundaries). Tests derive from it to give read-backs pixels.
class NullGfxDevice : public GfxDevice
{
public:
    // One entry per recorded call, in the order of the calls. What value means depends on
    // operation, so compare both.
    struct RecordedCall
    {
        // Not owned: the entry points at the caller's string, and the calls recorded by this class
        // pass literals.
        const char* operation;
        // Clear flags, colour-target count, drawn vertices, uploaded bytes or
        // the texture ID; 0 for the frame boundaries.
        int64_t value;
    };

    // What a texture upload handed over, kept in recording mode.
    struct RecordedTextureUpload
    {
        const char* operation;
        GfxTextureID texture;
        // For a cube, width and height both hold the edge length.
        int width;
        int height;
        // 1 for a 2D texture, 6 for a cube (its faces) and the real depth for a 3D texture.
        int depth;
        TextureFormat format;
        int mipCount;
        uint32_t uploadFlags;
        // 0 for a 3D texture, whose upload call passes no colour space.
        int colorSpace;
        // A copy of all the data handed over, so it stays readable after the caller frees its own.
        // Empty when the upload passed null.
        std::vector<uint8_t> bytes;
    };

    // What a render-surface creation asked for, kept in recording mode.
    struct RecordedSurfaceCreation
    {
        // True for a colour surface, false for a depth surface; it also decides how format is to
        // be read.
        bool color;
        GfxTextureID texture;
        int width;
        int height;
        int samples;
        // A RenderTextureFormat when color is true, a DepthBufferFormat when it is false. Both are
        // stored as int so that one list can hold either kind, and the same number can mean
        // different formats.
        int format;
        uint32_t flags;
    };

    NullGfxDevice();
    ~NullGfxDevice() override;

    // Affects later calls only. Switching recording off neither clears the lists nor stops the
    // frame statistics, so two recorded stretches follow each other in the same lists unless they
    // are cleared between.
    void SetRecording(bool enable) { m_Recording = enable; }
    // The reference shows the live list: it grows with further recorded calls and is emptied by
    // ClearRecordedCalls. Copy it to compare two moments.
    const dynamic_array<RecordedCall>& GetRecordedCalls() const { return m_Recorded; }
    // The setup of the last SetRenderTargets call.
    const RenderTargetSetup& GetLastRenderTargetSetup() const { return m_LastRenderTargetSetup; }
    const std::vector<RecordedTextureUpload>& GetRecordedTextureUploads() const { return m_TextureUploads; }
    const std::vector<RecordedSurfaceCreation>& GetRecordedSurfaceCreations() const { return m_SurfaceCreations; }
    // Empties all three lists together, so that they keep describing the same stretch of calls.
    // The recording switch and the last render-target setup stay as they are.
    void ClearRecordedCalls()
    {
        m_Recorded.clear();
        m_TextureUploads.clear();
        m_SurfaceCreations.clear();
    }

    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    // Equal descriptions give the same pointer, so callers can compare states by address. The
    // object belongs to the device and must not be deleted; the same holds for the three creators
    // below.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // Binding a state has no effect and is not recorded, as no draw here reads one.
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    // Only remembered for GetSRGBWrite; no draw or clear here depends on it.
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int cullMode) override { m_ForcedCullMode = cullMode; }
    void SetWireframe(bool wire) override { m_Wireframe = wire; }
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // Returns a product kept up to date by SetWorldMatrix and SetViewMatrix, so reading it costs
    // no multiplication.
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    // The same matrix as GetProjectionMatrix, because there is no API whose clip space it would
    // have to be adapted to.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetNegativeScaleWinding(bool) override {}
    // Stored as given, without clipping to the size of the active target.
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    // Leaves the rectangle in place, so GetScissorRect still returns the last one set while
    // IsScissorEnabled is false.
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    // Texture bindings are neither kept nor recorded, so the recorded lists cannot show which
    // textures a draw used.
    void SetTextures(ShaderType, int, const GfxTextureBinding*) override {}
    void SetTextureParams(GfxTextureID, int, int, int, int, float, bool, int) override {}
    void SetShaderProperties(const ShaderPropertyBlock&) override {}
    void SetShadersMainThread(GpuProgram* const[kShaderTypeCount], const GpuProgramParameters* const[kShaderTypeCount],
                              const Lumacode::PropertySheet*) override
    {
    }
    // False for each stage, in keeping with SetShadersMainThread, which drops the programs it is
    // given.
    bool IsShaderActive(ShaderType) const override { return false; }
    // Takes ownership: the pointer is dead after the call, and null is harmless to delete.
    void DestroySubProgram(ShaderSubProgram* subProgram) override { delete subProgram; }

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                           uint32_t flags) override;
    // Returns null when offset and size reach beyond the buffer's current size, so give the buffer
    // its size with UpdateIndexBuffer first. A new buffer holds no bytes. The vertex version works
    // alike.
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                            uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    // The cache owns the result, so callers must not delete it.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;

    // Keeps the surface pointers without taking ownership, so the surfaces must outlive their time
    // as targets.
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(GfxTextureID texture, int width, int height, int depth, int samples,
                                                int dimension, RenderTextureFormat format, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples, int dimension,
                                                DepthBufferFormat depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    // Recorded without a value, and neither surface is touched.
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override { Record("ResolveColorSurface", 0); }
    // Recorded on the surface for its next binding.
    void DiscardContents(RenderSurfaceBase* surface) override
    {
        if (surface != nullptr)
            surface->pendingLoadAction = kLoadActionDontCare;
    }
    // Null for an index outside the array. The index is checked against the array size and not the
    // active count, so a slot past GetActiveRenderTargetCount returns whatever the last setup held
    // there.
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceName(RenderSurfaceBase*, int, int) override {}

    void UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureSubData2D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, TextureFormat format, int colorSpace) override;
    void UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(GfxTextureID texture) override;

    // True although nothing is drawn, so code that asks first still issues the calls that the
    // statistics and recordings count.
    bool IsRenderingEnabled() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishAndWaitForGPU() override {}
    // Nothing is on a GPU to read back.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    // Fails without touching the image; a derived test device overrides this to supply pixels.
    bool ReadbackImage(ImageView&, int, int, int, int, int, int) override { return false; }
    // Recorded with the width of the grabbed rectangle.
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, const RectInt& rect) override
    {
        Record("GrabIntoRenderTexture", rect.width);
    }
    void BeforeDrawCall() override {}
    void RecreateDeviceResources() override {}
    DynamicVBO* CreateDynamicVBO() override;

private:
    // Supplies the cache with plain declaration objects that carry nothing of the layout.
    class Declarations final : public VertexDeclarationCache
    {
    public:
        // Clearing has to happen in this destructor: once the base destructor runs, a virtual call
        // no longer reaches the DestroyVertexDeclaration override below.
        ~Declarations() override { Clear(); }

    private:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };

    // One object per distinct description, kept for the device's life.
    template<class Description, class Object>
    class StateCache
    {
    public:
        Object* Get(const Description& description);

    private:
        // Using the bytes as key gives the map an ordering without a comparison operator on each
        // description type. The description must be trivially copyable for std::bit_cast to accept
        // it.
        std::map<std::array<uint8_t, sizeof(Description)>, std::unique_ptr<Object>> m_Objects;
    };

    void Record(const char* operation, int64_t value);
    // Adds the call to the recorded calls and, with its pixels, to the texture uploads, so one
    // upload shows up in both lists.
    void RecordTextureUpload(RecordedTextureUpload upload, const uint8_t* data, size_t dataSize);

    // Guards the three recorded lists only; m_LastRenderTargetSetup is updated either way.
    bool m_Recording = false;
    dynamic_array<RecordedCall> m_Recorded{kMemGfxDevice};
    // A copy of the whole setup as the caller passed it, with colorCount not clamped.
    RenderTargetSetup m_LastRenderTargetSetup;
    std::vector<RecordedTextureUpload> m_TextureUploads;
    std::vector<RecordedSurfaceCreation> m_SurfaceCreations;
    // One cache per kind of state, because the key is bytes alone: two kinds with equal bytes
    // would otherwise collide.
    StateCache<GfxBlendState, DeviceBlendState> m_BlendStates;
    StateCache<GfxDepthState, DeviceDepthState> m_DepthStates;
    StateCache<GfxStencilState, DeviceStencilState> m_StencilStates;
    StateCache<GfxRasterState, DeviceRasterState> m_RasterStates;
    Declarations m_Declarations;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    // Derived from m_View and m_World; code that changes either must recompute it.
    Matrix4x4f m_WorldView;
    RectInt m_Viewport;
    RectInt m_Scissor;
    // Kept apart from m_Scissor so that disabling does not lose the rectangle.
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    // Borrowed pointers. The constructor puts the back buffer in slot 0, and the other slots start
    // null.
    RenderSurfaceBase* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    // Starts at 1 to match the back buffer that the constructor places in slot 0.
    int m_ActiveColorCount = 1;
};
