/*
 * Lets engine code issue graphics operations on one thread while another may perform them.
 * m_RecordCommands says whether an operation is written or passed to GetRealDevice(), and
 * m_CurrentStream with m_CurrentContext says where written ones go. The inline state getters read
 * member copies such as m_World, m_Viewport and m_ScissorState, so they answer without asking the
 * worker. CreateRealDevice comes before rendering on a real device. BeginRecording pairs with
 * EndRecording and MakeContextCurrent with ReleaseContext, and both pairs change where operations
 * go.
 */
#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"

#include <cstdint>
#include <memory>

// Forward declarations are enough because the header holds these types only through pointers,
// references and unique_ptr. Code that creates, destroys or calls into the objects needs the full
// definitions.
class CommandStreamBuffer;
class GfxDeviceWorker;
class NullGfxDevice;

// The device the engine talks to when rendering runs on a thread of its own.
// It stands in front of a real device and, for every operation, writes a
// command for the graphics worker, answers from state it keeps itself, or
// calls the real device. It also records display lists: while one is
// recorded its operations are written into a stream of their own and played
// when the list is called.
//
// Modes: threaded (a worker thread performs the commands); direct (no worker
// thread: operations reach the real device at once, except while a list is
// recorded); handed over (threaded, but between the first MakeContextCurrent
// and the last ReleaseContext the calling thread drives the real device while
// the worker waits). A client made without a worker has no real device and
// serves recording only.
class GfxDeviceClient final : public GfxDevice
{
public:
    // Both parameters are bool, so the compiler accepts them in the wrong order without a word;
    // check the order at each call.
    GfxDeviceClient(bool threaded, bool withoutWorker);
    // Defined out of line because m_Worker and m_NoRealDevice are unique_ptr members of types that
    // are incomplete here. Their deleters need the complete types, so defaulting the destructor in
    // this header would not compile for users that lack them.
    ~GfxDeviceClient() override;

    // Has the worker make the real device (on its thread when runOnThread)
    // and wires the client to it; false when there is no real device.
    bool CreateRealDevice(GfxRendererType type, bool runOnThread);

    // Opens a display list: until EndRecording every operation is written
    // into the recording stream. One list is recorded at a time.
    virtual bool BeginRecording();
    // Closes the list and plays it once with the patch source (nothing ran
    // while it was recorded). The list is handed out unless something that
    // cannot be replayed was recorded.
    virtual bool EndRecording(GfxDisplayList** outList, const Lumacode::PropertySheet* patchSource);

    // Operations are written to a stream, not performed.
    bool IsSendingCommands() const { return m_RecordCommands; }
    // Narrower than IsSendingCommands(): in plain threaded mode commands are being written
    // although no list is open, so that one is true and this one false. While a list is open both
    // are true, even without a worker thread.
    bool IsRecordingDisplayList() const { return m_RecordingDepth > 0; }
    // Dereferences without a check, so a stream must have been selected first; the pointer starts
    // out null. Fetch the reference again after BeginRecording or EndRecording, since those move
    // writing to another stream and an old reference would still name the previous one.
    CommandStreamBuffer& GetCurrentStream() { return *m_CurrentStream; }
    // Has the same precondition as GetCurrentStream(). The context belongs with the current
    // stream, so take both at the same point instead of pairing one from before a recording with
    // one from inside it.
    ThreadedRecordingContext& GetCurrentContext() { return *m_CurrentContext; }
    // Null for a client made without one.
    GfxDeviceWorker* GetWorker() { return m_Worker.get(); }
    // What the client calls when it does not write commands: the real
    // device, or a null device for a client without one.
    GfxDevice& GetRealDevice() const;
    // The state a called display list leaves: its shader stages (when it set
    // shaders) and its stencil reference bits.
    void RestoreDisplayListState(const bool* shaderStageActive, int32_t stencilRefBits);

