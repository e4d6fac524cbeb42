#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

struct DeviceStateMetal;

// Every draw's shader constants, written into large shared-memory buffers
// from which each draw binds its own region. A draw's block holds one region
// per stage with a program; after the draw is encoded the block moves on and
// starts as a copy of the previous one, so that the next draw rewrites only
// what changed while the GPU still reads the old region. A buffer is written
// again only once the frame that last took it has completed; otherwise a new
// one replaces it in the ring.
class ConstBufferRingMetal
{
public:
    static constexpr int kBufferCount = 4;
    static constexpr int32_t kBufferSize = 524288;
    static constexpr int32_t kBlockAlignment = 64;

    // Takes the next buffer of the ring, at offset 0 (a new one when it is
    // missing or its frame may still be on the GPU); with newFrame the block
    // starts empty.
    void AdvanceConstBufferRing(DeviceStateMetal& state, bool newFrame);
    // The block of the next draw starts after the current one, empty.
    void BeginConstantBlock();
    void ReserveStageRegion(ShaderType stage, int32_t size);
    // Rounds the block up to 64 bytes; moves to the next buffer when it no
    // longer fits in this one. False, after a report, for a block larger than
    // a buffer: the draw must be skipped.
    bool AlignConstantBlock(DeviceStateMetal& state);
    // The stage's region as buffer index 0 of the vertex stage (stage 1) or
    // the fragment stage (any other).
    void BindStageRegion(ShaderType stage, GpuKitRenderCommandEncoder& encoder) const;
    // After a draw: the block moves past itself and starts as a copy of what
    // it held, in the next buffer when it does not fit here.
    void CommitConstantBlock(DeviceStateMetal& state);

    // Where the stage's region starts in the current buffer's memory; null
    // before the first buffer. Writes stay within the region's size.
    uint8_t* GetStageRegion(ShaderType stage) const;
    int32_t GetStageRegionSize(ShaderType stage) const { return m_StageSizes[stage]; }
    int32_t GetStageOffset(ShaderType stage) const { return m_StageOffsets[stage]; }
    int32_t GetWriteOffset() const { return m_WriteOffset; }
    int32_t GetPendingSize() const { return m_PendingSize; }
    int GetIndex() const { return m_Index; }
    GpuKitBuffer* GetBuffer(int index) const { return m_Buffers[index].Get(); }
    GpuKitBuffer* GetCurrentBuffer() const { return m_Buffers[m_Index].Get(); }
    // Releases the buffers.
    void Release();

private:
    int32_t m_WriteOffset = 0;
    int32_t m_StageOffsets[kShaderTypeCount] = {};
    int32_t m_StageSizes[kShaderTypeCount] = {};
    int32_t m_PendingSize = 0;
    GpuKitRef<GpuKitBuffer> m_Buffers[kBufferCount];
    uint8_t* m_Contents = nullptr;
    int m_Index = 0;
    int m_FrameStamps[kBufferCount] = {};
};
