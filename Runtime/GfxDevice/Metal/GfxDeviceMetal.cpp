/*
 * Implements the graphics device on Metal by recording requested state and sending it to the
 * encoder when a draw needs it. Setters for raster, depth and stencil state store a value and
 * raise a dirty flag. SetShadersThreadable lays out the constant block and lets the programs fill
 * it, and SetShaderProperties then overwrites single values in it. DrawBuffers picks a pipeline,
 * opens a pass if needed, writes the per-draw matrices and flushes what is dirty. What is recorded
 * as sent belongs to one encoder, so a new encoder makes it dirty again.
 */
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/Metal/MetalHost.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <algorithm>
#include <cstring>

namespace
{
// Indexed by the topology value, so the order is tied to GfxPrimitiveType. Values outside 0 to 5
// fall back to triangles in PrimitiveTypeMetal.
constexpr GpuKitPrimitiveType kPrimitiveTypes[] = {
    kGpuKitPrimitiveTriangle, kGpuKitPrimitiveTriangleStrip, kGpuKitPrimitiveTriangle,
    kGpuKitPrimitiveLine,     kGpuKitPrimitiveLineStrip,     kGpuKitPrimitivePoint,
};

// Quads are drawn as triangle lists of the same index count: the index
// buffers of quads hold two triangles per quad.
GpuKitPrimitiveType PrimitiveTypeMetal(GfxPrimitiveType topology)
{
    return topology >= 0 && topology < int(std::size(kPrimitiveTypes)) ? kPrimitiveTypes[topology]
                                                                       : kGpuKitPrimitiveTriangle;
}

RenderSurfaceMetal* AsSurfaceMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// Turns an object's address into its identity within a cache key; objects with equal contents at
// different addresses therefore give different keys. A key must not outlive the object, since a
// later one could be given the same address.
uint64_t AddressBytes(const void* object)
{
    return uint64_t(reinterpret_cast<uintptr_t>(object));
}

// Stages whose programs the Metal device binds: the vertex stage and those
// after it.
constexpr int kFirstProgramStage = kShaderVertex;
// Sixteen floats of 4 bytes.
constexpr int kMatrixBytes = 64;
} // namespace

GfxDeviceMetal::GfxDeviceMetal(GpuKitDevice& metalDevice) : m_State(*this, metalDevice)
{
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    // The base class's back-buffer pointers lead to records inside m_State. They live as long as
    // the device and must not be freed like surfaces made on request, which is why
    // DestroyRenderSurface passes them over.
    m_BackBufferColor = &m_State.backBufferColor;
    m_BackBufferDepth = &m_State.backBufferDepth;
    m_State.constantBuffers.AdvanceConstBufferRing(m_State, true);
    InvalidateState();
    ResetFrameStats();
    m_RendererType = kGfxRendererMetal;
    m_IsThreadable = true;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0;
    m_DeviceHint = -1;
    m_BackEndValue = 2;
    m_UserBackfaceMode = false;
    // Stands in for vertex inputs that the mesh has no channel for: such an input reads (1, 1, 1,
    // 1). BindStreams binds it when the pipeline key asks for default attributes.
    const float ones[4] = {1, 1, 1, 1};
    m_DefaultAttributes = CreateMetalBuffer(m_State, ones, sizeof(ones));
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    EndAllGeometryJobs();
    ReleaseSharedResources();
    ReleaseDynamicVBO();
    // m_State itself is destroyed only after this body. The declarations go before the state
    // objects because they take their pipelines along, which needs the pipeline cache still filled
    // and alive.
    m_State.vertexDeclarations.Clear();
    m_State.constantBuffers.Release();
    m_State.samplers.clear();
    m_State.stateObjects.Clear();
}

// Drops the record of what the encoder has been given, so the next draw sends it all again. The
// requested state, such as m_Raster or m_Depth, is kept; only the knowledge that it was sent is
// lost.
void GfxDeviceMetal::ForgetEncoderState()
{
    m_RasterDirty = m_DepthStencilDirty = m_TexturesDirty = true;
    for (int i = 0; i < kStreamCount; ++i)
    {
        m_StreamBuffers[i].Reset();
        // No stream has a negative byte offset, so -1 cannot match in BindStreams and the next
        // bind is sent.
        m_StreamOffsets[i] = -1;
    }
    m_CurrentPipeline.Reset();
}

void GfxDeviceMetal::InvalidateState()
{
    ForgetEncoderState();
    // The next SetStencilState applies its reference even when it repeats
    // the one from before.
    m_StencilRef = -1;
}

