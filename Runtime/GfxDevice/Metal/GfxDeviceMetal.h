#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"

#include <cstdint>

class GpuProgramMetal;

// The Metal device: the main thread drives it directly (Metal never runs
// behind a threaded client). Render state is sent to the encoder lazily:
// the pipeline state only when it changes, depth-stencil and raster state
// only when dirty, stream buffers only when buffer or offset changed,
// textures only on change or after invalidation; state objects are made
// once per distinct description. Each draw binds its own region of the
// constant ring with its programs' constants and per-draw matrices.
class GfxDeviceMetal final : public GfxThreadableDevice
{
public:
    // The Metal device object stands for the host's GPU.
    explicit GfxDeviceMetal(GpuKitDevice& metalDevice);
    ~GfxDeviceMetal() override;

    DeviceStateMetal& GetState() { return m_State; }
    GpuKitBuffer* GetDefaultAttributeBuffer() const { return m_DefaultAttributes.Get(); }
    GpuProgramMetal* GetBoundProgram(ShaderType stage) const { return m_Programs[stage]; }

    void InvalidateState() override;
    // Before a pass has begun on the target, the pass begins with clear load
    // actions; after it, a quad is drawn over the viewport.
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_Blend = state; }
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    // Metal writes sRGB targets as their format says: the switch is ignored.
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    // Resets the world matrix to identity.
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override;
    // As given; the device projection is the one adapted to Metal's clip space.
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetNegativeScaleWinding(bool negative) override;
    // Rectangles are kept as given and flipped for Metal where they apply to
    // the back buffer.
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(GfxTextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMap, int colorSpace) override;
    // The block's values for each bound program, matched by name with its
    // parameters, into its region of the constant ring.
    void SetShaderProperties(const ShaderPropertyBlock& properties) override;
    // "metal_vs" and "metal_fs" texts make Metal programs; others as the base.
    GpuProgram* CreateGpuProgram(const char* source, GpuProgramCreationOutput& output) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const GpuProgramConstantData* const constantData[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    // Unbinds it and forgets the pipelines made with it.
    void DestroyGpuProgram(GpuProgram* program) override;

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                           uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndIndexBufferWrite(IndexBuffer*, size_t) override {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                            uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndVertexBufferWrite(VertexBuffer*, size_t) override {}
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    // Nothing without a declaration, or while the bound programs' constants
    // do not fit a constant buffer.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(GfxTextureID texture, int width, int height, int depth, int samples,
                                                int dimension, RenderTextureFormat format, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples, int dimension,
                                                DepthBufferFormat depthFormat, uint32_t flags) override;
    // The back-buffer records are the device's own and stay.
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_State.currentTarget.depth; }
    int GetActiveRenderTargetCount() const override { return m_State.currentTarget.colorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceName(RenderSurfaceBase*, int, int) override {}

    void RegisterNativeTexture(GfxTextureID texture, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(GfxTextureID texture) override;
    void UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureSubData2D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, TextureFormat format, int colorSpace) override;
    void UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(GfxTextureID texture) override;

    bool IsRenderingEnabled() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override { m_InsideFrame = false; }
    // Ends the pass, hands the frame to the host and invalidates the state;
    // the host then presents its drawable and commits the frame.
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishAndWaitForGPU() override {}

    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& rect) override;
    // Writes the bound programs' per-draw matrices, binds their constant
    // regions and moves the constants on for the next draw.
    void BeforeDrawCall() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    void SetTextureLabel(GfxTextureID texture, const char* name) override;
    void SetRenderSurfaceLabel(RenderSurfaceBase* surface, const char* name) override;
    void SetIndexBufferLabel(IndexBuffer* buffer, const char* name) override;
    void SetVertexBufferLabel(VertexBuffer* buffer, const char* name) override;
    void SetComputeProgramLabel(ComputeProgram* program, const char* name) override;
    void RecreateDeviceResources() override {}
    // The Metal device object.
    void* GetNativeDevice() override;
    intptr_t GetNativeTextureName(GfxTextureID texture) override;
    DynamicVBO* CreateDynamicVBO() override;

private:
    // Forgets what the encoder was sent, so that the next draw sends it again.
    void ForgetEncoderState();
    // Makes sure a pass is encoding; a new encoder has been sent nothing.
    void BeginEncoding();
    PipelineKeyMetal MakePipelineKey(const VertexStreamSource* streams, int streamCount,
                                     const VertexDeclarationMetal& declaration,
                                     const VertexChannelBindings& bindings) const;
    void ApplyDepthStencil(GpuKitRenderCommandEncoder& encoder);
    void ApplyRaster(GpuKitRenderCommandEncoder& encoder);
    void BindDirtyTextures();
    void BindStreams(GpuKitRenderCommandEncoder& encoder, const VertexStreamSource* streams, int streamCount,
                     uint32_t baseVertex, bool defaultAttributes);
    void WritePerDrawMatrices(ShaderType stage);
    // The colour surface 0 of the target is a back buffer, whose rectangles
    // are flipped.
    bool TargetIsBackBuffer() const;

    DeviceStateMetal m_State;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    // Bit 0 world changed, bit 1 view changed.
    mutable uint32_t m_MatrixDirty = 0;
    GpuProgramMetal* m_Programs[kShaderTypeCount] = {};
    const GpuProgramParameters* m_Parameters[kShaderTypeCount] = {};
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    int m_StencilRef = -1;
    static constexpr int kStreamCount = 4;
    GpuKitRef<GpuKitBuffer> m_StreamBuffers[kStreamCount];
    int64_t m_StreamOffsets[kStreamCount] = {-1, -1, -1, -1};
    bool m_TexturesDirty = true;
    GpuKitRef<GpuKitRenderPipelineState> m_CurrentPipeline;
    // The encoder the state above was sent to: a new one starts empty.
    GpuKitRef<GpuKitRenderCommandEncoder> m_StateEncoder;
    RectInt m_Viewport;
    RectInt m_Scissor;
    GpuKitRef<GpuKitBuffer> m_DefaultAttributes;
    bool m_NegativeScale = false;
    bool m_Wireframe = false;
    // The bound programs' constants did not fit a constant buffer: their
    // draws are skipped until other programs are bound.
    bool m_ConstantsUnusable = false;
};

// Device creation for renderer type 16: the host sets up its rendering, the
// capabilities are filled for Metal, then the device is made on the host's
// Metal device. Null for another type or without a Metal device.
GfxDevice* CreateGfxDeviceMetal(GfxRendererType type);
