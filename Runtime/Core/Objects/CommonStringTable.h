#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// The constant buffer of common type and field names: 99 names, each with its
// terminator. Stored type trees refer to names by their offset in it, so its
// content and order are part of the file format.
constexpr size_t kTypeTreeSharedStringsSize = 1052;
extern const char TypeTreeSharedStrings[kTypeTreeSharedStringsSize];

inline bool IsInTypeTreeSharedStrings(const char* text)
{
    // Compared as integers: the text may point anywhere.
    uintptr_t address = reinterpret_cast<uintptr_t>(text);
    uintptr_t begin = reinterpret_cast<uintptr_t>(TypeTreeSharedStrings);
    return address >= begin && address < begin + kTypeTreeSharedStringsSize;
}

// Maps any text to its copy in TypeTreeSharedStrings. Built by a start-up
// callback, read-only afterwards, so any thread may read it.
class CommonStringTable
{
public:
    static constexpr int kBucketCount = 19;

    CommonStringTable();
    // The buffer's copy of the text, or null. A pointer into the buffer is
    // returned unchanged.
    const char* Find(const char* text) const;

    // The ELF hash over the text's bytes taken as signed values.
    static uint32_t Hash(const char* text);

private:
    struct Entry
    {
        uint32_t hash;
        const char* name;
    };
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// Null before start-up and after clean-up.
const CommonStringTable* GetCommonStringTable();
