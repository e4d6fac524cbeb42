/*
 * Implements the OpenGL and OpenGL ES device: engine calls become GL calls made through one
 * dispatch object. Setters record what is wanted in a shared state block and hand it to caches
 * that leave out redundant GL calls, while matrices, render targets and constant buffer contents
 * wait until BeforeDrawCall sends them. Init has to run first, since it makes the context, the
 * state objects and the context records that the other methods dereference. Each GL context has a
 * record with its own framebuffers and default vertex array. Selecting a context, or no longer
 * trusting what GL holds, resets the caches to known defaults.
 */
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Platform/GLES/GLESContext.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/FullscreenBlitGLES.h"
#include "Runtime/GfxDevice/GLES/GLDebugOutputGLES.h"
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTargetCopiesGLES.h"
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <algorithm>
#include <cstring>

namespace
{
// The stereo back buffers of desktop GL, which the OpenGL ES headers lack.
constexpr GLenum kGLBackLeft = 0x0402;
constexpr GLenum kGLBackRight = 0x0403;

// The attribute location a vertex input feeds, -1 for none, and whether it
// reads normalised data.
int InputLocation(int input, bool& normalized)
{
    // Input 1 and the generic inputs read integer data as fractions of its full range; the other
    // inputs take the plain value.
    normalized = input == 1 || input >= kFirstGenericVertexInput;
    if (input <= 2)
        return input;
    // Input 3 has no location of its own; the caller warns and leaves the attribute out.
    if (input == 3)
        return -1;
    // The gap left by input 3 is closed, so input 4, when below the generic range, lands on
    // location 3. Generic inputs count from zero again and so use the same locations as the named
    // ones.
    return input < kFirstGenericVertexInput ? input - 1 : input - kFirstGenericVertexInput;
}

// Set by the first texture upload of a frame that waited for the GPU
// (where the driver needs that), cleared at the end of the frame.
bool gTextureUploadFinished = false;

// The state block of the device initialised last. The destructor clears it only if it still points
// to its own block, so destroying an older device does not take the pointer from a newer one.
GfxStateGLES* gGfxStateGLES = nullptr;

Matrix4x4f Identity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}
} // namespace

GfxDeviceGLES::GfxDeviceGLES()
{
    // A draw issued before any matrix was set then multiplies defined values.
    m_State.world = m_State.projection = m_State.worldView = Identity();
}

// Null until Init has made a context, and again once that device is destroyed.
GfxStateGLES* GetGfxStateGLES()
{
    return gGfxStateGLES;
}

// Users are released before what they use. The dynamic buffer goes before the data buffer pool
// because it hands its buffers back to that pool, and GL names are deleted while the context
// records still exist.
GfxDeviceGLES::~GfxDeviceGLES()
{
    EndAllGeometryJobs();
    ReleaseTransformFeedbackSkinning(m_Dispatch);
    ReleaseSharedResources();
    ReleaseDynamicVBO();
    m_Compute.reset();
    DestroyDataBufferPoolGLES();
    m_Declarations.Clear();
    if (GetTextureUnitsGLES() == &m_TextureUnits)
        SetTextureUnitsGLES(nullptr);
    // GL names are deleted only while this device's dispatch is the one in use globally. Otherwise
    // the records are just dropped, without GL calls for the names they hold.
    if (GetGLDispatchGLES() == &m_Dispatch)
    {
        m_TextureUnits.DeleteSamplers(m_Dispatch);
        m_State.uniformBuffers.Clear(m_Dispatch);
        for (auto& entry : m_Textures)
            m_Dispatch.DeleteTexture(&entry.second.name);
        // Init makes the map only after a context exists, so it is null on a device whose Init
        // gave up early.
        if (m_Contexts)
            for (auto& [key, record] : m_Contexts->records)
            {
                record->framebuffers->GetBlitter().Release();
                m_Dispatch.DeleteVertexArray(&record->defaultVertexArray);
            }
    }
    m_Contexts.reset();
    if (GetGLDispatchGLES() == &m_Dispatch)
        GetHostBlitterGLES().Release();
    if (gGfxStateGLES == &m_State)
        gGfxStateGLES = nullptr;
}

// Brings the device up in order of dependency: context, dispatch, state objects, then the record
// of the main context. The only failure is that no context can be made, and no member has been
// changed by then.
bool GfxDeviceGLES::Init(int level)
{
    if (!CreateMasterGLESContext())
        return false;
    gGfxStateGLES = &m_State;
    m_Level = level;
    // The levels are ordered, with the ES ones up to kGLLevelES31AEP ahead of desktop GL, so
    // comparisons are enough to pick the renderer type. A new level has to keep that order.
    m_RendererType = level == kGLLevelES20      ? kGfxRendererOpenGLES20
                     : level <= kGLLevelES31AEP ? kGfxRendererOpenGLES3x
                                                : kGfxRendererOpenGLCore;
    GraphicsCaps& caps = GetGraphicsCaps();
    m_Contexts = std::make_unique<ContextMapGLES>();
    m_Dispatch.Init(level, caps);
    m_State.dispatch = &m_Dispatch;
    SetTextureUnitsGLES(&m_TextureUnits);
    BuiltinParamRegistry::Create();
    // Must exist before SetActiveContext, which restores the default state and creates its blend,
    // stencil and raster objects through it.
    m_States = std::make_unique<GLRenderStatesGLES>(m_Dispatch);
    // No record exists yet, so this call makes the first one, and the first record made becomes
    // the main one.
    SetActiveContext(reinterpret_cast<void*>(ContextMapGLES::kMainContextKey));
    m_Dispatch.GetDebugOutput().Insert("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const bool es = level >= kGLLevelES20 && level <= kGLLevelES31AEP;
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", es ? " ES" : "", caps.gles.glMajorVersion,
                 caps.gles.glMinorVersion);

    // Stands in wherever depth must be neither tested nor written. The default state selected
    // inside SetActiveContext above could not use it yet, which is why the defaults are restored
    // again once it is made.
    GfxDepthState noDepth;
    noDepth.depthWrite = 0;
    noDepth.depthFunc = kFuncDisabled;
    m_State.noDepth = m_States->CreateDepthState(noDepth);
    // Chosen once for this driver. SetBlendState puts it in place of every state whose write mask
    // is 0, unless the target is a dummy.
    m_State.noColorBlend = m_States->CreateBlendState(ColorWritesOffBlendState(caps.gles.ignoresAllOffColorMask));
    // The context's defaults once more, now with the states just made.
    m_Dispatch.ResetState(m_Contexts->current);
    RestoreDefaultState();
    // The pointer doubles as the flag for compute support: it stays null without it, and the
    // barrier and buffer code elsewhere tests it before use.
    if (caps.hasComputeShader)
        m_Compute = std::make_unique<ComputeStateGLES>();
    // Set before InvalidateState, which passes this rectangle on to the framebuffers.
    m_State.viewport = {0, 0, HostGetSystemFramebufferWidth(), HostGetSystemFramebufferHeight()};
    InvalidateState();
    m_IsThreadable = true;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0;
    return true;
}

