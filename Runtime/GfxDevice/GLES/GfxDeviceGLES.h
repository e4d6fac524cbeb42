#pragma once

#include "Runtime/GfxDevice/GLES/ContextMapGLES.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GLES/GLRenderStatesGLES.h"
#include "Runtime/GfxDevice/GLES/GfxStateGLES.h"
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <memory>

class GlslGpuProgramGLES;
struct ComputeStateGLES;
struct ComputeBufferCounter;

// A mesh layout as this back end keeps it: the attribute arrays are set from
// it just before each draw.
class VertexDeclarationGLES final : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelLayout& layout) : layout(layout) {}
    const VertexChannelLayout layout;
};

// The device's record of a texture, kept in its texture map's buckets:
// binding by ID reads the GL name straight from the bucket the look-up
// lands on. The stamp is the barrier counter of the texture's last GPU
// write (as an image), which later fetches and uploads wait for.
struct TextureEntryGLES
{
    GLuint name = 0;
    uint64_t gpuWriteStamp = 0;
    int dimension = 2;
};

// The device's declarations: one VertexDeclarationGLES per distinct layout.
class VertexDeclarationCacheGLES final : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

private:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The OpenGL ES device: every GL call goes through its dispatch record,
// whose cache skips redundant state changes. It draws into the host's
// framebuffer on the main thread.
class GfxDeviceGLES final : public GfxThreadableDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Sets up the host's context for the level and the device's state;
    // false when the host has no context.
    bool Init(int level);

    void InvalidateState() override;
    void ReleaseThreadOwnership() override { InvalidateState(); }
    int GetRendererLevel() const override { return m_Level; }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    // Orders advanced blending after earlier draws where the driver's
    // advanced blending is not coherent.
    void BlendBarrier() override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_State.world; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_State.projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_State.projection; }
    void SetNegativeScaleWinding(bool negative) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_State.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled; }
    RectInt GetScissorRect() const override { return m_State.scissor; }

    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(GfxTextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMap, int colorSpace) override;
    // Gives the bound program a draw's own values and textures, matched by
    // name; what the program lacks is skipped.
    void SetShaderProperties(const ShaderPropertyBlock& properties) override;
    GpuProgram* CreateGpuProgram(const char* source, GpuProgramCreationOutput& output) override;
    // The program for a text this context's level accepts, with its constant
    // buffers registered; null for other texts. The shader's name, when
    // given, goes into the program's messages.
    // A program for an OpenGL text this context runs, or null; output
    // receives its parameters and vertex-input bindings.
    GlslGpuProgramGLES* CreateGlslProgram(const char* source, GpuProgramCreationOutput& output);
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const GpuProgramConstantData* const constantData[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override
    {
        m_State.uniformBuffers.Register(m_Dispatch, nameID, size);
    }

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                           uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                            uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(GfxTextureID texture, int width, int height, int depth, int samples,
                                                int dimension, RenderTextureFormat format, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples, int dimension,
                                                DepthBufferFormat depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return Framebuffers().GetActiveSetup().depth; }
    int GetActiveRenderTargetCount() const override { return Framebuffers().GetActiveSetup().colorCount; }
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
    intptr_t GetNativeTextureName(GfxTextureID texture) override;
    void SetTextureLabel(GfxTextureID texture, const char* name) override;
    void SetRenderSurfaceLabel(RenderSurfaceBase* surface, const char* name) override;
    void SetIndexBufferLabel(IndexBuffer* buffer, const char* name) override;
    void SetVertexBufferLabel(VertexBuffer* buffer, const char* name) override;
    void SetComputeProgramLabel(ComputeProgram* program, const char* name) override;

    bool IsRenderingEnabled() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    // Rebuilds the device's resources when the host reports its context lost.
    bool HandleInvalidState() override;
    void FinishAndWaitForGPU() override;
    void MakeContextCurrent() override;
    // Leaves the calling thread without a context, for another to take it.
    void ReleaseContext() override;

    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& rect) override;
    void BeforeDrawCall() override;
    // The GL objects of the lost context are forgotten, not deleted: the new
    // context hands the same names out again. The engine's textures, shaders
    // and render textures are then made anew on the host's current context.
    void RecreateDeviceResources() override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    RenderTextureFormat GetDefaultHDRRenderTextureFormat() const override;
    // Draws into the right back buffer when set, else the left one.
    void SetStereoTarget(int eye) override;
    DynamicVBO* CreateDynamicVBO() override;
    // Skinning by transform feedback (TransformFeedbackSkinningGLES.cpp);
    // pose buffers exist only where transform feedback does.
    GPUSkinningPoseBuffer* CreateGPUSkinningPoseBuffer() override;
    void DeleteGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer) override;
    void UpdateGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const GPUSkinningInfo& info) override;

    // Compute, where the context has compute shaders.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, GfxTextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    // Null when the text does not compile or link.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramResourceLists& lists,
                                        std::vector<ComputeUniformBlock>& blocks,
                                        std::vector<ComputeSamplerEntry>& samplers, bool merge) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** buffers) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** buffers) override;
    void UpdateComputeConstantBuffers(ComputeProgram* program, const ComputeUniformDesc& uniform, size_t size,
                                      const void* data) override;
    void UpdateComputeResources(int count, ComputeConstantBuffer** buffers, uint32_t dirtyMask, const uint8_t* data,
                                const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindPoints) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeResources(const ComputeShaderResources& resources) override;
    void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z) override;
    // Draws with the arguments a compute shader wrote into the buffer.
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;

    // The GL framebuffer the framebuffer manager has bound.
    uint32_t GetFramebufferManagerValue() const { return Framebuffers().GetCurrentFramebuffer(); }
    // Line smoothing exists only where polygon modes do (desktop GL); on
    // OpenGL ES nothing happens.
    void SetLineSmoothing(bool enable);

    GLDispatchGLES& GetDispatch() { return m_Dispatch; }
    // The current context's framebuffer manager.
    FramebufferManagerGLES& GetFramebuffers() { return Framebuffers(); }
    // Makes the context of the key current, registering it on first sight
    // (key 1 is the main context), and puts the device state back to its
    // defaults for it.
    void SetActiveContext(void* context) override;
    const ContextMapGLES& GetContexts() const { return *m_Contexts; }
    // Code that binds its own GL program makes shaders be set again before
    // the next draw.
    void ForgetBoundProgram()
    {
        m_State.program = nullptr;
        m_State.programParameters = nullptr;
    }
    UniformBufferListGLES& GetUniformBuffers() { return m_State.uniformBuffers; }
    // Orders compute writes of the texture before a framebuffer operation
    // (a resolve or copy) writes into it.
    void IssueFramebufferBarrierFor(GfxTextureID texture);
    // The GL barrier bits waiting for the next flush; 0 without compute.
    GLbitfield GetPendingMemoryBarriers() const;