// A pending pass can be cleared for free by its load actions, which Metal applies only when a pass
// begins. Once the pass has begun or ended, the clear has to be drawn instead.
void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (m_State.passState == kPassPendingMetal)
        BeginRenderPassMetal(m_State, clearFlags, color, stencil, depth);
    else
        ClearWithQuad(clearFlags, color);
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    // Both flags are needed: the value decides the front-face winding in ApplyRaster and is part
    // of the depth-stencil key in ApplyDepthStencil.
    m_RasterDirty = m_DepthStencilDirty = true;
}

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return m_State.stateObjects.CreateBlendState(state);
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return m_State.stateObjects.CreateDepthState(state);
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return m_State.stateObjects.CreateStencilState(state);
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return m_State.stateObjects.CreateRasterState(state);
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Records are compared by address, not by content. Setting the same record again costs nothing
    // at the next draw.
    if (state == m_Raster)
        return;
    m_Raster = state;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_Depth)
        return;
    m_Depth = state;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is sent together with the depth-stencil state, so a change of either one
    // marks both for sending.
    if (state == m_Stencil && stencilRef == m_StencilRef)
        return;
    m_Stencil = state;
    m_StencilRef = stencilRef;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForcedCullMode)
        return;
    m_ForcedCullMode = cullMode;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire == m_Wireframe)
        return;
    m_Wireframe = wire;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_MatrixDirty |= 1;
}

void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.SetMatrixParam(kShaderMatView, matrix);
    // Bit 1 stands for a changed world matrix and bit 2 for a changed view; 3 sets both, because
    // the world matrix is reset below. GetWorldViewMatrix recomputes when either bit is set.
    m_MatrixDirty |= 3;
    // Uses the projection held at this moment, so a new projection has to be set before the view
    // to be part of this product.
    MultiplyMatrices4x4(m_BuiltinParams.GetMatrixParam(kShaderMatProj), matrix,
                        m_BuiltinParams.GetWritableMatrixParam(kShaderMatViewProj));
    // Setting the view discards the world matrix, so callers set the world after the view.
    m_World.SetIdentity();
}

void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // The caller's matrix is kept unchanged, while the shader parameter gets a copy converted to
    // the device's conventions. GetDeviceProjectionMatrix returns the converted one, and that is
    // what the per-draw matrices are built from.
    m_Projection = matrix;
    Matrix4x4f& device = m_BuiltinParams.GetWritableMatrixParam(kShaderMatProj);
    device = matrix;
    CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesOpenGLTextureCoords ? 1 : 0,
                                    m_InvertProjectionMatrix);
}

const Matrix4x4f& GfxDeviceMetal::GetWorldViewMatrix() const
{
    // The product is cached and made on demand, which is why a const method writes m_WorldView and
    // the dirty bits. Several world changes between two draws cost one multiplication.
    if ((m_MatrixDirty & 3) != 0)
    {
        MultiplyMatrices4x4(GetViewMatrix(), m_World, m_WorldView);
        m_MatrixDirty &= ~3u;
    }
    return m_WorldView;
}

const Matrix4x4f& GfxDeviceMetal::GetViewMatrix() const
{
    return m_BuiltinParams.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceMetal::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParams.GetMatrixParam(kShaderMatProj);
}

void GfxDeviceMetal::SetNegativeScaleWinding(bool negative)
{
    if (negative == m_NegativeScale)
        return;
    m_NegativeScale = negative;
    m_RasterDirty = true;
}

bool GfxDeviceMetal::TargetIsBackBuffer() const
{
    // False as well once EndRenderPassMetal has forgotten colour target 0, so rectangles set
    // between passes are not flipped until a target is set again.
    const RenderSurfaceMetal* color = AsSurfaceMetal(m_State.currentTarget.color[0]);
    return color != nullptr && color->backBuffer;
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    // The caller's rectangle is stored as given, and only the copy sent to Metal is flipped. The
    // flip applies to the back buffer alone; render textures take the rectangle unchanged.
    m_Viewport = rect;
    RectInt metal = rect;
    if (TargetIsBackBuffer())
        FlipRectY(metal, m_State.currentTarget.color[0]->height);
    SetViewportMetal(m_State, metal);
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    // Kept and flipped in the same way as the viewport.
    m_Scissor = rect;
    RectInt metal = rect;
    if (TargetIsBackBuffer())
        FlipRectY(metal, m_State.currentTarget.color[0]->height);
    SetScissorMetal(m_State, metal);
}

void GfxDeviceMetal::DisableScissor()
{
    ResetScissorMetal(m_State);
}

void GfxDeviceMetal::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    SetTexturesMetal(m_State, stage, count, bindings);
}

void GfxDeviceMetal::SetTextureParams(GfxTextureID texture, int, int filter, int wrap, int anisoLevel, float,
                                      bool hasMipMap, int)
{
    SetTextureSamplingMetal(m_State, texture, filter, wrap, anisoLevel, hasMipMap);
}