// Selects the record of a context, making it on first use. The reserved main key leads to the
// first record made, whatever key that has. The caches are reset even when the same context is
// selected again, because GL state belongs to the context and may have been changed in between.
void GfxDeviceGLES::SetActiveContext(void* context)
{
    ContextMapGLES& contexts = *m_Contexts;
    const intptr_t key = reinterpret_cast<intptr_t>(context);
    if (key == ContextMapGLES::kMainContextKey && contexts.main != nullptr)
    {
        contexts.currentKey = contexts.mainKey;
        contexts.current = contexts.main;
    }
    else if (key != contexts.currentKey || contexts.current == nullptr)
    {
        // The lookup inserts an empty entry for an unknown key, so a null record means that this
        // context is seen for the first time.
        std::unique_ptr<ContextRecordGLES>& record = contexts.records[key];
        if (record == nullptr)
        {
            record = std::make_unique<ContextRecordGLES>();
            record->framebuffers = std::make_unique<FramebufferManagerGLES>(*this, m_Dispatch);
            record->framebuffers->InitForContext(HostGetSystemFramebuffer(), HostGetSystemFramebufferWidth(),
                                                 HostGetSystemFramebufferHeight());
            // OpenGL ES 2.0 has no vertex array objects in its core; later versions get one per
            // context, as these objects are not shared between contexts.
            if (m_Level != kGLLevelES20)
                record->defaultVertexArray = m_Dispatch.CreateVertexArray();
            if (contexts.main == nullptr)
            {
                contexts.mainKey = key;
                contexts.main = record.get();
            }
        }
        contexts.currentKey = key;
        contexts.current = record.get();
    }
    // Needs the new record to be selected already, since it resets the state for that context.
    m_Dispatch.ResetState(contexts.current);
    RestoreDefaultState();
    FramebufferManagerGLES& framebuffers = *contexts.current->framebuffers;
    framebuffers.SelectSetup(FramebufferManagerGLES::kDefaultSetup, false);
    // These surfaces belong to the selected record's framebuffers, so the pointers are taken anew
    // at each switch. DeallocRenderSurface compares against them to avoid deleting a surface it
    // does not own.
    m_BackBufferColor = &framebuffers.GetScreenColor();
    m_BackBufferDepth = &framebuffers.GetScreenDepth();
}

// Resets the recorded state and makes the caches forget what is applied. The state objects chosen
// here reach GL only when ApplyRenderState or a later setter applies them.
void GfxDeviceGLES::RestoreDefaultState()
{
    m_TextureUnits.Reset();
    m_State.program = nullptr;
    // BeforeDrawCall follows these pointers without a null test, so a stage without a program
    // still needs a table to point to.
    std::fill(std::begin(m_StageMatrixBindings), std::end(m_StageMatrixBindings), &m_DefaultMatrixBindings);
    m_State.negativeScale = false;
    m_State.sRGBWrite = false;
    // Equals neither 0 nor 1, so the next ApplySRGBWrite cannot mistake the setting for one
    // already applied.
    m_State.appliedSRGBWrite = -1;
    m_States->Invalidate();
    m_State.depth = m_State.noDepth;
    m_State.blend = m_States->CreateBlendState(GfxBlendState());
    m_State.stencil = m_States->CreateStencilState(GfxStencilState());
    // No real reference is -1, so the next SetStencilState gets past its early return even when it
    // passes the default state object.
    m_State.stencilRef = -1;
    m_State.raster = m_States->CreateRasterState(GfxRasterState());
    m_State.scissorEnabled = false;
}

// Brings GL and the recorded state back into agreement after something else has used the context.
// Defaults are restored first and then sent in full. The framebuffers forget their applied state
// before the viewport is set, or an unchanged viewport could be taken as already sent.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Bit 1 stands for the world matrix, bit 2 for the view and bit 4 for the projection, so 7
    // marks all three as changed.
    m_State.matrixDirty = 7;
    m_Dispatch.ResetState(m_Contexts->current);
    RestoreDefaultState();
    ApplyRenderState();
    ApplyFrontFace();
    Framebuffers().InvalidateAppliedState();
    Framebuffers().SetViewport(m_State.viewport);
    Framebuffers().BindPendingTargets();
}

// Puts the current state objects into GL in full.
void GfxDeviceGLES::ApplyRenderState()
{
    // Without this, an object that the cache believes current would be skipped and GL would keep
    // whatever it holds.
    m_States->Invalidate();
    m_States->SetBlendState(m_State.blend);
    m_States->SetDepthState(m_State.depth);
    // The recorded reference is -1 after a reset, and GL gets 0 in its place.
    m_States->SetStencilState(m_State.stencil, std::max(m_State.stencilRef, 0));
    m_States->SetRasterState(m_State.raster);
}

// Two reversals cancel out. With neither user mode nor negative scale the front is clockwise, with
// exactly one of them it is counter-clockwise, and with both it is clockwise again.
void GfxDeviceGLES::ApplyFrontFace()
{
    m_Dispatch.gl.glFrontFace(m_UserBackfaceMode == m_State.negativeScale ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    Framebuffers().Clear(clearFlags, color, depth, stencil);
}

// Advanced blend equations read the target, and without the coherent variant GL leaves overlapping
// draws undefined unless a barrier separates them. With the coherent variant, or without advanced
// blending, there is nothing to wait for.
void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent && m_Dispatch.gl.glBlendBarrier)
        m_Dispatch.gl.glBlendBarrier();
}

// The object stays owned by the state cache and is shared by all requests with the same
// description, so a caller must neither delete nor alter it despite the non-const pointer. The
// same holds for the depth, stencil and raster versions below.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return const_cast<DeviceBlendStateGLES*>(m_States->CreateBlendState(state));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthStateGLES*>(m_States->CreateDepthState(state));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilStateGLES*>(m_States->CreateStencilState(state));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterState*>(m_States->CreateRasterState(state));
}

// Null keeps the current state. What is recorded and applied may differ from what was asked for:
// it depends on the first colour target of the setup requested at this moment, and a state with
// write mask 0 is replaced by the driver's no-colour state.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const auto* blend = static_cast<const DeviceBlendStateGLES*>(state);
    if (!blend)
        blend = m_State.blend;
    const RenderTargetSetup& targets = Framebuffers().GetActiveSetup();
    const auto* firstColor = targets.colorCount > 0 ? static_cast<const RenderSurfaceGLES*>(targets.color[0]) : nullptr;
    if (firstColor != nullptr && firstColor->IsDummy())
    {
        // A target without colour storage takes the state's variant that
        // writes no colour.
        GfxBlendState noWrites = blend->sourceState;
        // Changed on a copy, because the original object is shared. The cache then returns the
        // same variant for each later request with these settings.
        noWrites.renderTargetWriteMask = 0;
        blend = m_States->CreateBlendState(noWrites);
    }
    else if (blend->sourceState.renderTargetWriteMask == 0)
        blend = m_State.noColorBlend;
    m_State.blend = blend;
    m_States->SetBlendState(blend);
}

// A null state, or a depth target without storage, selects the state with depth testing and
// writing off, so GL is not asked to use depth that is not there.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const auto* depthSurface = static_cast<const RenderSurfaceGLES*>(Framebuffers().GetActiveSetup().depth);
    m_State.depth = state && !(depthSurface != nullptr && depthSurface->IsDummy())
                        ? static_cast<const DeviceDepthStateGLES*>(state)
                        : m_State.noDepth;
    m_States->SetDepthState(m_State.depth);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // Comparing pointers is enough, since equal descriptions share one object within the device.
    if (state == m_State.stencil && stencilRef == m_State.stencilRef)
        return;
    m_State.stencil = static_cast<const DeviceStencilStateGLES*>(state);
    m_State.stencilRef = stencilRef;
    m_States->SetStencilState(m_State.stencil, stencilRef);
}

// The object applied comes from a copy of the description with the device-wide bias and cull mode
// worked in, looked up through the cache. The object passed in stays as it is for its other users.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const DeviceRasterState* raster = state ? state : m_State.raster;
    GfxRasterState description = raster->sourceState;
    if (m_GlobalDepthBias != 0 || m_GlobalSlopeDepthBias != 0)
    {
        // The sum is cut back to whole units towards zero: a state bias of 2 with a global bias of
        // 0.5 gives 2.5 and is stored as 2. The slope bias keeps its fraction.
        description.depthBias = static_cast<int>(static_cast<float>(description.depthBias) + m_GlobalDepthBias);
        description.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
    }
    // -1 means that no cull mode is forced and the state's own one stands.
    if (m_ForcedCullMode != -1)
        description.cullMode = m_ForcedCullMode;
    raster = m_States->CreateRasterState(description);
    m_State.raster = raster;
    m_States->SetRasterState(raster);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_State.sRGBWrite = enable;
    ApplySRGBWrite();
}