    void InvalidateState() override;
    // Both ownership calls do nothing here: they write no command and do not reach the real
    // device. Moving the real device between threads goes through MakeContextCurrent and
    // ReleaseContext instead.
    void AcquireThreadOwnership() override {}
    void ReleaseThreadOwnership() override {}
    void SetDeviceHint(int hint) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    // The four state kinds each have a map in this class, from the description to the client's own
    // record. The Set functions further down take the resulting pointers, not descriptions.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    // The reference value is passed beside the state instead of being part of it, so one state
    // object can be used with many reference values.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefBits(int bits) override;
    void SetSRGBWrite(bool enable) override;
    // Returns the client's copy, which may run ahead of the real device: a change still waiting in
    // the stream is already visible here.
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // Const for callers, yet m_WorldView and m_TransformDirty are mutable, which lets the product
    // be brought up to date when it is asked for rather than at each matrix change.
    const Matrix4x4f& GetWorldViewMatrix() const override;
    // The reference is to the member itself, so a later change of the world matrix shows through
    // it. Copy the matrix if the old value has to be put back afterwards.
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    // Not inline like its world and projection neighbours, because this class declares no view
    // matrix member of its own to return.
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetLODFade(float value) override;
    void SetNegativeScaleWinding(bool negative) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    // The unknown state reads as not enabled. A new client holds kScissorUnknown, -1, which
    // differs from kScissorEnabled, 1, so the result is false, just as it is after the scissor was
    // disabled.
    bool IsScissorEnabled() const override { return m_ScissorState == kScissorEnabled; }
    // Returns the kept rectangle whatever the scissor state is, so ask IsScissorEnabled() before
    // treating it as being in force.
    RectInt GetScissorRect() const override { return m_Scissor; }

    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(GfxTextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMap, int colorSpace) override;
    void SetShaderProperties(const ShaderPropertyBlock& properties) override;
    GpuProgram* CreateGpuProgram(const char* source, GpuProgramCreationOutput& output) override;
    // The array bounds are not enforced, since array parameters are plain pointers in C++. Both
    // arrays must have kShaderTypeCount entries, one for each stage.
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const Lumacode::PropertySheet* materialSheet) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override;

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                           uint32_t flags) override;
    // Opens a write that EndIndexBufferWrite closes for the same buffer. The size given here
    // bounds what may be written through the returned pointer, and the closing call gives the
    // number of bytes really filled: reserve 1024, fill 600, and close with 600.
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
    // Each pointer goes with the count beside it: streams holds streamCount entries and ranges
    // holds rangeCount, so one call can draw several ranges from the same buffers and declaration.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;

    void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobData* jobs, int count) override;
    // The chunk handle is a non-const reference, so the call can change the caller's variable; a
    // temporary cannot be passed.
    void ScheduleGeometryJobsWithDependency(GeometryJobFunc function, const GeometryJobData* jobs, int count,
                                            GfxPrimitiveType topology, DynamicVBOChunkHandle& chunk) override;
    void EndGeometryJob(uint32_t handle) override;
    void EndAllGeometryJobs() override;
    void AddStaticBatchStats(int primitives, int vertices, int objects) override;
    // Opens a batch that takes its meshes through DynamicBatchMesh and is closed by
    // EndDynamicBatching. maxVertices and maxIndices are fixed here, before any mesh is seen, so
    // they must cover the sum over the whole batch: three meshes of 100 vertices need at least
    // 300.
    void BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                              GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& vertexData, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                          uint32_t transformFlags) override;
    void EndDynamicBatching(uint32_t transformType) override;
    void DynamicBatchVertices(const DynamicBatchPiece* pieces, uint32_t pieceCount, const uint32_t* words,
                              size_t wordCount, size_t vertexCount, size_t indexCount) override;
    void DynamicBatchIndices(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                             const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color) override;
    void AddDynamicBatchStats(int primitives, int vertices, int objects) override;
    void AddSetPassCall() override;
    void ReleaseSharedMeshData(ThreadSharedObject* data) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;
    void ReleaseSharedData(ThreadSharedObject* data) override;
    GPUSkinningPoseBuffer* CreateGPUSkinningPoseBuffer() override;
    void DeleteGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer) override;
    void UpdateGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const GPUSkinningInfo& info) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(GfxTextureID texture, int width, int height, int depth, int samples,
                                                int dimension, RenderTextureFormat format, uint32_t flags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples, int dimension,
                                                DepthBufferFormat depthFormat, uint32_t flags) override;
    // Takes the pointer by reference so that the caller's variable can be changed. Other copies of
    // the same pointer are not updated with it, and DeallocRenderSurface, which takes its pointer
    // by value, cannot change the caller's variable at all.
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void ForgetActiveTargetContents() override;
    void ForgetSurfaceContents(RenderSurfaceBase* surface) override;
    // The index selects an entry of m_ActiveColor, which has kMaxColorRenderTargets slots, so the
    // valid range is 0 to kMaxColorRenderTargets - 1. An entry can be null.
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    // Starts at 1 although no surface has been set, so a count of 1 does not promise that colour
    // surface 0 is non-null.
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool IsRenderTargetSizeSupported(int width, int height) const override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, int a, int b) override;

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
    void GetTextureUploadSize(int a, int b, int c, int d, int e, int f, int& width, int& height) override;
    void SetTextureUploadData(int a, int b, int c, int d, const void* data, size_t dataSize, int last) override;

    bool IsRenderingEnabled() const override;
    void BeginFrame() override;
    void EndFrame() override;
    // Shares the path of PresentToScreen by passing a null record, so a change to presenting has
    // to be made there only and must keep handling null.
    void PresentFrame() override { PresentToScreen(nullptr); }
    // A default argument is chosen from the static type of the object, not from the override that
    // runs. A call through GfxDevice uses whatever default that class declares, so keep the two in
    // step.
    void PresentToScreen(const GfxPresentRecord* record = nullptr) override;
    void FinishRendering() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void FinishAndWaitForGPU() override;
    // Fence numbers let a caller wait for a point in the command order: take the number returned
    // here and hand it to WaitOnCPUFence later.
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    // Calls nest through m_HandOverCount. After two of these and one ReleaseContext the count is 1
    // and the caller still drives the real device; the second ReleaseContext brings it to 0 and
    // the worker takes over again. A missing release would keep the worker waiting.
    void MakeContextCurrent() override;
    void ReleaseContext() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    // Vertices given by ImmediateVertex belong between this call and ImmediateEnd.
    void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings) override;
    void ImmediateEnd() override;

    // The caller owns the output memory and must size it for the whole rectangle. At four bytes a
    // pixel, 640 by 480 needs 1,228,800 bytes.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& rect) override;
    void BeforeDrawCall() override;
    void SetActiveContext(void* context) override;

    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void AfterEndFrame() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    void SetTextureLabel(GfxTextureID texture, const char* name) override;
    void SetRenderSurfaceLabel(RenderSurfaceBase* surface, const char* name) override;
    void SetIndexBufferLabel(IndexBuffer* buffer, const char* name) override;
    void SetVertexBufferLabel(VertexBuffer* buffer, const char* name) override;
    void SetComputeProgramLabel(ComputeProgram* program, const char* name) override;

    void RecreateDeviceResources() override {}
    void BeforePluginEvent() override;
    RenderTextureFormat GetDefaultRenderTextureFormat() const override;
    RenderTextureFormat GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeDevice() override;
    intptr_t GetNativeTextureName(GfxTextureID texture) override;
    void IssuePluginEvent(int eventID) override;
    void IssuePluginEventWithCallback(void (*callback)(void*), void* userData) override;

    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, GfxTextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size) override;
    // Takes the pointer by reference, as DestroyRenderSurface does, so the caller's variable can
    // be changed by the call.
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramResourceLists& lists,
                                        std::vector<ComputeUniformBlock>& blocks,
                                        std::vector<ComputeSamplerEntry>& samplers, bool merge) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** buffers) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    // buffers, sizes, offsets and bindPoints are parallel arrays of count entries, while data is
    // one block that the offsets point into. An entry moved in one array has to move in all of
    // them.
    void UpdateComputeResources(int count, ComputeConstantBuffer** buffers, uint32_t dirtyMask, const uint8_t* data,
                                const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindPoints) override;
    void SetComputeResources(const ComputeShaderResources& resources) override;
    void SetComputeProgramResourceHint(ComputeProgram* program) override;
    void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;

    void SetStereoTarget(int eye) override;
    void ExternalModuleEventA(int value) override;
    void ExternalModuleEventB(int value) override;
    void ExternalModuleEventC(int value) override;
    bool SupportsThreadedRendering() const override;
    // Reports a stored fact about the real device, not about this object, so it can be false for a
    // client that does use a worker thread. It is false until a device is attached.
    bool IsThreadedClient() const override { return m_RealIsThreadedClient; }
    void* GetNativeResourceHandle(int resource) override;
    DynamicVBO* CreateDynamicVBO() override;

    // The most compute constant buffers the direct paths translate at once.
    static constexpr int kMaxComputeConstantBuffers = 16;