// Writes the block's values straight into the constant regions that SetShadersThreadable reserved,
// so it has to run after that call and before the draw that uses them. Each property is looked up
// by name in every active stage, and a stage that does not know the name ignores it.
void GfxDeviceMetal::SetShaderProperties(const ShaderPropertyBlock& properties)
{
    const dynamic_array<uint32_t>& words = properties.GetValues();
    for (int stage = kFirstProgramStage; stage < kShaderTypeCount; ++stage)
    {
        const GpuProgramParameters* parameters = m_Parameters[stage];
        if (m_Programs[stage] == nullptr || parameters == nullptr)
            continue;
        const ShaderType shaderStage = ShaderType(stage);
        uint8_t* region = m_State.constantBuffers.GetStageRegion(shaderStage);
        const size_t regionSize = size_t(m_State.constantBuffers.GetStageRegionSize(shaderStage));
        // Bytes left in the region from an offset on: in a region of 256 bytes, offset 240 leaves
        // 16, while a negative offset or one past the end leaves 0. The write functions get this
        // as their limit.
        const auto room = [regionSize](int32_t offset) {
            return offset >= 0 && size_t(offset) <= regionSize ? regionSize - size_t(offset) : 0;
        };
        for (const ShaderPropertyBlock::Property& property : properties.GetProperties())
        {
            // A block may describe more words than it holds: such a property is skipped.
            const size_t needed = property.textureDimension != 0 ? 1 : property.rows == 4 ? 16 : property.cols;
            // The offset is checked against the size before the subtraction, which is unsigned and
            // would otherwise wrap. A four-component vector at offset 8 needs words 8 to 11, so it
            // passes only if the block holds at least 12 words.
            if (property.offset < 0 || needed == 0 || size_t(property.offset) > words.size() ||
                words.size() - size_t(property.offset) < needed)
                continue;
            const uint32_t* value = words.data() + property.offset;
            if (property.textureDimension != 0)
            {
                if (const auto* texture = parameters->FindTextureParam(property.name, property.textureDimension))
                {
                    // The property's word is the texture ID; the unit and sampler come from the
                    // program, so the same property can land on different units in different
                    // stages.
                    const GfxTextureBinding binding{int32_t(value[0]), texture->unit, texture->sampler};
                    SetTextures(shaderStage, 1, &binding);
                }
                continue;
            }
            // Only the first constant buffer lives in the stage's region.
            int constantBuffer = -1;
            const GpuProgramParameters::ValueParameter* param =
                parameters->FindValueParam(property.name, &constantBuffer);
            if (param == nullptr || constantBuffer != 0 || region == nullptr)
                continue;
            if (property.rows == 4 && property.cols == 4)
            {
                float elements[16];
                // Copied rather than cast, because the block stores untyped 32-bit words.
                std::memcpy(elements, value, sizeof(elements));
                // Float matrices as floats, the others as halves.
                const int type = param->backEndValue == kConstantFloatMetal ? kConstantFloatMetal : kConstantHalfMetal;
                WriteConstantMatrixMetal(region + std::max(param->index, 0), room(param->index), type, elements);
            }
            else if (property.rows == 1)
            {
                // A four-component property gives all four; any other gives (x, 0, 0, 0).
                float components[4] = {};
                std::memcpy(components, value, (property.cols == 4 ? 4 : 1) * sizeof(float));
                // Properties store bools as 32-bit integers, unlike a program's own constants.
                const int type = param->backEndValue == kConstantBoolMetal ? kConstantIntMetal : param->backEndValue;
                // A negative index is raised to 0 for the pointer, but its room is 0, so the
                // pointer stays inside the region while the limit allows no bytes.
                WriteConstantVectorMetal(region + std::max(param->index, 0), room(param->index), type, param->columns,
                                         components);
            }
        }
    }
}

GpuProgram* GfxDeviceMetal::CreateGpuProgram(const char* source, GpuProgramCreationOutput& output)
{
    // The first eight characters of the source decide: metal_vs and metal_fs mark Metal programs.
    // Any other source, and a null one, goes to the base class.
    if (source != nullptr && (std::strncmp(source, "metal_vs", 8) == 0 || std::strncmp(source, "metal_fs", 8) == 0))
        return GpuProgramMetal::Create(*m_State.metalDevice, source, this, &m_State.constantBuffers);
    return GfxDevice::CreateGpuProgram(source, output);
}

