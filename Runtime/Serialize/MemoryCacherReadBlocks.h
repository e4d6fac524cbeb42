#pragma once

#include "Runtime/Serialize/CacheReaderBase.h"

// Reads a stream whose blocks already lie in memory (the blocks written by a
// BlockMemoryCacheWriter, say). The blocks are not owned.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t* const* blocks, size_t totalLength, size_t blockSize);

    void ReadRange(void* dst, size_t position, size_t size) override;
    void AcquireBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void ReleaseBlock(size_t) override {}
    size_t BlockSize() const override { return m_BlockSize; }
    EngineString SourceName() const override { return "none"; }
    size_t TotalLength() const override { return m_TotalLength; }
    const void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t* const* m_Blocks;
    size_t m_TotalLength;
    size_t m_BlockSize;
};
