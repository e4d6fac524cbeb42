/*
 * Declares an in-memory cache writer that owns its blocks and hands out pointers to them.
 */
#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/CacheReaderBase.h"

// Keeps a written stream in memory, in blocks of 256 bytes that a
// MemoryCacherReadBlocks can read back.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    // The blocks are owned through raw pointers, so a copy would free them a second time.
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    bool FinishWriting(size_t size) override;
    void AcquireBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void ReleaseBlock(size_t index) override;
    size_t BlockSize() const override { return kBlockSize; }
    EngineString SourceName() const override { return "MemoryStream"; }
    // Zero until FinishWriting first runs; while the writer is reused, it still gives the previous
    // stream's length.
    size_t TotalLength() const override { return size_t(m_Size); }

    // The array may move when a block is added, so fetch it after writing has finished.
    uint8_t* const* Blocks() const { return m_Blocks.data(); }
    size_t BlockCount() const { return m_Blocks.size(); }
    int LockCount() const { return m_LockCount; }

private:
    void ResizeBlocks(size_t count);

    uint64_t m_Size = 0;
    // Acquires minus releases over all blocks together, not per block.
    int m_LockCount = 0;
    MemoryLabel m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};
