#include "Runtime/GfxDevice/GLES/ComputeGLES.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kComputeBufferUsage = 7;

GLbitfield BarrierBit(int kind)
{
    constexpr GLbitfield kBits[kBarrierKindCount] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                                     0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    return kBits[kind];
}

DataBufferGLES* NewComputeData(size_t size)
{
    DataBufferGLES* data = GetDataBufferPoolGLES().Acquire(int(size), kComputeBufferUsage);
    data->EnsureStorage(int(size));
    return data;
}
} // namespace

void MemoryBarriersGLES::MarkPending(int kind, uint64_t stamp)
{
    if (stamp > m_LastIssue[kind])
        m_Pending |= BarrierBit(kind);
}

void MemoryBarriersGLES::IssueNow(GLDispatchGLES& dispatch, int kind, uint64_t stamp)
{
    if (m_LastIssue[kind] >= stamp)
        return;
    dispatch.gl.glMemoryBarrier(BarrierBit(kind));
    m_LastIssue[kind] = m_Counter++;
    m_Pending &= ~BarrierBit(kind);
}

void MemoryBarriersGLES::Flush(GLDispatchGLES& dispatch)
{
    if (m_Pending == 0)
        return;
    const GLbitfield issued = m_Pending & m_IssueMask;
    if (issued != 0)
        dispatch.gl.glMemoryBarrier(issued);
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
}

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!m_Compute || stride == 0 || count > size_t(INT_MAX) / stride)
        return;
    DestroyComputeBuffer(buffer);
    const size_t size = count * stride;
    DataBufferGLES* data = GetDataBufferPoolGLES().Acquire(int(size), kComputeBufferUsage);
    const std::vector<uint8_t> zeros(size);
    data->Allocate(int(size), zeros.data());
    m_Compute->buffers[buffer] = {data, flags, 0};
}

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
    if (record.data->IsBusy() || size_t(record.data->GetCapacity()) < size)
    {
        record.data->Release();
        record.data = NewComputeData(size);
    }
    else
        barriers.IssueNow(m_Dispatch, kBarrierBufferUpdate, record.stamp);
    record.data->Upload(0, int(size), data);
    record.stamp = barriers.GetCounter();
    barriers.MarkPending(kBarrierBufferUpdate, record.stamp);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (!m_Compute)
        return;
    const auto found = m_Compute->buffers.find(buffer);
    if (found == m_Compute->buffers.end())
        return;
    const ComputeStateGLES::Buffer& record = found->second;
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

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, GfxTextureID texture)
{
    if (!m_Compute)
        return;
    if (index < 0 || index >= ComputeStateGLES::kRandomWriteSlots)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_Compute->highestRandomWrite = std::max(m_Compute->highestRandomWrite, index);
    m_Compute->randomWriteTextures[index] = texture;
    m_Compute->randomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (!m_Compute)
        return;
    if (index < 0 || index >= ComputeStateGLES::kRandomWriteSlots)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_Compute->highestRandomWrite = std::max(m_Compute->highestRandomWrite, index);
    m_Compute->randomWriteBuffers[index] = buffer;
    m_Compute->randomWriteTextures[index] = 0;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    if (!m_Compute)
        return;
    for (int i = 0; i <= m_Compute->highestRandomWrite; ++i)
        m_Compute->randomWriteTextures[i] = m_Compute->randomWriteBuffers[i] = 0;
    m_Compute->highestRandomWrite = -1;
}

bool GfxDeviceGLES::HasRandomWriteTargets() const
{
    return m_Compute && m_Compute->highestRandomWrite != -1;
}

ComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!m_Compute || !code)
        return nullptr;
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = m_Dispatch.CompileShader(5, source.c_str());
    if (!m_Dispatch.CheckShader(&shader))
        return nullptr;
    auto& gl = m_Dispatch.gl;
    GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    m_Dispatch.LinkProgram(program);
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

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgram*& program)
{
    if (!program)
        return;
    m_Dispatch.DeleteProgram(&program->name);
    delete program;
    program = nullptr;
}

void GfxDeviceGLES::BindImageTexture(int unit, GfxTextureID texture)
{
    const auto* renderTexture = dynamic_cast<const RenderTexture*>(Texture::FindTextureByID(uint32_t(texture)));
    const int format = renderTexture ? renderTexture->GetColorFormat() : -1;
    const auto found = m_Textures.find(texture);
    if (format < 0 || format >= kRenderTextureFormatCount || !GetGraphicsCaps().supportsRandomWriteFormat[format] ||
        m_Dispatch.formats.renderTextureFormats[format] == 0 || found == m_Textures.end())
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    MemoryBarriersGLES& barriers = m_Compute->barriers;
    uint64_t& stamp = m_Compute->textureStamps[texture];
    barriers.MarkPending(kBarrierShaderImageAccess, stamp);
    stamp = barriers.NextWriteStamp();
    m_Dispatch.gl.glBindImageTexture(GLuint(unit), found->second.name, 0, GL_TRUE, 0, GL_READ_WRITE,
                                     m_Dispatch.formats.renderTextureFormats[format]);
}

void GfxDeviceGLES::BindStorageBuffer(ComputeBufferID buffer, int binding, bool write)
{
    const auto found = m_Compute->buffers.find(buffer);
    if (found == m_Compute->buffers.end())
        return;
    ComputeStateGLES::Buffer& record = found->second;
    MemoryBarriersGLES& barriers = m_Compute->barriers;
    m_Dispatch.BindBufferBase(kGLBufferShaderStorage, binding, record.data->GetName());
    if (!write)
        record.data->MarkUsedByGPU();
    barriers.MarkPending(kBarrierShaderStorage, record.stamp);
    if (record.flags & kComputeBufferIndirectArguments)
        barriers.MarkPending(kBarrierCommand, record.stamp);
    if (write)
        record.stamp = barriers.NextWriteStamp();
}

void GfxDeviceGLES::SetComputeResources(const ComputeShaderResources& resources)
{
    if (!m_Compute)
        return;
    for (const ComputeTextureBinding& binding : resources.textures)
    {
        const auto found = m_Textures.find(binding.texture);
        if (binding.texture == 0 || found == m_Textures.end())
            continue;
        const auto stamp = m_Compute->textureStamps.find(binding.texture);
        if (stamp != m_Compute->textureStamps.end())
            m_Compute->barriers.MarkPending(kBarrierTextureFetch, stamp->second);
        m_Dispatch.BindTextureAtUnit(binding.unit, found->second.name, binding.dimension);
    }
    for (const ComputeBufferBinding& binding : resources.readBuffers)
        BindStorageBuffer(binding.buffer, binding.binding, false);
    for (const ComputeRandomWrite& target : resources.randomWrites)
        if (target.binding < 0)
            BindImageTexture(target.binding & INT32_MAX, GfxTextureID(target.id));
        else
            BindStorageBuffer(target.id, target.binding, true);
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
{
    if (!m_Compute || !program)
        return;
    ForgetBoundProgram();
    m_Dispatch.UseProgram(program->name);
    m_Compute->barriers.SetIssueMask(MemoryBarriersGLES::kDispatchMask);
    m_Compute->barriers.Flush(m_Dispatch);
    m_Dispatch.gl.glDispatchCompute(GLuint(x), GLuint(y), GLuint(z));
}
