/*
 * Gives callers client-side records for render surfaces, geometry buffers, vertex declarations and
 * skinning pose buffers, and turns calls on them into commands or direct calls on the real device.
 * A record holds the real object in m_RealObject; direct paths pass that on, while recorded paths
 * send the record's address, which is valid before the real object exists. State the client must
 * answer for at once, such as active targets, buffer sizes and active shader stages, is updated
 * during the call, ahead of the commands. Records deleted on a recorded path are handed over with
 * the command, since earlier commands may still name them. Textures are plain IDs, and GPU
 * programs are made while the caller waits, so neither needs a record.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace
{
// Staged writes are aligned for any vertex or index data.
constexpr int kStagingAlignment = 32;
} // namespace

// Sets nothing but the color flag; the description is left to the caller. The memory label here
// must match the one in FreeRenderSurface().
ThreadedRenderSurface* GfxDeviceClient::NewRenderSurface(bool color)
{
    ThreadedRenderSurface* surface = NewWithLabel<ThreadedRenderSurface>(kMemGfxThread);
    surface->m_IsColor = color;
    return surface;
}

// Frees the record alone. The real surface has to be dealt with first, because its address is lost
// with the record.
void GfxDeviceClient::FreeRenderSurface(ThreadedRenderSurface* surface)
{
    DeleteWithLabel(surface, kMemGfxThread);
}

// Updates the client's mirror of the targets, compares their sizes and then binds them. The mirror
// changes on both paths before anything is sent, so the getters below report the new targets even
// while the command is still waiting.
void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Keeps a negative or oversized count from reading past the color array.
    const int count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    // Goes through the whole array and not just the first count slots: after a setup with one
    // target, slot 1 and up become null instead of keeping surfaces from the setup before.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
    // Only the first color target is compared with the depth surface. A back buffer is exempt,
    // since its record may have a size of 0 while the real surface knows the actual one. A
    // mismatch is logged, and the setup still goes ahead.
    const auto* color = count > 0 ? static_cast<const ThreadedRenderSurface*>(setup.color[0]) : nullptr;
    if (color != nullptr && !color->m_IsBackBuffer && setup.depth != nullptr &&
        (color->width != setup.depth->width || color->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (!m_RecordCommands)
        return GetRealDevice().SetRenderTargets(RealRenderTargetSetup(setup));
    WriteCommand(*m_CurrentStream, kGfxCmd_SetRenderTargets);
    // The setup is recorded with the client's records in it; RealRenderTargetSetup() translates it
    // on the direct path only.
    WriteCommandValue(*m_CurrentStream, setup);
    Submit();
}

RenderTargetSetup GfxDeviceClient::RealRenderTargetSetup(const RenderTargetSetup& setup)
{
    return MakeRealRenderTargetSetup(GetRealDevice(), setup);
}

// Copies the full description into the record, so size and format can be read from it without the
// real surface, which may not exist yet when this returns.
RenderSurfaceBase* GfxDeviceClient::CreateRenderColorSurface(GfxTextureID texture, int width, int height, int depth,
                                                             int samples, int dimension, RenderTextureFormat format,
                                                             uint32_t flags)
{
    ThreadedRenderSurface* surface = NewRenderSurface(true);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->m_VolumeDepth = depth;
    surface->m_Samples = samples;
    surface->m_Dimension = dimension;
    surface->m_Format = format;
    surface->m_Flags = flags;
    if (!m_RecordCommands)
    {
        surface->m_RealObject =
            GetRealDevice().CreateRenderColorSurface(texture, width, height, depth, samples, dimension, format, flags);
        return surface;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_CreateRenderColorSurface);
    // The record goes ahead of the description so that the real surface made from it can be
    // attached to the handle the caller holds.
    WriteCommandValue(*m_CurrentStream, surface);
    WriteCommandValue(*m_CurrentStream,
                      RenderColorSurfacePayload{texture, width, height, depth, samples, dimension, format, flags});
    return surface;
}

// Works like the color version but has no volume depth to store. m_Format holds a depth format
// here and a color format there, so m_IsColor decides how it is to be read.
RenderSurfaceBase* GfxDeviceClient::CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples,
                                                             int dimension, DepthBufferFormat depthFormat,
                                                             uint32_t flags)
{
    ThreadedRenderSurface* surface = NewRenderSurface(false);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->m_Samples = samples;
    surface->m_Dimension = dimension;
    surface->m_Format = depthFormat;
    surface->m_Flags = flags;
    if (!m_RecordCommands)
    {
        surface->m_RealObject =
            GetRealDevice().CreateRenderDepthSurface(texture, width, height, samples, dimension, depthFormat, flags);
        return surface;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_CreateRenderDepthSurface);
    WriteCommandValue(*m_CurrentStream, surface);
    WriteCommandValue(*m_CurrentStream,
                      RenderDepthSurfacePayload{texture, width, height, samples, dimension, depthFormat, flags});
    return surface;
}

// Takes the caller's pointer by reference and clears it, on both paths, once the record is out of
// the active targets.
void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (surface == nullptr)
        return;
    auto* record = static_cast<ThreadedRenderSurface*>(surface);
    // The mirror must not keep a record that is about to be freed.
    std::replace(std::begin(m_ActiveColor), std::end(m_ActiveColor), surface, static_cast<RenderSurfaceBase*>(nullptr));
    if (m_ActiveDepth == surface)
        m_ActiveDepth = nullptr;
    // Cleared only after the comparisons above, which need the old address; from here on the
    // record variable stands in for it.
    surface = nullptr;
    if (!m_RecordCommands)
    {
        // The real surface is destroyed first, while the record that points to it still exists.
        GetRealDevice().DestroyRenderSurface(record->m_RealObject);
        FreeRenderSurface(record);
        return;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_DestroyRenderSurface);
    // The record stays allocated for now, because commands already in the stream may refer to it.
    WriteCommandValue(*m_CurrentStream, record);
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!m_RecordCommands)
        return GetRealDevice().ResolveColorSurface(RealSurface(source), RealSurface(destination));
    // Source and destination are recorded as client records, in this order; swapping them would
    // reverse the resolve without any type error.
    WriteCommand(*m_CurrentStream, kGfxCmd_ResolveColorSurface);
    WriteCommandValue(*m_CurrentStream, source);
    WriteCommandValue(*m_CurrentStream, destination);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!m_RecordCommands)
        return GetRealDevice().ResolveDepthIntoTexture(RealSurface(source), RealSurface(destination));
    WriteCommand(*m_CurrentStream, kGfxCmd_ResolveDepthIntoTexture);
    WriteCommandValue(*m_CurrentStream, source);
    WriteCommandValue(*m_CurrentStream, destination);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The client's record is marked straight away, while the real device learns of it through the
    // call or command below.
    static_cast<ThreadedRenderSurface*>(surface)->m_LoadState = ThreadedRenderSurface::kContentsNotNeeded;
    if (!m_RecordCommands)
        return GetRealDevice().DiscardContents(RealSurface(surface));
    WriteCommand(*m_CurrentStream, kGfxCmd_DiscardContents);
    WriteCommandValue(*m_CurrentStream, surface);
}

// Marks the records of the bound targets and writes no command. A slot within the count can be
// null, for example after DestroyRenderSurface() took its surface out of the mirror, and the
// helper skips it.
void GfxDeviceClient::ForgetActiveTargetContents()
{
    for (int i = 0; i < m_ActiveColorCount; ++i)
        ForgetSurfaceContents(m_ActiveColor[i]);
    ForgetSurfaceContents(m_ActiveDepth);
}

void GfxDeviceClient::ForgetSurfaceContents(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        static_cast<ThreadedRenderSurface*>(surface)->m_LoadState = ThreadedRenderSurface::kContentsNotNeeded;
}

// An index out of range gives null, the same answer as an empty slot, so callers need one test for
// both.
RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}

// Reports the size of color target 0 as last set by the client, or 0 when none is bound. A back
// buffer whose record has no width yet is looked up in its real surface.
int GfxDeviceClient::GetCurrentTargetWidth() const
{
    const auto* surface = static_cast<const ThreadedRenderSurface*>(m_ActiveColor[0]);
    if (surface == nullptr)
        return 0;
    // Only the back buffers' real surfaces are the client's to read.
    if (surface->width == 0 && surface->m_IsBackBuffer && surface->m_RealObject != nullptr)
        return surface->m_RealObject->width;
    return surface->width;
}

// Applies the same rule as the width, but tests the height by itself, so the two can come from
// different surfaces if just one of them is 0.
int GfxDeviceClient::GetCurrentTargetHeight() const
{
    const auto* surface = static_cast<const ThreadedRenderSurface*>(m_ActiveColor[0]);
    if (surface == nullptr)
        return 0;
    if (surface->height == 0 && surface->m_IsBackBuffer && surface->m_RealObject != nullptr)
        return surface->m_RealObject->height;
    return surface->height;
}

// Hands out a record without a description. CopyRenderSurfaceDesc() can fill it later, and
// DeallocRenderSurface() takes it back.
RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ThreadedRenderSurface* surface = NewRenderSurface(color);
    if (!m_RecordCommands)
    {
        surface->m_RealObject = GetRealDevice().AllocRenderSurface(color);
        return surface;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_AllocRenderSurface);
    WriteCommandValue(*m_CurrentStream, surface);
    WriteCommandValue(*m_CurrentStream, color);
    return surface;
}

// Copies the description twice: here between the records, so the client sees it at once, and
// through the device between the real surfaces.
void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // Everything but the real surface, which stays the destination's.
    auto* to = static_cast<ThreadedRenderSurface*>(destination);
    const auto* from = static_cast<const ThreadedRenderSurface*>(source);
    // Assigning through the base type copies only that part of the record. Assigning the whole
    // record would replace m_RealObject as well, leaving two records on one real surface. For the
    // same reason a field added to the record needs a line of its own below.
    static_cast<RenderSurfaceBase&>(*to) = *from;
    to->m_IsColor = from->m_IsColor;
    to->m_IsBackBuffer = from->m_IsBackBuffer;
    to->m_VolumeDepth = from->m_VolumeDepth;
    to->m_Samples = from->m_Samples;
    to->m_Dimension = from->m_Dimension;
    to->m_Format = from->m_Format;
    to->m_Flags = from->m_Flags;
    to->m_LoadState = from->m_LoadState;
    if (!m_RecordCommands)
        return GetRealDevice().CopyRenderSurfaceDesc(to->m_RealObject, from->m_RealObject);
    WriteCommand(*m_CurrentStream, kGfxCmd_CopyRenderSurfaceDesc);
    WriteCommandValue(*m_CurrentStream, destination);
    WriteCommandValue(*m_CurrentStream, source);
}

// Takes the pointer by value, so unlike DestroyRenderSurface() it cannot clear the caller's copy,
// which must not be used afterwards.
void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    auto* record = static_cast<ThreadedRenderSurface*>(surface);
    if (!m_RecordCommands)
    {
        GetRealDevice().DeallocRenderSurface(record->m_RealObject);
        FreeRenderSurface(record);
        return;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_DeallocRenderSurface);
    WriteCommandValue(*m_CurrentStream, record);
}

// Goes to the real device on either path, without a command or a wait, so the answer takes no
// account of commands still queued.
bool GfxDeviceClient::IsRenderTargetSizeSupported(int width, int height) const
{
    return GetRealDevice().IsRenderTargetSizeSupported(width, height);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, int a, int b)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetRenderSurfaceName(RealSurface(surface), a, b);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetRenderSurfaceName);
    // The surface is recorded untranslated, while the two numbers pass through as given.
    WriteCommandValue(*m_CurrentStream, RenderSurfaceNamePayload{surface, a, b});
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, const RectInt& rect)
{
    if (!m_RecordCommands)
        return GetRealDevice().GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), rect);
    WriteCommand(*m_CurrentStream, kGfxCmd_GrabIntoRenderTexture);
    WriteCommandValue(*m_CurrentStream, GrabIntoRenderTexturePayload{color, depth, rect});
    Submit();
}

// Returns a record that can be used in further commands at once, because its creation stands ahead
// of them in the stream.
IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    auto* buffer = NewWithLabel<ThreadedIndexBuffer>(kMemGfxThread);
    // Registered on both paths before a real buffer exists. DeleteIndexBuffer() undoes this, so
    // the two must stay paired.
    RegisterIndexBuffer(buffer);
    if (!m_RecordCommands)
    {
        buffer->m_RealObject = GetRealDevice().CreateIndexBuffer();
        return buffer;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_CreateIndexBuffer);
    WriteCommandValue(*m_CurrentStream, buffer);
    Submit();
    return buffer;
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    auto* buffer = NewWithLabel<ThreadedVertexBuffer>(kMemGfxThread);
    // The counterpart is UnregisterVertexBuffer() in DeleteVertexBuffer(), which likewise runs on
    // both paths.
    RegisterVertexBuffer(buffer);
    if (!m_RecordCommands)
    {
        buffer->m_RealObject = GetRealDevice().CreateVertexBuffer();
        return buffer;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_CreateVertexBuffer);
    WriteCommandValue(*m_CurrentStream, buffer);
    Submit();
    return buffer;
}

// Recorded half of the index and vertex updates; the callers have ruled out null. Usage and size
// change on the record immediately, so a following BeginBufferWrite() sees the new size although
// the command may not have been played.
template<class Buffer>
void GfxDeviceClient::UpdateBuffer(Buffer* buffer, GfxBufferUsage usage, size_t size, const void* data, uint32_t flags,
                                   GfxCommand command)
{
    buffer->m_Usage = usage;
    buffer->SetBufferSize(size);
    // The last field says whether bytes follow. The size cannot tell: an update of 4096 bytes with
    // null data still sets the size to 4096 but writes no data.
    UpdateBufferPayload payload{buffer, size, usage, flags, data != nullptr};
    WriteCommand(*m_CurrentStream, command);
    WriteCommandValue(*m_CurrentStream, payload);
    if (data != nullptr)
        WriteCommandData(*m_CurrentStream, data, size, (flags & kBufferUpdateKeepsData) != 0);
}

void GfxDeviceClient::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                                        uint32_t flags)
{
    if (buffer == nullptr)
        return;
    if (!m_RecordCommands)
    {
        // The record is kept up to date on the direct path too, because BeginBufferWrite() takes
        // the buffer size from it if commands are recorded later.
        auto* record = static_cast<ThreadedIndexBuffer*>(buffer);
        record->m_Usage = usage;
        record->SetBufferSize(size);
        return GetRealDevice().UpdateIndexBuffer(record->m_RealObject, usage, size, data, flags);
    }
    UpdateBuffer(static_cast<ThreadedIndexBuffer*>(buffer), usage, size, data, flags, kGfxCmd_UpdateIndexBuffer);
}

void GfxDeviceClient::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage usage, size_t size, const void* data,
                                         uint32_t flags)
{
    if (buffer == nullptr)
        return;
    if (!m_RecordCommands)
    {
        // As for index buffers, usage and size are stored before the real device is called.
        auto* record = static_cast<ThreadedVertexBuffer*>(buffer);
        record->m_Usage = usage;
        record->SetBufferSize(size);
        return GetRealDevice().UpdateVertexBuffer(record->m_RealObject, usage, size, data, flags);
    }
    UpdateBuffer(static_cast<ThreadedVertexBuffer*>(buffer), usage, size, data, flags, kGfxCmd_UpdateVertexBuffer);
}

// Gives the caller client memory to fill in place of the real buffer; EndBufferWrite() then sends
// what was written. The block belongs to the buffer's record, so a buffer can have one open write
// at a time.
template<class Buffer>
void* GfxDeviceClient::BeginBufferWrite(Buffer* buffer, size_t offset, size_t size)
{
    // Offset 0 with size 0 stands for the whole buffer: on a 1024-byte buffer it stages 1024
    // bytes. Size 0 at any other offset stays an empty write.
    if (offset == 0 && size == 0)
        size = buffer->GetBufferSize();
    ThreadedBufferStaging& staging = buffer->m_Staging;
    // A block left by a write that was never ended is dropped here with its contents; overwriting
    // the pointer would leak it.
    if (staging.data != nullptr)
        FreeWithLabel(staging.data, kMemGfxThread);
    // Asks for at least one byte, so an empty write still gets a pointer and null is left to mean
    // that the allocation failed.
    staging.data =
        static_cast<uint8_t*>(AllocateWithLabel(std::max<size_t>(size, 1), kStagingAlignment, kMemGfxThread));
    staging.offset = offset;
    // After a failed allocation the size is 0, which makes EndBufferWrite() send nothing.
    staging.size = staging.data != nullptr ? size : 0;
    return staging.data;
}

// Sends the front part of the staged block to the offset remembered from the begin call, then
// releases the block whether or not anything was sent.
template<class Buffer>
void GfxDeviceClient::EndBufferWrite(Buffer* buffer, size_t bytesWritten, GfxCommand command)
{
    ThreadedBufferStaging& staging = buffer->m_Staging;
    // Only staged bytes travel.
    bytesWritten = std::min(bytesWritten, staging.size);
    // With 512 bytes staged and 600 reported, 512 are sent. An end without a begin has a staged
    // size of 0, so no command is written.
    if (bytesWritten != 0)
    {
        WriteCommand(*m_CurrentStream, command);
        WriteCommandValue(*m_CurrentStream, EndBufferWritePayload{buffer, staging.offset, bytesWritten});
        // The last argument is false because the block is freed right below, so the command cannot
        // rely on it staying around.
        WriteCommandData(*m_CurrentStream, staging.data, bytesWritten, false);
    }
    if (staging.data != nullptr)
        FreeWithLabel(staging.data, kMemGfxThread);
    // Resetting the record keeps a second end, or a later delete, from freeing the same block
    // again.
    staging = ThreadedBufferStaging();
}

// On the direct path the memory comes from the real device and nothing is staged. Begin and end
// must therefore run under the same m_RecordCommands setting, or the end would look for the bytes
// in the wrong place.
void* GfxDeviceClient::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    if (!m_RecordCommands)
        return GetRealDevice().BeginIndexBufferWrite(RealBuffer(buffer), offset, size);
    return BeginBufferWrite(static_cast<ThreadedIndexBuffer*>(buffer), offset, size);
}

// bytesWritten counts from the start of the memory the begin call returned, not from the start of
// the buffer.
void GfxDeviceClient::EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    if (!m_RecordCommands)
        return GetRealDevice().EndIndexBufferWrite(RealBuffer(buffer), bytesWritten);
    EndBufferWrite(static_cast<ThreadedIndexBuffer*>(buffer), bytesWritten, kGfxCmd_EndIndexBufferWrite);
}

// Null can mean either a null buffer or a failed allocation, so callers have to test the result
// before writing.
void* GfxDeviceClient::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    if (!m_RecordCommands)
        return GetRealDevice().BeginVertexBufferWrite(RealBuffer(buffer), offset, size);
    return BeginBufferWrite(static_cast<ThreadedVertexBuffer*>(buffer), offset, size);
}

void GfxDeviceClient::EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    if (!m_RecordCommands)
        return GetRealDevice().EndVertexBufferWrite(RealBuffer(buffer), bytesWritten);
    // The template takes the command as an argument because the payload looks the same for both
    // kinds of buffer.
    EndBufferWrite(static_cast<ThreadedVertexBuffer*>(buffer), bytesWritten, kGfxCmd_EndVertexBufferWrite);
}

void GfxDeviceClient::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto* record = static_cast<ThreadedIndexBuffer*>(buffer);
    // Taken off the register during the call, not when the command is played, so the client stops
    // counting the buffer at once.
    UnregisterIndexBuffer(record);
    // An open write is abandoned. Its block is known only to the client, so it can be freed now,
    // unlike the record, which queued commands may still name.
    if (record->m_Staging.data != nullptr)
        FreeWithLabel(record->m_Staging.data, kMemGfxThread);
    record->m_Staging = ThreadedBufferStaging();
    if (!m_RecordCommands)
    {
        GetRealDevice().DeleteIndexBuffer(record->m_RealObject);
        DeleteWithLabel(record, kMemGfxThread);
        return;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_DeleteIndexBuffer);
    // From here the record belongs to the command, and the client must not touch it again.
    WriteCommandValue(*m_CurrentStream, record);
    Submit();
}

void GfxDeviceClient::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto* record = static_cast<ThreadedVertexBuffer*>(buffer);
    UnregisterVertexBuffer(record);
    if (record->m_Staging.data != nullptr)
        FreeWithLabel(record->m_Staging.data, kMemGfxThread);
    // Cleared after the free, since on the recorded path the record lives on until its command is
    // played and must not carry a dangling pointer.
    record->m_Staging = ThreadedBufferStaging();
    if (!m_RecordCommands)
    {
        GetRealDevice().DeleteVertexBuffer(record->m_RealObject);
        DeleteWithLabel(record, kMemGfxThread);
        return;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_DeleteVertexBuffer);
    WriteCommandValue(*m_CurrentStream, record);
    Submit();
}

// The cache supplies the record for a layout, and the real declaration is requested the first time
// that record comes up. Later calls return the record without writing anything.
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    auto* declaration = static_cast<ThreadedVertexDeclaration*>(m_VertexDeclarations->GetVertexDeclaration(layout));
    // Tests m_Requested and not m_RealObject: with the request still in the stream the real
    // declaration may be missing, and testing for it would send the request again.
    if (declaration->m_Requested)
        return declaration;
    declaration->m_Requested = true;
    if (!SendsToWorker())
    {
        declaration->m_RealObject = GetRealDevice().GetVertexDeclaration(layout);
        return declaration;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_GetVertexDeclaration);
    WriteCommandValue(*m_CurrentStream, declaration);
    WriteCommandValue(*m_CurrentStream, layout);
    Submit();
    return declaration;
}

void GfxDeviceClient::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const VertexChannelBindings& bindings)
{
    // The direct path has to swap records for real objects in three places: the index buffer, the
    // streams and the declaration.
    if (!SendsToWorker())
    {
        // Real streams for the real device; as many as the caller gave.
        auto realStreams = std::make_unique<VertexStreamSource[]>(size_t(std::max(streamCount, 0)));
        // A negative count skips the loop, and the allocation above has already been held at zero
        // entries.
        for (int i = 0; i < streamCount; ++i)
            realStreams[size_t(i)] = {RealBuffer(streams[i].buffer), streams[i].stride};
        return GetRealDevice().DrawBuffers(RealBuffer(indexBuffer), realStreams.get(), streamCount, ranges, rangeCount,
                                           RealDeclaration(declaration), bindings);
    }
    // Clamped before the payload is built, so the counts in it match the lengths of the two arrays
    // written behind it.
    streamCount = std::max(streamCount, 0);
    rangeCount = std::max(rangeCount, 0);
    WriteCommand(*m_CurrentStream, kGfxCmd_DrawBuffers);
    WriteCommandValue(*m_CurrentStream,
                      DrawBuffersPayload{indexBuffer, streamCount, rangeCount, declaration, bindings});
    // The streams still name client buffers here; only their number and order are settled.
    WriteCommandArray(*m_CurrentStream, streams, size_t(streamCount));
    WriteCommandArray(*m_CurrentStream, ranges, size_t(rangeCount));
    // Submitted after the second array, so the command is complete when it is handed over.
    Submit();
}

// Writes the part the two scheduling commands have in common. It does not submit, because
// ScheduleGeometryJobsWithDependency() still has to append the topology and the chunk.
void GfxDeviceClient::WriteGeometryJobs(GfxCommand command, GeometryJobFunc function, const GeometryJobData* jobs,
                                        int count)
{
    WriteCommand(*m_CurrentStream, command);
    WriteCommandValue(*m_CurrentStream, function);
    WriteCommandValue(*m_CurrentStream, int32_t(count));
    WriteCommandArray(*m_CurrentStream, jobs, size_t(count));
}

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobData* jobs, int count)
{
    // Beyond skipping empty work, this keeps a negative count from becoming a huge array length in
    // WriteGeometryJobs().
    if (count <= 0)
        return;
    if (!SendsToWorker())
    {
        // The translated copy lasts only until this call returns; the caller's jobs keep their
        // client handles.
        std::unique_ptr<GeometryJobData[]> real = MakeRealGeometryJobs(jobs, count);
        return GetRealDevice().ScheduleGeometryJobs(function, real.get(), count);
    }
    WriteGeometryJobs(kGfxCmd_ScheduleGeometryJobs, function, jobs, count);
    Submit();
}

void GfxDeviceClient::ScheduleGeometryJobsWithDependency(GeometryJobFunc function, const GeometryJobData* jobs,
                                                         int count, GfxPrimitiveType topology,
                                                         DynamicVBOChunkHandle& chunk)
{
    if (count <= 0)
        return;
    if (!SendsToWorker())
    {
        std::unique_ptr<GeometryJobData[]> real = MakeRealGeometryJobs(jobs, count);
        return GetRealDevice().ScheduleGeometryJobsWithDependency(function, real.get(), count, topology, chunk);
    }
    // The jobs write into a chunk of the real dynamic buffer, whose record
    // the caller's handle keeps.
    chunk.chunk = GetRealDevice().GetDynamicVBO().AllocateChunkRecord();
    WriteGeometryJobs(kGfxCmd_ScheduleGeometryJobsWithDependency, function, jobs, count);
    WriteCommandValue(*m_CurrentStream, int32_t(topology));
    // Written after chunk.chunk has been filled in, so the command and the caller's handle refer
    // to the same chunk record.
    WriteCommandValue(*m_CurrentStream, chunk);
    Submit();
}

// Frees the handle on the client and sends just the index behind it. A handle that is stale or
// already ended fails the validity check, so ending a job twice does nothing the second time.
void GfxDeviceClient::EndGeometryJob(uint32_t handle)
{
    VersionedIndexPool& handles = GetGeometryJobHandles();
    if (!handles.IsValid(handle))
        return;
    handles.Free(handle);
    // The handle combines an index with a version. The version has served its purpose in the check
    // above, so the mask strips it.
    const uint32_t index = handle & kGeometryJobIndexMask;
    if (!SendsToWorker())
        return GetRealDevice().EndGeometryJobEntry(index);
    WriteCommand(*m_CurrentStream, kGfxCmd_EndGeometryJob);
    WriteCommandValue(*m_CurrentStream, index);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    // The handles are freed on the client first, so an EndGeometryJob() with an old handle stops
    // at its own check.
    GetGeometryJobHandles().FreeAll();
    if (!SendsToWorker())
        return GetRealDevice().EndAllGeometryJobs();
    WriteCommand(*m_CurrentStream, kGfxCmd_EndAllGeometryJobs);
    Submit();
}

void GfxDeviceClient::AddStaticBatchStats(int primitives, int vertices, int objects)
{
    if (!SendsToWorker())
        return GetRealDevice().AddStaticBatchStats(primitives, vertices, objects);
    // The numbers travel in the stream, so they reach the real device's statistics in order with
    // the draws around them.
    WriteCommand(*m_CurrentStream, kGfxCmd_AddStaticBatchStats);
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 3>{primitives, vertices, objects});
}

// The batch is gathered where the real device runs: the worker plays the
// five operations on it, so its statistics count the batches.
void GfxDeviceClient::BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                                           VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                           GfxPrimitiveType topology)
{
    if (!SendsToWorker())
        return GetRealDevice().BeginDynamicBatching(bindings, channelMask, stride, RealDeclaration(declaration),
                                                    maxVertices, maxIndices, topology);
    WriteCommand(*m_CurrentStream, kGfxCmd_BeginDynamicBatching);
    // The declaration is recorded as the client's record; RealDeclaration() translates it on the
    // direct path only.
    WriteCommandValue(*m_CurrentStream, BeginDynamicBatchingPayload{bindings, channelMask, stride, declaration,
                                                                    maxVertices, maxIndices, int32_t(topology)});
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& vertexData,
                                       uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount, uint32_t transformFlags)
{
    if (!SendsToWorker())
        return GetRealDevice().DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount,
                                                transformFlags);
    WriteCommand(*m_CurrentStream, kGfxCmd_DynamicBatchMesh);
    // The payload carries the indices as a bare pointer and not their contents, so that memory
    // must stay unchanged until the worker has played the command.
    WriteCommandValue(*m_CurrentStream, DynamicBatchMeshPayload{matrix, vertexData, firstVertex, vertexCount, indices,
                                                                indexCount, transformFlags});
    Submit();
}

// Unlike DynamicBatchMesh(), this writes the contents of both arrays into the stream, each behind
// its count. The total vertex and index counts come last.
void GfxDeviceClient::DynamicBatchVertices(const DynamicBatchPiece* pieces, uint32_t pieceCount, const uint32_t* words,
                                           size_t wordCount, size_t vertexCount, size_t indexCount)
{
    if (!SendsToWorker())
        return GetRealDevice().DynamicBatchVertices(pieces, pieceCount, words, wordCount, vertexCount, indexCount);
    WriteCommand(*m_CurrentStream, kGfxCmd_DynamicBatchVertices);
    WriteCommandValue(*m_CurrentStream, int32_t(pieceCount));
    WriteCommandArray(*m_CurrentStream, pieces, pieceCount);
    WriteCommandValue(*m_CurrentStream, uint64_t(wordCount));
    WriteCommandArray(*m_CurrentStream, words, wordCount);
    WriteCommandValue(*m_CurrentStream, uint64_t(vertexCount));
    WriteCommandValue(*m_CurrentStream, uint64_t(indexCount));
}

void GfxDeviceClient::DynamicBatchIndices(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                                          const uint16_t* indices, uint32_t indexCount, ColorRGBA32 color)
{
    if (!SendsToWorker())
        return GetRealDevice().DynamicBatchIndices(matrix, vertices, vertexCount, indices, indexCount, color);
    WriteCommand(*m_CurrentStream, kGfxCmd_DynamicBatchIndices);
    // Vertices and indices are passed as pointers, so both blocks must remain valid until the
    // command has been played; the matrix and color are part of the payload.
    WriteCommandValue(*m_CurrentStream,
                      DynamicBatchIndicesPayload{matrix, vertices, vertexCount, indices, indexCount, color});
    Submit();
}

// Ends the batch that BeginDynamicBatching() opened. The pieces added in between rely on the
// stream keeping them in order.
void GfxDeviceClient::EndDynamicBatching(uint32_t transformType)
{
    if (!SendsToWorker())
        return GetRealDevice().EndDynamicBatching(transformType);
    WriteCommand(*m_CurrentStream, kGfxCmd_EndDynamicBatching);
    WriteCommandValue(*m_CurrentStream, transformType);
    Submit();
}

void GfxDeviceClient::AddDynamicBatchStats(int primitives, int vertices, int objects)
{
    if (!SendsToWorker())
        return GetRealDevice().AddDynamicBatchStats(primitives, vertices, objects);
    WriteCommand(*m_CurrentStream, kGfxCmd_AddDynamicBatchStats);
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 3>{primitives, vertices, objects});
}

void GfxDeviceClient::AddSetPassCall()
{
    if (!SendsToWorker())
        return GetRealDevice().AddSetPassCall();
    // The command has no values; one command stands for one call to be counted.
    WriteCommand(*m_CurrentStream, kGfxCmd_AddSetPassCall);
}

// Queued rather than released here, so that earlier commands which may still read the data through
// a bare pointer are played first.
void GfxDeviceClient::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    if (!SendsToWorker())
        return GetRealDevice().ReleaseSharedMeshData(data);
    WriteCommand(*m_CurrentStream, kGfxCmd_ReleaseSharedMeshData);
    WriteCommandValue(*m_CurrentStream, data);
}

void GfxDeviceClient::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (!SendsToWorker())
        return GetRealDevice().ReleaseSharedTextureData(data);
    WriteCommand(*m_CurrentStream, kGfxCmd_ReleaseSharedTextureData);
    WriteCommandValue(*m_CurrentStream, data);
}

void GfxDeviceClient::ReleaseSharedData(ThreadSharedObject* data)
{
    if (!SendsToWorker())
        return GetRealDevice().ReleaseSharedData(data);
    WriteCommand(*m_CurrentStream, kGfxCmd_ReleaseSharedData);
    WriteCommandValue(*m_CurrentStream, data);
}

// Uses the same scheme as the geometry buffers: the record is returned at once and its real buffer
// follows when the command is played.
GPUSkinningPoseBuffer* GfxDeviceClient::CreateGPUSkinningPoseBuffer()
{
    auto* buffer = NewWithLabel<ThreadedGPUSkinPoseBuffer>(kMemGfxThread);
    if (!SendsToWorker())
    {
        buffer->m_RealObject = GetRealDevice().CreateGPUSkinningPoseBuffer();
        return buffer;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_CreateGPUSkinningPoseBuffer);
    WriteCommandValue(*m_CurrentStream, buffer);
    Submit();
    return buffer;
}

void GfxDeviceClient::DeleteGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    if (!SendsToWorker())
    {
        // The record can exist without a real buffer, in which case there is only the record to
        // delete.
        if (record->m_RealObject != nullptr)
            GetRealDevice().DeleteGPUSkinningPoseBuffer(record->m_RealObject);
        DeleteWithLabel(record, kMemGfxThread);
        return;
    }
    WriteCommand(*m_CurrentStream, kGfxCmd_DeleteGPUSkinningPoseBuffer);
    WriteCommandValue(*m_CurrentStream, record);
    Submit();
}

void GfxDeviceClient::UpdateGPUSkinningPoseBuffer(GPUSkinningPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount)
{
    if (buffer == nullptr)
        return;
    auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    // Null bones count as none, which keeps the recorded count and the length of the data below in
    // agreement and avoids reading from null.
    boneCount = bones != nullptr ? std::max(boneCount, 0) : 0;
    // Stored during the call, so the client can use the new count before the upload has been
    // played.
    record->m_BoneCount = uint32_t(boneCount);
    if (!SendsToWorker())
        return GetRealDevice().UpdateGPUSkinningPoseBuffer(record->m_RealObject, bones, boneCount);
    WriteCommand(*m_CurrentStream, kGfxCmd_UpdateGPUSkinningPoseBuffer);
    WriteCommandValue(*m_CurrentStream, record);
    WriteCommandValue(*m_CurrentStream, int32_t(boneCount));
    // The length is computed in size_t. The count was held at zero or above, so the conversion
    // cannot produce a huge value.
    WriteCommandData(*m_CurrentStream, bones, sizeof(Matrix4x4f) * size_t(boneCount), false);
    Submit();
}

void GfxDeviceClient::SkinOnGPU(const GPUSkinningInfo& info)
{
    // The info names client objects, so the direct path passes a translated version and leaves the
    // caller's untouched.
    if (!SendsToWorker())
        return GetRealDevice().SkinOnGPU(RealSkinningInfo(info));
    WriteCommand(*m_CurrentStream, kGfxCmd_SkinOnGPU);
    WriteCommandValue(*m_CurrentStream, info);
    Submit();
}

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    // Without bindings the count becomes 0, so neither path reads through a null pointer. The
    // command is still written with an empty list.
    count = bindings != nullptr ? std::max(count, 0) : 0;
    if (!m_RecordCommands)
        return GetRealDevice().SetTextures(stage, count, bindings);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetTextures);
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 2>{stage, count});
    WriteCommandArray(*m_CurrentStream, bindings, size_t(count));
}

void GfxDeviceClient::SetTextureParams(GfxTextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                       float mipBias, bool hasMipMap, int colorSpace)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetTextureParams(texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap,
                                                colorSpace);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetTextureParams);
    WriteCommandValue(*m_CurrentStream, TextureParamsPayload{texture, dimension, filter, wrap, anisoLevel, mipBias,
                                                             hasMipMap, colorSpace});
    Submit();
}

// Sends the entries and their values as two arrays. Both counts go ahead of them, so a reader
// knows where the second array begins.
void GfxDeviceClient::SetShaderProperties(const ShaderPropertyBlock& properties)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetShaderProperties(properties);
    const auto& entries = properties.GetProperties();
    const auto& values = properties.GetValues();
    WriteCommand(*m_CurrentStream, kGfxCmd_SetShaderProperties);
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 2>{int32_t(entries.size()), int32_t(values.size())});
    WriteCommandArray(*m_CurrentStream, entries.data(), entries.size());
    WriteCommandArray(*m_CurrentStream, values.data(), values.size());
}

// Returns the program made by the device itself, without a client record, which is why the caller
// has to wait for it.
GpuProgram* GfxDeviceClient::CreateGpuProgram(const char* source, GpuProgramCreationOutput& output)
{
    if (!SendsToWorker())
        return GetRealDevice().CreateGpuProgram(source, output);
    GpuProgram* program = nullptr;
    // The payload holds the address of the local variable as well as the caller's source and
    // output. They all stay alive because the wait below comes before the return.
    WriteCommandValue(BeginSynchronousCommand(kGfxCmd_CreateGpuProgram),
                      CreateGpuProgramPayload{source, &output, &program});
    WaitForWorker();
    return program;
}

// Works out the active stages and the size of each stage's values, then follows one of three
// routes: recording through WriteShaders(), handing the sheet to a device that is not threadable,
// or preparing the values here for one that is.
void GfxDeviceClient::SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                                           const GpuProgramParameters* const parameters[kShaderTypeCount],
                                           const Lumacode::PropertySheet* materialSheet)
{
    ThreadedRecordingContext& context = *m_CurrentContext;
    // Starts from nothing, so stages used by the previous shaders but not by these read as
    // inactive.
    std::fill(std::begin(context.shaderStageActive), std::end(context.shaderStageActive), false);
    // A stage that is skipped below keeps size 0. The later loops rely on this: a size other than
    // 0 also proves that the stage's parameters are not null.
    uint32_t sizes[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr || parameters[stage] == nullptr)
            continue;
        auto& stageParameters = const_cast<GpuProgramParameters&>(*parameters[stage]);
        // Has to come before the size is read, since pending changes can still alter the layout.
        // The const_cast above is needed because finalising writes to parameters that were passed
        // as const.
        stageParameters.FinalizeIfChanged();
        sizes[stage] = stageParameters.GetValuesSize();
        // The program's type decides which flag is set, not the slot it was passed in. A linked
        // GLSL program serves vertex and fragment stage together, so it sets both flags; types
        // outside the stage range set none.
        const int type = programs[stage]->GetProgramType();
        if (type == kGpuProgramLinkedGLSL)
            context.shaderStageActive[kShaderVertex] = context.shaderStageActive[kShaderFragment] = true;
        else if (type > kShaderNone && type < kShaderTypeCount)
            context.shaderStageActive[type] = true;
    }
    context.hasShaderState = true;
    if (m_RecordCommands)
        return WriteShaders(programs, parameters, sizes, materialSheet);

    GfxDevice& real = GetRealDevice();
    // A device that is not threadable takes the property sheet and looks up the values itself.
    // This test is also what makes the static_cast at the end of the method valid.
    if (!real.IsThreadable())
        return real.SetShadersMainThread(programs, parameters, materialSheet);
    // The blocks are declared at this level because dataPointers leads into them until the device
    // call at the end. Stages without values keep a null pointer.
    std::unique_ptr<uint8_t[]> blocks[kShaderTypeCount];
    GpuProgramConstantData data[kShaderTypeCount];
    const GpuProgramConstantData* dataPointers[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (sizes[stage] == 0)
            continue;
        blocks[stage].reset(new uint8_t[sizes[stage]]);
        // The block is given both as the target and as the base for offsets. The two null
        // arguments mean that no patches are collected, since these values are used once and not
        // replayed.
        const_cast<GpuProgramParameters&>(*parameters[stage])
            .PrepareValues(materialSheet, Lumacode::GetGlobalPropertySheet(), blocks[stage].get(), blocks[stage].get(),
                           nullptr, nullptr);
        data[stage] = {blocks[stage].get(), sizes[stage]};
        dataPointers[stage] = &data[stage];
    }
    static_cast<GfxThreadableDevice&>(real).SetShadersThreadable(programs, parameters, dataPointers);
}

// Writes one payload for all stages, then a block of values for each stage whose size is not 0, in
// stage order. The sizes in the payload are what tells a reader which blocks follow.
void GfxDeviceClient::WriteShaders(GpuProgram* const programs[kShaderTypeCount],
                                   const GpuProgramParameters* const parameters[kShaderTypeCount],
                                   const uint32_t sizes[], const Lumacode::PropertySheet* materialSheet)
{
    SetShadersPayload payload{};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        payload.programs[stage] = programs[stage];
        // A stage without values keeps its program but drops its parameters, so parameters and
        // block are either both there or both absent.
        payload.parameters[stage] = sizes[stage] != 0 ? parameters[stage] : nullptr;
        payload.sizes[stage] = sizes[stage];
    }
    CommandStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(stream, kGfxCmd_SetShaders);
    WriteCommandValue(stream, payload);
    ThreadedRecordingContext& context = *m_CurrentContext;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (sizes[stage] == 0)
            continue;
        // Reserves room in the stream and lets PrepareValues() write straight into it, which saves
        // a temporary block and a copy.
        auto* block = static_cast<uint8_t*>(stream.GetWriteDataPointer(CommandValueSize(sizes[stage]), 4));
        if (block == nullptr)
            return;
        // Recorded values that may differ at a replay are noted as patches,
        // at their offsets from the start of the recording.
        const bool recording = m_RecordingDepth > 0;
        // The base is the start of the stream and not the block, so a patch at byte 16 of a block
        // that starts at 96 has offset 112. Outside a recording both lists are null and nothing is
        // noted.
        const_cast<GpuProgramParameters&>(*parameters[stage])
            .PrepareValues(materialSheet, Lumacode::GetGlobalPropertySheet(), block,
                           static_cast<const uint8_t*>(stream.GetBuffer()), recording ? &context.patches : nullptr,
                           recording ? &context.invalid : nullptr);
    }
}

// Answers from the flags SetShadersMainThread() set in the current context, without waiting for
// the commands. The range test comes first because the stage is used as an index.
bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    return stage >= 0 && stage < kShaderTypeCount && m_CurrentContext->shaderStageActive[stage];
}

void GfxDeviceClient::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (!m_RecordCommands)
        return GetRealDevice().DestroySubProgram(subProgram);
    // A destruction cannot be repeated, so a recording that contains one is marked invalid.
    MarkRecordingInvalid();
    WriteCommand(*m_CurrentStream, kGfxCmd_DestroySubProgram);
    WriteCommandValue(*m_CurrentStream, subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // The worker destroys at once (a sub-program it destroys hands its
    // program back here); the client queues the destruction behind the
    // commands that may still use the program.
    if (GfxDeviceWorker::IsWorkerThread() || !m_RecordCommands)
        return GetRealDevice().DestroyGpuProgram(program);
    MarkRecordingInvalid();
    WriteCommand(*m_CurrentStream, kGfxCmd_DestroyGpuProgram);
    WriteCommandValue(*m_CurrentStream, program);
}

// Name and size are all the device needs, so nothing is kept on the client.
void GfxDeviceClient::RegisterConstantBuffer(int nameID, int size)
{
    if (!m_RecordCommands)
        return GetRealDevice().RegisterConstantBuffer(nameID, size);
    WriteCommand(*m_CurrentStream, kGfxCmd_RegisterConstantBuffer);
    WriteCommandValue(*m_CurrentStream, std::array<int32_t, 2>{nameID, size});
}

void GfxDeviceClient::RegisterNativeTexture(GfxTextureID texture, intptr_t nativeTexture)
{
    if (!m_RecordCommands)
        return GetRealDevice().RegisterNativeTexture(texture, nativeTexture);
    WriteCommand(*m_CurrentStream, kGfxCmd_RegisterNativeTexture);
    // The native handle is recorded as a plain number; the texture it stands for has to exist
    // until the command has been played.
    WriteCommandValue(*m_CurrentStream, NativeTexturePayload{texture, nativeTexture});
    Submit();
}

void GfxDeviceClient::UnregisterNativeTexture(GfxTextureID texture)
{
    if (!m_RecordCommands)
        return GetRealDevice().UnregisterNativeTexture(texture);
    WriteCommand(*m_CurrentStream, kGfxCmd_UnregisterNativeTexture);
    WriteCommandValue(*m_CurrentStream, texture);
    Submit();
}

// Writes a fixed payload and then the pixel data. The recording is marked invalid first, as for
// the other texture uploads.
void GfxDeviceClient::UploadTexture2D(GfxTextureID texture, int dimension, const uint8_t* data, size_t dataSize,
                                      int width, int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                      int colorSpace)
{
    if (!m_RecordCommands)
        return GetRealDevice().UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                               uploadFlags, colorSpace);
    MarkRecordingInvalid();
    // Null data is recorded with size 0, so the payload does not promise bytes that are missing.
    dataSize = data != nullptr ? dataSize : 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_UploadTexture2D);
    WriteCommandValue(*m_CurrentStream, UploadTexture2DPayload{dataSize, texture, dimension, width, height, format,
                                                               mipCount, uploadFlags, colorSpace});
    // The caller's keep flag is passed on here, just as UpdateBuffer() does with its own flag for
    // buffer data.
    WriteCommandData(*m_CurrentStream, data, dataSize, (uploadFlags & kUploadKeepsData) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                             int x, int y, int width, int height, TextureFormat format, int colorSpace)
{
    if (!m_RecordCommands)
        return GetRealDevice().UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                      colorSpace);
    MarkRecordingInvalid();
    dataSize = data != nullptr ? dataSize : 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_UploadTextureSubData2D);
    WriteCommandValue(*m_CurrentStream, UploadTextureSubData2DPayload{dataSize, texture, mipLevel, x, y, width, height,
                                                                      format, colorSpace});
    // There are no upload flags in this call, so the caller cannot promise to keep the data and
    // the last argument is always false.
    WriteCommandData(*m_CurrentStream, data, dataSize, false);
}

void GfxDeviceClient::UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int faceDataSize,
                                        int size, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                        int colorSpace)
{
    if (!m_RecordCommands)
        return GetRealDevice().UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                                 uploadFlags, colorSpace);
    MarkRecordingInvalid();
    dataSize = data != nullptr ? dataSize : 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_UploadTextureCube);
    // Carries the size of a face as well as the total, so the data can go out as one block and
    // still be divided by the reader.
    WriteCommandValue(*m_CurrentStream, UploadTextureCubePayload{dataSize, texture, faceDataSize, size, format,
                                                                 mipCount, uploadFlags, colorSpace});
    WriteCommandData(*m_CurrentStream, data, dataSize, (uploadFlags & kUploadKeepsData) != 0);
}

// Follows the 2D upload, except that it takes a depth and has no dimension or color space to pass
// on.
void GfxDeviceClient::UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                      int depth, TextureFormat format, int mipCount, uint32_t uploadFlags)
{
    if (!m_RecordCommands)
        return GetRealDevice().UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                               uploadFlags);
    MarkRecordingInvalid();
    dataSize = data != nullptr ? dataSize : 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_UploadTexture3D);
    WriteCommandValue(*m_CurrentStream,
                      UploadTexture3DPayload{dataSize, texture, width, height, depth, format, mipCount, uploadFlags});
    WriteCommandData(*m_CurrentStream, data, dataSize, (uploadFlags & kUploadKeepsData) != 0);
}

void GfxDeviceClient::DeleteTexture(GfxTextureID texture)
{
    if (!m_RecordCommands)
        return GetRealDevice().DeleteTexture(texture);
    WriteCommand(*m_CurrentStream, kGfxCmd_DeleteTexture);
    // Queued in order, so commands written before this one still find the texture.
    WriteCommandValue(*m_CurrentStream, texture);
}

void GfxDeviceClient::GetTextureUploadSize(int a, int b, int c, int d, int e, int f, int& width, int& height)
{
    if (!SendsToWorker())
        return GetRealDevice().GetTextureUploadSize(a, b, c, d, e, f, width, height);
    int32_t result[2] = {};
    // The result goes to a local array that the worker fills through its address. It must not be
    // read, or go out of scope, before the wait has ended.
    WriteCommandValue(BeginSynchronousCommand(kGfxCmd_GetTextureUploadSize),
                      TextureUploadSizePayload{{a, b, c, d, e, f}, result});
    WaitForWorker();
    // Copied out only after the wait, so the caller's references are written by the calling thread
    // and not by the worker.
    width = result[0];
    height = result[1];
}

void GfxDeviceClient::SetTextureUploadData(int a, int b, int c, int d, const void* data, size_t dataSize, int last)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetTextureUploadData(a, b, c, d, data, dataSize, last);
    MarkRecordingInvalid();
    // No data records a size of 0, and then no data follows.
    const int32_t recordedSize = data != nullptr ? int32_t(std::min<size_t>(dataSize, INT32_MAX)) : 0;
    WriteCommand(*m_CurrentStream, kGfxCmd_SetTextureUploadData);
    WriteCommandValue(*m_CurrentStream, SetTextureUploadDataPayload{{a, b, c, d}, recordedSize, last});
    // The payload and the data length use the same clamped value, so they agree even for a size
    // above INT32_MAX. The limit is applied before the cast, which would otherwise give a wrong or
    // negative number.
    if (recordedSize != 0)
        WriteCommandData(*m_CurrentStream, data, size_t(recordedSize), false);
}

// Shared by the labels for objects that are known by address. The object is recorded as the
// client's handle, followed by the name.
void GfxDeviceClient::WriteLabel(GfxCommand command, const void* object, const char* name)
{
    WriteCommand(*m_CurrentStream, command);
    WriteCommandValue(*m_CurrentStream, object);
    WriteCommandName(*m_CurrentStream, name);
}

void GfxDeviceClient::SetTextureLabel(GfxTextureID texture, const char* name)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetTextureLabel(texture, name);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetTextureLabel);
    // A texture is known by its ID and not by an address, so WriteLabel() does not fit and the
    // command is written out here.
    WriteCommandValue(*m_CurrentStream, texture);
    WriteCommandName(*m_CurrentStream, name);
}

void GfxDeviceClient::SetRenderSurfaceLabel(RenderSurfaceBase* surface, const char* name)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetRenderSurfaceLabel(RealSurface(surface), name);
    // The record is sent as it is, because the real surface to be labelled may not have been
    // created yet.
    WriteLabel(kGfxCmd_SetRenderSurfaceLabel, surface, name);
}

void GfxDeviceClient::SetIndexBufferLabel(IndexBuffer* buffer, const char* name)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetIndexBufferLabel(RealBuffer(buffer), name);
    WriteLabel(kGfxCmd_SetIndexBufferLabel, buffer, name);
}

void GfxDeviceClient::SetVertexBufferLabel(VertexBuffer* buffer, const char* name)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetVertexBufferLabel(RealBuffer(buffer), name);
    WriteLabel(kGfxCmd_SetVertexBufferLabel, buffer, name);
}

// The program is the client cell from CreateComputeProgram(), so the direct path has to translate
// it first.
void GfxDeviceClient::SetComputeProgramLabel(ComputeProgram* program, const char* name)
{
    if (!m_RecordCommands)
        return GetRealDevice().SetComputeProgramLabel(RealComputeProgram(program), name);
    WriteLabel(kGfxCmd_SetComputeProgramLabel, program, name);
}
