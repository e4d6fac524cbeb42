/*
 * Gives the OpenGL ES device its compute work: compute buffers and programs, random-write targets,
 * dispatches, and a reading of which resources a linked program binds. The shared state sits in
 * m_Compute: buffer records, random-write slots, atomic counter buffers and the barrier tracker.
 * Binding a resource for writing stamps it; a later use compares that stamp with the last barrier
 * of the kind it needs and either marks the barrier pending or issues it at once.
 * SetComputeResources therefore comes before DispatchComputeProgram, which flushes what the
 * bindings marked and then starts the work.
 */
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kComputeBufferUsage = 7;
constexpr int kCounterBufferUsage = 8;

// The kind indexes the table unchecked, so it must lie from 0 to kBarrierKindCount - 1.
GLbitfield BarrierBit(int kind)
{
    constexpr GLbitfield kBits[kBarrierKindCount] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                                     0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    return kBits[kind];
}

// The caller owns the returned buffer and must Release it. The size is narrowed to int here, so
// callers first make sure that it does not exceed INT_MAX.
DataBufferGLES* NewComputeData(size_t size, int usage = kComputeBufferUsage)
{
    DataBufferGLES* data = GetDataBufferPoolGLES().Acquire(int(size), usage);
    data->EnsureStorage(int(size));
    return data;
}

// A ComputeConstantBuffer pointer is only an opaque handle: what it points to is a DataBufferGLES.
// This cast and AsConstantBuffer must stay exact inverses.
DataBufferGLES* AsDataBuffer(ComputeConstantBuffer* buffer)
{
    return reinterpret_cast<DataBufferGLES*>(buffer);
}

ComputeConstantBuffer* AsConstantBuffer(DataBufferGLES* buffer)
{
    return reinterpret_cast<ComputeConstantBuffer*>(buffer);
}

// A slot holds a texture or a buffer: setting one clears the other.
void SetRandomWriteSlot(ComputeStateGLES* compute, int index, GfxTextureID texture, ComputeBufferID buffer)
{
    if (!compute)
        return;
    if (index < 0 || index >= ComputeStateGLES::kRandomWriteSlots)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // The mark only rises here, even when a slot is set to 0. BindRandomWriteTargets skips such
    // empty slots, and ClearRandomWriteTargets brings the mark back to -1.
    compute->highestRandomWrite = std::max(compute->highestRandomWrite, index);
    compute->randomWriteTextures[index] = texture;
    compute->randomWriteBuffers[index] = buffer;
}
} // namespace

// A barrier is needed only if the resource was written after the last barrier of this kind. With
// the last issue at 5, a stamp of 5 is already covered, while a stamp of 6 sets the pending bit.
void MemoryBarriersGLES::MarkPending(int kind, uint64_t stamp)
{
    if (stamp > m_LastIssue[kind])
        m_Pending |= BarrierBit(kind);
}

// Issues a single kind without waiting for Flush, for work the CPU or a copy does right away. It
// ignores the issue mask.
void MemoryBarriersGLES::IssueNow(GLDispatchGLES& dispatch, int kind, uint64_t stamp)
{
    if (m_LastIssue[kind] >= stamp)
        return;
    dispatch.gl.glMemoryBarrier(BarrierBit(kind));
    // The issue takes the current count and then advances it, so stamps drawn from the counter
    // afterwards compare as newer than this barrier.
    m_LastIssue[kind] = m_Counter++;
    // This barrier also covers what was marked for the kind earlier, so the next Flush need not
    // repeat it.
    m_Pending &= ~BarrierBit(kind);
}

void MemoryBarriersGLES::Flush(GLDispatchGLES& dispatch)
{
    if (m_Pending == 0)
        return;
    // Kinds outside the mask stay pending for a later flush that allows them.
    const GLbitfield issued = m_Pending & m_IssueMask;
    if (issued != 0)
        dispatch.gl.glMemoryBarrier(issued);
    // All kinds issued together record the same count, and the counter moves on only after the
    // loop. If three kinds go out at count 7, each records 7 and the counter becomes 8.
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
        if (issued & BarrierBit(kind))
            m_LastIssue[kind] = m_Counter;
    m_Pending &= ~issued;
    ++m_Counter;
    m_IssueMask = kDrawMask;
}

