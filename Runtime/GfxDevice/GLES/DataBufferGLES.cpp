/*
 * Keeps GL buffer objects in a process-wide pool, so that index and vertex data can be rewritten
 * without touching a store the GPU may still read. A draw buffer takes a data buffer from the
 * pool, fills it by upload or mapping, and trades it for another when it is too small or busy.
 * Released buffers wait in the pending list until their last GPU use is old enough, then move to
 * the free lists by usage and capacity. Ages are counted in pool frames, so BeginFrame has to run
 * once per frame and draws have to call MarkUsedByGPU.
 */
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
std::unique_ptr<DataBufferPoolGLES> g_DataBufferPool;

constexpr GLenum kGLUsageHints[kDataBufferUsageCount] = {
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STATIC_COPY,  GL_STATIC_DRAW,  GL_DYNAMIC_DRAW,
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
};

// The buffer kind a usage binds to: the target of its kind on drivers that
// want that, else the one upload target of the device.
int BufferKindForUsage(int usage)
{
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    if (!caps.useNaturalBufferTargets)
        return caps.bufferUploadTarget == 2 ? kGLBufferCopyWrite : kGLBufferArray;
    switch (usage)
    {
    case kDataBufferStaticIndex:
    case kDataBufferDynamicIndex: return kGLBufferElementArray;
    case kDataBufferStaticVertex:
    case kDataBufferDynamicVertex: return kGLBufferArray;
    default: return caps.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
    }
}

// Idle frames after which a small free buffer is deleted; larger ones go
// sooner, by up to 50 frames.
constexpr float kTrimIdleFrames = 59.0f;
// Each 6000 bytes count as one more idle frame, up to 50: a 60000-byte buffer goes after 49 idle
// frames, one of 300000 bytes or more after 9. The check runs on every tenth frame, so deletion
// can come a little later.
constexpr float kTrimBytesPerFrame = 6000.0f;
constexpr float kTrimMaxSizeFrames = 50.0f;
constexpr uint32_t kTrimInterval = 10;
} // namespace

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, int capacity, int usage)
    : m_Pool(pool), m_Capacity(capacity), m_Usage(usage)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        ErrorString(Format("ERROR: Invalid DataBufferGLES usage: %d", usage).c_str());
        // Taken as dynamic vertex data (GL_DYNAMIC_DRAW): the usage also
        // picks the pool's free list, which has no slot for it.
        m_Usage = kDataBufferDynamicVertex;
    }
    m_GLUsage = kGLUsageHints[m_Usage];
}

// Creates the GL name on the first call and afterwards redefines the store under the same name, so
// the old contents are lost.
void DataBufferGLES::Allocate(int size, const void* data)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    if (m_Name == 0)
        m_Name = dispatch.CreateBuffer(BufferKindForUsage(m_Usage), static_cast<size_t>(size), data, m_GLUsage);
    else
        dispatch.BufferData(m_Name, BufferKindForUsage(m_Usage), static_cast<size_t>(size), data, m_GLUsage);
    m_Capacity = size;
    m_AllocationFrame = m_Pool.GetFrame();
    m_Allocated = true;
}

// A first upload that fills the whole capacity creates and fills the store in one call. Any other
// first upload reserves the full capacity before writing its part, since glBufferSubData needs an
// existing store. Null data only reserves.
void DataBufferGLES::Upload(int offset, int size, const void* data)
{
    if (!m_Allocated)
    {
        if (offset == 0 && size == m_Capacity)
        {
            Allocate(size, data);
            return;
        }
        Allocate(m_Capacity, nullptr);
    }
    if (data)
        GetGLDispatchGLES()->BufferSubData(m_Name, BufferKindForUsage(m_Usage), static_cast<size_t>(offset),
                                           static_cast<size_t>(size), data);
    MarkWritten();
}

void DataBufferGLES::EnsureStorage(int size)
{
    if (!m_Allocated || m_Capacity < size)
        Allocate(size, nullptr);
}

void* DataBufferGLES::Map(int offset, int size, GLbitfield access)
{
    if (!m_Allocated)
        Allocate(m_Capacity, nullptr);
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return GetGLDispatchGLES()->MapBufferRange(m_Name, BufferKindForUsage(m_Usage), static_cast<size_t>(offset),
                                               static_cast<size_t>(size), access);
}

// GL counts this offset from the start of the mapped range, not of the buffer.
void DataBufferGLES::FlushMapped(int offset, int size)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        GetGLDispatchGLES()->FlushMappedBufferRange(m_Name, BufferKindForUsage(m_Usage), static_cast<size_t>(offset),
                                                    static_cast<size_t>(size));
}