// Prepares programs and constants for the next draws in three steps: reserve a region per stage,
// align the whole block, then let each program write its values. The steps cannot be interleaved,
// since the block's size is known only after the last reservation.
void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                          const GpuProgramParameters* const parameters[kShaderTypeCount],
                                          const GpuProgramConstantData* const constantData[kShaderTypeCount])
{
    BeginEncoding();
    ConstBufferRingMetal& ring = m_State.constantBuffers;
    ring.BeginConstantBlock();
    for (int stage = kFirstProgramStage; stage < kShaderTypeCount; ++stage)
    {
        // A program that is null or not a Metal one becomes null here, and the stage then counts
        // as inactive.
        m_Programs[stage] = dynamic_cast<GpuProgramMetal*>(programs[stage]);
        m_Parameters[stage] = parameters[stage];
        // Only the first constant buffer gets a region in the shared block, which is why
        // SetShaderProperties accepts no other buffer index.
        if (m_Programs[stage] != nullptr && m_Parameters[stage] != nullptr &&
            !m_Parameters[stage]->GetConstantBuffers().empty())
            ring.ReserveStageRegion(ShaderType(stage), m_Parameters[stage]->GetConstantBuffers().front().size);
    }
    // Remembered so that DrawBuffers skips its draws instead of using constants that have no
    // place. The next call that succeeds clears it.
    m_ConstantsUnusable = !ring.AlignConstantBlock(m_State);
    if (m_ConstantsUnusable)
        return;
    for (int stage = kFirstProgramStage; stage < kShaderTypeCount; ++stage)
    {
        if (m_Programs[stage] != nullptr && m_Parameters[stage] != nullptr && constantData[stage] != nullptr)
            m_Programs[stage]->ApplyGpuProgram(*m_Parameters[stage], *constantData[stage]);
    }
}

bool GfxDeviceMetal::IsShaderActive(ShaderType stage) const
{
    return stage >= 0 && stage < kShaderTypeCount && m_Programs[stage] != nullptr;
}

void GfxDeviceMetal::DestroySubProgram(ShaderSubProgram* subProgram)
{
    delete subProgram;
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Pipelines are keyed by the program's address, so they must be forgotten before the delete: a
    // new program at the same address would otherwise match the old entries. A program of another
    // kind casts to null.
    m_State.stateObjects.ForgetPipelinesOf(dynamic_cast<GpuProgramMetal*>(program));
    // The same program may be set in several stages, so all are checked. The matrix bindings may
    // point into the parameters dropped here, so they go back to the default ones.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (m_Programs[stage] != program)
            continue;
        m_Programs[stage] = nullptr;
        m_Parameters[stage] = nullptr;
        m_StageMatrixBindings[stage] = &m_DefaultMatrixBindings;
    }
    delete program;
}

IndexBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    return CreateIndexBufferMetal(*this);
}

void GfxDeviceMetal::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                                       uint32_t flags)
{
    UpdateIndexBufferMetal(m_State, buffer, usage, size, data, flags);
}

void* GfxDeviceMetal::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    return BeginIndexBufferWriteMetal(m_State, buffer, offset, size);
}

void GfxDeviceMetal::DeleteIndexBuffer(IndexBuffer* buffer)
{
    DeleteIndexBufferMetal(*this, buffer);
}

VertexBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    return CreateVertexBufferMetal(*this);
}

void GfxDeviceMetal::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                                        uint32_t flags)
{
    UpdateVertexBufferMetal(m_State, buffer, usage, size, data, flags);
}

void* GfxDeviceMetal::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    return BeginVertexBufferWriteMetal(m_State, buffer, offset, size);
}

void GfxDeviceMetal::DeleteVertexBuffer(VertexBuffer* buffer)
{
    DeleteVertexBufferMetal(*this, buffer);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_State.vertexDeclarations.GetVertexDeclaration(layout);
}

// Gathers what a pipeline depends on: programs, vertex layout, blend state and target formats. It
// reads the current target, so the target has to be set before the draw. An attachment without a
// texture counts as format 0.
PipelineKeyMetal GfxDeviceMetal::MakePipelineKey(const VertexStreamSource* streams, int streamCount,
                                                 const VertexDeclarationMetal& declaration,
                                                 const VertexChannelBindings& bindings) const
{
    PipelineKeyMetal key;
    key.vertexProgram = AddressBytes(m_Programs[kShaderVertex]);
    key.fragmentProgram = AddressBytes(m_Programs[kShaderFragment]);
    key.declaration = AddressBytes(&declaration);
    key.blendState = AddressBytes(m_Blend);
    key.channels = bindings;
    for (int i = 0; i < std::min(streamCount, kStreamCount); ++i)
        key.streamStrides[i] = uint8_t(streams[i].stride);
    const RenderTargetSetup& target = m_State.currentTarget;
    const int colorCount = std::clamp(target.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceMetal* color = AsSurfaceMetal(target.color[i]);
        key.colorFormats[i] = color != nullptr && color->texture ? uint64_t(color->texture->GetPixelFormat()) : 0;
    }
    if (const RenderSurfaceMetal* depth = AsSurfaceMetal(target.depth))
    {
        key.depthFormat = depth->texture ? uint64_t(depth->texture->GetPixelFormat()) : 0;
        key.stencilFormat = depth->secondTexture ? uint64_t(depth->secondTexture->GetPixelFormat()) : 0;
        // Stencil counts only when the surface has a stencil texture and is not flagged as having
        // no texture.
        key.hasStencil = (depth->flags & kSurfaceFlagNoTextureMetal) == 0 && depth->secondTexture ? 1 : 0;
    }
    // A depth-only target takes the depth surface's samples.
    const RenderSurfaceMetal* sampled =
        target.color[0] != nullptr ? AsSurfaceMetal(target.color[0]) : AsSurfaceMetal(target.depth);
    // Never less than 1, so a surface recorded with 0 samples and a target without surfaces both
    // count as single-sampled.
    key.sampleCount = uint32_t(std::max(sampled != nullptr ? sampled->samples : 1, 1));
    key.depthWrite = m_Depth != nullptr ? m_Depth->sourceState.depthWrite : 0;
    const VertexChannelLayout& layout = declaration.GetLayout();
    // Looks for inputs the program reads but the mesh cannot feed. The mask has one bit per input:
    // with mask 0x28, input 5 gives 0x28 >> 5 & 1 = 1 and is read, while input 4 gives 0. One
    // unfed input is enough to require the default attributes.
    for (int input = kFirstGenericVertexInput; input < kVertexInputCount; ++input)
    {
        if ((bindings.inputMask >> input & 1) == 0)
            continue;
        const int channel = bindings.sourceChannel[input];
        if (channel < 0 || channel >= kShaderChannelCount || layout.channels[channel].dimension == 0)
            key.needsDefaultAttributes = 1;
    }
    return key;
}