ComputeStateGLES::~ComputeStateGLES()
{
    for (auto& entry : buffers)
        entry.second.data->Release();
    // Counter buffers are created on the first binding that uses their slot, so entries can still
    // be null.
    for (DataBufferGLES* counters : counterBuffers)
        if (counters)
            counters->Release();
}

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    // The zero stride must be ruled out before the division. Dividing instead of multiplying
    // avoids overflow: with a stride of 16 the largest count is 134217727, since one more would
    // need 2147483648 bytes, which no longer fits an int.
    if (!m_Compute || stride == 0 || count > size_t(INT_MAX) / stride)
        return;
    // An id may be created again. Its old data must be released first, because the assignment
    // below would overwrite the only pointer to it.
    DestroyComputeBuffer(buffer);
    const size_t size = count * stride;
    DataBufferGLES* data = GetDataBufferPoolGLES().Acquire(int(size), kComputeBufferUsage);
    const std::vector<uint8_t> zeros(size);
    data->Allocate(int(size), zeros.data());
    // The record starts with no counter slot (-1) and a stamp of 0. CopyComputeBufferCount refuses
    // it as a source until BindStorageBuffer has given it a counter.
    m_Compute->buffers[buffer] = {data, -1, 0, uint32_t(count), uint32_t(stride), flags, 0};
}

// An unknown id is ignored, which lets CreateComputeBuffer call this unconditionally. A
// random-write slot may keep the id afterwards; BindStorageBuffer then finds no record and binds
// nothing.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (!m_Compute)
        return;
    const auto found = m_Compute->buffers.find(buffer);
    if (found == m_Compute->buffers.end())
        return;
    found->second.data->Release();
    m_Compute->buffers.erase(found);
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    if (!m_Compute || size > size_t(INT_MAX))
        return;
    const auto found = m_Compute->buffers.find(buffer);
    if (found == m_Compute->buffers.end())
        return;
    ComputeStateGLES::Buffer& record = found->second;
    MemoryBarriersGLES& barriers = m_Compute->barriers;
    // A buffer still in use, or too small, is swapped for another one rather than waited for. A
    // buffer that is kept may hold shader writes, so their barrier has to go out before the
    // upload.
    if (record.data->IsBusy() || size_t(record.data->GetCapacity()) < size)
    {
        record.data->Release();
        record.data = NewComputeData(size);
    }
    else
        barriers.IssueNow(m_Dispatch, kBarrierBufferUpdate, record.stamp);
    record.data->Upload(0, int(size), data);
    // The upload counts as a write of its own, so later uses of the buffer compare against this
    // newer stamp.
    record.stamp = barriers.GetCounter();
    barriers.MarkPending(kBarrierBufferUpdate, record.stamp);
}

// Copies back to the CPU. The destination is left untouched when the id is unknown, the buffer is
// empty or the mapping fails; asking for 256 bytes of a 64-byte buffer fills only the first 64.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (!m_Compute)
        return;
    const auto found = m_Compute->buffers.find(buffer);
    if (found == m_Compute->buffers.end())
        return;
    const ComputeStateGLES::Buffer& record = found->second;
    // Shader writes must be made visible before the buffer is mapped, or the copy could show older
    // contents.
    m_Compute->barriers.IssueNow(m_Dispatch, kBarrierBufferUpdate, record.stamp);
    // Never more than the buffer holds.
    const int bytes = int(std::min(size, size_t(record.data->GetCapacity())));
    if (bytes <= 0)
        return;
    const void* mapped = record.data->Map(0, bytes, GL_MAP_READ_BIT);
    if (!mapped)
        return;
    std::memcpy(destination, mapped, size_t(bytes));
    record.data->Unmap();
}

