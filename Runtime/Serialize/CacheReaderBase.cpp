/*
 * Supplies the base classes' fallback for streams without one contiguous address, which reports an
 * error and returns null, and a range copy built only on acquiring and releasing blocks.
 */
#include "Runtime/Serialize/CacheReaderBase.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>
#include <cstring>

const void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

// With 256-byte blocks, 300 bytes from position 300 come as 212 from block 1 at offset 44 and 88
// from block 2. The caller isn't told of a short copy, and position + size must not wrap.
void ReadCacherRange(CacheReaderBase& cacher, void* dst, size_t position, size_t size)
{
    const size_t blockSize = cacher.BlockSize();
    uint8_t* out = static_cast<uint8_t*>(dst);
    const size_t end = position + size;
    while (position < end)
    {
        const size_t index = position / blockSize;
        uint8_t* begin = nullptr;
        uint8_t* blockEnd = nullptr;
        cacher.AcquireBlock(index, &begin, &blockEnd);
        const size_t offset = position - index * blockSize;
        const size_t available = size_t(blockEnd - begin);
        // A short or missing block ends the copy; the rest stays as it was.
        if (offset >= available)
        {
            // The block is released on this way out too, so every acquire keeps its match.
            cacher.ReleaseBlock(index);
            return;
        }
        const size_t count = std::min(available - offset, end - position);
        memcpy(out, begin + offset, count);
        cacher.ReleaseBlock(index);
        out += count;
        position += count;
    }
}
