/*
 * Holds the state and default behaviour that every back end inherits: built-in shader values,
 * statistics, ID counters and circular lists of live buffers. The dynamic buffer and the
 * null-channel streams are made on first use through virtual calls that a back end answers, so its
 * destructor has to release them before this base's destructor runs. Texture, compute-buffer and
 * device numbers come from process-wide atomics, so they stay unique across devices. Resource
 * reloaders and the quad clear are process-wide function pointers that other layers install. The
 * free functions at the end prepare render-target setups, rectangles and frames around a device
 * they are given.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Texture IDs 1 to 10 are never handed out by the counter.
std::atomic<int32_t> gLastTextureID{10};
std::atomic<uint32_t> gLastComputeBufferID{0};
std::atomic<uint64_t> gLastDeviceSerialNumber{0};

constexpr int kLODFadeSteps = 16;

// The leading markers of the program texts of every graphics API.
constexpr const char* kGpuProgramTextPrefixes[] = {
    "!!GLSL",         "!!GLES",         "!!GL3x",  "!!GL4x", "vs_2_0",  "vs_3_0",  "ps_2_0",   "ps_3_0",
    "vs_4_0_level_9", "ps_4_0_level_9", "vs_dx11", "vs_4_0", "vs_5_0",  "ps_dx11", "ps_4_0",   "ps_5_0",
    "gs_4_0",         "gs_5_0",         "hs_5_0",  "ds_5_0", "agal_vs", "agal_ps", "metal_vs", "metal_fs",
};

// In the order they run.
struct ReloaderEntry
{
    GraphicsResourceKind kind;
    GraphicsResourceReloader reload;
};
ReloaderEntry gReloaders[] = {
    {kGraphicsResourceTextures, nullptr},
    {kGraphicsResourceShaders, nullptr},
    {kGraphicsResourceRenderTextures, nullptr},
};

// Null at start-up, being a static, which ClearWithQuad reads as "nothing drawn".
ClearWithQuadFunction gClearWithQuad;

// Per vertex: two little-endian 32-bit words.
constexpr uint32_t kNullChannelVertices[GfxDevice::kNullChannelKindCount][2] = {
    {0xFFFFFFFFu, 0x00000000u},
    {0x00FF0000u, 0x000000FFu},
};
} // namespace

GfxDevice::GfxDevice()
    : m_Immediate(std::make_unique<ImmediateModeState>(GetGraphicsCaps().immediateUsesDynamicVBO,
                                                       GetGraphicsCaps().immediateUsesGenericAttributes)),
      m_GeometryJobs(std::make_unique<GeometryJobList>()), m_SerialNumber(++gLastDeviceSerialNumber)
{
    // This array has no initializer of its own, so each stage needs a valid target before
    // GetStageMatrixBindings dereferences it.
    std::fill(std::begin(m_StageMatrixBindings), std::end(m_StageMatrixBindings), &m_DefaultMatrixBindings);
    // The heads must link to themselves before the first LinkBuffer, which writes through
    // head.prev.
    m_IndexBufferList.MakeEmptyHead();
    m_VertexBufferList.MakeEmptyHead();
    m_FrameStats.ResetCounters();
    m_SavedStats.ResetCounters();
}

GfxDevice::~GfxDevice()
{
    // Jobs may still be writing into memory of the dynamic buffer, so they end before it is
    // destroyed. The back end's part of the object is already gone here, so the call reaches this
    // class's version and no override.
    EndAllGeometryJobs();
    m_DynamicVBO.reset();
    // Buffers a back end failed to delete must not keep links into this device.
    while (m_IndexBufferList.next != &m_IndexBufferList)
        UnlinkBuffer(*m_IndexBufferList.next);
    while (m_VertexBufferList.next != &m_VertexBufferList)
        UnlinkBuffer(*m_VertexBufferList.next);
}

// Drops the user backface mode and the cull override (-1 is none). The immediate-mode state is
// tested because ReleaseSharedResources may already have destroyed it.
void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForcedCullMode = -1;
    if (m_Immediate)
        m_Immediate->ResetCurrentVertex();
}

void GfxDevice::AcquireThreadOwnership()
{
    InvalidateState();
}

void GfxDevice::ReleaseThreadOwnership()
{
    InvalidateState();
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The sign changes below are relative: running them twice for the same value would undo the
    // flip, so an unchanged value must leave here.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    m_BuiltinParams.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    // The y scale and the y offset.
    Matrix4x4f& projection = m_BuiltinParams.GetWritableMatrixParam(kShaderMatProj);
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    constexpr uint32_t kOddNegativeScaleTransform = 4;
    SetWorldMatrix(matrix);
    // For example, type 5 has bit 2 set (5 & 4 = 4) and selects negative winding, while type 3
    // does not.
    SetNegativeScaleWinding((transformType & kOddNegativeScaleTransform) != 0);
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, uint32_t flags, bool flipY) const
{
    constexpr uint32_t kAlreadyInDeviceClipSpace = 1;
    // A matrix already in device space is left whole: flipY is ignored too.
    if ((flags & kAlreadyInDeviceClipSpace) != 0)
        return;
    if (flipY)
    {
        // Elements are stored by column, so 4 * column + 1 walks the second row, and negating it
        // negates clip-space y for every vertex.
        for (int column = 0; column < 4; ++column)
            matrix[4 * column + 1] = -matrix[4 * column + 1];
    }
    // Depth from [-w, w] to [0, w].
    for (int column = 0; column < 4; ++column)
        matrix[4 * column + 2] = 0.5f * matrix[4 * column + 2] + 0.5f * matrix[4 * column + 3];
}

void GfxDevice::SetLODFade(float value)
{
    // Rounds down to sixteenths and caps at 15/16: 0.3 gives floor(4.8) = 4, so 0.25, while 1.0
    // gives 16 and is held at 0.9375. The shader gets the exact value in x and the stepped one in
    // y.
    const float steps = std::floor(value * kLODFadeSteps);
    const float quantized =
        steps > kLODFadeSteps - 1 ? float(kLODFadeSteps - 1) / kLODFadeSteps : steps / kLODFadeSteps;
    m_BuiltinParams.SetVectorParam(kShaderVecLODFade, {value, quantized, 0, 0});
}

GpuProgram* GfxDevice::CreateGpuProgram(const char* source, GpuProgramCreationOutput&)
{
    // A text of a graphics API gives a program only on a back end of that
    // API, which makes it itself; here it gives none.
    const char* text = source ? source : "";
    // Only the start of the text is compared, and this runs before the error cases so that a
    // program meant for another API returns null without a message.
    for (const char* prefix : kGpuProgramTextPrefixes)
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0)
            return nullptr;
    if (std::strcmp(text, "!!error") == 0)
        PrintConsole("Shader had programs with errors, disabling subshader\n");
    else if (*text == '\0')
        ErrorString("GpuProgram creation error: empty shader string");
    else
        ErrorString(Format("Failed to create a shader variant (starts with '%.10s'). You probably have precompiled "
                           "shader asset from an old Orvex version.",
                           text)
                        .c_str());
    return nullptr;
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // Takes ownership of the program; null is harmless because delete ignores it.
    delete program;
}

void GfxDevice::AddStaticBatchStats(int primitives, int vertices, int objects)
{
    // One call is one batch however many objects it merged: (12, 24, 3) adds 1 batch, 3 objects,
    // 12 primitives and 24 vertices.
    GfxBatchingStats& stats = m_FrameStats.counters.staticBatching;
    ++stats.batches;
    stats.objects += objects;
    stats.primitives += primitives;
    stats.vertices += vertices;
}

void GfxDevice::AddDynamicBatchStats(int primitives, int vertices, int objects)
{
    GfxBatchingStats& stats = m_FrameStats.counters.dynamicBatching;
    ++stats.batches;
    stats.objects += objects;
    stats.primitives += primitives;
    stats.vertices += vertices;
}

void GfxDevice::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    data->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    data->Release(kMemTexture);
}

void GfxDevice::ReleaseSharedData(ThreadSharedObject* data)
{
    data->Release(kMemTempJobAlloc);
}

int GfxDevice::GetCurrentTargetWidth() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    // A width of 0 means that no colour surface is bound at index 0.
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetCurrentTargetHeight() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

void GfxDevice::SetBackBufferColorSurface(RenderSurfaceBase* surface)
{
    // Copies the description into the surface the device already has; the pointer passed in is not
    // kept.
    CopyRenderSurfaceDesc(m_BackBufferColor, surface);
}

void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceBase* surface)
{
    CopyRenderSurfaceDesc(m_BackBufferDepth, surface);
}

bool GfxDevice::IsRenderTargetSizeSupported(int width, int height) const
{
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

GfxTextureID GfxDevice::CreateTextureID()
{
    // fetch_add returns the value before the addition, so the first ID is 10 + 1 = 11, and two
    // threads cannot receive the same one.
    return gLastTextureID.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void GfxDevice::RegisterNativeTexture(GfxTextureID texture, intptr_t nativeTexture)
{
    // Registering an ID again overwrites its native texture; when the map yields no slot, the call
    // does nothing.
    if (intptr_t* registered = GetTextureIdMap().FindOrInsert(texture))
        *registered = nativeTexture;
}

void GfxDevice::UnregisterNativeTexture(GfxTextureID texture)
{
    GetTextureIdMap().Erase(texture);
}

void GfxDevice::FinishRendering()
{
    GetDynamicVBO().EndFrame();
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::IssuePluginEventWithCallback(void (*callback)(void*), void* userData)
{
    // The callback may change GPU state behind the device's caches, so they are dropped before it
    // runs and again after it.
    AcquireThreadOwnership();
    callback(userData);
    ReleaseThreadOwnership();
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return gLastComputeBufferID.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void GfxDevice::LinkBuffer(GfxBufferLink& head, GfxBufferLink& link)
{
    // Unlinking first lets a buffer be registered twice: it moves to the end instead of breaking
    // the ring.
    UnlinkBuffer(link);
    link.prev = head.prev;
    link.next = &head;
    // The old last link must be reached through head.prev before the next line overwrites it. With
    // an empty list head.prev is the head itself, so its next becomes the new link.
    head.prev->next = &link;
    head.prev = &link;
}

void GfxDevice::UnlinkBuffer(GfxBufferLink& link)
{
    if (!link.IsLinked())
        return;
    link.prev->next = link.next;
    link.next->prev = link.prev;
    // Null links mark the buffer as unlisted, so unlinking it again returns early.
    link.prev = nullptr;
    link.next = nullptr;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    // Made on demand because the constructor cannot call the back end's CreateDynamicVBO. A call
    // after ReleaseDynamicVBO makes a new one.
    if (!m_DynamicVBO)
        m_DynamicVBO.reset(CreateDynamicVBO());
    return *m_DynamicVBO;
}

VertexBuffer* GfxDevice::GetNullChannelBuffer(int kind, int vertexCount)
{
    if (kind < 0 || kind >= kNullChannelKindCount)
        return nullptr;
    // A reference into the array, so a buffer created below is kept for later calls.
    VertexBuffer*& buffer = m_NullChannelBuffers[kind];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    // Rounding up to a power of two keeps slowly growing requests from uploading each time: 100
    // vertices become 128, or 1024 bytes. Zero and negative counts become 1.
    const uint32_t vertices = std::bit_ceil(uint32_t(std::max(vertexCount, 1)));
    const size_t bytes = size_t(vertices) * kNullChannelStride;
    // All vertices hold the same two words, so a larger buffer also serves smaller requests and is
    // never shrunk. This relies on the back end keeping the buffer size current.
    if (buffer->GetBufferSize() < bytes)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        words.reserve(size_t(vertices) * 2);
        for (uint32_t i = 0; i < vertices; ++i)
        {
            words.push_back(kNullChannelVertices[kind][0]);
            words.push_back(kNullChannelVertices[kind][1]);
        }
        UpdateVertexBuffer(buffer, kGfxBufferStatic, bytes, words.data(), 0);
    }
    return buffer;
}

void GfxDevice::ReleaseSharedResources()
{
    if (m_Immediate)
    {
        if (m_Immediate->vertexBuffer != nullptr)
            DeleteVertexBuffer(m_Immediate->vertexBuffer);
        if (m_Immediate->quadIndexBuffer != nullptr)
            DeleteIndexBuffer(m_Immediate->quadIndexBuffer);
        // From here GetImmediateState must not be called, since it dereferences this pointer.
        // Clearing it, and the null-channel pointers below, makes a second call do nothing.
        m_Immediate.reset();
    }
    for (VertexBuffer*& buffer : m_NullChannelBuffers)
    {
        if (buffer != nullptr)
            DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

void GfxDevice::ReleaseDynamicVBO()
{
    m_DynamicVBO.reset();
}

GfxThreadableDevice::GfxThreadableDevice()
{
    m_IsThreadable = true;
}

GfxThreadableDevice::~GfxThreadableDevice() = default;

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const[kShaderTypeCount],
                                               const GpuProgramParameters* const[kShaderTypeCount],
                                               const Lumacode::PropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void SetGraphicsResourceReloader(GraphicsResourceKind kind, GraphicsResourceReloader reloader)
{
    // Kinds are compared for equality, not as a mask, so a combined value such as
    // kGraphicsResourceAll changes no entry.
    for (ReloaderEntry& entry : gReloaders)
        if (entry.kind == kind)
            entry.reload = reloader;
}

void ReloadGraphicsResources(uint32_t kindMask)
{
    // The table sets the order, not the bit values: mask 5 runs textures (4) and then render
    // textures (1).
    for (const ReloaderEntry& entry : gReloaders)
        if ((kindMask & entry.kind) != 0 && entry.reload != nullptr)
            entry.reload();
}

void SetClearWithQuadFunction(ClearWithQuadFunction function)
{
    gClearWithQuad = function;
}

bool ClearWithQuad(uint32_t clearFlags, const float color[4])
{
    return gClearWithQuad != nullptr && gClearWithQuad(clearFlags, color);
}

void TakePendingActions(RenderTargetSetup& setup)
{
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* surface = setup.color[i];
        // Empty slots keep the actions the setup already had.
        if (surface == nullptr)
            continue;
        setup.colorLoadAction[i] = surface->pendingLoadAction;
        setup.colorStoreAction[i] = surface->pendingStoreAction;
        // Cleared at once, so a surface bound in two slots hands its actions to the first, and the
        // second receives 0.
        surface->pendingLoadAction = surface->pendingStoreAction = 0;
    }
    if (setup.depth != nullptr)
    {
        setup.depthLoadAction = setup.depth->pendingLoadAction;
        setup.depthStoreAction = setup.depth->pendingStoreAction;
        setup.depth->pendingLoadAction = setup.depth->pendingStoreAction = 0;
    }
}

void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                      int mipLevel, int cubeFace, int flags)
{
    RenderTargetSetup setup;
    // Clamped before the copy so that copy_n cannot write past the setup's colour array.
    setup.colorCount = std::clamp(colorCount, 0, kMaxColorRenderTargets);
    std::copy_n(colors, setup.colorCount, setup.color);
    setup.depth = depth;
    // Must follow the surface assignments above, because it reads the actions from the surfaces in
    // the setup.
    TakePendingActions(setup);
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}

void FlipRectY(RectInt& rect, int targetHeight)
{
    // With a target height of 100, y 10 and height 30 give edges 90 and 60, so y becomes 60 and
    // the height stays 30. With y 80 and height 40 the edges are 20 and -20, so y is held at 0 and
    // the height shrinks to 20. Taking the minimum and maximum also turns a negative height into a
    // positive one.
    const int top = targetHeight - rect.y;
    const int bottom = top - rect.height;
    const int y = std::max(std::min(top, bottom), 0);
    rect.height = std::max(std::max(top, bottom) - y, 0);
    rect.y = y;
}

bool BeginFrameIfNone(GfxDevice& device, bool& began)
{
    began = !device.IsInsideFrame();
    // A frame that is already open is accepted without asking whether the device is valid.
    if (!began)
        return true;
    device.BeginFrame();
    if (device.IsValidState())
        return true;
    // began stays true on this path although the frame is closed again, so callers must test the
    // result first and end the frame only after a true return.
    device.EndFrame();
    return false;
}