// A buffer's count is kept in the shared counter buffer of its slot, not in its own data, so this
// copies 4 bytes from there. The source must have been bound with a counter before.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    if (!m_Compute)
        return;
    const auto from = m_Compute->buffers.find(source);
    const auto to = m_Compute->buffers.find(destination);
    if (from == m_Compute->buffers.end() || to == m_Compute->buffers.end() || from->second.counterSlot < 0)
        return;
    MemoryBarriersGLES& barriers = m_Compute->barriers;
    // The count may come from a shader's atomic operations and the destination may have been
    // written by one too, so both stamps are settled before the copy.
    barriers.IssueNow(m_Dispatch, kBarrierBufferUpdate, from->second.stamp);
    barriers.IssueNow(m_Dispatch, kBarrierAtomicCounter, from->second.stamp);
    barriers.IssueNow(m_Dispatch, kBarrierBufferUpdate, to->second.stamp);
    DataBufferGLES* counters = m_Compute->counterBuffers[from->second.counterSlot];
    // The capacity is tested before the subtraction, since a negative result would turn into a
    // huge unsigned limit. With a capacity of 16, the last offset accepted is 12.
    DataBufferGLES* target = to->second.data;
    // The 4 bytes land inside the destination or nowhere.
    if (!counters || target->GetCapacity() < 4 || offset > uint32_t(target->GetCapacity() - 4))
        return;
    target->CopyFrom(*counters, int(from->second.counterOffset), int(offset), 4);
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, GfxTextureID texture)
{
    SetRandomWriteSlot(m_Compute.get(), index, texture, 0);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteSlot(m_Compute.get(), index, 0, buffer);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    if (!m_Compute)
        return;
    // Slots above the mark have not been set since the last clear, so the loop can stop there.
    for (int i = 0; i <= m_Compute->highestRandomWrite; ++i)
        m_Compute->randomWriteTextures[i] = m_Compute->randomWriteBuffers[i] = 0;
    m_Compute->highestRandomWrite = -1;
}

bool GfxDeviceGLES::HasRandomWriteTargets() const
{
    return m_Compute && m_Compute->highestRandomWrite != -1;
}

// Compiles and links one compute shader from its source text. Returns null on failure; otherwise
// the caller owns the record and gives it back through DestroyComputeProgram.
ComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!m_Compute || !code)
        return nullptr;
    // The code comes with a length and need not end in a zero, but the compile call takes a C
    // string, so it is copied.
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = m_Dispatch.CompileShader(5, source.c_str());
    if (!m_Dispatch.CheckShader(&shader))
        return nullptr;
    auto& gl = m_Dispatch.gl;
    GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    m_Dispatch.LinkProgram(program);
    // Once linked, the program no longer needs the shader object. Deleting it here covers the
    // failure path below as well.
    m_Dispatch.DeleteShader(&shader);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        // A program that did not link cannot be dispatched: the caller gets
        // no record, so the failure cannot pass unnoticed.
        ErrorString("ERROR: Unable to link compute shader!");
        m_Dispatch.DeleteProgram(&program);
        return nullptr;
    }
    return new ComputeProgram{program};
}

// Clears the caller's pointer too, so a second call with the same variable does nothing.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgram*& program)
{
    if (!program)
        return;
    m_Dispatch.DeleteProgram(&program->name);
    delete program;
    program = nullptr;
}

// Binds level 0 of the texture with all its layers for reading and writing. m_Compute must exist,
// as it is used unchecked.
void GfxDeviceGLES::BindImageTexture(int unit, GfxTextureID texture)
{
    const Texture* registered = Texture::FindTextureByID(uint32_t(texture));
    // An unregistered texture gets -1. The range test below comes first in its condition and so
    // guards both format tables from a bad index.
    const int format = registered ? registered->GetRenderTextureColorFormat() : -1;
    TextureEntryGLES* entry = m_Textures.FindValue(texture);
    if (format < 0 || format >= kRenderTextureFormatCount || !GetGraphicsCaps().supportsRandomWriteFormat[format] ||
        m_Dispatch.formats.renderTextureFormats[format] == 0 || entry == nullptr)
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    MemoryBarriersGLES& barriers = m_Compute->barriers;
    // The barrier is judged by the previous write, so it must be marked before the new stamp
    // replaces it. Each binding counts as a write because the access is read and write.
    barriers.MarkPending(kBarrierShaderImageAccess, entry->gpuWriteStamp);
    entry->gpuWriteStamp = barriers.NextWriteStamp();
    m_Dispatch.gl.glBindImageTexture(GLuint(unit), entry->name, 0, GL_TRUE, 0, GL_READ_WRITE,
                                     m_Dispatch.formats.renderTextureFormats[format]);
}