// Makes sure a pass is open and that the recorded bindings belong to its encoder. A fresh Metal
// encoder starts with nothing bound, so keeping the old records would make later draws skip
// bindings they need. With an unchanged encoder this costs one comparison.
void GfxDeviceMetal::BeginEncoding()
{
    EnsureRenderPassMetal(m_State);
    if (m_State.encoder == m_StateEncoder)
        return;
    ForgetEncoderState();
    m_StateEncoder = m_State.encoder;
}

// Depth and stencil are one object in Metal, so the two separate records are combined into one key
// and looked up together in the state object cache.
void GfxDeviceMetal::ApplyDepthStencil(GpuKitRenderCommandEncoder& encoder)
{
    m_DepthStencilDirty = false;
    DepthStencilKeyMetal key;
    key.depthState = AddressBytes(m_Depth);
    key.stencilState = AddressBytes(m_Stencil);
    key.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
    // Without a depth record the depth test is off, as the null record says.
    static const GfxDepthState kNoDepth{0, kFuncDisabled};
    encoder.SetDepthStencilState(
        m_State.stateObjects.GetDepthStencilState(m_State, key, m_Depth != nullptr ? &m_Depth->sourceState : &kNoDepth,
                                                  m_Stencil != nullptr ? &m_Stencil->sourceState : nullptr));
    // InvalidateState leaves -1 here, meaning no reference set yet; it is sent as 0.
    encoder.SetStencilReferenceValue(uint32_t(std::max(m_StencilRef, 0)));
}

// Needs a non-null m_Raster, which DrawBuffers checks. Until a raster state is set the dirty flag
// stays up, so the first one is sent at the draw after it.
void GfxDeviceMetal::ApplyRaster(GpuKitRenderCommandEncoder& encoder)
{
    m_RasterDirty = false;
    const GfxRasterState& raster = m_Raster->sourceState;
    // -1 means that no cull mode is forced and the record's own applies.
    const int cullMode = m_ForcedCullMode != -1 ? m_ForcedCullMode : raster.cullMode;
    // Each of the three flags flips the winding. With all of them false, the inner comparison
    // gives true, which differs from the false invert flag, so the winding is clockwise; setting
    // one flag makes it counter-clockwise, and setting two makes it clockwise again. With culling
    // off it stays clockwise.
    const bool counterClockwise =
        cullMode != kCullOff && ((m_NegativeScale == m_UserBackfaceMode) == m_InvertProjectionMatrix);
    encoder.SetCullMode(GetCullModeMetal(cullMode));
    encoder.SetFrontFacingWinding(counterClockwise ? kGpuKitWindingCounterClockwise : kGpuKitWindingClockwise);
    encoder.SetDepthBias(float(raster.depthBias) + m_GlobalDepthBias,
                         raster.slopeScaledDepthBias + m_GlobalSlopeDepthBias, 0);
    encoder.SetTriangleFillMode(m_Wireframe ? kGpuKitFillModeLines : kGpuKitFillModeFill);
}

// Replays the texture table kept in m_State into the current encoder, which has none of the
// bindings made on an earlier one.
void GfxDeviceMetal::BindDirtyTextures()
{
    m_TexturesDirty = false;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        for (int unit = 0; unit < kTextureUnitsMetal; ++unit)
        {
            const GfxTextureID texture = m_State.boundTextures[stage][unit];
            // 0 and -1 name no texture.
            if (texture != 0 && texture != -1)
                BindTextureMetal(m_State, ShaderType(stage), unit, unit, texture);
        }
    }
}

