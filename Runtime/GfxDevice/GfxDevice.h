#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class DynamicVBO;
class ImageView;
class ThreadSharedObject;
struct VertexChannelBindings;
class VertexDeclaration;

// Objects of the shader and program layers that the device only passes on.
class GpuProgram;
class GpuProgramParameters;
struct GpuProgramCreationOutput;
class ShaderPropertyBlock;
class ShaderSubProgram;
struct GpuProgramConstantData;
struct ComputeProgram;
struct ComputeShaderResources;
struct ComputeConstantBuffer;
struct ComputeUniformDesc;
struct ComputeProgramResourceLists;
struct ComputeUniformBlock;
struct ComputeSamplerEntry;
class GPUSkinningPoseBuffer;
struct GPUSkinningInfo;
struct GeometryJobData;
struct GeometryJobList;
struct DynamicVBOChunkHandle;
class VersionedIndexPool;
struct DynamicBatchMeshData;
struct DynamicBatchPiece;
namespace Lumacode
{
class PropertySheet;
}

using GfxTextureID = int32_t;
using ComputeBufferID = uint32_t;
struct GeometryJobOutput;
using GeometryJobFunc = void (*)(void* userData, const GeometryJobOutput& output);

enum ImmediateShapeType
{
    kImmediateShapeCube = 0,
    kImmediateShapeSphere = 1,
};

struct ImmediateModeState;

// The engine's one interface to the GPU. The operations keep a fixed order:
// command streams that record device calls dispatch by it. The base keeps the
// state every back end shares and gives default bodies to the operations a
// back end may leave alone; the pure ones every back end implements.
class GfxDevice
{
public:
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
    virtual ~GfxDevice();

    // Different for every device the process makes: a cache of objects that
    // a device made tells by it whether the current device made them.
    uint64_t GetSerialNumber() const { return m_SerialNumber; }

    // Forgets cached render state so the next set call applies it again.
    virtual void InvalidateState();
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();
    virtual int GetRendererLevel() const { return 0; }
    virtual void SetDeviceHint(int hint) { m_DeviceHint = hint; }
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void BlendBarrier() {}