// Binds a compute buffer to a storage binding and, if it has one, its atomic counter to the
// counter's slot. Unknown ids are skipped; m_Compute must exist.
void GfxDeviceGLES::BindStorageBuffer(ComputeBufferID buffer, int binding, const ComputeBufferCounter& counter,
                                      bool write)
{
    const auto found = m_Compute->buffers.find(buffer);
    if (found == m_Compute->buffers.end())
        return;
    ComputeStateGLES::Buffer& record = found->second;
    MemoryBarriersGLES& barriers = m_Compute->barriers;
    m_Dispatch.BindBufferBase(kGLBufferShaderStorage, binding, record.data->GetName());
    // A reading use is noted on the buffer itself, a writing use in the stamp set further down.
    if (!write)
        record.data->MarkUsedByGPU();
    barriers.MarkPending(kBarrierShaderStorage, record.stamp);
    // Such a buffer can also feed the arguments of an indirect command, which needs a barrier of
    // its own kind beside the storage one.
    if (record.flags & kComputeBufferIndirectArguments)
        barriers.MarkPending(kBarrierCommand, record.stamp);
    // This must follow the marks above: they ask about earlier writes, not about the one this
    // binding is about to make.
    if (write)
        record.stamp = barriers.NextWriteStamp();
    // A negative slot or offset means that the buffer is bound without a counter.
    if (counter.slot < 0 || counter.offset < 0)
        return;
    // A counter lies inside one of the counter buffers.
    if (counter.slot >= ComputeStateGLES::kCounterSlots || counter.offset > ComputeStateGLES::kCounterBufferSize - 4)
        return;
    // Remembered so that CopyComputeBufferCount can find the count later.
    record.counterSlot = counter.slot;
    record.counterOffset = counter.offset;
    // A reference into the array, so that a buffer created below is kept for the slot. Compute
    // buffers whose counters share the slot share this buffer at different offsets.
    DataBufferGLES*& counters = m_Compute->counterBuffers[counter.slot];
    if (!counters)
    {
        counters = GetDataBufferPoolGLES().Acquire(ComputeStateGLES::kCounterBufferSize, kCounterBufferUsage);
        const std::vector<uint8_t> zeros(ComputeStateGLES::kCounterBufferSize);
        counters->Allocate(ComputeStateGLES::kCounterBufferSize, zeros.data());
    }
    // Only the counter's own 4 bytes are cleared, for example bytes 8 to 11 for offset 8, so its
    // neighbours in the slot keep their counts.
    if (counter.reset)
        if (void* mapped = counters->Map(counter.offset, 4, GL_MAP_WRITE_BIT))
        {
            std::memset(mapped, 0, 4);
            counters->Unmap();
        }
    m_Dispatch.BindBufferBase(kGLBufferAtomicCounter, counter.slot, counters->GetName());
}

// Binds the slots set through SetRandomWriteTargetTexture and SetRandomWriteTargetBuffer, using
// the slot index as image unit or storage binding. m_Compute must exist.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    for (int index = 0; index <= m_Compute->highestRandomWrite; ++index)
    {
        if (const GfxTextureID texture = m_Compute->randomWriteTextures[index])
        {
            BindImageTexture(index, texture);
            continue;
        }
        const ComputeBufferID buffer = m_Compute->randomWriteBuffers[index];
        if (buffer == 0)
            continue;
        // The bound program's storage block at this binding says where its
        // counter is; the count starts again at every draw.
        ComputeBufferCounter counter;
        if (m_State.programParameters != nullptr)
        {
            const auto& parameters = m_State.programParameters->GetBufferParams();
            // The parameter is looked up by position but trusted only if its own bind index
            // agrees: slot 2 uses entry 2 only when that entry binds at 2. Otherwise the buffer is
            // bound with a default counter.
            if (size_t(index) < parameters.size() && parameters[size_t(index)].bindIndex == index)
                counter = BufferParameterCounter(parameters[size_t(index)], true);
        }
        BindStorageBuffer(buffer, index, counter, true);
    }
}

