/*
 * Hands out texture entries from pages aligned to their own size, kept in one singly linked chain
 * from m_First. Free entries form a list by index inside their page, so allocating pops the head
 * and freeing pushes onto it. Because of the alignment, Free finds an entry's page from its
 * address alone. Pages stay until the pool is destroyed.
 */
#include "Runtime/GfxDevice/Metal/TextureEntryPoolMetal.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <new>

struct alignas(TextureEntryPoolMetal::kPageBytes) TextureEntryPoolMetal::Page
{
    // 255 entries of 16 bytes take 4080 bytes, the link and the two counters 10 more; the
    // alignment pads the page to 4096.
    alignas(TextureEntryMetal) uint8_t entries[kEntriesPerPage][sizeof(TextureEntryMetal)];
    Page* next;
    uint8_t firstFree;
    uint8_t freeCount;
};

TextureEntryPoolMetal::~TextureEntryPoolMetal()
{
    while (m_First != nullptr)
    {
        Page* next = m_First->next;
        FreeWithLabel(m_First, kMemGfxDevice);
        m_First = next;
    }
}

TextureEntryMetal* TextureEntryPoolMetal::Allocate()
{
    static_assert(sizeof(Page) == kPageBytes);
    Page* page = m_LastAllocated != nullptr && m_LastAllocated->freeCount > 0 ? m_LastAllocated : nullptr;
    Page** link = &m_First;
    for (; page == nullptr && *link != nullptr; link = &(*link)->next)
    {
        if ((*link)->freeCount > 0)
            page = *link;
    }
    // The search passed the whole chain, so link now points at the null that ends it, where the
    // new page goes.
    if (page == nullptr)
    {
        page = static_cast<Page*>(AllocateRequired(kPageBytes, int(kPageBytes), kMemGfxDevice));
        page->next = nullptr;
        page->firstFree = 0;
        page->freeCount = kEntriesPerPage;
        // The last entry links to index 255, which no entry has: the list's end.
        for (int i = 0; i < kEntriesPerPage; ++i)
            page->entries[i][0] = uint8_t(i + 1);
        *link = page;
    }
    const uint8_t index = page->firstFree;
    page->firstFree = page->entries[index][0];
    --page->freeCount;
    m_LastAllocated = page;
    return ::new (page->entries[index]) TextureEntryMetal();
}

void TextureEntryPoolMetal::Free(TextureEntryMetal* entry)
{
    if (entry == nullptr)
        return;
    // Destroying comes first: it releases the texture, whose reference shares its bytes with the
    // free-list index written below.
    entry->~TextureEntryMetal();
    Page* page = reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(entry) & ~uintptr_t(kPageBytes - 1));
    const auto index = uint8_t((reinterpret_cast<uint8_t*>(entry) - page->entries[0]) / sizeof(TextureEntryMetal));
    page->entries[index][0] = page->firstFree;
    page->firstFree = index;
    ++page->freeCount;
}

bool TextureEntryPoolMetal::Owns(const void* entry) const
{
    const auto address = reinterpret_cast<uintptr_t>(entry);
    for (const Page* page = m_First; page != nullptr; page = page->next)
    {
        const auto first = reinterpret_cast<uintptr_t>(page->entries[0]);
        // A freed entry still counts as owned; an address in the middle of an entry does not.
        if (address >= first && address < first + sizeof(page->entries) &&
            (address - first) % sizeof(TextureEntryMetal) == 0)
            return true;
    }
    return false;
}

size_t TextureEntryPoolMetal::GetPageCount() const
{
    size_t count = 0;
    for (const Page* page = m_First; page != nullptr; page = page->next)
        ++count;
    return count;
}
