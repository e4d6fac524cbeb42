#pragma once

#include "Runtime/Core/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>

// Lends a byte stream one block at a time. Every block has BlockSize() bytes
// except the last one, which is short.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    // Copies [position, position + size) into dst without going through the block cache.
    virtual void ReadRange(void* dst, size_t position, size_t size) = 0;
    virtual void AcquireBlock(size_t index, uint8_t** begin, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t index) = 0;
    virtual size_t BlockSize() const = 0;
    // Names the source in messages.
    virtual EngineString SourceName() const = 0;
    virtual size_t TotalLength() const = 0;
    // The stream's bytes when they lie in one piece of memory; the base has none.
    virtual const void* GetAddressOfMemory();
};

// Receives a byte stream one block at a time.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    // The writer is done and the stream is size bytes long.
    virtual bool FinishWriting(size_t size) = 0;
    virtual int GetFileLength() const { return 0; }
    // The block to write into, created when new.
    virtual void AcquireBlock(size_t index, uint8_t** begin, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t index) = 0;
    virtual size_t BlockSize() const = 0;
    virtual EngineString SourceName() const = 0;
    virtual size_t TotalLength() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies [position, position + size) block by block: acquire, copy the overlap, release.
void ReadCacherRange(CacheReaderBase& cacher, void* dst, size_t position, size_t size);