// Answers false where the driver has no switch for the conversion, even if writing was requested,
// because the request has no effect on GL there.
bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasSRGBReadWrite && caps.gles.hasSRGBWriteControl && m_State.sRGBWrite;
}

// Does nothing when the setting matches the one last applied. Without a driver switch the value is
// still recorded, so that repeated calls return early.
void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasSRGBReadWrite || m_State.appliedSRGBWrite == int(m_State.sRGBWrite))
        return;
    if (caps.gles.hasSRGBWriteControl)
    {
        if (m_State.sRGBWrite)
            m_Dispatch.Enable(kGLCapFramebufferSRGB);
        else
            m_Dispatch.Disable(kGLCapFramebufferSRGB);
    }
    m_State.appliedSRGBWrite = int(m_State.sRGBWrite);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
}

// A transform with negative scale mirrors the triangles and reverses their winding, so the
// front-face order has to be turned with it or culling would remove the wrong side.
void GfxDeviceGLES::SetNegativeScaleWinding(bool negative)
{
    if (m_State.negativeScale == negative)
        return;
    m_State.negativeScale = negative;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (m_ForcedCullMode == cullMode)
        return;
    m_ForcedCullMode = cullMode;
    SetRasterState(m_State.raster);
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.world = matrix;
    m_State.matrixDirty |= 1;
}

// Also resets the world matrix, which is why it marks both the world and the view bit (3). A world
// matrix set before this call is lost, so the view goes first.
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_State.matrixDirty |= 3;
    m_BuiltinParams.SetMatrixParam(kShaderMatView, matrix);
    // The product uses the projection held at this moment, so the projection has to be set before
    // the view for the two to match.
    MultiplyMatrices4x4(m_BuiltinParams.GetMatrixParam(kShaderMatProj), matrix,
                        m_BuiltinParams.GetWritableMatrixParam(kShaderMatViewProj));
    m_State.world = Identity();
}

// Only the projection bit is marked: the world-view product does not depend on it and is not
// computed again.
void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.projection = matrix;
    m_BuiltinParams.SetMatrixParam(kShaderMatProj, matrix);
    m_State.matrixDirty |= 4;
}

// Multiplied on demand and kept until the world or view changes. The call clears those two bits
// but leaves the projection bit, so code that needs to know what changed has to read the mask
// first.
const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const
{
    if (m_State.matrixDirty & 3)
    {
        MultiplyMatrices4x4(GetViewMatrix(), m_State.world, m_State.worldView);
        m_State.matrixDirty &= ~3u;
    }
    return m_State.worldView;
}

const Matrix4x4f& GfxDeviceGLES::GetViewMatrix() const
{
    return m_BuiltinParams.GetMatrixParam(kShaderMatView);
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_State.viewport = rect;
    Framebuffers().SetViewport(rect);
}

// The recorded flag mirrors the GL capability, so a run of scissor rectangles enables the test
// once and then only moves the rectangle.
void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_State.scissorEnabled)
        m_Dispatch.Enable(kGLCapScissorTest);
    m_State.scissorEnabled = true;
    m_State.scissor = rect;
    Framebuffers().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (m_State.scissorEnabled)
        m_Dispatch.Disable(kGLCapScissorTest);
    m_State.scissorEnabled = false;
}

// May return null, which callers have to test. A name of 0 marks an entry without a GL texture,
// either new or cleared after a context loss, and gets one here. The dimension counts only at that
// moment; for an existing texture the argument is ignored.
const TextureEntryGLES* GfxDeviceGLES::GetOrCreateTexture(GfxTextureID texture, int dimension)
{
    TextureEntryGLES* entry = m_Textures.FindOrInsert(texture);
    if (entry != nullptr && entry->name == 0)
    {
        entry->name = m_Dispatch.CreateTexture(dimension);
        entry->dimension = dimension;
    }
    return entry;
}

// Runs ahead of each upload. On drivers that need it, the first upload in a frame to a texture
// that already exists waits for the GPU, while a new texture has no earlier draw to wait for. With
// compute support the texture is also marked, so that earlier shader writes are ordered before the
// upload.
const TextureEntryGLES* GfxDeviceGLES::PrepareTextureUpload(GfxTextureID texture, int dimension)
{
    const TextureEntryGLES* existing = FindTexture(texture);
    if (existing != nullptr && existing->name != 0 && GetGraphicsCaps().gles.finishBeforeTextureUpload &&
        !gTextureUploadFinished)
    {
        m_Dispatch.gl.glFinish();
        // One wait per frame is enough; EndFrame clears the flag.
        gTextureUploadFinished = true;
    }
    const TextureEntryGLES* entry = GetOrCreateTexture(texture, dimension);
    if (entry != nullptr && m_Compute)
        m_Compute->barriers.MarkPending(kBarrierTextureUpdate, entry->gpuWriteStamp);
    return entry;
}

void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        // An unknown ID binds name 0, so the unit does not go on showing the texture of an earlier
        // draw. The stage argument is unused because all stages of a GL program share the same
        // texture units.
        if (const TextureEntryGLES* entry = FindTexture(bindings[i].textureID))
        {
            // A texture a compute shader wrote as an image is fetched only
            // after the texture-fetch barrier.
            if (m_Compute)
                m_Compute->barriers.MarkPending(kBarrierTextureFetch, entry->gpuWriteStamp);
            BindTextureUnit(entry->name, entry->dimension, bindings[i].unit, kSamplerKindNone);
        }
        else
            BindTextureUnit(0, kGLTexDim2D, bindings[i].unit, kSamplerKindNone);
    }
}

void GfxDeviceGLES::SetTextureParams(GfxTextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                     float mipBias, bool hasMipMap, int)
{
    const TextureEntryGLES* found = GetOrCreateTexture(texture, dimension);
    if (found == nullptr)
        return;
    const TextureEntryGLES& entry = *found;
    // GL sets sampling parameters on the bound texture, so it is bound first. This replaces
    // whatever unit 0 held.
    BindTextureUnit(entry.name, entry.dimension, 0, kSamplerKindNone);
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto& gl = m_Dispatch.gl;
    const GLenum target = entry.dimension == 3   ? GL_TEXTURE_3D
                          : entry.dimension == 4 ? GL_TEXTURE_CUBE_MAP
                                                 : GL_TEXTURE_2D;
    const GLint wrapMode = wrap == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTexture)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    GLint minFilter = filter == 0 ? GL_NEAREST : GL_LINEAR;
    // Mip levels matter only when shrinking. Filter 1 reads linearly from the nearest level, and
    // filter 2 also blends two levels. Without mips these modes must not be used, since GL treats
    // a texture that lacks the levels its filter needs as incomplete.
    if (hasMipMap)
        minFilter = filter == 0   ? GL_NEAREST_MIPMAP_NEAREST
                    : filter == 1 ? GL_LINEAR_MIPMAP_NEAREST
                                  : GL_LINEAR_MIPMAP_LINEAR;
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    // The request is capped at the device's limit: 16 on a device that allows 8 sets 8. A level of
    // 0 leaves the parameter alone.
    if (anisoLevel > 0 && caps.hasAnisoFilter)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, caps.maxAnisoLevel));
    if (caps.hasMipLevelBias)
        gl.glTexParameterf(target, 0x8501 /* GL_TEXTURE_LOD_BIAS */, mipBias);
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(const char* source, GpuProgramCreationOutput& output)
{
    GlslGpuProgramGLES* program = CreateGlslProgram(source, output);
    // Source for which no GLSL program results goes to the base class, so the returned program
    // need not be of this back end's type.
    return program != nullptr ? program : GfxDevice::CreateGpuProgram(source, output);
}