void GfxDeviceMetal::BindStreams(GpuKitRenderCommandEncoder& encoder, const VertexStreamSource* streams,
                                 int streamCount, uint32_t baseVertex, bool defaultAttributes)
{
    for (int i = 0; i < std::min(streamCount, kStreamCount); ++i)
    {
        const auto* vertices = static_cast<const VertexBufferMetal*>(streams[i].buffer);
        GpuKitBuffer* buffer = vertices != nullptr ? vertices->GetCurrentBuffer() : nullptr;
        // The base vertex is applied as a byte offset into the buffer, not in the draw call:
        // stride 32 and base vertex 100 give 3200. The 64-bit product cannot wrap as a 32-bit one
        // could.
        const int64_t offset = int64_t(streams[i].stride) * baseVertex;
        // A stream without a buffer is left alone, and one already bound at the same offset is not
        // sent again.
        if (buffer == nullptr || (buffer == m_StreamBuffers[i].Get() && offset == m_StreamOffsets[i]))
            continue;
        // Stream i sits in buffer slot i + 1. The default attribute stream below follows the same
        // rule.
        encoder.SetVertexBuffer(buffer, size_t(offset), uint32_t(i + 1));
        m_StreamBuffers[i] = GpuKitRef<GpuKitBuffer>(buffer);
        m_StreamOffsets[i] = offset;
    }
    if (defaultAttributes)
        encoder.SetVertexBuffer(m_DefaultAttributes.Get(), 0, kDefaultAttributeStreamMetal + 1);
}

// Draws the ranges with one pipeline and one set of constants. Only the vertex buffer offsets and
// the draw arguments change between ranges, so state that must differ needs a call of its own.
void GfxDeviceMetal::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 const VertexChannelBindings& bindings)
{
    if (declaration == nullptr || rangeCount <= 0 || m_ConstantsUnusable)
        return;
    const auto& layout = *static_cast<const VertexDeclarationMetal*>(declaration);
    // Built before BeforeDrawCall, from the programs, records and target set so far; opening the
    // pass changes none of these.
    const PipelineKeyMetal key = MakePipelineKey(streams, streamCount, layout, bindings);
    PipelineSourcesMetal sources;
    sources.vertexProgram = m_Programs[kShaderVertex];
    sources.fragmentProgram = m_Programs[kShaderFragment];
    sources.layout = &layout.GetLayout();
    sources.blend = m_Blend != nullptr ? &m_Blend->sourceState : nullptr;
    sources.colorCount = m_State.currentTarget.colorCount;
    GpuKitRenderPipelineState* pipeline = m_State.stateObjects.GetPipelineState(m_State, key, sources);
    // Has to come before the encoder is read and the dirty flags are tested: it may open a pass,
    // which replaces the encoder and raises those flags.
    BeforeDrawCall();
    GpuKitRenderCommandEncoder* encoder = m_State.encoder.Get();
    // No pass could begin: that was reported.
    if (encoder == nullptr)
        return;
    // After a change of encoder m_CurrentPipeline is empty, so the pipeline is sent again even if
    // the last draw used the same one.
    if (pipeline != m_CurrentPipeline.Get())
    {
        encoder->SetRenderPipelineState(pipeline);
        m_CurrentPipeline = GpuKitRef<GpuKitRenderPipelineState>(pipeline);
    }
    if (m_DepthStencilDirty)
        ApplyDepthStencil(*encoder);
    if (m_RasterDirty && m_Raster != nullptr)
        ApplyRaster(*encoder);
    if (m_TexturesDirty)
        BindDirtyTextures();

    const auto* indices = static_cast<const IndexBufferMetal*>(indexBuffer);
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // Streams are bound again only when the base vertex changes: ranges with base vertices 0,
        // 0 and 500 bind at the first and the third. A draw without streams binds nothing, default
        // attributes included.
        if ((i == 0 || range.baseVertex != ranges[i - 1].baseVertex) && streamCount > 0)
            BindStreams(*encoder, streams, streamCount, range.baseVertex, key.needsDefaultAttributes != 0);
        const GpuKitPrimitiveType primitive = PrimitiveTypeMetal(range.topology);
        // Indices are 16-bit and count from the range's base vertex, since that is already in the
        // stream offset. firstIndexByte is a byte position, not an index number.
        if (indices != nullptr)
            encoder->DrawIndexedPrimitives(primitive, range.indexCount, kGpuKitIndexUInt16, indices->GetCurrentBuffer(),
                                           range.firstIndexByte);
        else
            encoder->DrawPrimitives(primitive, range.firstVertex, range.vertexCount);
        m_FrameStats.AddDrawRange(range.topology, int32_t(indices != nullptr ? range.indexCount : range.vertexCount),
                                  int32_t(range.vertexCount));
    }
    // One batch per call, however many ranges it draws.
    ++m_FrameStats.counters.batches;
}

