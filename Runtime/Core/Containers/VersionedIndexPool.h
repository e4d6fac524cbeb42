#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

// Hands out 32-bit handles: a 24-bit slot index and an 8-bit version. Reusing
// a freed slot bumps its version, so a stale handle no longer validates
// (until the version wraps after 256 reuses). Slot 0 is reserved: handle 0 is
// never valid. Not locked: each owner uses its pool from one thread or under
// its own lock.
class VersionedIndexPool
{
public:
    explicit VersionedIndexPool(MemoryLabel label = kMemDynamicArray);

    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    void Free(uint32_t handle) { FreeIndex(handle & kIndexMask); }
    void FreeIndex(uint32_t index);
    bool IsValid(uint32_t handle) const;
    // Frees every allocated slot; the highest-numbered is reused first.
    void FreeAll();
    void Destroy();

private:
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kVersionStep = 0x01000000;

    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FreeHead;
};
