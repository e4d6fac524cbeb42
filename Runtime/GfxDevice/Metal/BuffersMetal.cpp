/*
 * Backs index and vertex buffers with Metal memory the CPU writes directly. Creation and deletion
 * keep the device's buffer lists in step, Update fills or replaces the Metal buffers, and the
 * begin-write calls hand out a pointer into the current one. Dynamic buffers rotate through three
 * Metal buffers, driven by the frame counter in the device state, so a write waits at most for the
 * frame that last wrote its target. The end of the file supplies the shared dynamic vertex buffer
 * and the vertex declarations, whose removal also drops the pipelines built from them.
 */
#include "Runtime/GfxDevice/Metal/BuffersMetal.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/StateObjectsMetal.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"

#include <cstring>

namespace
{
// The dynamic vertex buffer's mode that gives each chunk a buffer of its own.
constexpr GfxBufferUsage kUsageBufferPerChunk = 1;
constexpr uint32_t kDynamicVertexBytes = 4194304;
constexpr uint32_t kDynamicIndexBytes = 65536;

template<class Base>
BufferMetalImpl<Base>* CreateBuffer()
{
    return NewWithLabel<BufferMetalImpl<Base>>(kMemGfxDevice);
}

// The cast restores the type CreateBuffer allocated, and the memory label has to match the one
// used there.
template<class Base>
void DeleteBuffer(Base* buffer)
{
    DeleteWithLabel(static_cast<BufferMetalImpl<Base>*>(buffer), kMemGfxDevice);
}
} // namespace

// Only the current slot is replaced: the other buffers of a dynamic buffer keep their contents,
// and the recorded size stays. Without a device state nothing happens.
template<class Base>
void BufferMetalImpl<Base>::ReplaceWithEmptyBuffer()
{
    if (DeviceStateMetal* state = GetDeviceStateMetal())
        m_Buffers[m_Current] = CreateMetalBuffer(*state, nullptr, this->m_BufferSize);
}

// A static update takes a new Metal buffer every time, even at the same size, so the copy never
// lands in memory the GPU may be reading. Repeating usage 1 or 2 with an unchanged size reuses the
// existing ones.
template<class Base>
void BufferMetalImpl<Base>::Update(DeviceStateMetal& state, GfxBufferUsage usage, uint32_t flags, const void* data,
                                   size_t size)
{
    // Only the dynamic buffer's own modes keep buffers of an unchanged size.
    const bool recreate =
        usage != m_Usage || (usage != kUsageBufferPerChunk && usage != GenericDynamicVBO::kUsageSubAllocate);
    m_Dynamic = usage != kGfxBufferStatic;
    const int count = m_Dynamic ? kBufferCount : 1;
    // Every slot receives the same data, so whichever one is current holds it. The size recorded
    // is the length of the last buffer made, 0 if that failed.
    for (int i = 0; i < count; ++i)
        this->m_BufferSize = UpdateMetalBuffer(state, m_Buffers[i], recreate, data, size);
    // A static buffer lives in slot 0 alone. The index has to return there, or a buffer that was
    // dynamic and stood at slot 2 would now point at an empty one.
    if (!m_Dynamic)
    {
        m_Buffers[1].Reset();
        m_Buffers[2].Reset();
        m_Current = 0;
    }
    m_Usage = usage;
    m_Flags = flags;
}

template<class Base>
void* BufferMetalImpl<Base>::BeginBufferWriteMetal(DeviceStateMetal& state, size_t offset, size_t size)
{
    const int frame = state.frameCounter.load();
    // Later writes of the same frame stay in the same Metal buffer. The step carries no contents
    // over: the next buffer still holds what it was last given, so data the caller does not write
    // again is older.
    if (m_Dynamic && m_FrameStamp != frame)
    {
        m_FrameStamp = frame;
        const int next = (m_Current + 1) % kBufferCount;
        // The GPU may still read the next buffer for the frame that last
        // wrote it: that frame completes first.
        WaitForFrameMetal(state, m_WrittenInFrame[next]);
        m_Current = next;
    }
    // Recorded on each write, static buffers included, because the wait above relies on it when
    // the rotation comes round to this slot.
    m_WrittenInFrame[m_Current] = frame;
    GpuKitBuffer* buffer = GetCurrentBuffer();
    // The offset is tested first so that the subtraction cannot wrap. With a length of 256, offset
    // 200 and size 100 fail, as only 56 bytes remain.
    if (buffer == nullptr || offset > buffer->GetLength() || size > buffer->GetLength() - offset)
        return nullptr;
    return GetMetalBufferContents(buffer, offset);
}

// The member templates are defined in this file, so other files can link only against the
// instantiations listed here; a further base type needs its own line.
template class BufferMetalImpl<IndexBuffer>;
template class BufferMetalImpl<VertexBuffer>;

GpuKitRef<GpuKitBuffer> CreateMetalBuffer(DeviceStateMetal& state, const void* data, size_t length)
{
    return data != nullptr ? state.metalDevice->NewBuffer(data, length, 0) : state.metalDevice->NewBuffer(length, 0);
}