    // Equal (byte-equal) descriptions give the same object, which lives as
    // long as the device.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    // Null selects the default state.
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    // Callers OR GetStencilRefBits() into the reference.
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilRefBits(int bits) { m_StencilRefBits = bits; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    // -1 removes the override.
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // Bit 2 of the transform type marks an odd number of negative scale axes.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    // Bit 0 of the flags: the matrix already is in the device's clip space.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, uint32_t flags, bool flipY) const;
    virtual void SetLODFade(float value);
    virtual void SetNegativeScaleWinding(bool negative) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    // An ID the device does not know binds nothing.
    virtual void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) = 0;
    virtual void SetTextureParams(GfxTextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                  float mipBias, bool hasMipMap, int colorSpace) = 0;
    virtual void SetShaderProperties(const ShaderPropertyBlock& properties) = 0;
    // The base makes no program. A text of a graphics API gives null
    // silently; "!!error" and texts of no known kind are reported.
    virtual GpuProgram* CreateGpuProgram(const char* source, GpuProgramCreationOutput& output);
    // The device gathers the programs' values itself, the pass's own
    // properties from the sheet given.
    virtual void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const parameters[kShaderTypeCount],
                                      const Lumacode::PropertySheet* materialSheet) = 0;
    virtual bool IsShaderActive(ShaderType stage) const = 0;
    virtual void DestroySubProgram(ShaderSubProgram* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void RegisterConstantBuffer(int /*nameID*/, int /*size*/) {}

    virtual IndexBuffer* CreateIndexBuffer() { return nullptr; }
    virtual void UpdateIndexBuffer(IndexBuffer* /*buffer*/, GfxBufferUsage /*usage*/, size_t /*size*/,
                                   const void* /*data*/, uint32_t /*flags*/)
    {
    }
    virtual void* BeginIndexBufferWrite(IndexBuffer* /*buffer*/, size_t /*offset*/, size_t /*size*/) { return nullptr; }
    virtual void EndIndexBufferWrite(IndexBuffer* /*buffer*/, size_t /*bytesWritten*/) {}
    virtual void DeleteIndexBuffer(IndexBuffer* /*buffer*/) {}
    virtual VertexBuffer* CreateVertexBuffer() { return nullptr; }
    virtual void UpdateVertexBuffer(VertexBuffer* /*buffer*/, GfxBufferUsage /*usage*/, size_t /*size*/,
                                    const void* /*data*/, uint32_t /*flags*/)
    {
    }
    virtual void* BeginVertexBufferWrite(VertexBuffer* /*buffer*/, size_t /*offset*/, size_t /*size*/)
    {
        return nullptr;
    }
    virtual void EndVertexBufferWrite(VertexBuffer* /*buffer*/, size_t /*bytesWritten*/) {}
    virtual void DeleteVertexBuffer(VertexBuffer* /*buffer*/) {}
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& /*layout*/) { return nullptr; }
    virtual void DrawBuffers(IndexBuffer* /*indexBuffer*/, const VertexStreamSource* /*streams*/, int /*streamCount*/,
                             const DrawBuffersRange* /*ranges*/, int /*rangeCount*/, VertexDeclaration* /*declaration*/,
                             const VertexChannelBindings& /*bindings*/)
    {
    }

    // Geometry jobs write vertices and indices on job threads into memory
    // the device maps for them; each job's handle, taken by the caller from
    // GetGeometryJobHandles(), ends it on the device's thread.
    virtual void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobData* jobs, int count);
    // All jobs share one chunk of the dynamic buffer, allocated into `chunk`
    // when it has none yet.
    virtual void ScheduleGeometryJobsWithDependency(GeometryJobFunc function, const GeometryJobData* jobs, int count,
                                                    GfxPrimitiveType topology, DynamicVBOChunkHandle& chunk);
    virtual void EndGeometryJob(uint32_t handle);
    virtual void EndAllGeometryJobs();
    virtual void AddStaticBatchStats(int primitives, int vertices, int objects);
    // Dynamic batching gathers small pieces, in world space, into one chunk
    // of the dynamic buffer and draws them with one call; one batch is open
    // at a time. Pieces that no longer fit the chunk are left out.
    virtual void BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                                      VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                      GfxPrimitiveType topology);
    // A mesh range: its indices count from firstVertex; the vertex data's
    // writer transforms its vertices by the matrix.
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& vertexData,
                                  uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                  uint32_t indexCount, uint32_t transformFlags);
    virtual void EndDynamicBatching(uint32_t transformType);
    // Pre-built world-space pieces, vertexCount vertices and indexCount
    // indices in all; their combine routine reports how many objects they hold.
    virtual void DynamicBatchVertices(const DynamicBatchPiece* pieces, uint32_t pieceCount, const uint32_t* words,
                                      size_t wordCount, size_t vertexCount, size_t indexCount);
    // A sprite: its vertices (DynamicBatchSpriteVertex) transformed by the
    // matrix with the colour, in the layout of the batch's channel mask; its
    // indices are rebased as they are.
    virtual void DynamicBatchIndices(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                                     const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color);
    virtual void AddDynamicBatchStats(int primitives, int vertices, int objects);
    virtual void AddSetPassCall() { ++m_FrameStats.counters.setPassCalls; }
    virtual void ReleaseSharedMeshData(ThreadSharedObject* data);
    virtual void ReleaseSharedTextureData(ThreadSharedObject* data);
    virtual void ReleaseSharedData(ThreadSharedObject* data);
    virtual GPUSkinningPoseBuffer* CreateGPUSkinningPoseBuffer() { return nullptr; }
    virtual void DeleteGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* /*buffer*/) {}
    virtual void UpdateGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* /*buffer*/, const Matrix4x4f* /*bones*/,
                                             int /*boneCount*/)
    {
    }
    virtual void SkinOnGPU(const GPUSkinningInfo& /*info*/) {}

    virtual void SetRenderTargets(const RenderTargetSetup& setup) = 0;
    virtual RenderSurfaceBase* CreateRenderColorSurface(GfxTextureID texture, int width, int height, int depth,
                                                        int samples, int dimension, RenderTextureFormat format,
                                                        uint32_t flags) = 0;
    virtual RenderSurfaceBase* CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples,
                                                        int dimension, DepthBufferFormat depthFormat,
                                                        uint32_t flags) = 0;
    // Clears the caller's pointer.
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface) = 0;
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* /*source*/, RenderSurfaceBase* /*destination*/) {}
    virtual void DiscardContents(RenderSurfaceBase* surface) = 0;
    virtual void ForgetActiveTargetContents() {}
    virtual void ForgetSurfaceContents(RenderSurfaceBase* /*surface*/) {}
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetCurrentTargetWidth() const;
    virtual int GetCurrentTargetHeight() const;
    virtual RenderSurfaceBase* GetBackBufferColorSurface() { return m_BackBufferColor; }
    virtual RenderSurfaceBase* GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    virtual void SetBackBufferColorSurface(RenderSurfaceBase* surface);
    virtual void SetBackBufferDepthSurface(RenderSurfaceBase* surface);
    virtual RenderSurfaceBase* AllocRenderSurface(bool color) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) = 0;
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface) = 0;
    virtual bool IsRenderTargetSizeSupported(int width, int height) const;
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, int a, int b) = 0;

    // Thread-safe; IDs start at 11 and are never reused.
    virtual GfxTextureID CreateTextureID();
    virtual void FreeTextureID(GfxTextureID /*texture*/) {}
    virtual void RegisterNativeTexture(GfxTextureID texture, intptr_t nativeTexture);
    virtual void UnregisterNativeTexture(GfxTextureID texture);
    virtual void UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                 int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                 int colorSpace) = 0;
    virtual void UploadTextureSubData2D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                        int y, int width, int height, TextureFormat format, int colorSpace) = 0;
    virtual void UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int faceDataSize,
                                   int size, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                   int colorSpace) = 0;
    virtual void UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                 int depth, TextureFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(GfxTextureID texture) = 0;
    virtual void GetTextureUploadSize(int /*a*/, int /*b*/, int /*c*/, int /*d*/, int /*e*/, int /*f*/, int& width,
                                      int& height)
    {
        width = 1;
        height = 1;
    }
    // Four values, the data (null: none) and its size, and a last value; no
    // back end of this build uses them.
    virtual void SetTextureUploadData(int /*a*/, int /*b*/, int /*c*/, int /*d*/, const void* /*data*/,
                                      size_t /*dataSize*/, int /*last*/)
    {
    }

    virtual bool IsRenderingEnabled() const = 0;
    // Set and clear IsInsideFrame().
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    // The record, when given, tells the host's present more than the frame;
    // no back end of this build reads it.
    virtual void PresentToScreen(const GfxPresentRecord* /*record*/ = nullptr) { PresentFrame(); }
    virtual void FinishRendering();
    // False while the device is lost.
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void ResetDynamicResources() {}
    virtual void FinishAndWaitForGPU() = 0;
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t /*fence*/) {}
    virtual void MakeContextCurrent() {}
    virtual void ReleaseContext() {}

    // Immediate mode: begin/vertex/end drawing of small amounts of geometry
    // for every back end. Null bindings select the defaults.
    virtual void ImmediateShape(ImmediateShapeType shape, float x, float y, float z, float size);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings);
    virtual void ImmediateEnd();

    // RGBA 8-bit read-back of the back buffer.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& rect) = 0;
    // Applies pending programs, constants, textures and layout.
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    virtual void SetActiveContext(void* /*context*/) {}

    virtual void ResetFrameStats() { m_FrameStats.ResetCounters(); }
    virtual void BeginFrameStats() { m_FrameStats.BeginTiming(); }
    virtual void EndFrameStats() { m_FrameStats.EndTiming(); }
    virtual void SaveStats() { m_SavedStats.CopyFrameStatsFrom(m_FrameStats); }
    virtual void RestoreStats() { m_FrameStats.CopyFrameStatsFrom(m_SavedStats); }
    virtual void AfterEndFrame() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);

    // Debug labels; the base gives none.
    virtual void SetTextureLabel(GfxTextureID /*texture*/, const char* /*name*/) {}
    virtual void SetRenderSurfaceLabel(RenderSurfaceBase* /*surface*/, const char* /*name*/) {}
    virtual void SetIndexBufferLabel(IndexBuffer* /*buffer*/, const char* /*name*/) {}
    virtual void SetVertexBufferLabel(VertexBuffer* /*buffer*/, const char* /*name*/) {}
    virtual void SetComputeProgramLabel(ComputeProgram* /*program*/, const char* /*name*/) {}

    // Rebuilds context-owned objects after a context change.
    virtual void RecreateDeviceResources() = 0;
    virtual void BeforePluginEvent() {}
    // What render textures asking for the default and the default HDR format get.
    virtual RenderTextureFormat GetDefaultRenderTextureFormat() const { return 0; }
    virtual RenderTextureFormat GetDefaultHDRRenderTextureFormat() const { return 2; }
    virtual void* GetNativeDevice() { return nullptr; }
    virtual intptr_t GetNativeTextureName(GfxTextureID /*texture*/) { return 0; }
    // No native rendering plugin is registered in this engine.
    virtual void IssuePluginEvent(int /*eventID*/) {}
    virtual void IssuePluginEventWithCallback(void (*callback)(void*), void* userData);
    // Thread-safe; IDs start at 1 and are never reused.
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID /*buffer*/) {}

    // Compute: nothing is available in the base.
    virtual void SetComputeBufferData(ComputeBufferID /*buffer*/, const void* /*data*/, size_t /*size*/) {}
    virtual void GetComputeBufferData(ComputeBufferID /*buffer*/, void* /*destination*/, size_t /*size*/) {}
    virtual void CopyComputeBufferCount(ComputeBufferID /*source*/, ComputeBufferID /*destination*/,
                                        uint32_t /*offset*/)
    {
    }
    virtual void SetRandomWriteTargetTexture(int /*index*/, GfxTextureID /*texture*/) {}
    virtual void SetRandomWriteTargetBuffer(int /*index*/, ComputeBufferID /*buffer*/) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasRandomWriteTargets() const { return false; }
    virtual ComputeProgram* CreateComputeProgram(const uint8_t* /*code*/, size_t /*size*/) { return nullptr; }
    virtual void DestroyComputeProgram(ComputeProgram*& /*program*/) {}
    // Fills the shader's resource lists from the linked program; with merge,
    // updates the entries the lists already hold instead of adding new ones.
    virtual void ResolveComputeProgramResources(ComputeProgram* /*program*/, ComputeProgramResourceLists& /*lists*/,
                                                std::vector<ComputeUniformBlock>& /*blocks*/,
                                                std::vector<ComputeSamplerEntry>& /*samplers*/, bool /*merge*/)
    {
    }
    // Null outputs where the device has no compute.
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* /*sizes*/, ComputeConstantBuffer** buffers)
    {
        for (int i = 0; i < count; ++i)
            buffers[i] = nullptr;
    }
    virtual void DestroyComputeConstantBuffers(int /*count*/, ComputeConstantBuffer** /*buffers*/) {}
    virtual void CreateComputeBuffer(ComputeBufferID /*buffer*/, size_t /*count*/, size_t /*stride*/,
                                     uint32_t /*flags*/)
    {
    }
    virtual void DestroyComputeBuffer(ComputeBufferID /*buffer*/) {}
    // Sets a plain uniform of the program from size bytes of 32-bit values.
    virtual void UpdateComputeConstantBuffers(ComputeProgram* /*program*/, const ComputeUniformDesc& /*uniform*/,
                                              size_t /*size*/, const void* /*data*/)
    {
    }
    // For each buffer with a bind point: uploads sizes[i] bytes at data +
    // offsets[i] when bit i of the dirty mask is set, then binds it to the
    // uniform-buffer bind point. A negative bind point skips the buffer.
    virtual void UpdateComputeResources(int /*count*/, ComputeConstantBuffer** /*buffers*/, uint32_t /*dirtyMask*/,
                                        const uint8_t* /*data*/, const uint32_t* /*sizes*/, const uint32_t* /*offsets*/,
                                        const int32_t* /*bindPoints*/)
    {
    }
    virtual void SetComputeResources(const ComputeShaderResources& /*resources*/) {}
    virtual void SetComputeProgramResourceHint(ComputeProgram* /*program*/) {}
    virtual void DispatchComputeProgram(ComputeProgram* /*program*/, int /*x*/, int /*y*/, int /*z*/) {}
    virtual void DrawNullGeometry(GfxPrimitiveType /*topology*/, int /*vertexCount*/, int /*instanceCount*/) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType /*topology*/, ComputeBufferID /*arguments*/,
                                          uint32_t /*offset*/)
    {
    }

    virtual void SetStereoTarget(int /*eye*/) {}
    // Forwarded to a VR module, of which this engine has none.
    virtual void ExternalModuleEventA(int /*value*/) {}
    virtual void ExternalModuleEventB(int /*value*/) {}
    virtual void ExternalModuleEventC(int /*value*/) {}
    virtual bool SupportsThreadedRendering() const { return true; }
    virtual bool IsThreadedClient() const { return false; }
    virtual void* GetNativeDeviceHandle() { return nullptr; }
    virtual void* GetNativeResourceHandle(int /*resource*/) { return nullptr; }
    virtual DynamicVBO* CreateDynamicVBO() = 0;

    // Helpers the back ends call.
    void RegisterIndexBuffer(IndexBuffer* buffer) { LinkBuffer(m_IndexBufferList, buffer->GetDeviceLink()); }
    void UnregisterIndexBuffer(IndexBuffer* buffer) { UnlinkBuffer(buffer->GetDeviceLink()); }
    void RegisterVertexBuffer(VertexBuffer* buffer) { LinkBuffer(m_VertexBufferList, buffer->GetDeviceLink()); }
    void UnregisterVertexBuffer(VertexBuffer* buffer) { UnlinkBuffer(buffer->GetDeviceLink()); }
    // Visits every registered buffer in registration order.
    template<class Visit>
    void ForEachVertexBuffer(Visit visit)
    {
        ForEachBuffer<VertexBuffer>(m_VertexBufferList, visit);
    }
    template<class Visit>
    void ForEachIndexBuffer(Visit visit)
    {
        ForEachBuffer<IndexBuffer>(m_IndexBufferList, visit);
    }

    DynamicVBO& GetDynamicVBO();
    VersionedIndexPool& GetGeometryJobHandles();
    // Ends the geometry job at the index whatever its handle: the threaded
    // client keeps the handles of the jobs the real device runs.
    void EndGeometryJobEntry(uint32_t index);
    // A constant stream (stride 8) for shader inputs a mesh lacks: kind 0
    // holds (0xFFFFFFFF, 0), kind 1 (0x00FF0000, 0x000000FF) per vertex.
    // Null when the device makes no vertex buffers.
    VertexBuffer* GetNullChannelBuffer(int kind, int vertexCount);
    // The back ends' destructors release the immediate-mode state and the
    // null-channel buffers, and the dynamic buffer, while they can still
    // delete them.
    void ReleaseSharedResources();
    void ReleaseDynamicVBO();

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParams; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParams; }
    GfxDeviceStats& GetFrameStats() { return m_FrameStats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForcedCullMode() const { return m_ForcedCullMode; }
    int GetStencilRefBits() const { return m_StencilRefBits; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    GfxRendererType GetRendererType() const { return m_RendererType; }
    int GetDeviceHint() const { return m_DeviceHint; }
    // The back end's own value, which a threaded client copies from the
    // device it wraps; nothing reads it.
    int GetBackEndValue() const { return m_BackEndValue; }
    const ImmediateModeState& GetImmediateState() const { return *m_Immediate; }
    const BuiltinMatrixBindings& GetStageMatrixBindings(ShaderType stage) const
    {
        return *m_StageMatrixBindings[stage];
    }

    static constexpr int kNullChannelKindCount = 2;
    static constexpr uint32_t kNullChannelStride = 8;

protected:
    BuiltinShaderParamValues m_BuiltinParams;
    GfxDeviceStats m_FrameStats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_IsThreadable = false;
    VertexBuffer* m_NullChannelBuffers[kNullChannelKindCount] = {};
    const BuiltinMatrixBindings* m_StageMatrixBindings[kShaderTypeCount];
    BuiltinMatrixBindings m_DefaultMatrixBindings;
    float m_GlobalDepthBias = 0;
    float m_GlobalSlopeDepthBias = 0;
    int32_t m_StencilRefBits = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    int32_t m_ForcedCullMode = -1;
    GfxRendererType m_RendererType = kGfxRendererClientOnly;
    int32_t m_DeviceHint = 0;
    int32_t m_BackEndValue = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    std::unique_ptr<ImmediateModeState> m_Immediate;
    std::unique_ptr<DynamicVBO> m_DynamicVBO;
    std::unique_ptr<GeometryJobList> m_GeometryJobs;
    GfxBufferLink m_IndexBufferList;
    GfxBufferLink m_VertexBufferList;

private:
    uint64_t m_SerialNumber;

    bool OpenImmediateWrite();
    void FlushImmediate();
    IndexBuffer* GetImmediateQuadIndices();

    static void LinkBuffer(GfxBufferLink& head, GfxBufferLink& link);
    static void UnlinkBuffer(GfxBufferLink& link);
    template<class Buffer, class Visit>
    static void ForEachBuffer(GfxBufferLink& head, Visit visit);
};

// The OpenGL ES and Metal devices: shader passes bind their programs through
// SetShadersThreadable, and SetShadersMainThread is refused.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice();
    ~GfxThreadableDevice() override;

    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const Lumacode::PropertySheet* materialSheet) final;

    // Run by device creation once the device is published (onWorkerThread
    // false), and again by a threaded device's worker on its own thread once
    // that thread holds the device's context (true).
    virtual void OnDeviceCreated(bool /*onWorkerThread*/) {}
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const parameters[kShaderTypeCount],
                                      const GpuProgramConstantData* const constantData[kShaderTypeCount]) = 0;
};