// Issued at once rather than marked, so that shader writes to the texture are settled for
// framebuffer use without depending on a later Flush or its mask.
void GfxDeviceGLES::IssueFramebufferBarrierFor(GfxTextureID texture)
{
    if (!m_Compute)
        return;
    if (const TextureEntryGLES* entry = FindTexture(texture))
        m_Compute->barriers.IssueNow(m_Dispatch, kBarrierFramebuffer, entry->gpuWriteStamp);
}

GLbitfield GfxDeviceGLES::GetPendingMemoryBarriers() const
{
    return m_Compute ? m_Compute->barriers.GetPending() : 0;
}

// Binds everything for the next dispatch but only marks the barriers. Reads go before writes: a
// buffer in both lists is then judged by its earlier write, not by the one this dispatch will
// make.
void GfxDeviceGLES::SetComputeResources(const ComputeShaderResources& resources)
{
    if (!m_Compute)
        return;
    for (const ComputeTextureBinding& binding : resources.textures)
    {
        const TextureEntryGLES* entry = FindTexture(binding.texture);
        if (binding.texture == 0 || entry == nullptr)
            continue;
        m_Compute->barriers.MarkPending(kBarrierTextureFetch, entry->gpuWriteStamp);
        BindTextureUnit(entry->name, binding.dimension, binding.unit, binding.samplerKind);
    }
    for (const ComputeBufferBinding& binding : resources.readBuffers)
        BindStorageBuffer(binding.buffer, binding.binding, binding.counter, false);
    for (const ComputeRandomWrite& target : resources.randomWrites)
        if (target.binding < 0)
            BindImageTexture(target.binding & INT32_MAX, GfxTextureID(target.id));
        else
            BindStorageBuffer(target.id, target.binding, target.counter, true);
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
{
    if (!m_Compute || !program)
        return;
    ForgetBoundProgram();
    m_Dispatch.UseProgram(program->name);
    // The mask has to be set before Flush reads it, and the flush must precede the dispatch so
    // that the shader sees earlier writes.
    m_Compute->barriers.SetIssueMask(MemoryBarriersGLES::kDispatchMask);
    m_Compute->barriers.Flush(m_Dispatch);
    m_Dispatch.gl.glDispatchCompute(GLuint(x), GLuint(y), GLuint(z));
}

// Fills each of the count entries. One is null when there is no compute state or its size does not
// fit an int; the update and destroy functions skip null entries.
void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** buffers)
{
    for (int i = 0; i < count; ++i)
        buffers[i] = m_Compute && sizes[i] <= uint32_t(INT_MAX)
                         ? AsConstantBuffer(NewComputeData(sizes[i], kDataBufferUniform))
                         : nullptr;
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** buffers)
{
    for (int i = 0; i < count; ++i)
        if (buffers[i])
        {
            AsDataBuffer(buffers[i])->Release();
            buffers[i] = nullptr;
        }
}

// Uploads the buffers whose dirty bit is set and binds each one that has a bind point, changed or
// not. With a mask of 0x5, buffers 0 and 2 are uploaded while buffer 1 is bound with what it
// already holds. Entries with a negative bind point are left out entirely.
void GfxDeviceGLES::UpdateComputeResources(int count, ComputeConstantBuffer** buffers, uint32_t dirtyMask,
                                           const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                           const int32_t* bindPoints)
{
    if (!m_Compute)
        return;
    for (int i = 0; i < count; ++i)
    {
        DataBufferGLES* buffer = AsDataBuffer(buffers[i]);
        if (bindPoints[i] < 0 || !buffer)
            continue;
        // The index test comes first because shifting a 32-bit value by 32 or more is undefined.
        if (i < 32 && (dirtyMask & (1u << i)) && sizes[i] <= uint32_t(INT_MAX))
        {
            // The GPU may still read the old values: they go to a new buffer.
            if (buffer->IsBusy() || uint32_t(buffer->GetCapacity()) < sizes[i])
            {
                buffer->Release();
                buffer = NewComputeData(sizes[i], kDataBufferUniform);
                // The caller's array must take the replacement, since the old buffer has already
                // been released.
                buffers[i] = AsConstantBuffer(buffer);
            }
            buffer->Upload(0, int(sizes[i]), data + offsets[i]);
        }
        m_Dispatch.BindBufferBase(kGLBufferUniform, bindPoints[i], buffer->GetName());
        // Marked at every binding, so that the next update can tell through IsBusy whether
        // overwriting it in place would disturb the GPU.
        buffer->MarkUsedByGPU();
    }
}

