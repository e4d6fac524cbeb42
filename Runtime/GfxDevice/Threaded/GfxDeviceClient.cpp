/*
 * Stands between the callers and the real graphics device: a call either goes straight to that
 * device or is written as a command into the current stream, for the worker to perform. The cached
 * flag m_RecordCommands picks the way for ordinary calls. Values that callers may ask back, such
 * as the matrices, are stored here before that choice, so they are current on both ways. Calls
 * that need an answer either write to the main ring and wait for the worker, or take over the real
 * device between MakeContextCurrent and ReleaseContext. Because commands carry addresses of client
 * records, those records must outlive the commands that name them.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include <algorithm>

namespace
{
// The main ring holds 8 MiB of commands.
constexpr size_t kMainRingSize = 8 * 1024 * 1024;

Matrix4x4f Identity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}
} // namespace

// withoutWorker wins over threaded: with nobody to empty a ring, m_Threaded stays false and no
// ring is created. Context 0 holds the main stream and is current at first; context 1 gets a
// growable stream in either case.
GfxDeviceClient::GfxDeviceClient(bool threaded, bool withoutWorker) : m_Threaded(threaded && !withoutWorker)
{
    for (auto& context : m_Contexts)
        context = std::make_unique<ThreadedRecordingContext>();
    if (m_Threaded)
        m_Contexts[0]->stream->Create(CommandStreamBuffer::kModeRing, kMainRingSize);
    m_Contexts[1]->stream->Create(CommandStreamBuffer::kModeGrowable, 0);
    m_CurrentContext = m_Contexts[0].get();
    m_CurrentStream = m_CurrentContext->stream.get();
    // The worker is given a reference to context 0's stream, so the stream must exist, and in
    // threaded mode have its ring, before this point.
    if (!withoutWorker)
        m_Worker.reset(CreateGfxDeviceWorker(m_Threaded, *m_Contexts[0]->stream));
    m_VertexDeclarations = std::make_unique<ThreadedVertexDeclarationCache>();
    m_World = m_WorldView = m_Projection = Identity();
    // A client without a real device reports none.
    m_RendererType = kGfxRendererClientOnly;
    m_DeviceHint = 1;

    for (bool color : {true, false})
    {
        // The back-buffer records are made before there is a device. AttachRealDevice fills in
        // their real surfaces later, and the destructor frees them.
        ThreadedRenderSurface* surface = NewRenderSurface(color);
        surface->m_IsBackBuffer = true;
        (color ? m_BackBufferColor : m_BackBufferDepth) = surface;
    }
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    UpdateRecordFlag();
}

GfxDeviceClient::~GfxDeviceClient()
{
    // What the base keeps is deleted while the client can still send it.
    EndAllGeometryJobs();
    ReleaseSharedResources();
    ReleaseDynamicVBO();
    // Quit goes last into the main ring, and the wait lets the worker get through everything
    // written before it. Only then can the records that those commands point to be freed.
    if (m_Worker != nullptr && m_Worker->HasThread())
    {
        CommandStreamBuffer& stream = *m_Contexts[0]->stream;
        WriteCommand(stream, kGfxCmd_Quit);
        stream.WriteSubmitData();
        m_Worker->WaitForSignal();
    }
    FreeRenderSurface(static_cast<ThreadedRenderSurface*>(m_BackBufferColor));
    FreeRenderSurface(static_cast<ThreadedRenderSurface*>(m_BackBufferDepth));
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    m_VertexDeclarations.reset();
    // Ends the worker's thread and destroys the real device.
    m_Worker.reset();
}

// Without a worker, or when the start fails, the client drops to unthreaded mode and returns
// false. The flag has to be derived again there, or later calls would still be written for a
// worker that has no device.
bool GfxDeviceClient::CreateRealDevice(GfxRendererType type, bool runOnThread)
{
    GfxDevice* device = m_Worker != nullptr ? m_Worker->Startup(type, runOnThread) : nullptr;
    if (device == nullptr)
    {
        m_Threaded = false;
        UpdateRecordFlag();
        return false;
    }
    AttachRealDevice(device);
    // In threaded mode the hand-over puts the device under this thread, so that OnDeviceCreated
    // can be called on it directly instead of through a command.
    MakeContextCurrent();
    if (device->IsThreadable())
        static_cast<GfxThreadableDevice*>(device)->OnDeviceCreated(false);
    ReleaseContext();
    return true;
}

void GfxDeviceClient::AttachRealDevice(GfxDevice* device)
{
    m_RealDevice = device;
    m_RendererType = device->GetRendererType();
    m_DeviceHint = device->GetDeviceHint();
    m_BackEndValue = device->GetBackEndValue();
    m_RealIsThreadedClient = device->IsThreadedClient();
    static_cast<ThreadedRenderSurface*>(m_BackBufferColor)->m_RealObject = device->GetBackBufferColorSurface();
    static_cast<ThreadedRenderSurface*>(m_BackBufferDepth)->m_RealObject = device->GetBackBufferDepthSurface();
}

// Callers need no null test: while no device is attached, calls land on a NullGfxDevice made on
// first need. It is kept in a member, because the returned reference must stay valid after the
// call.
GfxDevice& GfxDeviceClient::GetRealDevice() const
{
    if (m_RealDevice != nullptr)
        return *m_RealDevice;
    if (!m_NoRealDevice)
        m_NoRealDevice = std::make_unique<NullGfxDevice>();
    return *m_NoRealDevice;
}

// The flag is a cached result and goes stale unless this runs after a change to what
// SendsToWorker() or the recording depth says. A recording keeps it true even without a worker,
// since the list still has to be written.
void GfxDeviceClient::UpdateRecordFlag()
{
    m_RecordCommands = SendsToWorker() || m_RecordingDepth > 0;
}

// Publishes what the current stream holds so far. Setters such as SetViewport leave this out, so
// their commands may wait for a later call that submits, for example Clear or ImmediateEnd.
void GfxDeviceClient::Submit()
{
    m_CurrentStream->WriteSubmitData();
}

// The caller appends the payload, if there is one, to the returned stream and then calls
// WaitForWorker. That pairing is what allows a payload to hold the address of a local variable, as
// CaptureScreenshot does.
CommandStreamBuffer& GfxDeviceClient::BeginSynchronousCommand(GfxCommand command)
{
    // Never into a recording: the reply would not come until the list plays.
    CommandStreamBuffer& stream = *m_Contexts[0]->stream;
    WriteCommand(stream, command);
    return stream;
}

// Publishing comes first: the worker cannot answer a command it has not been shown, and this
// thread would wait for ever. The main ring is submitted and not the current stream, to match
// BeginSynchronousCommand.
void GfxDeviceClient::WaitForWorker()
{
    m_Contexts[0]->stream->WriteSubmitData();
    m_Worker->WaitForSignal();
}

void GfxDeviceClient::MarkRecordingInvalid()
{
    m_CurrentContext->invalid = true;
}

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_World = m_WorldView = m_Projection = Identity();
    for (int matrix : {kShaderMatView, kShaderMatProj, kShaderMatViewProj})
        m_BuiltinParams.SetMatrixParam(matrix, Identity());
    m_TransformDirty = kAllTransformsChanged;
    // The pattern of the setters below: without recording, the call goes to the real device and
    // the function ends here. Otherwise the command is written, followed by its arguments in the
    // order in which the reader must take them.
    if (!m_RecordCommands)
        return GetRealDevice().InvalidateState();
    WriteCommand(*m_CurrentStream, kGfxCmd_InvalidateState);
}

void GfxDeviceClient::SetDeviceHint(int hint)
{
    m_DeviceHint = hint;
    if (!m_RecordCommands)
        return GetRealDevice().SetDeviceHint(hint);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetDeviceHint);
    WriteCommandValue(*m_CurrentStream, int32_t(hint));
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (!m_RecordCommands)
        return GetRealDevice().Clear(clearFlags, color, depth, stencil);
    WriteCommand(*m_CurrentStream, kGfxCmd_Clear);
    // The colour is copied into the payload, so the caller's array may go away before the worker
    // clears.
    WriteCommandValue(*m_CurrentStream,
                      ClearPayload{clearFlags, {color[0], color[1], color[2], color[3]}, depth, int32_t(stencil)});
    Submit();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // Compared with the client's own value, so an unchanged setting costs neither a command nor a
    // device call.
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_RecordCommands)
        return GetRealDevice().SetInvertProjectionMatrix(enable);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetInvertProjectionMatrix);
    WriteCommandValue(*m_CurrentStream, int32_t(enable));
}

void GfxDeviceClient::BlendBarrier()
{
    if (!m_RecordCommands)
        return GetRealDevice().BlendBarrier();
    WriteCommand(*m_CurrentStream, kGfxCmd_BlendBarrier);
}

// Gives each distinct description one record, kept in the map. On the direct way realCreate fills
// the record at once; otherwise its address is sent, and the caller gets the record back before
// the worker has necessarily handled it. Callers and commands hold on to that address, so the map
// must not move its records when it grows.
template<class Record, class Description, class Map, class RealCreate>
Record* GfxDeviceClient::CreateState(Map& map, const Description& description, GfxCommand command,
                                     RealCreate realCreate)
{
    auto [record, inserted] = map.FindOrInsert(description);
    // Asking twice with equal descriptions gives the same record, and only the first request
    // reaches the device or the stream.
    if (!inserted)
        return record;
    if (!m_RecordCommands)
    {
        record->m_RealObject = realCreate(GetRealDevice(), description);
        return record;
    }
    WriteCommand(*m_CurrentStream, command);
    WriteCommandValue(*m_CurrentStream, record);
    Submit();
    return record;
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    // The lambda runs only on the direct way; the command needs nothing but the record's address.
    return CreateState<ClientDeviceBlendState>(
        m_BlendStates, state, kGfxCmd_CreateBlendState,
        [](GfxDevice& real, const GfxBlendState& description) { return real.CreateBlendState(description); });
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return CreateState<ClientDeviceDepthState>(
        m_DepthStates, state, kGfxCmd_CreateDepthState,
        [](GfxDevice& real, const GfxDepthState& description) { return real.CreateDepthState(description); });
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return CreateState<ClientDeviceStencilState>(
        m_StencilStates, state, kGfxCmd_CreateStencilState,
        [](GfxDevice& real, const GfxStencilState& description) { return real.CreateStencilState(description); });
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return CreateState<ClientDeviceRasterState>(
        m_RasterStates, state, kGfxCmd_CreateRasterState,
        [](GfxDevice& real, const GfxRasterState& description) { return real.CreateRasterState(description); });
}

// The state must be one that this client created, since it is cast to the client's own record
// type. The direct way unwraps it to the real object. The command carries the record itself,
// because its real object may not have been created yet when this is written. Null is passed on as
// null on both ways.
void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    const auto* record = static_cast<const ClientDeviceBlendState*>(state);
    if (!m_RecordCommands)
        return GetRealDevice().SetBlendState(record != nullptr ? record->m_RealObject : nullptr);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetBlendState);
    WriteCommandValue(*m_CurrentStream, record);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    const auto* record = static_cast<const ClientDeviceRasterState*>(state);
    if (!m_RecordCommands)
        return GetRealDevice().SetRasterState(record != nullptr ? record->m_RealObject : nullptr);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetRasterState);
    WriteCommandValue(*m_CurrentStream, record);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    const auto* record = static_cast<const ClientDeviceDepthState*>(state);
    if (!m_RecordCommands)
        return GetRealDevice().SetDepthState(record != nullptr ? record->m_RealObject : nullptr);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetDepthState);
    WriteCommandValue(*m_CurrentStream, record);
}

// The reference value follows the record as a value of its own, so the reader must take the two in
// this order.
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const auto* record = static_cast<const ClientDeviceStencilState*>(state);
    if (!m_RecordCommands)
        return GetRealDevice().SetStencilState(record != nullptr ? record->m_RealObject : nullptr, stencilRef);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetStencilState);
    WriteCommandValue(*m_CurrentStream, record);
    WriteCommandValue(*m_CurrentStream, int32_t(stencilRef));
}

// No command and no device call: the bits are only remembered, in the client and in the context
// being written.
void GfxDeviceClient::SetStencilRefBits(int bits)
{
    m_StencilRefBits = bits;
    m_CurrentContext->stencilRefBits = bits;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_RecordCommands)
        return GetRealDevice().SetSRGBWrite(enable);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetSRGBWrite);
    WriteCommandValue(*m_CurrentStream, int32_t(enable));
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    if (!m_RecordCommands)
        return GetRealDevice().SetUserBackfaceMode(enable);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetUserBackfaceMode);
    WriteCommandValue(*m_CurrentStream, int32_t(enable));
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForcedCullMode = cullMode;
    if (!m_RecordCommands)
        return GetRealDevice().SetForceCullMode(cullMode);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetForceCullMode);
    WriteCommandValue(*m_CurrentStream, int32_t(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (!m_RecordCommands)
        return GetRealDevice().SetWireframe(wire);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetWireframe);
    WriteCommandValue(*m_CurrentStream, int32_t(wire));
}

// Marking the world as changed makes the next GetWorldViewMatrix multiply again, so the client can
// answer without asking the worker.
void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_TransformDirty |= kWorldChanged;
    m_World = matrix;
    if (!m_RecordCommands)
        return GetRealDevice().SetWorldMatrix(matrix);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetWorldMatrix);
    WriteCommandValue(*m_CurrentStream, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    // The world is marked too, because it is reset to identity below.
    m_TransformDirty |= kWorldChanged | kViewChanged;
    m_BuiltinParams.SetMatrixParam(kShaderMatView, matrix);
    // Combines the new view with the built-in projection as it stands at this moment.
    MultiplyMatrices4x4(m_BuiltinParams.GetMatrixParam(kShaderMatProj), matrix,
                        m_BuiltinParams.GetWritableMatrixParam(kShaderMatViewProj));
    // A new view starts with an identity world.
    m_World = Identity();
    if (!m_RecordCommands)
        return GetRealDevice().SetViewMatrix(matrix);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetViewMatrix);
    WriteCommandValue(*m_CurrentStream, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_TransformDirty |= kProjectionChanged;
    m_Projection = matrix;
    // The real devices keep the matrix they are given as the built-in one;
    // so does the mirror, for the values gathered here to be theirs.
    m_BuiltinParams.SetMatrixParam(kShaderMatProj, matrix);
    if (!m_RecordCommands)
        return GetRealDevice().SetProjectionMatrix(matrix);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetProjectionMatrix);
    WriteCommandValue(*m_CurrentStream, matrix);
}

// Multiplies only when the world or the view has changed, then clears just those two bits, so that
// a projection change stays marked. After SetViewMatrix and SetWorldMatrix, two reads in a row
// cost one multiplication. The returned reference is to the cached matrix, whose contents change
// with a later recomputation.
const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    if ((m_TransformDirty & (kWorldChanged | kViewChanged)) != 0)
    {
        MultiplyMatrices4x4(GetViewMatrix(), m_World, m_WorldView);
        m_TransformDirty &= ~uint32_t(kWorldChanged | kViewChanged);
    }
    return m_WorldView;
}

const Matrix4x4f& GfxDeviceClient::GetViewMatrix() const
{
    return m_BuiltinParams.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParams.GetMatrixParam(kShaderMatProj);
}

void GfxDeviceClient::SetLODFade(float value)
{
    GfxDevice::SetLODFade(value);
    if (!m_RecordCommands)
        return GetRealDevice().SetLODFade(value);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetLODFade);
    WriteCommandValue(*m_CurrentStream, value);
}

void GfxDeviceClient::SetNegativeScaleWinding(bool negative)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetNegativeScaleWinding(negative);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetNegativeScaleWinding);
    WriteCommandValue(*m_CurrentStream, negative);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_RecordCommands)
        return GetRealDevice().SetViewport(rect);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetViewport);
    WriteCommandValue(*m_CurrentStream, rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    // Giving a rectangle also turns scissoring on in the mirrored state; there is no separate call
    // for it here.
    m_ScissorState = kScissorEnabled;
    if (!m_RecordCommands)
        return GetRealDevice().SetScissorRect(rect);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetScissorRect);
    WriteCommandValue(*m_CurrentStream, rect);
}

void GfxDeviceClient::DisableScissor()
{
    // Only the state changes; m_Scissor keeps the last rectangle.
    m_ScissorState = kScissorDisabled;
    if (!m_RecordCommands)
        return GetRealDevice().DisableScissor();
    WriteCommand(*m_CurrentStream, kGfxCmd_DisableScissor);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_RecordCommands)
        return GetRealDevice().SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetGlobalDepthBias);
    WriteCommandValue(*m_CurrentStream, bias);
    WriteCommandValue(*m_CurrentStream, slopeBias);
}

bool GfxDeviceClient::IsRenderingEnabled() const
{
    return m_Threaded || GetRealDevice().IsRenderingEnabled();
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_RecordCommands)
    {
        // At most one presented frame is outstanding.
        if (m_PresentPending)
        {
            // Takes the signal that PresentToScreen asked for. Clearing the flag afterwards lets
            // the next present ask for a new one.
            m_Worker->WaitForPresent();
            m_PresentPending = false;
        }
        WriteCommand(*m_CurrentStream, kGfxCmd_BeginFrame);
    }
    else
        GetRealDevice().BeginFrame();
    // Read anew with every frame, on both ways, so that the value taken in AttachRealDevice does
    // not go stale.
    m_RealIsThreadedClient = GetRealDevice().IsThreadedClient();
}

void GfxDeviceClient::EndFrame()
{
    // Ending a frame that is not open does nothing, which lets HandleInvalidState call this
    // without a test.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (!m_RecordCommands)
        return GetRealDevice().EndFrame();
    WriteCommand(*m_CurrentStream, kGfxCmd_EndFrame);
}

void GfxDeviceClient::PresentToScreen(const GfxPresentRecord* record)
{
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
        static_cast<ThreadedRenderSurface*>(surface)->m_LoadState = ThreadedRenderSurface::kContentsNotNeeded;
    if (!m_RecordCommands)
        return GetRealDevice().PresentToScreen(record);
    // Frames are paced only on the worker's way: a recorded present plays
    // whenever its list is called.
    const bool paced = SendsToWorker() && m_RecordingDepth == 0;
    PresentPayload payload{};
    // Keeps signals and waits matched. If two paced presents come before the next BeginFrame, the
    // first asks for a signal and sets m_PresentPending; the second asks for none, as one is
    // already due. BeginFrame then waits once for that one signal.
    payload.signalPresent = paced && !m_PresentPending;
    payload.hasRecord = record != nullptr;
    payload.presentCount = ++m_PresentCount;
    m_PresentPending = m_PresentPending || paced;
    WriteCommand(*m_CurrentStream, kGfxCmd_PresentFrame);
    WriteCommandValue(*m_CurrentStream, payload);
    // hasRecord has told the reader whether these bytes follow, so the flag and this condition
    // must agree.
    if (record != nullptr)
        WriteCommandValue(*m_CurrentStream, *record);
    Submit();
}

void GfxDeviceClient::FinishRendering()
{
    if (!SendsToWorker())
        return GetRealDevice().FinishRendering();
    // Only queued and published: unlike FinishAndWaitForGPU, this returns without waiting for the
    // worker.
    WriteCommand(*m_CurrentStream, kGfxCmd_FinishRendering);
    Submit();
}

bool GfxDeviceClient::IsValidState()
{
    // A client without a real device counts as valid, so HandleInvalidState has nothing to do for
    // it.
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

// The order matters. An open frame is ended before the hand-over, while its command can still take
// the ordinary way, and the device is then repaired from this thread. The frame is begun again
// only after ReleaseContext, and only if the device reports success, so on failure the client is
// left outside a frame.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    ReloadGraphicsResources(kGraphicsResourceRenderTextures);
    const bool frameWasOpen = m_InsideFrame;
    EndFrame();
    MakeContextCurrent();
    const bool handled = GetRealDevice().HandleInvalidState();
    ReleaseContext();
    if (frameWasOpen && handled)
        BeginFrame();
    return handled;
}

void GfxDeviceClient::ResetDynamicResources()
{
    GetRealDevice().ResetDynamicResources();
}

void GfxDeviceClient::FinishAndWaitForGPU()
{
    if (!SendsToWorker())
        return GetRealDevice().FinishAndWaitForGPU();
    BeginSynchronousCommand(kGfxCmd_FinishAndWaitForGPU);
    WaitForWorker();
}

// Returns the number of the fence just sent, counting one per command. With m_CPUFence at 4,
// GetNextCPUFence answers 5 and this call then returns 5. Without a worker to pass the fence, the
// answer is 0 and nothing is counted.
uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!SendsToWorker())
        return 0;
    // Fences count on the main ring only: a recorded one would pass again at
    // every play of its list.
    CommandStreamBuffer& stream = *m_Contexts[0]->stream;
    WriteCommand(stream, kGfxCmd_InsertCPUFence);
    stream.WriteSubmitData();
    return ++m_CPUFence;
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return SendsToWorker() ? m_CPUFence + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!SendsToWorker())
        return;
    // The signed difference keeps the order right when the 32-bit count wraps. With m_CPUFence at
    // 10, fence 12 gives 2 and is refused, while 7 gives -3 and is waited for. With the count
    // wrapped to 1, fence 0xFFFFFFFF gives -2 and still counts as earlier. Waiting for a fence not
    // yet sent could not end, since this thread cannot send it while it waits.
    if (int32_t(fence - m_CPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

// Calls nest: only the one that takes the count from 0 to 1 performs the hand-over, and inner
// calls just count. An unthreaded client leaves the count alone. Each call needs its own
// ReleaseContext, or the worker never gets the device back.
void GfxDeviceClient::MakeContextCurrent()
{
    if (!m_Threaded || m_HandOverCount++ != 0)
        return;
    // Written straight to the main ring whatever the record flag says, so it gets through although
    // the count has already risen.
    BeginSynchronousCommand(kGfxCmd_ReleaseDevice);
    WaitForWorker();
    // Every earlier command has been performed: this thread drives the real
    // device until the last release.
    GetRealDevice().MakeContextCurrent();
    SetRealGfxDeviceThreadOwnership();
    UpdateRecordFlag();
}

// After two MakeContextCurrent calls the count is 2; the first release makes it 1 and returns, and
// the second makes it 0 and hands the device back. A release too many finds 0 and is ignored, so
// the count cannot fall below it.
void GfxDeviceClient::ReleaseContext()
{
    if (!m_Threaded || m_HandOverCount == 0 || --m_HandOverCount != 0)
        return;
    // This thread lets go before the worker is told to take the device again, so the two never
    // hold it at once.
    GetRealDevice().ReleaseContext();
    UpdateRecordFlag();
    BeginSynchronousCommand(kGfxCmd_ReacquireDevice);
    WaitForWorker();
}

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_RecordCommands)
        return GetRealDevice().ImmediateVertex(x, y, z);
    WriteCommand(*m_CurrentStream, kGfxCmd_ImmediateVertex);
    WriteCommandValue(*m_CurrentStream, Vector3f(x, y, z));
    // Published here, unlike the normal, colour and texture coordinate calls, whose commands can
    // go out together with the vertex that follows them.
    Submit();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_RecordCommands)
        return GetRealDevice().ImmediateNormal(x, y, z);
    WriteCommand(*m_CurrentStream, kGfxCmd_ImmediateNormal);
    WriteCommandValue(*m_CurrentStream, Vector3f(x, y, z));
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_RecordCommands)
        return GetRealDevice().ImmediateColor(r, g, b, a);
    WriteCommand(*m_CurrentStream, kGfxCmd_ImmediateColor);
    WriteCommandValue(*m_CurrentStream, Vector4f(r, g, b, a));
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_RecordCommands)
        return GetRealDevice().ImmediateTexCoordAll(x, y, z);
    WriteCommand(*m_CurrentStream, kGfxCmd_ImmediateTexCoordAll);
    WriteCommandValue(*m_CurrentStream, Vector3f(x, y, z));
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_RecordCommands)
        return GetRealDevice().ImmediateTexCoord(unit, x, y, z);
    WriteCommand(*m_CurrentStream, kGfxCmd_ImmediateTexCoord);
    WriteCommandValue(*m_CurrentStream, int32_t(unit));
    WriteCommandValue(*m_CurrentStream, Vector3f(x, y, z));
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings)
{
    if (!m_RecordCommands)
        return GetRealDevice().ImmediateBegin(topology, bindings);
    WriteCommand(*m_CurrentStream, kGfxCmd_ImmediateBegin);
    WriteCommandValue(*m_CurrentStream, ImmediateBeginPayload{int32_t(topology), bindings != nullptr});
    // The bindings are copied into the stream whole, so the caller's object need not live until
    // the worker reads them.
    if (bindings != nullptr)
        WriteCommandValue(*m_CurrentStream, *bindings);
    Submit();
}

void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    if (!m_RecordCommands)
        return GetRealDevice().ImmediateEnd();
    WriteCommand(*m_CurrentStream, kGfxCmd_ImmediateEnd);
    Submit();
}

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Tests SendsToWorker() and not the record flag: the answer is needed now, so the request must
    // not end up in a recording.
    if (!SendsToWorker())
        return GetRealDevice().CaptureScreenshot(left, bottom, width, height, rgba32);
    // The worker gets the addresses of this local and of the caller's pixels. Neither may be read
    // before WaitForWorker returns, and the function must not leave earlier, or the worker would
    // write to a dead stack slot.
    bool result = false;
    WriteCommandValue(BeginSynchronousCommand(kGfxCmd_CaptureScreenshot),
                      CaptureScreenshotPayload{left, bottom, width, height, rgba32, &result});
    WaitForWorker();
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageView& image, int left, int bottom, int width, int height, int destX, int destY)
{
    if (!SendsToWorker())
        return GetRealDevice().ReadbackImage(image, left, bottom, width, height, destX, destY);
    bool result = false;
    // The image travels by address too; the wait keeps the caller's reference good until the
    // worker has finished with it.
    WriteCommandValue(BeginSynchronousCommand(kGfxCmd_ReadbackImage),
                      ReadbackImagePayload{&image, left, bottom, width, height, destX, destY, &result});
    WaitForWorker();
    return result;
}

void GfxDeviceClient::BeforeDrawCall()
{
    // The real device prepares its draws itself; contents are tracked only
    // where a back end asks for it, which none of this engine's does.
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    if (!SendsToWorker())
        return GetRealDevice().SetActiveContext(context);
    // The command is performed before this returns, so calls that follow can count on the new
    // context.
    WriteCommandValue(BeginSynchronousCommand(kGfxCmd_SetActiveContext), context);
    WaitForWorker();
}

void GfxDeviceClient::ResetFrameStats()
{
    m_FrameStats.ResetCounters();
    if (!m_RecordCommands)
        return GetRealDevice().ResetFrameStats();
    WriteCommand(*m_CurrentStream, kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
        static_cast<ThreadedRenderSurface*>(surface)->m_LoadState = ThreadedRenderSurface::kContentsNotNeeded;
    m_FrameStats.BeginTiming();
    if (!m_RecordCommands)
        return GetRealDevice().BeginFrameStats();
    // Zeroed so that EndFrameStats subtracts only the time blocked since this call.
    m_CurrentStream->ResetWriterBlockedSeconds();
    WriteCommand(*m_CurrentStream, kGfxCmd_BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    // The timing must be ended before the subtraction below corrects it. If renderTime comes to
    // 0.016 seconds and the writer was blocked for 0.005 of them, 0.011 remains.
    m_FrameStats.EndTiming();
    if (!m_RecordCommands)
        return GetRealDevice().EndFrameStats();
    // Time blocked on a full ring is the worker's, not the frame's.
    m_FrameStats.renderTime -= float(m_CurrentStream->GetWriterBlockedSeconds());
    WriteCommand(*m_CurrentStream, kGfxCmd_EndFrameStats);
}

void GfxDeviceClient::SaveStats()
{
    GfxDevice::SaveStats();
    if (!m_RecordCommands)
        return GetRealDevice().SaveStats();
    WriteCommand(*m_CurrentStream, kGfxCmd_SaveStats);
}

void GfxDeviceClient::RestoreStats()
{
    GfxDevice::RestoreStats();
    if (!m_RecordCommands)
        return GetRealDevice().RestoreStats();
    WriteCommand(*m_CurrentStream, kGfxCmd_RestoreStats);
}

// Without a worker the figures are copied from the real device. With one they belong to the last
// frame it has finished, which may lie behind the frame that this thread has just ended.
void GfxDeviceClient::AfterEndFrame()
{
    if (!SendsToWorker())
        return m_FrameStats.CopyFrameStatsFrom(GetRealDevice().GetFrameStats());
    // The worker's statistics of the frame it finished last.
    m_Worker->GetLastFrameStats(m_FrameStats);
    WriteCommand(*m_CurrentStream, kGfxCmd_AfterEndFrame);
}

void GfxDeviceClient::BeforePluginEvent()
{
    m_CurrentStream->WakeReader();
}

RenderTextureFormat GfxDeviceClient::GetDefaultRenderTextureFormat() const
{
    // Asked of the real device directly, without a hand-over or a command, in threaded mode as
    // well.
    return GetRealDevice().GetDefaultRenderTextureFormat();
}

RenderTextureFormat GfxDeviceClient::GetDefaultHDRRenderTextureFormat() const
{
    return GetRealDevice().GetDefaultHDRRenderTextureFormat();
}

// The handle is needed at once, so the device is taken over instead of being sent a command. In
// threaded mode that costs two waits for the worker, one in each direction, unless an outer
// MakeContextCurrent already holds the device.
void* GfxDeviceClient::GetNativeDevice()
{
    MakeContextCurrent();
    void* device = GetRealDevice().GetNativeDevice();
    ReleaseContext();
    return device;
}

intptr_t GfxDeviceClient::GetNativeTextureName(GfxTextureID texture)
{
    // The hand-over also lets the worker finish what was written to the main ring before, so the
    // name is asked for only after those commands have been performed.
    MakeContextCurrent();
    const intptr_t name = GetRealDevice().GetNativeTextureName(texture);
    ReleaseContext();
    return name;
}

void GfxDeviceClient::IssuePluginEvent(int eventID)
{
    if (!m_RecordCommands)
        return GetRealDevice().IssuePluginEvent(eventID);
    WriteCommand(*m_CurrentStream, kGfxCmd_IssuePluginEvent);
    WriteCommandValue(*m_CurrentStream, int32_t(eventID));
}

// Both pointers travel as they are and the call does not wait, so the function and its data must
// stay valid until the worker has performed the command, and in a recording for as long as the
// list can be played.
void GfxDeviceClient::IssuePluginEventWithCallback(void (*callback)(void*), void* userData)
{
    if (!m_RecordCommands)
        return GetRealDevice().IssuePluginEventWithCallback(callback, userData);
    WriteCommand(*m_CurrentStream, kGfxCmd_IssuePluginEventWithCallback);
    WriteCommandValue(*m_CurrentStream, callback);
    WriteCommandValue(*m_CurrentStream, userData);
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetStereoTarget(eye);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetStereoTarget);
    WriteCommandValue(*m_CurrentStream, int32_t(eye));
}

void GfxDeviceClient::ExternalModuleEventA(int value)
{
    if (!m_RecordCommands)
        return GetRealDevice().ExternalModuleEventA(value);
    WriteCommand(*m_CurrentStream, kGfxCmd_ExternalModuleEventA);
    WriteCommandValue(*m_CurrentStream, int32_t(value));
}

void GfxDeviceClient::ExternalModuleEventB(int value)
{
    if (!m_RecordCommands)
        return GetRealDevice().ExternalModuleEventB(value);
    WriteCommand(*m_CurrentStream, kGfxCmd_ExternalModuleEventB);
    WriteCommandValue(*m_CurrentStream, int32_t(value));
}

void GfxDeviceClient::ExternalModuleEventC(int value)
{
    if (!m_RecordCommands)
        return GetRealDevice().ExternalModuleEventC(value);
    WriteCommand(*m_CurrentStream, kGfxCmd_ExternalModuleEventC);
    WriteCommandValue(*m_CurrentStream, int32_t(value));
}

bool GfxDeviceClient::SupportsThreadedRendering() const
{
    return GetRealDevice().SupportsThreadedRendering();
}

void* GfxDeviceClient::GetNativeResourceHandle(int resource)
{
    if (!m_RecordCommands)
        return GetRealDevice().GetNativeResourceHandle(resource);
    // The worker's answer would come too late to be returned.
    WriteCommand(*m_CurrentStream, kGfxCmd_GetNativeResourceHandle);
    WriteCommandValue(*m_CurrentStream, int32_t(resource));
    Submit();
    // Null here says only that the handle is not known to the caller; it does not mean that the
    // resource has none.
    return nullptr;
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // A new object for every call; the client keeps no pointer to it here, so it is the receiver's
    // to look after.
    return new ThreadedDynamicVBO(*this);
}
