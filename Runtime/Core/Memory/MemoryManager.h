#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <string>

// Routes every memory label to its allocator. Until the main thread's first
// ThreadInitialize, and again after its ThreadCleanup, one fallback heap serves
// every label so that static constructors and late destructors can allocate.
// The one instance lives in static storage (GetMemoryManager) and so do the
// allocators it creates.
class MemoryManager
{
public:
    static constexpr int kMaxRegisteredAllocators = 16;
    static constexpr size_t kMainThreadTempBlockSize = 0x100000;
    static constexpr size_t kThreadTempBlockSize = 0x10000;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
    void* Reallocate(void* ptr, size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
    void Deallocate(void* ptr, MemoryLabel label);
    // Frees a block through the allocator that holds it.
    void DeallocateToOwner(void* ptr);
    BaseAllocator* FindOwningAllocator(const void* ptr);
    BaseAllocator* GetAllocator(MemoryLabel label);
    BaseAllocator* GetFallbackAllocator() { return &m_FallbackAllocator; }
    bool IsActive() const { return m_IsActive.load(std::memory_order_relaxed); }
    // Blocks of dedicated labels the fallback heap served while the manager
    // was not active, less those freed in that state.
    int64_t GetDedicatedFallbackBlockCount() const { return m_DedicatedFallbackBlocks.load(std::memory_order_relaxed); }

    void InitializeAllocators();
    // Gives the calling thread its temporary stack block (`size` bytes, or the
    // default for the thread when 0).
    void ThreadInitialize(size_t size);
    void ThreadCleanup();
    void SetTempAllocatorSize(size_t size);
    void FrameMaintenance(bool cleanup);
    void ThreadFrameMaintenance();
    void AppendMemoryOverview(std::string& text);

private:
    friend void* AllocateThroughManager(size_t, int, MemoryLabel, int, const char*, int);
    friend void FreeThroughManager(void*, MemoryLabel);

    static constexpr uint32_t kDedicatedLabel = 1u << 1;
    // The label's allocator is a general heap, called without virtual dispatch.
    static constexpr uint32_t kGeneralHeapLabel = 1u << 2;
    static constexpr size_t kAllocatorAreaSize = 16 * 1024;
    // Allocators keep per-cache-line state.
    static constexpr size_t kAllocatorAreaAlignment = 64;
    static constexpr size_t kFallbackPoolSize = 0x100000;

    struct LabelSlot
    {
        BaseAllocator* allocator;
        uint32_t flags;
    };

    // At least 16 and a multiple of 16.
    static int RoundAlignment(int alignment) { return (((alignment > 1 ? alignment : 1) - 1) | 15) + 1; }
    bool IsDedicated(MemoryLabel label) const;
    template<class T, class... Args>
    T* CreateAllocator(Args&&... args);
    void RegisterAllocator(BaseAllocator* allocator);
    template<class Allocator>
    void AssignLabels(std::initializer_list<MemoryLabel> labels, Allocator* allocator);
    // The entry points' common path: general heaps are called inline, every
    // other label through AllocateThroughLabel and DeallocateThroughLabel.
    inline void* AllocateWithAllocator(size_t size, int alignment, MemoryLabel label, int options, const char* file,
                                       int line);
    inline void DeallocateWithAllocator(void* ptr, MemoryLabel label);
    void* AllocateThroughLabel(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
    void DeallocateThroughLabel(void* ptr, MemoryLabel label);
    void* AllocationFailed(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
    void* MoveBlock(void* ptr, size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
    BaseAllocator* FindCustomOwner(const void* ptr);
    size_t FormatMemoryOverview(char* text, size_t capacity);
    void ReportOutOfMemory(size_t size, int alignment, MemoryLabel label, const char* file, int line);

    DynamicHeapAllocator<LowLevelAllocator> m_FallbackAllocator;
    TLSAllocator<StackAllocator>* m_TempAllocator = nullptr;
    BaseAllocator* m_Allocators[kMaxRegisteredAllocators] = {};
    int m_NumAllocators = 0;
    std::atomic<bool> m_IsInitialized{false};
    std::atomic<bool> m_IsActive{false};
    // Atomic because late destructors on several threads may allocate after shutdown.
    std::atomic<int64_t> m_DedicatedFallbackBlocks{0};
    LabelSlot m_Labels[kMemLabelCount];
    // Entries above kMemCustomLabelCount are allocators; a free entry holds the
    // number of the next free one.
    uintptr_t m_CustomAllocators[kMemCustomLabelCount];
    Mutex m_CustomAllocatorMutex;
    alignas(kAllocatorAreaAlignment) unsigned char m_AllocatorArea[kAllocatorAreaSize];
    size_t m_AllocatorAreaUsed = 0;
};

// The process-wide manager, built in static storage on first use.
MemoryManager& GetMemoryManager();

// Storage for engine objects (class factories); the flag is not used.
void* LabelledOperatorNew(size_t size, MemoryLabel label, bool flag, int alignment, const char* file, int line);
// Frees storage whose constructor threw.
void LabelledOperatorDelete(void* ptr, MemoryLabel label, bool flag);

// The program's operator new/delete.
void* GlobalOperatorNew(size_t size);
void* GlobalOperatorNewArray(size_t size);
void* GlobalOperatorNewNothrow(size_t size);
void GlobalOperatorDelete(void* ptr);
void GlobalOperatorDeleteArray(void* ptr);

// Gives the calling thread its temporary allocator / releases it.
void InitializeThreadMemory();
void CleanupThreadMemory();