void DataBufferGLES::Unmap()
{
    GetGLDispatchGLES()->UnmapBuffer(m_Name, BufferKindForUsage(m_Usage));
    if (!m_ReadOnlyMapping)
        MarkWritten();
}

// The copy targets keep the vertex and index bindings untouched. The source needs a store already;
// only the destination is given one here.
void DataBufferGLES::CopyFrom(DataBufferGLES& source, int sourceOffset, int destinationOffset, int size)
{
    if (!m_Allocated)
        Allocate(m_Capacity, nullptr);
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    dispatch.BindBufferTarget(kGLBufferCopyRead, source.m_Name);
    dispatch.BindBufferTarget(kGLBufferCopyWrite, m_Name);
    dispatch.gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
    MarkWritten();
}

void DataBufferGLES::MarkWritten()
{
    m_LastWriteFrame = m_Pool.GetFrame();
}

void DataBufferGLES::MarkUsedByGPU()
{
    m_LastUseFrame = m_Pool.GetFrame();
}

// A buffer drawn in frame 10 is busy through frame 13 and idle from 14. The unsigned difference
// stays right when the frame counter wraps.
bool DataBufferGLES::IsBusy() const
{
    return m_Pool.GetFrame() - m_LastUseFrame < kDataBufferBusyFrames;
}

void DataBufferGLES::Release()
{
    m_Pool.Release(this);
}

// The smallest free buffer that fits is taken unless it would waste half or more: a request for
// 1000 bytes accepts capacities from 1000 to 1999. The caller holds the result until it calls
// Release, and finds old contents in a reused one.
DataBufferGLES* DataBufferPoolGLES::Acquire(int size, int usage)
{
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        auto& free = m_Free[usage];
        const auto found = free.lower_bound(size);
        if (found != free.end() && found->first < 2 * size)
        {
            DataBufferGLES* buffer = found->second;
            free.erase(found);
            return buffer;
        }
    }
    return new DataBufferGLES(*this, size, usage);
}

// The pool owns the buffer from here on. A buffer must not be handed in twice, or it would be
// listed and deleted twice.
void DataBufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer->IsBusy())
        m_Pending.push_back(buffer);
    else
        m_Free[buffer->GetUsage()].emplace(buffer->GetCapacity(), buffer);
}

void DataBufferPoolGLES::BeginFrame()
{
    ++m_Frame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsBusy())
        {
            ++i;
            continue;
        }
        m_Free[buffer->GetUsage()].emplace(buffer->GetCapacity(), buffer);
        // The last entry fills the gap, so the index stays put to examine it next.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }
    if (m_Frame % kTrimInterval != 0)
        return;
    for (auto& free : m_Free)
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* buffer = it->second;
            const float idle = static_cast<float>(m_Frame - buffer->GetLastUseFrame());
            const float sizeTerm = std::min(buffer->GetCapacity() / kTrimBytesPerFrame, kTrimMaxSizeFrames);
            if (idle + sizeTerm < kTrimIdleFrames)
            {
                ++it;
                continue;
            }
            it = free.erase(it);
            if (buffer->m_Name != 0)
                GetGLDispatchGLES()->DeleteBuffer(&buffer->m_Name);
            delete buffer;
        }
}

// Frees the records in both cases; GL names are deleted only on request and while a dispatch still
// exists.
void DataBufferPoolGLES::Forget(bool deleteNames)
{
    const auto drop = [deleteNames](DataBufferGLES* buffer) {
        if (deleteNames && buffer->m_Name != 0 && GetGLDispatchGLES())
            GetGLDispatchGLES()->DeleteBuffer(&buffer->m_Name);
        delete buffer;
    };
    for (DataBufferGLES* buffer : m_Pending)
        drop(buffer);
    m_Pending.clear();
    for (auto& free : m_Free)
    {
        for (auto& entry : free)
            drop(entry.second);
        free.clear();
    }
}

void DataBufferPoolGLES::Destroy()
{
    Forget(true);
}

void DataBufferPoolGLES::ReleaseGLObjects()
{
    Forget(false);
}

DataBufferPoolGLES& GetDataBufferPoolGLES()
{
    if (!g_DataBufferPool)
        g_DataBufferPool = std::make_unique<DataBufferPoolGLES>();
    return *g_DataBufferPool;
}

// Held buffers keep a reference to their pool, so owners have to release them before this.
void DestroyDataBufferPoolGLES()
{
    g_DataBufferPool.reset();
}

template<class Base, bool kIndex>
DrawBufferGLES<Base, kIndex>::~DrawBufferGLES()
{
    if (m_Data)
        m_Data->Release();
}