// Writes the built-in matrices that the stage's program asks for into its constant region. The
// index i names the matrix and the binding gives its byte offset; a negative offset means the
// program does not use it.
void GfxDeviceMetal::WritePerDrawMatrices(ShaderType stage)
{
    const BuiltinMatrixBindings& bindings = *m_StageMatrixBindings[stage];
    uint8_t* region = m_State.constantBuffers.GetStageRegion(stage);
    const int32_t regionSize = m_State.constantBuffers.GetStageRegionSize(stage);
    const Matrix4x4f& worldView = GetWorldViewMatrix();
    for (int i = 0; i < kBuiltinPerDrawMatrixCount; ++i)
    {
        const int32_t offset = bindings.matrices[i].index;
        // The whole matrix has to fit: in a region of 256 bytes the last accepted offset is 256 -
        // 64 = 192. In a region under 64 bytes the limit is negative, so every offset is refused.
        if (offset < 0 || region == nullptr || offset > regionSize - kMatrixBytes)
            continue;
        Matrix4x4f value;
        switch (i)
        {
        // The cases are, in order: world-view-projection, world-view, world, inverse world,
        // transposed world-view, and last the inverse transpose of world-view. The order must
        // match that of the per-draw matrix bindings.
        case 0: MultiplyMatrices4x4(GetDeviceProjectionMatrix(), worldView, value); break;
        case 1: value = worldView; break;
        case 2: value = m_World; break;
        // The affine inverse is valid only while the world matrix has no projective part.
        case 3: Matrix4x4f::InvertAffine(m_World, value); break;
        case 4: TransposeMatrix4x4(worldView, value); break;
        default:
        {
            Matrix4x4f inverse;
            Matrix4x4f::InvertAffine(worldView, inverse);
            TransposeMatrix4x4(inverse, value);
            break;
        }
        }
        std::memcpy(region + offset, value.m_Data, kMatrixBytes);
    }
}

// The last step before the draw is encoded: opens the pass, writes the matrices of each active
// stage, binds the stage regions and then commits the block.
void GfxDeviceMetal::BeforeDrawCall()
{
    GetWorldViewMatrix();
    BeginEncoding();
    ConstBufferRingMetal& ring = m_State.constantBuffers;
    for (int stage = kFirstProgramStage; stage < kShaderTypeCount; ++stage)
    {
        if (m_Programs[stage] == nullptr)
            continue;
        // Chosen anew for each draw, because the parameters belong to the programs set last. A
        // stage without parameters uses the default bindings.
        m_StageMatrixBindings[stage] =
            m_Parameters[stage] != nullptr ? &m_Parameters[stage]->GetPerDrawMatrices() : &m_DefaultMatrixBindings;
        WritePerDrawMatrices(ShaderType(stage));
        // The encoder is null when no pass could begin; DrawBuffers then gives up after this call.
        if (m_State.encoder)
            ring.BindStageRegion(ShaderType(stage), *m_State.encoder);
    }
    // Comes after the loop, when every active stage has written its matrices into the block.
    ring.CommitConstantBlock(m_State);
}

void GfxDeviceMetal::SetRenderTargets(const RenderTargetSetup& setup)
{
    SetRenderTargetsMetal(m_State, setup);
}

RenderSurfaceBase* GfxDeviceMetal::CreateRenderColorSurface(GfxTextureID texture, int width, int height, int,
                                                            int samples, int dimension, RenderTextureFormat format,
                                                            uint32_t flags)
{
    return CreateColorSurfaceMetal(m_State, texture, width, height, samples, dimension, format, flags);
}

RenderSurfaceBase* GfxDeviceMetal::CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples,
                                                            int dimension, DepthBufferFormat depthFormat,
                                                            uint32_t flags)
{
    return CreateDepthSurfaceMetal(m_State, texture, width, height, samples, dimension, depthFormat, flags);
}

void GfxDeviceMetal::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    RenderSurfaceMetal* metal = AsSurfaceMetal(surface);
    // Back-buffer records are part of m_State, not separately allocated, so they are neither
    // destroyed nor is the caller's pointer cleared.
    if (metal == nullptr || metal->backBuffer)
        return;
    DestroyRenderSurfaceMetal(m_State, metal);
    surface = nullptr;
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    ResolveColorSurfaceMetal(m_State, AsSurfaceMetal(source), AsSurfaceMetal(destination));
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceBase* surface)
{
    DiscardContentsMetal(AsSurfaceMetal(surface));
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    // An index out of range gives null, and so does index 0 after a pass has ended, because the
    // target is then forgotten.
    return index >= 0 && index < kMaxColorRenderTargets ? m_State.currentTarget.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool)
{
    return AllocRenderSurfaceMetal();
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    CopyRenderSurfaceDescMetal(*AsSurfaceMetal(destination), *static_cast<const RenderSurfaceMetal*>(source));
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    DeallocRenderSurfaceMetal(AsSurfaceMetal(surface));
}

void GfxDeviceMetal::RegisterNativeTexture(GfxTextureID texture, intptr_t nativeTexture)
{
    // The integer is the address of a texture object, not a name or number; GetNativeTextureName
    // hands one out in the same form.
    RegisterMetalTexture(m_State, texture, reinterpret_cast<GpuKitTexture*>(nativeTexture));
}