GlslGpuProgramGLES* GfxDeviceGLES::CreateGlslProgram(const char* source, GpuProgramCreationOutput& output)
{
    GlslGpuProgramGLES* program = CreateGlslGpuProgramGLES(source, GetGraphicsCaps().gles, output);
    // The uniform buffers of the program's constant buffers.
    if (program != nullptr && output.params)
        for (const GpuProgramParameters::ConstantBufferParameter& buffer : output.params->GetConstantBuffers())
            RegisterConstantBuffer(buffer.nameID, buffer.size);
    return program;
}

// The program in the vertex slot is the whole linked GL program, so only that slot's parameters
// and values are read. An unusable program leaves none bound, and draws then send no matrices.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const parameters[kShaderTypeCount],
                                         const GpuProgramConstantData* const constantData[kShaderTypeCount])
{
    // The base class can supply programs of another type, and those come out null here.
    auto* program = dynamic_cast<GlslGpuProgramGLES*>(programs[kShaderVertex]);
    if (!program || !program->IsSupported() || program->GetGLProgram() == 0)
    {
        ForgetBoundProgram();
        m_StageMatrixBindings[kShaderVertex] = &m_DefaultMatrixBindings;
        return;
    }
    // Comes before the values are applied, because GL writes uniforms to the program in use.
    program->BindProgram();
    m_State.program = program;
    m_State.programParameters = parameters[kShaderVertex];
    // Points into the program's parameters, which have to live as long as the program is bound.
    // DestroyGpuProgram puts the default table back for that reason.
    m_StageMatrixBindings[kShaderVertex] = m_State.programParameters != nullptr
                                               ? &m_State.programParameters->GetPerDrawMatrices()
                                               : &m_DefaultMatrixBindings;
    // Uniform values belong to each program, so the new one needs all its matrices even if none
    // has changed since the last draw.
    m_State.matrixDirty |= 7;
    if (m_State.programParameters != nullptr && constantData[kShaderVertex] != nullptr)
        ApplyProgramGLES(*m_State.programParameters, *constantData[kShaderVertex]);
}

// Values are packed in the order of the parameter lists: plain values, the values of each constant
// buffer, textures, then buffers. One cursor walks through all of them, so each entry must advance
// it by its full size even when nothing is uploaded, or all later ones would be read from the
// wrong place.
void GfxDeviceGLES::ApplyProgramGLES(const GpuProgramParameters& parameters, const GpuProgramConstantData& data)
{
    // Checked once for the whole block; the reads that follow do not test the size again.
    if (!data.data || data.size < parameters.GetValuesSize())
        return;
    const uint8_t* cursor = data.data;
    const auto apply = [&](const GpuProgramParameters::ValueParameter& value, int constantBuffer) {
        if (!value.isMatrix && value.arraySize == 1)
        {
            float vector[4];
            std::memcpy(vector, cursor, sizeof(vector));
            cursor += GpuProgramParameters::kVectorValueSize;
            SetVectorUniform(value, constantBuffer, vector);
            return;
        }
        // A count word, then the elements; a whole array's own entry is not
        // uploaded (its elements follow as parameters of their own).
        Matrix4x4f matrix;
        std::memcpy(matrix.m_Data, cursor + sizeof(int32_t), sizeof(matrix.m_Data));
        cursor += GpuProgramParameters::kMatrixValueSize;
        if (value.isMatrix && value.arraySize == 1)
            SetMatrixUniform(value, constantBuffer, matrix);
    };
    // A constant buffer index of -1 means a plain uniform; the loop after this passes the position
    // of the buffer instead.
    for (const GpuProgramParameters::ValueParameter& value : parameters.GetValueParams())
        apply(value, -1);
    const auto& buffers = parameters.GetConstantBuffers();
    for (size_t buffer = 0; buffer < buffers.size(); ++buffer)
        for (const GpuProgramParameters::ValueParameter& value : buffers[buffer].valueParams)
            apply(value, int(buffer));
    // Returns the position after the texture entries, where the buffer entries start.
    cursor = parameters.BindTextures(*this, kShaderFragment, cursor);
    for (const GpuProgramParameters::BufferParameter& buffer : parameters.GetBufferParams())
    {
        ComputeBufferID id;
        std::memcpy(&id, cursor, sizeof(id));
        cursor += GpuProgramParameters::kBufferValueSize;
        // An ID of 0 means that no buffer was set, and a negative bind index that there is no slot
        // to bind to. The cursor has already moved on in both cases.
        if (id != 0 && buffer.bindIndex >= 0)
            BindStorageBuffer(id, buffer.bindIndex, BufferParameterCounter(buffer, false), false);
    }
}

// Works on the program bound at this moment, so the shaders have to be set first; without a
// program or its parameters the block is ignored.
void GfxDeviceGLES::SetShaderProperties(const ShaderPropertyBlock& properties)
{
    if (m_State.program && m_State.programParameters)
        ApplyPropertyBlock(properties, *m_State.programParameters);
}

void GfxDeviceGLES::ApplyPropertyBlock(const ShaderPropertyBlock& properties, const GpuProgramParameters& parameters)
{
    const dynamic_array<uint32_t>& words = properties.GetValues();
    for (const ShaderPropertyBlock::Property& property : properties.GetProperties())
    {
        // A block that came through the command stream may describe more
        // words than it holds: such a property is skipped.
        const size_t needed = property.textureDimension != 0 ? 1
                              : property.rows == 4           ? 16
                                                             : static_cast<size_t>(property.cols);
        // The offset is compared with the size before the subtraction, which therefore cannot
        // wrap. With 20 words, a matrix at offset 10 has 10 words left and needs 16, so it is
        // skipped. A negative column count becomes a huge size and fails the last test.
        if (property.offset < 0 || needed == 0 || static_cast<size_t>(property.offset) > words.size() ||
            words.size() - static_cast<size_t>(property.offset) < needed)
            continue;
        const uint32_t* value = words.data() + property.offset;
        if (property.textureDimension != 0)
        {
            if (const auto* texture = parameters.FindTextureParam(property.name, property.textureDimension))
            {
                const GfxTextureBinding binding{static_cast<int32_t>(value[0]), texture->unit, 0};
                SetTextures(kShaderFragment, 1, &binding);
            }
            continue;
        }
        int constantBuffer = -1;
        const GpuProgramParameters::ValueParameter* uniform = parameters.FindValueParam(property.name, &constantBuffer);
        // A property whose name matches but whose row count differs is left out, since its words
        // would be read with the wrong shape.
        if (!uniform || uniform->rows != property.rows)
            continue;
        if (property.rows == 4)
        {
            // Only a full 4x4 matrix for a single element is taken, as the property holds just 16
            // words.
            if (property.cols != 4 || uniform->arraySize != 1)
                continue;
            Matrix4x4f matrix;
            std::memcpy(matrix.m_Data, value, sizeof(matrix.m_Data));
            SetMatrixUniform(*uniform, constantBuffer, matrix);
        }
        else if (property.rows == 1)
        {
            // Components the property lacks read as zero.
            float vector[4] = {};
            // A property with two columns copies 8 bytes and leaves the last two components 0; one
            // with more than four columns is cut to four.
            std::memcpy(vector, value, std::min<size_t>(needed, 4) * sizeof(float));
            SetVectorUniform(*uniform, constantBuffer, vector);
        }
    }
}