// The offset is not checked against the length; BeginBufferWriteMetal does that before calling.
void* GetMetalBufferContents(GpuKitBuffer* buffer, size_t offset)
{
    return buffer != nullptr ? static_cast<uint8_t*>(buffer->GetContents()) + offset : nullptr;
}

size_t UpdateMetalBuffer(DeviceStateMetal& state, GpuKitRef<GpuKitBuffer>& buffer, bool recreate, const void* data,
                         size_t length)
{
    if (buffer && buffer->GetLength() == length && !recreate)
    {
        // Without data a reused buffer keeps its old bytes.
        if (data != nullptr)
            std::memcpy(buffer->GetContents(), data, length);
    }
    else
        buffer = CreateMetalBuffer(state, data, length);
    return buffer ? buffer->GetLength() : 0;
}

IndexBuffer* CreateIndexBufferMetal(GfxDevice& device)
{
    IndexBuffer* buffer = CreateBuffer<IndexBuffer>();
    device.RegisterIndexBuffer(buffer);
    return buffer;
}

VertexBuffer* CreateVertexBufferMetal(GfxDevice& device)
{
    VertexBuffer* buffer = CreateBuffer<VertexBuffer>();
    device.RegisterVertexBuffer(buffer);
    return buffer;
}

void UpdateIndexBufferMetal(DeviceStateMetal& state, IndexBuffer* buffer, GfxBufferUsage usage, size_t size,
                            const void* data, uint32_t flags)
{
    static_cast<IndexBufferMetal*>(buffer)->Update(state, usage, flags, data, size);
    // An update without data only allocates, so it does not count as an upload.
    if (data == nullptr)
        return;
    GfxFrameCounters& counters = state.device.GetFrameStats().counters;
    ++counters.indexUploads;
    counters.indexUploadBytes += int32_t(size);
}

void UpdateVertexBufferMetal(DeviceStateMetal& state, VertexBuffer* buffer, GfxBufferUsage usage, size_t size,
                             const void* data, uint32_t flags)
{
    static_cast<VertexBufferMetal*>(buffer)->Update(state, usage, flags, data, size);
    if (data == nullptr)
        return;
    GfxFrameCounters& counters = state.device.GetFrameStats().counters;
    ++counters.vertexUploads;
    counters.vertexUploadBytes += int32_t(size);
}

// The upload is counted before the range is checked, so a refused write that returns null counts
// too. Unlike deletion, this needs a buffer that is not null.
void* BeginIndexBufferWriteMetal(DeviceStateMetal& state, IndexBuffer* buffer, size_t offset, size_t size)
{
    GfxFrameCounters& counters = state.device.GetFrameStats().counters;
    ++counters.indexUploads;
    counters.indexUploadBytes += int32_t(buffer->GetBufferSize());
    return static_cast<IndexBufferMetal*>(buffer)->BeginBufferWriteMetal(state, offset, size);
}

void* BeginVertexBufferWriteMetal(DeviceStateMetal& state, VertexBuffer* buffer, size_t offset, size_t size)
{
    GfxFrameCounters& counters = state.device.GetFrameStats().counters;
    ++counters.vertexUploads;
    counters.vertexUploadBytes += int32_t(buffer->GetBufferSize());
    return static_cast<VertexBufferMetal*>(buffer)->BeginBufferWriteMetal(state, offset, size);
}

void DeleteIndexBufferMetal(GfxDevice& device, IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The buffer leaves the device's list before its memory goes, so the list never holds a
    // dangling pointer.
    device.UnregisterIndexBuffer(buffer);
    DeleteBuffer(buffer);
}

void DeleteVertexBufferMetal(GfxDevice& device, VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    device.UnregisterVertexBuffer(buffer);
    DeleteBuffer(buffer);
}

// On a dynamic buffer one of the three Metal buffers gets the label, and a later replacement does
// not inherit it.
void SetIndexBufferLabelMetal(IndexBuffer* buffer, const char* label)
{
    if (GpuKitBuffer* current =
            buffer != nullptr ? static_cast<IndexBufferMetal*>(buffer)->GetCurrentBuffer() : nullptr)
        current->SetLabel(label);
}

void SetVertexBufferLabelMetal(VertexBuffer* buffer, const char* label)
{
    if (GpuKitBuffer* current =
            buffer != nullptr ? static_cast<VertexBufferMetal*>(buffer)->GetCurrentBuffer() : nullptr)
        current->SetLabel(label);
}

// The sub-allocating mode is one of the two for which Update reuses Metal buffers of an unchanged
// size.
DynamicVBO* CreateDynamicVBOMetal(GfxDevice& device)
{
    return new GenericDynamicVBO(device, GenericDynamicVBO::kUsageSubAllocate, kDynamicVertexBytes, kDynamicIndexBytes);
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return NewWithLabel<VertexDeclarationMetal>(kMemGfxDevice, layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // Pipelines made with the declaration go first, while the pointer that identifies it is still
    // valid.
    m_StateObjects.ForgetPipelinesOf(declaration);
    DeleteWithLabel(static_cast<VertexDeclarationMetal*>(declaration), kMemGfxDevice);
}