// Kinds of the engine's graphics resources that a back end has made again
// after its context was lost or replaced. The texture and shader layers,
// which the device cannot call, install how their objects come back; a kind
// without a reloader is skipped.
enum GraphicsResourceKind : uint32_t
{
    // The back buffer becomes the target and every render texture releases its surfaces.
    kGraphicsResourceRenderTextures = 1,
    kGraphicsResourceShaders = 2,
    kGraphicsResourceTextures = 4,
    kGraphicsResourceAll = 7,
};
using GraphicsResourceReloader = void (*)();
// Null removes the kind's reloader.
void SetGraphicsResourceReloader(GraphicsResourceKind kind, GraphicsResourceReloader reloader);
// Runs the reloaders of the kinds in the mask: textures, then shaders, then
// render textures.
void ReloadGraphicsResources(uint32_t kindMask);

// Clears the current target within the viewport by drawing a quad: the
// built-in clear shader's pass for the clear flags writes what they name.
// The shader layer, which has that shader, installs how; until then (and
// without the shader) nothing is drawn. True when the quad was drawn.
using ClearWithQuadFunction = bool (*)(uint32_t clearFlags, const float color[4]);
// Null removes it.
void SetClearWithQuadFunction(ClearWithQuadFunction function);
bool ClearWithQuad(uint32_t clearFlags, const float color[4]);

// Hands the surfaces' pending load and store actions to the setup and clears
// them, so that they apply to this binding only.
void TakePendingActions(RenderTargetSetup& setup);
// Binds colour surfaces and a depth surface as they are (no back-buffer
// fallback), handing over and clearing each surface's pending load and store
// actions. Flags are the device's setup flags.
void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                      int mipLevel, int cubeFace, int flags);

// Turns a bottom-origin rectangle into a top-origin one in place, clamped to
// the target's edge.
void FlipRectY(RectInt& rect, int targetHeight);

// Opens a frame on the device unless one is open; began tells whether this
// call opened it, for the caller to end it. False when the device cannot
// draw now, with the frame this call opened closed again.
bool BeginFrameIfNone(GfxDevice& device, bool& began);

template<class Buffer, class Visit>
void GfxDevice::ForEachBuffer(GfxBufferLink& head, Visit visit)
{
    for (GfxBufferLink* link = head.next; link != &head;)
    {
        GfxBufferLink* next = link->next;
        visit(static_cast<Buffer*>(link->owner));
        link = next;
    }
}