void GfxDeviceGLES::SetVectorUniform(const GpuProgramParameters::ValueParameter& uniform, int constantBuffer,
                                     const float value[4])
{
    if (uniform.rows != 1 || uniform.arraySize != 1)
        return;
    // In a constant buffer the index is a byte offset and only the declared columns are written.
    // Three columns write 12 bytes, which leaves alone the fourth float, where the block layout
    // may have placed another member.
    if (constantBuffer >= 0)
        WriteConstantBuffer(constantBuffer, uniform.index, value, static_cast<int>(sizeof(float)) * uniform.columns);
    else
        m_State.program->SetUniformCached(uniform, value);
}

// Stores bytes in the record of a constant buffer of the current program; they reach GL with the
// upload in BeforeDrawCall. An index out of range, or a buffer without a record, is ignored.
void GfxDeviceGLES::WriteConstantBuffer(int bufferIndex, int offset, const void* data, int length)
{
    if (!m_State.programParameters)
        return;
    const auto& buffers = m_State.programParameters->GetConstantBuffers();
    if (bufferIndex < 0 || static_cast<size_t>(bufferIndex) >= buffers.size())
        return;
    const GpuProgramParameters::ConstantBufferParameter& layout = buffers[static_cast<size_t>(bufferIndex)];
    // The record is looked up by name, bind index and size together, so buffers of the same name
    // with different layouts do not mix.
    const int record = m_State.uniformBuffers.Find(layout.nameID, layout.bindIndex, layout.size);
    if (record >= 0)
        m_State.uniformBuffers.Write(record, offset, data, length);
}

// A geometry shader accepts one input primitive type, and GL refuses draws of another. This only
// reports the mismatch, once per message, and the draw call is still made.
void GfxDeviceGLES::CheckGeometryTopology(GfxPrimitiveType topology) const
{
    if (m_State.program && m_State.program->HasGeometryStage() &&
        m_State.program->GetGeometryInputTopology() != topology)
        ReportMessageOnce("The given primitive topology does not match with the topology expected by the geometry "
                          "shader",
                          kLogModeError);
}

bool GfxDeviceGLES::IsShaderActive(ShaderType stage) const
{
    return m_State.program && m_State.program->HasStage(stage);
}

// The sub-program's destructor hands its GPU program back through
// DestroyGpuProgram, which unbinds it when current.
void GfxDeviceGLES::DestroySubProgram(ShaderSubProgram* subProgram)
{
    delete subProgram;
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    // The current program is unbound before it is deleted, so that neither the program pointer nor
    // the matrix table refers to freed memory. A null program passes through without effect.
    if (program && program == m_State.program)
    {
        ForgetBoundProgram();
        m_StageMatrixBindings[kShaderVertex] = &m_DefaultMatrixBindings;
    }
    delete program;
}

void GfxDeviceGLES::CountIndexUpload(size_t bytes)
{
    ++m_FrameStats.counters.indexUploads;
    m_FrameStats.counters.indexUploadBytes += static_cast<int32_t>(bytes);
}

void GfxDeviceGLES::CountVertexUpload(size_t bytes)
{
    ++m_FrameStats.counters.vertexUploads;
    m_FrameStats.counters.vertexUploadBytes += static_cast<int32_t>(bytes);
}

// The buffer is registered with the device, so it has to be freed through DeleteIndexBuffer, which
// takes it off the register first.
IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    auto* buffer = new IndexBufferGLES();
    RegisterIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                                      uint32_t secondMode)
{
    static_cast<IndexBufferGLES*>(buffer)->Update(usage, secondMode, size, data);
    // A null pointer brings no contents, so it does not count as an upload.
    if (data != nullptr)
        CountIndexUpload(size);
}

void* GfxDeviceGLES::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    return static_cast<IndexBufferGLES*>(buffer)->BeginWrite(offset, size);
}

// Closes the write opened by BeginIndexBufferWrite. The bytes actually written are counted here,
// which may be fewer than were asked for at the start.
void GfxDeviceGLES::EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten)
{
    static_cast<IndexBufferGLES*>(buffer)->EndWrite(bytesWritten);
    CountIndexUpload(bytesWritten);
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (!buffer)
        return;
    UnregisterIndexBuffer(buffer);
    delete static_cast<IndexBufferGLES*>(buffer);
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    auto* buffer = new VertexBufferGLES();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                                       uint32_t secondMode)
{
    static_cast<VertexBufferGLES*>(buffer)->Update(usage, secondMode, size, data);
    if (data != nullptr)
        CountVertexUpload(size);
}

void* GfxDeviceGLES::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    return static_cast<VertexBufferGLES*>(buffer)->BeginWrite(offset, size);
}