// Sets one loose uniform by location. The glProgramUniform calls name their program, so the
// current program is not disturbed.
void GfxDeviceGLES::UpdateComputeConstantBuffers(ComputeProgram* program, const ComputeUniformDesc& uniform,
                                                 size_t size, const void* data)
{
    if (!m_Compute || !program || uniform.location < 0)
        return;
    // Counted in 4-byte elements and in 64 bits, so that the product cannot overflow an int. Two
    // 4x4 matrices expect 32 elements: 128 bytes match, while 100 bytes give 25 and are refused,
    // as GL would read past the data.
    const int64_t expected = int64_t(uniform.arraySize) * uniform.columns * uniform.rows;
    const int64_t supplied = int64_t(size / 4);
    if (supplied > expected)
        WarningString(Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                             "excess data is being discarded.",
                             int(supplied), int(expected))
                          .c_str());
    else if (supplied < expected)
    {
        ErrorString(Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not "
                           "set uniform.",
                           int(supplied), int(expected))
                        .c_str());
        return;
    }
    auto& gl = m_Dispatch.gl;
    const GLuint name = program->name;
    const GLint location = uniform.location;
    // GL reads exactly this many array elements, which is how excess data gets dropped after the
    // warning.
    const GLsizei count = uniform.arraySize;
    const int columns = uniform.columns;
    const int rows = uniform.rows;
    const bool vector = rows == 1 && columns >= 1 && columns <= 4;
    const auto* floats = static_cast<const GLfloat*>(data);
    const auto* ints = static_cast<const GLint*>(data);
    const auto* uints = static_cast<const GLuint*>(data);
    switch (uniform.baseType)
    {
    case ComputeUniformDesc::kFloat:
        if (vector)
        {
            decltype(gl.glProgramUniform1fv) setters[] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv,
                                                          gl.glProgramUniform3fv, gl.glProgramUniform4fv};
            // The table is indexed from 0, so 3 columns pick glProgramUniform3fv.
            setters[columns - 1](name, location, count, floats);
        }
        else if (rows >= 2 && rows <= 4 && columns >= 2 && columns <= 4)
        {
            // By columns, then rows.
            decltype(gl.glProgramUniformMatrix2fv) setters[3][3] = {
                {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
                {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
                {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv}};
            // Four columns and three rows pick setters[2][1], glProgramUniformMatrix4x3fv.
            // GL_FALSE means that the data is laid out column by column.
            setters[columns - 2][rows - 2](name, location, count, GL_FALSE, floats);
        }
        break;
    // Integer types have only the vector forms, because GL has no integer matrix uniforms.
    case ComputeUniformDesc::kInt:
        if (vector)
        {
            decltype(gl.glProgramUniform1iv) setters[] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv,
                                                          gl.glProgramUniform3iv, gl.glProgramUniform4iv};
            setters[columns - 1](name, location, count, ints);
        }
        break;
    case ComputeUniformDesc::kUInt:
        if (vector)
        {
            decltype(gl.glProgramUniform1uiv) setters[] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv,
                                                           gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
            setters[columns - 1](name, location, count, uints);
        }
        break;
    default: break;
    }
}

namespace
{
// What a linked compute program binds, read through the program interface.
struct ComputeProgramInfoGLES
{
    // The meaning of value depends on the list: the unit for samplers and images, the location for
    // loose values, the binding for storage blocks. Only storage blocks fill in the counter
    // fields.
    struct Named
    {
        int nameID = 0;
        int value = 0;
        int dimension = 2;
        bool shadow = false;
        int counterBinding = -1;
        int counterOffset = 0;
    };
    std::vector<Named> samplers;
    std::vector<Named> images;
    std::vector<Named> values;
    std::vector<Named> storageBlocks;
    std::vector<ComputeUniformBlock> blocks;
};

// Dimension of a sampler type (2, 3 or 4 for cube maps), 0 for other types;
// shadow samplers set the flag.
int ComputeSamplerDimension(GLenum type, bool& shadow)
{
    shadow = type == GL_SAMPLER_2D_SHADOW || type == GL_SAMPLER_CUBE_SHADOW || type == GL_SAMPLER_2D_ARRAY_SHADOW;
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY: return 2;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D: return 3;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE: return 4;
    // Image types land here as well as plain values; ReadComputeProgramInfo separates the two with
    // IsImageUniformTypeGLES.
    default: return 0;
    }
}