private:
    friend class FramebufferManagerGLES;

    // Null for an ID the device has no texture of. Inline: every texture
    // bound by ID looks it up.
    [[gnu::always_inline]] const TextureEntryGLES* FindTexture(GfxTextureID texture) const
    {
        return m_Textures.FindValue(texture);
    }
    // The ID's entry with a GL texture, made for the dimension when it has
    // none; null for the map's reserved IDs.
    const TextureEntryGLES* GetOrCreateTexture(GfxTextureID texture, int dimension);
    // The entry of a texture about to be uploaded: the once-per-frame wait
    // for the GPU where the driver needs it, and the texture-update barrier
    // for a texture a compute shader wrote.
    const TextureEntryGLES* PrepareTextureUpload(GfxTextureID texture, int dimension);
    void RestoreDefaultState();
    // Uploads and mapped writes of the frame, for the frame statistics.
    void CountIndexUpload(size_t bytes);
    void CountVertexUpload(size_t bytes);
    void BindImageTexture(int unit, GfxTextureID texture);
    void BindStorageBuffer(ComputeBufferID buffer, int binding, const ComputeBufferCounter& counter, bool write);
    // Before a draw: the random-write targets from index 0 to the highest
    // set, each at its index.
    void BindRandomWriteTargets();
    // Binds the shared sampler of the kind (none for kind 4) for a dispatch.
    void SetBuiltinMatrix(const BuiltinMatrixBinding& binding, const Matrix4x4f& value);
    // Gives the bound program a pass's values buffer, walking its parameter
    // record: value parameters by location or constant-buffer offset, the
    // textures in one SetTextures call, the buffers at their bindings.
    void ApplyProgramGLES(const GpuProgramParameters& parameters, const GpuProgramConstantData& data);
    // A draw's property block into the bound program by name: values to their
    // uniforms or constant buffer, textures to their samplers' units.
    void ApplyPropertyBlock(const ShaderPropertyBlock& properties, const GpuProgramParameters& parameters);
    // A single 1-row value into its uniform or the program's constant buffer
    // (index into the record's constant buffers, -1 for none); other shapes
    // are skipped.
    void SetVectorUniform(const GpuProgramParameters::ValueParameter& uniform, int constantBuffer,
                          const float value[4]);
    void SetMatrixUniform(const GpuProgramParameters::ValueParameter& uniform, int constantBuffer,
                          const Matrix4x4f& value);
    // Writes into the bound program's constant buffer of that index.
    void WriteConstantBuffer(int bufferIndex, int offset, const void* data, int length);
    // Reports once when the bound program's geometry stage reads another topology.
    void CheckGeometryTopology(GfxPrimitiveType topology) const;
    void ApplyFrontFace();
    void ApplySRGBWrite();
    void ApplyRenderState();
    void ApplyVertexAttributes(const VertexChannelBindings& bindings, const VertexDeclarationGLES& declaration,
                               const VertexStreamSource* streams, int streamCount, uint32_t firstVertex,
                               int vertexCount);

    FramebufferManagerGLES& Framebuffers() const { return *m_Contexts->current->framebuffers; }

    std::unique_ptr<ContextMapGLES> m_Contexts;
    GLDispatchGLES m_Dispatch;
    std::unique_ptr<GLRenderStatesGLES> m_States;
    int m_Level = 0;

    GfxStateGLES m_State;
    DeviceTextureMap<TextureEntryGLES> m_Textures;
    VertexDeclarationCacheGLES m_Declarations;
    std::unique_ptr<ComputeStateGLES> m_Compute;
    TextureUnitsGLES m_TextureUnits;
};

// Makes and initialises the device for an OpenGL ES renderer type; null
// for other types or when the host has no context.
GfxDevice* CreateGfxDeviceGLES(GfxRendererType type);