// The counterpart of BeginVertexBufferWrite; statistics are taken here, when the written amount is
// known.
void GfxDeviceGLES::EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten)
{
    static_cast<VertexBufferGLES*>(buffer)->EndWrite(bytesWritten);
    CountVertexUpload(bytesWritten);
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (!buffer)
        return;
    UnregisterVertexBuffer(buffer);
    delete static_cast<VertexBufferGLES*>(buffer);
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return new VertexDeclarationGLES(layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

// The declaration belongs to the cache, which creates and destroys it through the two hooks above,
// so callers only borrow it.
VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_Declarations.GetVertexDeclaration(layout);
}

// Goes through the inputs the shader reads, finds the mesh channel that feeds each one and points
// the GL attribute at that channel's buffer. A stream number equal to streamCount means that the
// mesh lacks the channel, and a shared filler buffer takes its place. The first vertex is folded
// into the offsets.
void GfxDeviceGLES::ApplyVertexAttributes(const VertexChannelBindings& bindings,
                                          const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                                          int streamCount, uint32_t firstVertex, int vertexCount)
{
    const int limit = std::min(GetGraphicsCaps().gles.maxVertexAttribs, kGLMaxVertexAttributes);
    uint32_t setMask = 0;
    // Stops as soon as no higher bit is left: a mask of binary 101 visits inputs 0, 1 and 2, skips
    // 1, and ends.
    for (int input = 0; input < kVertexInputCount && (bindings.inputMask >> input) != 0; ++input)
    {
        if (!((bindings.inputMask >> input) & 1))
            continue;
        const int channel = bindings.sourceChannel[input];
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const VertexChannelInfo& info = declaration.layout.channels[channel];
        // Leaves out channels without data, streams beyond the filler one, and the filler stream
        // when the vertex count is 0, as there is then no size to make the filler buffer for.
        if (info.dimension == 0 || info.stream > streamCount || (info.stream == streamCount && vertexCount == 0))
            continue;
        const VertexBufferGLES* buffer;
        uint32_t stride;
        if (info.stream == streamCount)
        {
            // Normals and tangents take a different filler buffer from the other channels.
            const int kind = channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0;
            buffer = static_cast<const VertexBufferGLES*>(GetNullChannelBuffer(kind, vertexCount));
            stride = kNullChannelStride;
        }
        else
        {
            buffer = static_cast<const VertexBufferGLES*>(streams[info.stream].buffer);
            stride = streams[info.stream].stride;
        }
        if (!buffer)
            continue;
        bool normalized = false;
        const int location = InputLocation(input, normalized);
        if (location < 0)
        {
            PrintConsole("Warning: unspecified texcoord bound\n");
            continue;
        }
        if (location >= limit)
        {
            PrintConsole("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        // A packed colour has four components whatever dimension the channel states.
        const int components = info.format == kVertexFormatColor ? 4 : info.dimension;
        // The integer format is tested first, so such data reaches the shader unconverted even on
        // an input that would otherwise be normalised.
        const int kind = info.format == kVertexFormatUInt32 ? kGLAttribInteger
                         : normalized                       ? kGLAttribNormalized
                                                            : kGLAttribFloat;
        // With a channel offset of 12, a stride of 32 and first vertex 100, the attribute starts
        // at byte 3212. The first vertex is widened before the multiplication, so on 64-bit
        // targets a large product does not overflow 32 bits.
        m_Dispatch.SetVertexAttribute(location, buffer->GetGLName(), kind, components, info.format,
                                      static_cast<int>(stride), info.offset + uintptr_t(firstVertex) * stride);
        setMask |= 1u << location;
    }
    // Attributes left on by an earlier draw would still read their old buffers, so those not set
    // here are switched off. Location 0 is left as it is.
    for (int location = 1; location < limit; ++location)
        if (!((setMask >> location) & 1))
            m_Dispatch.DisableVertexAttribute(location);
}

// Draws several ranges that share buffers, layout and state. Attributes and pending state are set
// once before the loop, and inside it only what differs between ranges changes. Without an index
// buffer the ranges are drawn as plain vertex arrays.
void GfxDeviceGLES::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const VertexChannelBindings& bindings)
{
    if (!declaration || rangeCount <= 0)
        return;
    const auto& layout = *static_cast<const VertexDeclarationGLES*>(declaration);
    int vertexCount = 0;
    // The largest count sizes the filler buffer for all ranges: 24 and 36 vertices give 36.
    for (int i = 0; i < rangeCount; ++i)
        vertexCount = std::max(vertexCount, static_cast<int>(ranges[i].vertexCount));
    const bool baseVertexDraws = GetGraphicsCaps().gles.hasBaseVertex && m_Dispatch.gl.glDrawElementsBaseVertex;
    auto* indices = static_cast<IndexBufferGLES*>(indexBuffer);

    // Without base-vertex draws the base vertex is folded into the attribute
    // offsets, so a range with another base vertex sets them again.
    uint32_t appliedBase = indices && !baseVertexDraws ? ranges[0].baseVertex : 0;
    ApplyVertexAttributes(bindings, layout, streams, streamCount, appliedBase, vertexCount);
    BeforeDrawCall();
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        CheckGeometryTopology(range.topology);
        // One instance is a plain draw, which every context level has.
        const auto instances = static_cast<int>(range.instanceCount);
        if (indices)
        {
            m_Dispatch.BindElementArrayBuffer(indices->GetGLName());
            // For base vertices 0, 0 and 400 the attributes are set once before the loop and once
            // more at the third range.
            if (!baseVertexDraws && range.baseVertex != appliedBase)
            {
                appliedBase = range.baseVertex;
                ApplyVertexAttributes(bindings, layout, streams, streamCount, appliedBase, vertexCount);
            }
            // The index position is a byte offset into the bound index buffer. When the base
            // vertex is already in the attribute offsets, 0 is passed here, or it would be added
            // twice.
            m_Dispatch.DrawElements(range.topology, uintptr_t(range.firstIndexByte), static_cast<int>(range.indexCount),
                                    baseVertexDraws ? static_cast<int>(range.baseVertex) : 0, instances);
        }
        else
            m_Dispatch.DrawArrays(range.topology, static_cast<int>(range.firstVertex),
                                  static_cast<int>(range.vertexCount), instances);
        m_FrameStats.AddDrawRange(range.topology, static_cast<int32_t>(indices ? range.indexCount : range.vertexCount),
                                  static_cast<int32_t>(range.vertexCount));
    }
    // The whole call counts as one batch, while triangles and vertices are added per range.
    ++m_FrameStats.counters.batches;
    if (indices)
        indices->MarkUsedByGPU();
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer)
            static_cast<VertexBufferGLES*>(streams[i].buffer)->MarkUsedByGPU();
}

// A constantBuffer of 0 means a plain uniform, and the index is then its location. Otherwise the
// index is a byte offset: a value of 0x00020010 shifts down to buffer 2. The cast to unsigned
// keeps a set top bit from turning the shifted result negative.
void GfxDeviceGLES::SetBuiltinMatrix(const BuiltinMatrixBinding& binding, const Matrix4x4f& value)
{
    // A matrix in a constant buffer names the buffer's bind index in the high
    // 16 bits; buffer i is bound at binding i.
    if (binding.constantBuffer == 0)
        m_Dispatch.gl.glUniformMatrix4fv(binding.index, 1, GL_FALSE, value.m_Data);
    else
        WriteConstantBuffer(int(uint32_t(binding.constantBuffer) >> 16), binding.index, value.m_Data,
                            sizeof(value.m_Data));
}

void GfxDeviceGLES::SetMatrixUniform(const GpuProgramParameters::ValueParameter& uniform, int constantBuffer,
                                     const Matrix4x4f& value)
{
    // A 3x3 matrix takes the upper-left block; inside a constant buffer its
    // three columns are padded to four floats, which is how the 4x4 columns
    // already lie.
    if (constantBuffer >= 0)
    {
        // A 3x3 matrix writes 4 * 4 * 3 = 48 bytes and a 4x4 matrix 64, so the shorter one does
        // not overwrite the member that follows it.
        WriteConstantBuffer(constantBuffer, uniform.index, value.m_Data,
                            static_cast<int>(sizeof(float)) * 4 * uniform.rows);
        return;
    }
    if (uniform.rows == 4)
    {
        m_Dispatch.gl.glUniformMatrix4fv(uniform.index, 1, GL_FALSE, value.m_Data);
        return;
    }
    // Outside a constant buffer GL wants nine floats without padding: column 1, row 2 moves from
    // element 6 to element 5.
    float upperLeft[9];
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            upperLeft[column * 3 + row] = value.m_Data[column * 4 + row];
    m_Dispatch.gl.glUniformMatrix3fv(uniform.index, 1, GL_FALSE, upperLeft);
}

// The last step before each draw, which sends all that was put off: render targets, matrices,
// constant buffers and, with compute support, barriers. A draw that skips it would use the targets
// and values of an earlier one.
void GfxDeviceGLES::BeforeDrawCall()
{
    Framebuffers().BindPendingTargets();
    // Copied first, because GetWorldViewMatrix on the next line clears the world and view bits.
    const uint32_t dirty = m_State.matrixDirty;
    const Matrix4x4f& worldView = GetWorldViewMatrix();
    // Without a program nothing is sent, and binding one later marks all matrices again.
    if (m_State.program && dirty != 0)
    {
        m_State.matrixDirty = 0;
        const BuiltinMatrixBindings& bindings = *m_StageMatrixBindings[kShaderVertex];
        // Only the matrices the program reads and whose inputs changed are
        // computed and sent.
        const auto send = [&](int index, bool changed, auto compute) {
            const BuiltinMatrixBinding& binding = bindings.matrices[index];
            if (!changed || binding.index < 0)
                return;
            Matrix4x4f value;
            compute(value);
            SetBuiltinMatrix(binding, value);
        };
        // Each mask names the inputs of its matrix. If only the projection changed, the mask is 4
        // and this is the only one sent, since the others test bits 1 and 2.
        send(0, dirty & 7, [&](Matrix4x4f& m) { MultiplyMatrices4x4(m_State.projection, worldView, m); });
        send(1, dirty & 3, [&](Matrix4x4f& m) { m = worldView; });
        send(4, dirty & 3, [&](Matrix4x4f& m) { TransposeMatrix4x4(worldView, m); });
        // The inverse transpose keeps normals perpendicular to their surface under uneven scaling.
        send(5, dirty & 3, [&](Matrix4x4f& m) {
            Matrix4x4f inverse;
            Matrix4x4f::InvertAffine(worldView, inverse);
            TransposeMatrix4x4(inverse, m);
        });
        send(2, dirty & 1, [&](Matrix4x4f& m) { m = m_State.world; });
        send(3, dirty & 1, [&](Matrix4x4f& m) { Matrix4x4f::InvertAffine(m_State.world, m); });
    }
    // Comes after the matrices, which may themselves have been written into a constant buffer.
    m_State.uniformBuffers.Upload(m_Dispatch);
    if (m_Compute)
    {
        BindRandomWriteTargets();
        // Flushed last, so that one call covers what was marked since the previous flush and takes
        // effect before the draw.
        m_Compute->barriers.Flush(m_Dispatch);
    }
}

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& description)
{
    // Built afresh rather than copied whole, so colour slots beyond the count keep their defaults
    // and leftovers in the caller's array cannot make equal setups compare as different. The count
    // is clamped before it is used to copy.
    RenderTargetSetup setup;
    setup.colorCount = std::clamp(description.colorCount, 0, kMaxColorRenderTargets);
    std::copy_n(description.color, setup.colorCount, setup.color);
    setup.depth = description.depth;
    setup.mipLevel = description.mipLevel;
    setup.cubemapFace = description.cubemapFace;
    // Compared with the requested setup, not the bound one: a request that is
    // not bound yet must still be replaced by a later one.
    if (std::memcmp(&setup, &Framebuffers().GetActiveSetup(), sizeof(setup)) == 0)
        return;
    ++m_FrameStats.counters.renderTargetSwitches;
    Framebuffers().SetRenderTargets(setup);
    // Changing targets also changes the viewport, and the recorded one has to follow because
    // InvalidateState sends it again.
    m_State.viewport = Framebuffers().GetRequestedViewport();
}