ComputeProgramInfoGLES ReadComputeProgramInfo(GLEntryPointsGLES& gl, GLuint program)
{
    ComputeProgramInfoGLES info;
    // Uniform blocks take the bind point of their index.
    const GLint blockCount = ProgramResourceCountGLES(gl, program, GL_UNIFORM_BLOCK);
    // The blocks are read before the uniforms and appended in order, so a block's position in the
    // list equals its GL index. The uniform loop relies on that to file members under their block.
    for (GLint i = 0; i < blockCount; ++i)
    {
        ComputeUniformBlock block;
        block.nameID = ConstantBufferNameID(ProgramResourceNameGLES(gl, program, GL_UNIFORM_BLOCK, GLuint(i)));
        block.size = ProgramResourcePropertyGLES(gl, program, GL_UNIFORM_BLOCK, GLuint(i), GL_BUFFER_DATA_SIZE);
        gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
        info.blocks.push_back(block);
    }
    const GLint uniformCount = ProgramResourceCountGLES(gl, program, GL_UNIFORM);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        const std::string name = ProgramResourceNameGLES(gl, program, GL_UNIFORM, GLuint(i));
        const GLenum type = GLenum(ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_TYPE));
        const GLint location = ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_LOCATION);
        const GLint block = ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_BLOCK_INDEX);
        const int nameID = ConstantBufferNameID(name);
        // GL reports -1 as the block index of a uniform outside any block. Members of a block are
        // recorded by offset and do not go into the other lists.
        if (block >= 0 && block < blockCount)
        {
            const GLint offset = ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_OFFSET);
            const GLint arraySize = ProgramResourcePropertyGLES(gl, program, GL_UNIFORM, GLuint(i), GL_ARRAY_SIZE);
            info.blocks[size_t(block)].uniforms.push_back({nameID, offset, type, arraySize});
            continue;
        }
        // Atomic counters belong to the storage blocks they are named after.
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
            continue;
        bool shadow = false;
        const int dimension = ComputeSamplerDimension(type, shadow);
        if (dimension != 0 || IsImageUniformTypeGLES(type))
        {
            GLint unit = 0;
            // The unit is the sampler's or image's value in the program; the location only says
            // where to read it.
            gl.glGetUniformiv(program, location, &unit);
            auto& list = dimension != 0 ? info.samplers : info.images;
            list.push_back({nameID, unit, dimension != 0 ? dimension : 2, shadow});
            continue;
        }
        info.values.push_back({nameID, location});
    }
    for (const StorageBlockGLES& block : ReadStorageBlocksGLES(gl, program))
    {
        ComputeProgramInfoGLES::Named entry;
        entry.nameID = ConstantBufferNameID(block.name);
        entry.value = block.binding;
        entry.counterBinding = block.counterBinding;
        entry.counterOffset = block.counterOffset;
        info.storageBlocks.push_back(entry);
    }
    return info;
}

// Returns the first entry with the name, or null. The pointer goes into the vector, so it must not
// be kept across an insertion or erasure.
ComputeResourceEntry* FindComputeEntry(std::vector<ComputeResourceEntry>& list, int nameID)
{
    for (ComputeResourceEntry& entry : list)
        if (entry.nameID == nameID)
            return &entry;
    return nullptr;
}
} // namespace