void GfxDeviceMetal::UnregisterNativeTexture(GfxTextureID texture)
{
    UnregisterMetalTexture(m_State, texture);
}

void GfxDeviceMetal::UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize,
                                     int width, int height, TextureFormat format, int mipCount, uint32_t,
                                     int colorSpace)
{
    // An empty image uploads nothing. The 0 after the data size is the face size, which only cube
    // uploads fill in, and the 1 is the depth.
    if (width != 0 && height != 0)
        UploadTextureMetal(m_State, texture, TextureKindMetal(dimension), format, data, dataSize, 0, width, height, 1,
                           mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTextureSubData2D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                            int x, int y, int width, int height, TextureFormat format, int colorSpace)
{
    UploadTextureSubData2DMetal(m_State, texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
}

void GfxDeviceMetal::UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int faceDataSize,
                                       int size, TextureFormat format, int mipCount, uint32_t, int colorSpace)
{
    // Faces are square, so size serves as both width and height. faceDataSize tells the upload how
    // many bytes belong to one face.
    UploadTextureMetal(m_State, texture, kTextureKindCubeMetal, format, data, dataSize, size_t(faceDataSize), size,
                       size, 1, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                     int depth, TextureFormat format, int mipCount, uint32_t)
{
    UploadTextureMetal(m_State, texture, kTextureKind3DMetal, format, data, dataSize, 0, width, height, depth, mipCount,
                       0);
}

void GfxDeviceMetal::DeleteTexture(GfxTextureID texture)
{
    DeleteTextureMetal(m_State, texture);
}

void GfxDeviceMetal::BeginFrame()
{
    BeginFrameMetal(m_State);
    m_InsideFrame = true;
}

void GfxDeviceMetal::PresentFrame()
{
    // The pass has to end first, because Metal does not accept the commit of a command buffer with
    // an open encoder.
    EndRenderPassMetal(m_State);
    GetMetalHost().PresentFrame();
    // The next frame records on another encoder, so nothing counts as already sent.
    InvalidateState();
}

bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    return CaptureScreenshotMetal(m_State, left, bottom, width, height, rgba32);
}

bool GfxDeviceMetal::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY)
{
    return ReadbackImageMetal(m_State, image, left, bottom, width, height, destX, destY);
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, const RectInt& rect)
{
    GrabIntoRenderTextureMetal(m_State, AsSurfaceMetal(color), rect);
}

void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetTextureLabel(GfxTextureID texture, const char* name)
{
    SetTextureLabelMetal(m_State, texture, name);
}

void GfxDeviceMetal::SetRenderSurfaceLabel(RenderSurfaceBase* surface, const char* name)
{
    SetRenderSurfaceLabelMetal(AsSurfaceMetal(surface), name);
}

void GfxDeviceMetal::SetIndexBufferLabel(IndexBuffer* buffer, const char* name)
{
    SetIndexBufferLabelMetal(buffer, name);
}

void GfxDeviceMetal::SetVertexBufferLabel(VertexBuffer* buffer, const char* name)
{
    SetVertexBufferLabelMetal(buffer, name);
}

void GfxDeviceMetal::SetComputeProgramLabel(ComputeProgram* program, const char* name)
{
    // The Metal device makes no compute programs of its own: the record it is
    // given is one of its GPU programs, whose label names its pipelines.
    if (program != nullptr)
        reinterpret_cast<GpuProgramMetal*>(program)->SetLabel(name);
}

void* GfxDeviceMetal::GetNativeDevice()
{
    return m_State.metalDevice.Get();
}

intptr_t GfxDeviceMetal::GetNativeTextureName(GfxTextureID texture)
{
    return reinterpret_cast<intptr_t>(GetMetalTexture(m_State, texture));
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    return CreateDynamicVBOMetal(*this);
}

// Returns null for another renderer type, before the host is touched, and when the host has no
// Metal device. Otherwise the caller owns the new device.
GfxDevice* CreateGfxDeviceMetal(GfxRendererType type)
{
    if (type != kGfxRendererMetal)
        return nullptr;
    MetalHost& host = GetMetalHost();
    // Runs before the screen size and the device are asked for, so that the host can set them up.
    host.InitRendering();
    int width = 0, height = 0;
    host.GetScreenSize(width, height);
    PrintConsole("Init: screen size %ux%u\n", unsigned(width), unsigned(height));
    GpuKitDevice* metalDevice = host.GetMetalDevice();
    if (metalDevice == nullptr)
        return nullptr;
    // The capabilities are filled in before the device is constructed, so they are ready for its
    // first calls; SetProjectionMatrix, for one, reads them.
    FillCapsMetal(GetGraphicsCaps(), *metalDevice, host.GetPhysicalMemoryMB());
    return new GfxDeviceMetal(*metalDevice);
}