RenderSurfaceBase* GfxDeviceGLES::CreateRenderColorSurface(GfxTextureID texture, int width, int height, int depth,
                                                           int samples, int dimension, RenderTextureFormat format,
                                                           uint32_t flags)
{
    return Framebuffers().CreateColorSurface(texture, width, height, depth, samples, dimension, format, flags);
}

RenderSurfaceBase* GfxDeviceGLES::CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples,
                                                           int dimension, DepthBufferFormat depthFormat, uint32_t flags)
{
    return Framebuffers().CreateDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
}

// Clears the caller's pointer as well, so a second call does nothing.
void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (!surface)
        return;
    Framebuffers().DestroySurface(static_cast<RenderSurfaceGLES*>(surface), true);
    surface = nullptr;
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface)
        Framebuffers().DiscardContents(static_cast<RenderSurfaceGLES*>(surface));
}

// An index outside the requested setup gives null rather than an unused slot.
RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetup& setup = Framebuffers().GetActiveSetup();
    return index >= 0 && index < setup.colorCount ? setup.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool color)
{
    auto* surface = new RenderSurfaceGLES();
    surface->color = color;
    return surface;
}

void GfxDeviceGLES::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    *static_cast<RenderSurfaceGLES*>(destination) = *static_cast<const RenderSurfaceGLES*>(source);
}

// The back buffer surfaces belong to the framebuffers of the current context and must outlive this
// call, so they are passed over.
void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != m_BackBufferColor && surface != m_BackBufferDepth)
        delete static_cast<RenderSurfaceGLES*>(surface);
}

void GfxDeviceGLES::RegisterNativeTexture(GfxTextureID texture, intptr_t nativeTexture)
{
    if (TextureEntryGLES* entry = m_Textures.FindOrInsert(texture))
        entry->name = static_cast<GLuint>(nativeTexture);
}

// Removes only the table entry. The GL texture stays alive, unlike in DeleteTexture, as its name
// was supplied from outside.
void GfxDeviceGLES::UnregisterNativeTexture(GfxTextureID texture)
{
    m_Textures.Erase(texture);
}

