#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Rounds up to a multiple of `alignment` (any positive value, not only powers
// of two; those, the common case, are rounded without a division).
inline size_t AlignSize(size_t value, size_t alignment)
{
    if ((alignment & (alignment - 1)) == 0)
        return (value + alignment - 1) & ~(alignment - 1);
    return (value + alignment - 1) / alignment * alignment;
}

inline char* AlignPointer(char* ptr, size_t alignment)
{
    return reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(ptr), alignment));
}

// The header of blocks taken straight from the system: the 64-bit word below
// the returned pointer holds (size << 1) | padded. When padded, the 32-bit word
// below the header holds the distance from the system block to the header, and
// the padding bytes are filled with 0xAA.
namespace AllocationHeader
{
constexpr size_t kHeaderSize = 8;
constexpr uint8_t kPaddingFill = 0xAA;

// Bytes to ask of the system for `size` user bytes at `alignment`; 0 when that overflows.
inline size_t SystemBlockSize(size_t size, size_t alignment)
{
    const size_t overhead = alignment - 1 + kHeaderSize;
    return size > SIZE_MAX - overhead ? 0 : size + overhead;
}

inline size_t PaddingFor(const char* systemBlock, size_t alignment)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(systemBlock) + kHeaderSize;
    return AlignSize(start, alignment) - start;
}

inline uint64_t ReadHeader(const void* ptr)
{
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(ptr) - kHeaderSize, sizeof(header));
    return header;
}

inline size_t GetSize(const void* ptr)
{
    return static_cast<size_t>(ReadHeader(ptr) >> 1);
}

inline size_t GetPadding(const void* ptr)
{
    if ((ReadHeader(ptr) & 1) == 0)
        return 0;
    uint32_t padding;
    std::memcpy(&padding, static_cast<const char*>(ptr) - kHeaderSize - sizeof(padding), sizeof(padding));
    return padding;
}

inline char* GetSystemBlock(void* ptr)
{
    return static_cast<char*>(ptr) - kHeaderSize - GetPadding(ptr);
}

// Writes the header (and padding) into a system block and returns the user pointer.
inline void* Write(char* systemBlock, size_t size, size_t padding)
{
    char* header = systemBlock + padding;
    const uint64_t word = (static_cast<uint64_t>(size) << 1) | (padding != 0 ? 1u : 0u);
    if (padding != 0)
    {
        // Blocks of the C library are 16-byte aligned, so blocks at the
        // smallest alignment have 8 bytes of padding: one store fills them.
        // The system block is at least 8 bytes longer than its padding.
        const uint64_t fill = 0xAAAAAAAAAAAAAAAAull;
        std::memcpy(systemBlock, &fill, sizeof(fill));
        if (padding > sizeof(fill))
            std::memset(systemBlock + sizeof(fill), kPaddingFill, padding - sizeof(fill));
        const uint32_t padding32 = static_cast<uint32_t>(padding);
        std::memcpy(header - sizeof(padding32), &padding32, sizeof(padding32));
    }
    std::memcpy(header, &word, sizeof(word));
    return header + kHeaderSize;
}
} // namespace AllocationHeader