// Mode 3 matters only to vertex buffers; an index buffer treats each non-zero mode as dynamic.
template<class Base, bool kIndex>
int DrawBufferGLES<Base, kIndex>::UsageForMode(GfxBufferUsage mode)
{
    if (kIndex)
        return mode == 0 ? kDataBufferStaticIndex : kDataBufferDynamicIndex;
    switch (mode)
    {
    case 0: return kDataBufferStaticVertex;
    case 3: return kDataBufferGPUWrittenVertex;
    default: return kDataBufferDynamicVertex;
    }
}

// A replaced buffer's contents are not carried over. GPU-written buffers get their store at once,
// as no upload need follow to create it.
template<class Base, bool kIndex>
void DrawBufferGLES<Base, kIndex>::EnsureBuffer(size_t size)
{
    if (m_Data && (static_cast<size_t>(m_Data->GetCapacity()) < size || m_Data->IsBusy()))
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    if (!m_Data)
        m_Data = GetDataBufferPoolGLES().Acquire(static_cast<int>(size), m_Usage);
    if (m_Usage == kDataBufferGPUWrittenVertex)
        m_Data->EnsureStorage(static_cast<int>(size));
}

template<class Base, bool kIndex>
void DrawBufferGLES<Base, kIndex>::Update(GfxBufferUsage mode, uint32_t secondMode, size_t size, const void* data)
{
    // GL takes buffer sizes as signed 32-bit counts here.
    if (size > size_t(INT32_MAX))
    {
        ErrorString("Buffer update: the size is out of range; nothing is uploaded");
        return;
    }
    m_SecondMode = secondMode;
    if (mode != m_Mode)
    {
        // The usage picks the hint and the pool list, so a buffer of the old usage cannot be kept.
        m_Mode = mode;
        m_Usage = UsageForMode(mode);
        if (m_Data)
            m_Data->Release();
        m_Data = nullptr;
    }
    this->m_BufferSize = size;
    EnsureBuffer(size);
    m_Data->Upload(0, static_cast<int>(size), data);
}

template<class Base, bool kIndex>
void* DrawBufferGLES<Base, kIndex>::BeginWrite(size_t offset, size_t size)
{
    if (size == 0)
        size = this->m_BufferSize;
    // Subtracting instead of adding keeps the check itself from overflowing.
    if (offset > size_t(INT32_MAX) || size > size_t(INT32_MAX) - offset)
        return nullptr;
    if (GetGraphicsCaps().gles.hasMapBufferRange)
    {
        // The mapped range lies inside the store: a write at an offset needs
        // offset + size bytes, not size.
        EnsureBuffer(offset + size);
        m_Mapped = true;
        m_WriteOffset = offset;
        // Invalidating gives up the whole old contents, so the driver need not preserve them;
        // explicit flushing makes EndWrite name the bytes that were written.
        return m_Data->Map(static_cast<int>(offset), static_cast<int>(size),
                           GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT);
    }
    // The whole buffer, and never less than the range handed out.
    m_Shadow.resize(std::max(this->m_BufferSize, offset + size));
    m_WriteOffset = offset;
    return m_Shadow.data() + offset;
}

template<class Base, bool kIndex>
void DrawBufferGLES<Base, kIndex>::EndWrite(size_t bytesWritten)
{
    if (m_Mapped)
    {
        // Zero is right for a write at any offset, because the flush counts from the start of the
        // mapping.
        m_Data->FlushMapped(0, static_cast<int>(bytesWritten));
        m_Data->Unmap();
        m_Mapped = false;
        return;
    }
    // Never upload more than the shadow holds.
    bytesWritten = std::min(bytesWritten, m_Shadow.size() - std::min(m_WriteOffset, m_Shadow.size()));
    // With a shadow of 100 bytes and a write offset of 80, a claim of 50 bytes has been cut to 20
    // here.
    EnsureBuffer(m_WriteOffset + bytesWritten);
    m_Data->Upload(static_cast<int>(m_WriteOffset), static_cast<int>(bytesWritten), m_Shadow.data() + m_WriteOffset);
    // Swapping with an empty array frees the memory; other modes keep the shadow for the next
    // write.
    if (m_Mode == 0)
        dynamic_array<uint8_t>(kMemDynamicArray).swap(m_Shadow);
}

template<class Base, bool kIndex>
void DrawBufferGLES<Base, kIndex>::MarkUsedByGPU()
{
    if (m_Data)
        m_Data->MarkUsedByGPU();
}

template class DrawBufferGLES<IndexBuffer, true>;
template class DrawBufferGLES<VertexBuffer, false>;
