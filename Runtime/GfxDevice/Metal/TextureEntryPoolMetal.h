#pragma once

#include "Platform/Metal/GpuKitResources.h"

#include <cstddef>
#include <cstdint>

// How a texture is sampled: the bytes a sampler state is shared by.
struct SamplerDescriptionMetal
{
    uint32_t reserved = 0;
    // 0 point, 1 bilinear, 2 trilinear.
    uint8_t filter = 0;
    // 0 repeat, 1 clamp.
    uint8_t wrap = 0;
    uint8_t anisotropy = 0;
    // Bit 0: the texture has mipmaps.
    uint8_t flags = 0;
};
static_assert(sizeof(SamplerDescriptionMetal) == 8);

constexpr uint8_t kSamplerHasMipmapsMetal = 1;

// The record the texture-ID map holds for a texture ID on Metal.
struct TextureEntryMetal
{
    GpuKitRef<GpuKitTexture> texture;
    SamplerDescriptionMetal sampling;
};
static_assert(sizeof(TextureEntryMetal) == 16);

// Texture entries from 4096-byte pages of 255 entries each, followed by the
// page's next-page link, its first free entry and its free-entry count; a
// free entry's first byte holds the index of the next free one. Allocation
// tries the page of the last allocation first, then the first page with a
// free entry, and appends a page when all are full.
class TextureEntryPoolMetal
{
public:
    static constexpr size_t kPageBytes = 4096;
    static constexpr int kEntriesPerPage = 255;

    TextureEntryPoolMetal() = default;
    TextureEntryPoolMetal(const TextureEntryPoolMetal&) = delete;
    TextureEntryPoolMetal& operator=(const TextureEntryPoolMetal&) = delete;
    // Frees every page; entries still in use must have been freed.
    ~TextureEntryPoolMetal();

    // A fresh entry: no texture, sampling all zero.
    TextureEntryMetal* Allocate();
    // Releases the entry's texture and links it back into its page.
    void Free(TextureEntryMetal* entry);
    bool Owns(const void* entry) const;
    size_t GetPageCount() const;

private:
    struct Page;
    Page* m_First = nullptr;
    Page* m_LastAllocated = nullptr;
};
