/*
 * Hands out shader constant memory draw by draw from a ring of four large buffers. A block is laid
 * out by beginning it, reserving a region per stage and aligning it; only then are region pointers
 * and bindings good, because aligning may switch buffers. Committing after the draw moves the
 * block on with its contents, which makes pointers fetched earlier stale.
 */
#include "Runtime/GfxDevice/Metal/ConstBufferRingMetal.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"

#include <algorithm>
#include <cstring>

void ConstBufferRingMetal::AdvanceConstBufferRing(DeviceStateMetal& state, bool newFrame)
{
    m_Index = (m_Index + 1) % kBufferCount;
    GpuKitRef<GpuKitBuffer>& buffer = m_Buffers[m_Index];
    const int frame = state.frameCounter.load();
    // A stamp above the last completed frame means the GPU may still read the buffer: stamp 12
    // with frame 11 completed gives a new one.
    if (!buffer || m_FrameStamps[m_Index] > state.lastCompletedFrame->load())
    {
        buffer = state.metalDevice->NewBuffer(size_t(kBufferSize), 0);
        buffer->SetLabel(Format("ConstBuffer_%i", frame).c_str());
    }
    m_FrameStamps[m_Index] = frame;
    m_Contents = static_cast<uint8_t*>(buffer->GetContents());
    m_WriteOffset = 0;
    // In mid-frame the layout survives, so the same block simply restarts at offset 0 of the new
    // buffer.
    if (!newFrame)
        return;
    std::fill(std::begin(m_StageOffsets), std::end(m_StageOffsets), 0);
    std::fill(std::begin(m_StageSizes), std::end(m_StageSizes), 0);
    m_PendingSize = 0;
}

void ConstBufferRingMetal::BeginConstantBlock()
{
    m_WriteOffset += m_PendingSize;
    std::fill(std::begin(m_StageOffsets), std::end(m_StageOffsets), 0);
    std::fill(std::begin(m_StageSizes), std::end(m_StageSizes), 0);
    m_PendingSize = 0;
}

void ConstBufferRingMetal::ReserveStageRegion(ShaderType stage, int32_t size)
{
    // Any size beyond a buffer is too large alike; the bound keeps the sum
    // from overflowing.
    constexpr int32_t kTooLarge = kBufferSize + kBlockAlignment;
    const int32_t reserved = std::clamp(size, 0, kTooLarge);
    // Regions are packed in the order reserved: 80 bytes for the vertex stage, then 48 for the
    // fragment stage, give offsets 0 and 80 and a pending size of 128.
    m_StageOffsets[stage] = m_PendingSize;
    m_StageSizes[stage] = reserved;
    m_PendingSize = std::min(m_PendingSize + reserved, kTooLarge);
}

bool ConstBufferRingMetal::AlignConstantBlock(DeviceStateMetal& state)
{
    // 100 bytes become 128.
    const int32_t aligned = (m_PendingSize + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    if (aligned > kBufferSize)
    {
        ErrorString(Format("Metal: the constants of a draw need more than %d bytes, more than a constant buffer "
                           "holds; the draw is skipped",
                           int(kBufferSize))
                        .c_str());
        // An empty block makes a following commit return without copying.
        std::fill(std::begin(m_StageOffsets), std::end(m_StageOffsets), 0);
        std::fill(std::begin(m_StageSizes), std::end(m_StageSizes), 0);
        m_PendingSize = 0;
        return false;
    }
    m_PendingSize = aligned;
    if (m_WriteOffset + m_PendingSize > kBufferSize)
        AdvanceConstBufferRing(state, false);
    return true;
}

void ConstBufferRingMetal::BindStageRegion(ShaderType stage, GpuKitRenderCommandEncoder& encoder) const
{
    const size_t offset = size_t(m_WriteOffset + m_StageOffsets[stage]);
    if (stage == kShaderVertex)
        encoder.SetVertexBuffer(GetCurrentBuffer(), offset, 0);
    else
        encoder.SetFragmentBuffer(GetCurrentBuffer(), offset, 0);
}

void ConstBufferRingMetal::CommitConstantBlock(DeviceStateMetal& state)
{
    if (m_PendingSize <= 0 || m_Contents == nullptr)
        return;
    const GpuKitRef<GpuKitBuffer> from = m_Buffers[m_Index];
    // Taken before a possible advance, which repoints the contents. With 128 bytes at offset
    // 524032, the copy goes to 524160 and just fits; the commit after that moves to the next
    // buffer.
    const uint8_t* block = m_Contents + m_WriteOffset;
    m_WriteOffset += m_PendingSize;
    if (m_WriteOffset + m_PendingSize > kBufferSize)
        AdvanceConstBufferRing(state, false);
    std::memmove(m_Contents + m_WriteOffset, block, size_t(m_PendingSize));
}

uint8_t* ConstBufferRingMetal::GetStageRegion(ShaderType stage) const
{
    return m_Contents != nullptr ? m_Contents + m_WriteOffset + m_StageOffsets[stage] : nullptr;
}

void ConstBufferRingMetal::Release()
{
    for (GpuKitRef<GpuKitBuffer>& buffer : m_Buffers)
        buffer.Reset();
    // Region pointers are null and commits do nothing until the next advance.
    m_Contents = nullptr;
}