void GfxDeviceGLES::UploadTexture2D(GfxTextureID texture, int, const uint8_t* data, size_t dataSize, int width,
                                    int height, TextureFormat format, int mipCount, uint32_t, int colorSpace)
{
    const TextureEntryGLES* entry = PrepareTextureUpload(texture, kGLTexDim2D);
    if (entry == nullptr)
        return;
    // The 0 is the size of one face, which only the cube upload fills in, and the 1 is the depth
    // of a flat texture.
    UploadTextureGLES(entry->name, kGLTexDim2D, format, data, dataSize, 0, width, height, 1, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTextureSubData2D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                           int x, int y, int width, int height, TextureFormat format, int colorSpace)
{
    const TextureEntryGLES* entry = PrepareTextureUpload(texture, kGLTexDim2D);
    if (entry == nullptr)
        return;
    UploadTextureSubRectGLES(entry->name, mipLevel, format, data, dataSize, x, y, width, height, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int faceDataSize,
                                      int size, TextureFormat format, int mipCount, uint32_t, int colorSpace)
{
    const TextureEntryGLES* entry = PrepareTextureUpload(texture, kGLTexDimCube);
    if (entry == nullptr)
        return;
    // A negative face size is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned number.
    UploadTextureGLES(entry->name, kGLTexDimCube, format, data, dataSize,
                      static_cast<size_t>(std::max(faceDataSize, 0)), size, size, 1, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                    int depth, TextureFormat format, int mipCount, uint32_t)
{
    const TextureEntryGLES* entry = PrepareTextureUpload(texture, kGLTexDim3D);
    if (entry == nullptr)
        return;
    UploadTextureGLES(entry->name, kGLTexDim3D, format, data, dataSize, 0, width, height, depth, mipCount, 0);
}

void GfxDeviceGLES::DeleteTexture(GfxTextureID texture)
{
    const TextureEntryGLES* entry = FindTexture(texture);
    if (entry == nullptr)
        return;
    // The name is copied because erasing the entry ends the life of what the pointer refers to.
    // The unit cache forgets it before GL frees it: GL may give the same number to a new texture,
    // which the cache would then take as already bound.
    GLuint name = entry->name;
    m_TextureUnits.Forget(name);
    m_Textures.Erase(texture);
    m_Dispatch.DeleteTexture(&name);
}

// 0 stands for an unknown texture as well as for one without a GL object, and the resolve methods
// rely on that to detect a missing target.
intptr_t GfxDeviceGLES::GetNativeTextureName(GfxTextureID texture)
{
    const TextureEntryGLES* entry = FindTexture(texture);
    return entry != nullptr ? entry->name : 0;
}

void GfxDeviceGLES::SetTextureLabel(GfxTextureID texture, const char* name)
{
    if (const TextureEntryGLES* entry = FindTexture(texture))
        m_Dispatch.SetObjectLabel(kGLLabelTexture, entry->name, 0, name);
}

void GfxDeviceGLES::SetRenderSurfaceLabel(RenderSurfaceBase* surface, const char* name)
{
    const auto* gles = static_cast<RenderSurfaceGLES*>(surface);
    if (gles == nullptr || gles->IsDummy())
        return;
    // A surface is backed by a texture or by a renderbuffer; the texture is tried first, and a
    // surface with neither gets no label.
    if (const GLuint texture = GLuint(GetNativeTextureName(gles->textureID)))
        m_Dispatch.SetObjectLabel(kGLLabelTexture, texture, 0, name);
    else if (gles->renderbuffer != 0)
        m_Dispatch.SetObjectLabel(kGLLabelRenderbuffer, gles->renderbuffer, 0, name);
}

void GfxDeviceGLES::SetIndexBufferLabel(IndexBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        m_Dispatch.SetObjectLabel(kGLLabelBuffer, static_cast<IndexBufferGLES*>(buffer)->GetGLName(), 0, name);
}

void GfxDeviceGLES::SetVertexBufferLabel(VertexBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        m_Dispatch.SetObjectLabel(kGLLabelBuffer, static_cast<VertexBufferGLES*>(buffer)->GetGLName(), 0, name);
}

void GfxDeviceGLES::SetComputeProgramLabel(ComputeProgram* program, const char* name)
{
    if (program != nullptr && program->name != 0)
        m_Dispatch.SetObjectLabel(kGLLabelProgram, program->name, 0, name);
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    Framebuffers().SelectSetup(FramebufferManagerGLES::kDefaultSetup, true);
}

void GfxDeviceGLES::EndFrame()
{
    Framebuffers().EndFrame();
    // The pool's new frame starts as soon as this one ends, so work done between frames already
    // counts towards the next.
    GetDataBufferPoolGLES().BeginFrame();
    gTextureUploadFinished = false;
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
    // The host's framebuffer is an off-screen one: presenting hands the frame
    // to the driver, then tells the host.
    m_Dispatch.gl.glFlush();
    PresentFrameToHost();
}

bool GfxDeviceGLES::IsValidState()
{
    return IsGLESDeviceValid();
}

// The state is reset whether or not the context was lost, since either way GL may no longer match
// the records. Resources are made anew only when the handler both succeeds and asks for it.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool recreateResources = false;
    if (HandleInvalidGLESState(recreateResources) && recreateResources)
        RecreateDeviceResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FinishAndWaitForGPU()
{
    m_Dispatch.gl.glFinish();
}

void GfxDeviceGLES::MakeContextCurrent()
{
    AcquireGLESContext();
}

void GfxDeviceGLES::ReleaseContext()
{
    ReleaseGLESContext();
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // A read that cannot happen or that GL refuses answers false, so that a
    // caller never takes untouched bytes for the frame.
    if (!rgba32 || width <= 0 || height <= 0)
        return false;
    m_Dispatch.BindFramebuffer(1, m_Dispatch.GetFramebuffer(0));
    auto& gl = m_Dispatch.gl;
    // GL keeps errors until they are read and returns one at a time. Older ones are drained here,
    // so that the check after the read speaks for this read alone.
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return gl.glGetError() == GL_NO_ERROR;
}

bool GfxDeviceGLES::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY)
{
    // The requested targets may not be bound yet, and without this the pixels would come from the
    // previous ones.
    Framebuffers().BindPendingTargets();
    return ReadbackIntoImageGLES(*this, image, left, bottom, width, height, destX, destY);
}

// A missing destination or the back buffer is ignored, and the second surface is not used. The
// copy reads from the targets last requested, so those are bound first.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, const RectInt& rect)
{
    auto* destination = static_cast<RenderSurfaceGLES*>(color);
    if (!destination || destination->backBuffer)
        return;
    Framebuffers().BindPendingTargets();
    GrabIntoTextureGLES(*this, *destination, rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    auto* from = static_cast<RenderSurfaceGLES*>(source);
    auto* to = static_cast<RenderSurfaceGLES*>(destination);
    if (!from || !to || !from->color || !to->color)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // The source has to be a renderbuffer with at least two samples and the destination needs a GL
    // texture; otherwise there is nothing to resolve, and the call warns and returns.
    if (GetNativeTextureName(to->textureID) == 0 || from->renderbuffer == 0 || from->samples < 2)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    IssueFramebufferBarrierFor(to->textureID);
    Framebuffers().BindPendingTargets();
    ResolveColorGLES(*this, *to, *from);
}

// The helper is given only the destination, so the requested targets have to be bound before it
// runs. Unlike the colour version, it returns without a warning when the destination does not fit.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destination)
{
    auto* to = static_cast<RenderSurfaceGLES*>(destination);
    if (!to || to->color || GetNativeTextureName(to->textureID) == 0)
        return;
    IssueFramebufferBarrierFor(to->textureID);
    Framebuffers().BindPendingTargets();
    ResolveDepthGLES(*this, *to);
}

void GfxDeviceGLES::RecreateDeviceResources()
{
    // The GL names of the lost context are forgotten, not deleted: the new
    // context hands the same names out again. Everything that holds one is
    // made to forget it before the engine's resources are made anew, so that
    // nothing deletes or fills a name the new objects have taken.
    // The dynamic buffer goes first: it hands its data buffers back to the
    // pool, which then forgets them with the others.
    ReleaseDynamicVBO();
    GetDataBufferPoolGLES().ReleaseGLObjects();
    ReleaseTransformFeedbackSkinning(m_Dispatch);
    // Uploading a texture again then makes a new GL texture.
    for (auto& entry : m_Textures)
        entry.second.name = 0;
    // Releasing the render textures' surfaces below then deletes nothing.
    const int width = HostGetSystemFramebufferWidth();
    const int height = HostGetSystemFramebufferHeight();
    for (auto& [key, record] : m_Contexts->records)
    {
        record->framebuffers->ForgetGLObjects();
        record->framebuffers->InitForContext(HostGetSystemFramebuffer(), width, height);
        if (m_Level != kGLLevelES20)
            record->defaultVertexArray = m_Dispatch.CreateVertexArray();
    }
    m_State.viewport = {0, 0, width, height};
    // The current and main records stay selected: the state reset binds the
    // current one's new vertex array and resets its framebuffers, which it
    // could not do with no context selected. It runs before the uploads as
    // well, since the binding cache still holds the lost context's bindings.
    InvalidateState();
    GetDynamicVBO();
    ReloadGraphicsResources(kGraphicsResourceAll);
    // Reloading binds objects of its own along the way, so the state is put back to the recorded
    // defaults once more.
    InvalidateState();
}

// No attributes are set up: the vertex shader has to make its vertices from the vertex number
// alone. The pending state is still needed.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Dispatch.DrawArrays(topology, 0, vertexCount, instanceCount);
}

// The vertex and instance counts come from a GPU buffer at the given byte offset. Without compute
// support, or for an unknown buffer, nothing is drawn.
void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Compute)
        return;
    const auto found = m_Compute->buffers.find(arguments);
    if (found == m_Compute->buffers.end())
        return;
    // Set and marked before BeforeDrawCall, whose flush then also covers the argument buffer;
    // arguments written by a compute shader could otherwise be read too early.
    m_Compute->barriers.SetIssueMask(MemoryBarriersGLES::kDrawMask | 0x40);
    m_Compute->barriers.MarkPending(kBarrierCommand, found->second.stamp);
    BeforeDrawCall();
    m_Dispatch.gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, found->second.data->GetName());
    m_Dispatch.DrawIndirect(topology, offset);
    m_Dispatch.gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    found->second.data->MarkUsedByGPU();
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    const GLenum buffer = eye != 0 ? kGLBackRight : kGLBackLeft;
    // OpenGL ES 2.0 lacks this function in its core, and the call then has no effect.
    if (m_Dispatch.gl.glDrawBuffers)
        m_Dispatch.DrawBuffers(1, &buffer);
}

void GfxDeviceGLES::SetLineSmoothing(bool enable)
{
    // Line smoothing does not exist in OpenGL ES, whose levels lie below this one; enabling it
    // there would raise a GL error.
    if (m_Level < kGLLevelGL32)
        return;
    if (enable)
        m_Dispatch.Enable(kGLCapLineSmooth);
    else
        m_Dispatch.Disable(kGLCapLineSmooth);
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRenderTextureFormat() const
{
    // The format returned is the one whose support was just tested; without it, the ordinary
    // default format is used.
    return GetGraphicsCaps().supportsRenderTextureFormat[2] ? 2 : GetDefaultRenderTextureFormat();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return new GenericDynamicVBO(*this, 1, 0, 0);
}

// Other renderer types give null, as does a failed Init, in which case the smart pointer destroys
// the half-made device. On success the caller owns the device. The ES 3 type starts at level ES
// 3.0.
GfxDevice* CreateGfxDeviceGLES(GfxRendererType type)
{
    if (type != kGfxRendererOpenGLES20 && type != kGfxRendererOpenGLES3x)
        return nullptr;
    auto device = std::make_unique<GfxDeviceGLES>();
    if (!device->Init(type == kGfxRendererOpenGLES20 ? kGLLevelES20 : kGLLevelES30))
        return nullptr;
    return device.release();
}