private:
    // Three values rather than a bool, so that a scissor state nobody has set yet can be told
    // apart from one that was switched off.
    enum ScissorState
    {
        kScissorUnknown = -1,
        kScissorDisabled = 0,
        kScissorEnabled = 1,
    };
    // Bits of m_TransformDirty.
    enum
    {
        // Each change has a bit of its own so that they can be combined: 1 | 2 | 4 gives 7, the
        // value of kAllTransformsChanged. A new bit would have to be the next power of two, 8, and
        // be added to that mask. The world-view product depends on the first two bits, 1 | 2 = 3,
        // and not on the projection.
        kWorldChanged = 1,
        kViewChanged = 2,
        kProjectionChanged = 4,
        kAllTransformsChanged = 7,
    };

    // The worker thread performs the commands written to the main ring:
    // threaded and not handed over. Synchronous commands and those that
    // must reach the GPU at once rather than a recording test this.
    bool SendsToWorker() const { return m_Threaded && m_HandOverCount == 0; }
    // m_RecordCommands is a stored answer, so it has to be refreshed whenever the threading mode,
    // m_RecordingDepth or m_HandOverCount changes. Commands are written while SendsToWorker()
    // holds or a list is open: direct mode with a list open gives true, and a handed-over client
    // without one gives false.
    void UpdateRecordFlag();
    void Submit();
    // Writes a synchronous command's id to the main ring; WaitForWorker
    // publishes it and returns once the worker has performed it.
    CommandStreamBuffer& BeginSynchronousCommand(GfxCommand command);
    // Must follow BeginSynchronousCommand, with the command's arguments written in between.
    // Because it blocks until the command is done, such a command may carry pointers to the
    // caller's local variables; an ordinary queued command may not, as the caller can return
    // first.
    void WaitForWorker();
    void AttachRealDevice(GfxDevice* device);
    // For operations that cannot be replayed. It affects whether EndRecording hands the list out,
    // not the single playback that EndRecording does.
    void MarkRecordingInvalid();
    // One body for the state kinds: the caller supplies the map to use, the command to write and a
    // callable that creates the state on the real device. Record is not deducible from the
    // arguments and has to be named at the call, as in CreateState<ClientDeviceBlendState>(...).
    template<class Record, class Description, class Map, class RealCreate>
    Record* CreateState(Map& map, const Description& description, GfxCommand command, RealCreate realCreate);
    ThreadedRenderSurface* NewRenderSurface(bool color);
    void FreeRenderSurface(ThreadedRenderSurface* surface);
    // Returns a new setup by value and takes the original as const, so the caller's setup keeps
    // naming the client's surfaces while the result is meant for the real device.
    RenderTargetSetup RealRenderTargetSetup(const RenderTargetSetup& setup);
    // The object arrives as an untyped pointer so that one function can serve textures, surfaces,
    // buffers and programs. The command is then the only thing that tells the kind, and it must
    // match the object passed.
    void WriteLabel(GfxCommand command, const void* object, const char* name);
    // These buffer templates are shared by index and vertex buffers, with Buffer deduced from the
    // pointer. Their bodies are not in the header, so they can be instantiated only where the
    // definitions are visible.
    template<class Buffer>
    void* BeginBufferWrite(Buffer* buffer, size_t offset, size_t size);
    template<class Buffer>
    void EndBufferWrite(Buffer* buffer, size_t bytesWritten, GfxCommand command);
    template<class Buffer>
    void UpdateBuffer(Buffer* buffer, GfxBufferUsage usage, size_t size, const void* data, uint32_t flags,
                      GfxCommand command);
    void WriteGeometryJobs(GfxCommand command, GeometryJobFunc function, const GeometryJobData* jobs, int count);
    void WriteShaders(GpuProgram* const programs[kShaderTypeCount],
                      const GpuProgramParameters* const parameters[kShaderTypeCount], const uint32_t sizes[],
                      const Lumacode::PropertySheet* materialSheet);

    std::unique_ptr<GfxDeviceWorker> m_Worker;
    // Null until a real device exists, and it stays null for a client made without a worker.
    // GetRealDevice() returns a reference, so it needs m_NoRealDevice for that case; reading this
    // pointer directly needs a null check.
    GfxDevice* m_RealDevice = nullptr;
    // Takes what reaches a client made without a worker outside a recording.
    mutable std::unique_ptr<NullGfxDevice> m_NoRealDevice;
    bool m_Threaded = false;
    bool m_RecordCommands = false;
    int m_RecordingDepth = 0;
    // Does not own the stream. It has to be switched together with m_CurrentContext, or commands
    // would be written to one stream with the bookkeeping of the other.
    CommandStreamBuffer* m_CurrentStream = nullptr;
    // The main ring's context and the recording's.
    std::unique_ptr<ThreadedRecordingContext> m_Contexts[2];
    ThreadedRecordingContext* m_CurrentContext = nullptr;

    // Each kind has its own map because the description is the key and the four descriptions are
    // different types.
    ClientDeviceStateMap<GfxBlendState, ClientDeviceBlendState> m_BlendStates;
    ClientDeviceStateMap<GfxDepthState, ClientDeviceDepthState> m_DepthStates;
    ClientDeviceStateMap<GfxStencilState, ClientDeviceStencilState> m_StencilStates;
    ClientDeviceStateMap<GfxRasterState, ClientDeviceRasterState> m_RasterStates;
    std::unique_ptr<ThreadedVertexDeclarationCache> m_VertexDeclarations;

    Matrix4x4f m_World;
    // Derived from the world and view matrices, so it can be out of date while either of their
    // bits is set in m_TransformDirty. Read it through GetWorldViewMatrix(), not directly.
    mutable Matrix4x4f m_WorldView;
    Matrix4x4f m_Projection;
    // Starts with every bit set, so nothing derived from the matrices counts as current before it
    // has first been worked out.
    mutable uint32_t m_TransformDirty = kAllTransformsChanged;
    RectInt m_Viewport;
    RectInt m_Scissor;
    int m_ScissorState = kScissorUnknown;
    // Non-owning pointers that all start null. A surface that is destroyed while listed here would
    // leave a dangling entry, so the active targets must be kept in step with surface destruction.
    RenderSurfaceBase* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 1;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_PresentPending = false;
    uint32_t m_PresentCount = 0;
    uint32_t m_CPUFence = 0;
    // A count and not a flag, because hand-overs may nest; only 0 means that the worker performs
    // commands in threaded mode.
    int m_HandOverCount = 0;
    bool m_RandomWriteTargets = false;
    bool m_RealIsThreadedClient = false;
};