// Without merge, the lists are rebuilt from this program. With merge, they keep the names they
// have and take over this program's units, bindings and locations. The blocks and samplers are
// only added to, so they can gather the needs of several programs.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramResourceLists& lists,
                                                   std::vector<ComputeUniformBlock>& blocks,
                                                   std::vector<ComputeSamplerEntry>& samplers, bool merge)
{
    if (!m_Compute || !program)
        return;
    // Cleared even when merging, because these bindings describe this one program.
    lists.blockBindings.clear();
    if (!merge)
    {
        lists.textures.clear();
        lists.buffers.clear();
        lists.constantBuffers.clear();
        lists.bindPoints.clear();
    }
    ForgetBoundProgram();
    m_Dispatch.UseProgram(program->name);
    const ComputeProgramInfoGLES info = ReadComputeProgramInfo(m_Dispatch.gl, program->name);

    for (const auto& sampler : info.samplers)
        samplers.push_back({sampler.nameID, sampler.value, sampler.dimension, {uint8_t(sampler.shadow ? 1 : 0), 0}});

    for (size_t i = 0; i < info.blocks.size(); ++i)
    {
        const ComputeUniformBlock& read = info.blocks[i];
        // Blocks are the same only if name and size both agree; one name with two sizes gives two
        // entries.
        auto found = std::find_if(blocks.begin(), blocks.end(), [&](const ComputeUniformBlock& block) {
            return block.nameID == read.nameID && block.size == read.size;
        });
        if (found == blocks.end())
            found = blocks.insert(blocks.end(), {read.nameID, read.size, {}});
        if (found->uniforms.empty())
            found->uniforms = read.uniforms;
        // Index i is the bind point that ReadComputeProgramInfo assigned to the block with
        // glUniformBlockBinding.
        lists.blockBindings.push_back({read.nameID, int32_t(i)});
    }

    // Sampled textures bind to their unit; images to their image unit.
    const auto addTexture = [&](int nameID, int unit, int binding) {
        if (!merge)
        {
            lists.textures.push_back({nameID, unit, binding});
            return;
        }
        // A merge updates an entry already in the textures or, failing that, in the buffers. Names
        // found in neither are ignored.
        ComputeResourceEntry* entry = FindComputeEntry(lists.textures, nameID);
        if (!entry)
            entry = FindComputeEntry(lists.buffers, nameID);
        if (!entry)
            return;
        entry->value = unit;
        // Samplers pass -1 and so leave an existing image binding alone. A merged name that is a
        // sampler at unit 3 and an image at unit 1 ends with value 1 and binding 1, as images are
        // handled last.
        if (binding >= 0)
            entry->binding = binding;
    };
    for (const auto& sampler : info.samplers)
        addTexture(sampler.nameID, sampler.value, -1);
    for (const auto& image : info.images)
        addTexture(image.nameID, image.value, image.value);

    if (!merge)
        for (const auto& block : info.storageBlocks)
        {
            // constantBuffers and bindPoints grow in step, so the same index describes the same
            // block in both; the merge below depends on that.
            lists.constantBuffers.push_back({block.nameID, block.value, -1, block.counterBinding, block.counterOffset});
            // The block's own binding, which a merge also writes: callers
            // bind the buffer there.
            lists.bindPoints.push_back({ComputeBindPoint::kStorageBuffer, block.value});
        }
    else
        for (size_t i = lists.constantBuffers.size(); i-- > 0;)
        {
            ComputeResourceEntry& entry = lists.constantBuffers[i];
            const auto found = std::find_if(info.storageBlocks.begin(), info.storageBlocks.end(),
                                            [&](const auto& block) { return block.nameID == entry.nameID; });
            // A block that this program lacks is removed together with its bind point, which keeps
            // the two lists aligned.
            if (found == info.storageBlocks.end())
            {
                lists.constantBuffers.erase(lists.constantBuffers.begin() + ptrdiff_t(i));
                if (i < lists.bindPoints.size())
                    lists.bindPoints.erase(lists.bindPoints.begin() + ptrdiff_t(i));
                continue;
            }
            // Only the low 16 bits take the new binding and the high 16 are kept: 0x00020001 with
            // binding 5 becomes 0x00020005. The bind point below receives the whole binding.
            entry.value = int32_t((uint32_t(entry.value) & 0xFFFF0000u) | (uint32_t(found->value) & 0xFFFFu));
            if (i < lists.bindPoints.size())
                lists.bindPoints[i].index = found->value;
        }

    // For loose values the entry's value is the uniform location, which can differ between
    // programs. A merge refreshes the names already listed and adds none.
    for (const auto& value : info.values)
        if (!merge)
            lists.buffers.push_back({value.nameID, value.value});
        else if (ComputeResourceEntry* entry = FindComputeEntry(lists.buffers, value.nameID))
            entry->value = value.value;
}
