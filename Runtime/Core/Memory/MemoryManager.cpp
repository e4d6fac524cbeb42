/*
 * Routes each request by its label to an allocator and each free back to the allocator that holds
 * the block. Until the main thread's ThreadInitialize builds the allocators, and again after its
 * ThreadCleanup, the label slots point at the fallback heap, so static constructors and late
 * destructors can still allocate. In between, labels flagged kGeneralHeapLabel take a short
 * inlined path and the others go through the ThroughLabel methods. A block can outlive such a
 * switch or be freed under another label, so frees that miss their allocator search for the owner.
 */
#include "Runtime/Core/Memory/MemoryManager.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Memory/OrvexDefaultAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// The one type behind kGeneralHeapLabel: the fast paths cast a flagged slot's allocator to it
// without a check.
typedef OrvexDefaultAllocator<LowLevelAllocator> DefaultAllocator;

constexpr size_t kTempJobBlockSize = 0x40000;
constexpr int kTempJobMaxBlocks = 64;
constexpr size_t kReportCapacity = 4096;

// Set while this thread makes an out-of-memory report, whose own allocations
// must not start another report.
thread_local bool t_ReportingOutOfMemory = false;

// The attribute has the compiler check the arguments from the fifth on against the format in the
// fourth. It sits on a separate declaration because GNU syntax does not take it there on a
// definition.
size_t AppendFormat(char* text, size_t capacity, size_t length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Appends at `length` and returns the new length, held to capacity - 1 so that the terminator
// fits. With capacity 4096 and length 4000, a 200-character text is cut to 95 characters and the
// result is 4095; later calls then add nothing.
size_t AppendFormat(char* text, size_t capacity, size_t length, const char* format, ...)
{
    // Keeps the unsigned capacity - length below from wrapping round.
    if (length >= capacity)
        return length;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text + length, capacity - length, format, args);
    va_end(args);
    return written < 0 ? length : std::min(capacity - 1, length + static_cast<size_t>(written));
}
} // namespace

MemoryManager::MemoryManager() : m_FallbackAllocator(kFallbackPoolSize, 0, true, "ALLOC_FALLBACK")
{
    for (LabelSlot& slot : m_Labels)
        slot = LabelSlot{&m_FallbackAllocator, 0};
    // Entries without an allocator hold the small numbers 1 to 512. GetAllocator and
    // FindCustomOwner take only values above 512 for pointers.
    for (int i = 0; i < kMemCustomLabelCount; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
}

// True for the temporary labels once InitializeAllocators has flagged them. The flag outlasts the
// main thread's clean-up, so late frees are still counted; custom labels are outside the slots and
// answer false.
bool MemoryManager::IsDedicated(MemoryLabel label) const
{
    return label >= 0 && label < kMemLabelCount && (m_Labels[label].flags & kDedicatedLabel) != 0;
}

BaseAllocator* MemoryManager::GetAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_Labels[label].allocator;
    // Label 115 maps to entry 0 and label 117 to entry 2; a negative label gives a negative entry
    // and is served as Default.
    const int entry = label - kMemLabelCount;
    // A label that names no allocator is served as Default rather than followed into nothing.
    if (entry < 0 || entry >= kMemCustomLabelCount || m_CustomAllocators[entry] <= kMemCustomLabelCount)
        return m_Labels[kMemDefault].allocator;
    return reinterpret_cast<BaseAllocator*>(m_CustomAllocators[entry]);
}

// The fast path for general heaps needs no IsActive check: the flag is set only when the
// allocators are built and cleared when they are torn down.
[[gnu::always_inline]] inline void* MemoryManager::AllocateWithAllocator(size_t size, int alignment, MemoryLabel label,
                                                                         int options, const char* file, int line)
{
    // An empty request becomes one byte. Size and alignment are settled before the branch, so both
    // paths receive the adjusted values.
    size = size != 0 ? size : 1;
    alignment = RoundAlignment(alignment);
    // The range test must come first, since custom and negative labels have no slot to index.
    if (label < 0 || label >= kMemLabelCount || (m_Labels[label].flags & kGeneralHeapLabel) == 0)
        return AllocateThroughLabel(size, alignment, label, options, file, line);
    if (void* ptr = static_cast<DefaultAllocator*>(m_Labels[label].allocator)->Allocate(size, alignment))
        return ptr;
    return AllocationFailed(size, alignment, label, options, file, line);
}

// Kept out of line so that the report code does not swell the callers into which the fast path is
// inlined.
[[gnu::noinline]] void* MemoryManager::AllocationFailed(size_t size, int alignment, MemoryLabel label, int options,
                                                        const char* file, int line)
{
    if ((options & kAllocateMayFail) == 0)
        ReportOutOfMemory(size, alignment, label, file, line);
    return nullptr;
}

[[gnu::always_inline]] inline void MemoryManager::DeallocateWithAllocator(void* ptr, MemoryLabel label)
{
    if (ptr == nullptr || label < 0 || label >= kMemLabelCount || (m_Labels[label].flags & kGeneralHeapLabel) == 0)
        return DeallocateThroughLabel(ptr, label);
    // A refusal means that the block came from elsewhere, for example from the fallback heap
    // before initialisation.
    if (!static_cast<DefaultAllocator*>(m_Labels[label].allocator)->TryDeallocate(ptr))
        DeallocateToOwner(ptr);
}

void* MemoryManager::Allocate(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    return AllocateWithAllocator(size, alignment, label, options, file, line);
}

void MemoryManager::Deallocate(void* ptr, MemoryLabel label)
{
    DeallocateWithAllocator(ptr, label);
}

// Every label but the general heaps': the fallback heap, TempAlloc and the
// dedicated allocators.
void* MemoryManager::AllocateThroughLabel(size_t size, int alignment, MemoryLabel label, int options, const char* file,
                                          int line)
{
    if (!IsActive())
    {
        // Counts the dedicated-label blocks that the fallback heap serves while the manager is
        // inactive; DeallocateThroughLabel takes them off again.
        if (IsDedicated(label))
            m_DedicatedFallbackBlocks.fetch_add(1, std::memory_order_relaxed);
        return m_FallbackAllocator.Allocate(size, alignment);
    }
    if (label == kMemTempAlloc)
    {
        if (void* ptr = m_TempAllocator->Allocate(size, alignment))
            return ptr;
        // The thread has no temporary stack or the stack cannot serve the request. From here on
        // the block is an ordinary Default one, and a failure is reported under that label.
        label = kMemDefault;
    }
    void* ptr = GetAllocator(label)->Allocate(size, alignment);
    if (ptr == nullptr && (options & kAllocateMayFail) == 0)
        ReportOutOfMemory(size, alignment, label, file, line);
    return ptr;
}

void MemoryManager::DeallocateThroughLabel(void* ptr, MemoryLabel label)
{
    if (ptr == nullptr)
        return;
    if (!IsActive())
    {
        if (IsDedicated(label))
            m_DedicatedFallbackBlocks.fetch_sub(1, std::memory_order_relaxed);
        DeallocateToOwner(ptr);
        return;
    }
    if (label == kMemTempAlloc)
    {
        if (m_TempAllocator->TryDeallocate(ptr))
            return;
        // Mirrors the overflow in AllocateThroughLabel: a temporary block that the stack does not
        // hold is looked for in Default first.
        label = kMemDefault;
    }
    // Dedicated labels are checked too: a block freed under the wrong label
    // goes back to the allocator that really holds it.
    if (!GetAllocator(label)->TryDeallocate(ptr))
        DeallocateToOwner(ptr);
}

// Follows the realloc convention: null allocates, and size zero frees and returns null. Otherwise
// the label's allocator resizes its own block, and a block held elsewhere is moved to it.
void* MemoryManager::Reallocate(void* ptr, size_t size, int alignment, MemoryLabel label, int options, const char* file,
                                int line)
{
    if (ptr == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    alignment = RoundAlignment(alignment);
    // While inactive the slots lead to the fallback heap anyway, so the search for an owner is
    // skipped.
    if (!IsActive())
        return m_FallbackAllocator.Reallocate(ptr, size, alignment);
    BaseAllocator* allocator = label == kMemTempAlloc ? m_TempAllocator : GetAllocator(label);
    // A TempAlloc block that overflowed into Default ends here, for example, and is moved under
    // the requested label.
    if (!allocator->Contains(ptr))
        return MoveBlock(ptr, size, alignment, label, options, file, line);
    void* result = allocator->Reallocate(ptr, size, alignment);
    // A full dedicated allocator gives way to Default. The second pass finds that Default does not
    // hold the block and moves it there; it cannot recurse further this way, as Default is not
    // dedicated.
    if (result == nullptr && IsDedicated(label))
        return Reallocate(ptr, size, alignment, kMemDefault, options, file, line);
    if (result == nullptr && (options & kAllocateMayFail) == 0)
        ReportOutOfMemory(size, alignment, label, file, line);
    return result;
}

// Takes the new block before giving up the old one, so that on failure the caller gets null and
// still has its data.
void* MemoryManager::MoveBlock(void* ptr, size_t size, int alignment, MemoryLabel label, int options, const char* file,
                               int line)
{
    // Without an owner the old size is unknown and the block cannot be moved safely.
    BaseAllocator* owner = FindOwningAllocator(ptr);
    if (owner == nullptr)
        return nullptr;
    void* result = Allocate(size, alignment, label, options, file, line);
    if (result == nullptr)
        return nullptr;
    // The smaller size bounds the copy: moving 64 bytes into a 40-byte request copies 40.
    std::memcpy(result, ptr, std::min(owner->GetPtrSize(ptr), size));
    owner->Deallocate(ptr);
    return result;
}

// While active, a pointer that no allocator claims is taken for a plain C library block and freed
// as one. While inactive it is left alone, since it may lie in an allocator that clean-up has
// destroyed.
void MemoryManager::DeallocateToOwner(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (BaseAllocator* owner = FindOwningAllocator(ptr))
        owner->Deallocate(ptr);
    else if (IsActive())
        std::free(ptr);
}

// Asks the allocators one after another, so the cost grows with their number; the fast paths come
// here only after a miss. The custom table takes a lock and therefore follows the registered
// allocators and the fallback heap. The temporary allocator is not registered and needs its own
// test.
BaseAllocator* MemoryManager::FindOwningAllocator(const void* ptr)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        if (m_Allocators[i]->IsReady() && m_Allocators[i]->Contains(ptr))
            return m_Allocators[i];
    }
    if (m_FallbackAllocator.Contains(ptr))
        return &m_FallbackAllocator;
    if (BaseAllocator* custom = FindCustomOwner(ptr))
        return custom;
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(ptr))
        return m_TempAllocator;
    return nullptr;
}

BaseAllocator* MemoryManager::FindCustomOwner(const void* ptr)
{
    MutexLock lock(m_CustomAllocatorMutex);
    for (uintptr_t entry : m_CustomAllocators)
    {
        BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(entry);
        // The value test must precede the call, because an unused entry's number is no object.
        if (entry > kMemCustomLabelCount && allocator->Contains(ptr))
            return allocator;
    }
    return nullptr;
}

// Builds an allocator inside the manager's own area, since the manager cannot draw on itself for
// its parts. With 100 bytes used and an alignment of 16, the object starts at offset 112.
template<class T, class... Args>
T* MemoryManager::CreateAllocator(Args&&... args)
{
    // The offset is aligned relative to the area, so the address is right only if the area is at
    // least as strictly aligned.
    static_assert(alignof(T) <= kAllocatorAreaAlignment);
    const size_t offset = AlignSize(m_AllocatorAreaUsed, alignof(T));
    if (offset + sizeof(T) > kAllocatorAreaSize)
    {
        PrintConsole("The memory manager's allocator area is full.\n");
        std::abort();
    }
    m_AllocatorAreaUsed = offset + sizeof(T);
    return new (m_AllocatorArea + offset) T(std::forward<Args>(args)...);
}

// Registration order is also the order of the owner search, and clean-up destroys in reverse.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    m_Allocators[m_NumAllocators++] = allocator;
}

// The flag follows from the pointer's static type: a general heap passed as BaseAllocator* would
// lose it and take the slower path. Other flags on the slot are kept.
template<class Allocator>
void MemoryManager::AssignLabels(std::initializer_list<MemoryLabel> labels, Allocator* allocator)
{
    for (MemoryLabel label : labels)
    {
        LabelSlot& slot = m_Labels[label];
        slot.allocator = allocator;
        slot.flags = std::is_same_v<Allocator, DefaultAllocator> ? slot.flags | kGeneralHeapLabel
                                                                 : slot.flags & ~kGeneralHeapLabel;
    }
}

// Default comes first and fills the whole slot table, so that the later steps only override the
// labels that differ. Blocks already taken from the fallback heap stay there and are found by the
// owner search.
void MemoryManager::InitializeAllocators()
{
    DefaultAllocator* defaultAllocator = CreateAllocator<DefaultAllocator>("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    for (LabelSlot& slot : m_Labels)
        slot = LabelSlot{defaultAllocator, kGeneralHeapLabel};

    // Not registered, so maintenance, clean-up and the owner search each handle it by name.
    m_TempAllocator = CreateAllocator<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m_Labels[kMemTempAlloc] = LabelSlot{m_TempAllocator, kDedicatedLabel};

    BaseAllocator* jobAllocator =
        CreateAllocator<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB");
    RegisterAllocator(jobAllocator);
    m_Labels[kMemTempJobAlloc] = LabelSlot{jobAllocator, kDedicatedLabel};
    // This label stays on the Default heap and carries both flags, so it uses the fast path while
    // active and is counted while inactive.
    m_Labels[kMemTempOverflow].flags |= kDedicatedLabel;

    IphoneNewLabelAllocator* newDelete = CreateAllocator<IphoneNewLabelAllocator>();
    RegisterAllocator(newDelete);
    AssignLabels({kMemNewDelete}, newDelete);

    DefaultAllocator* gameObject = CreateAllocator<DefaultAllocator>("ALLOC_GAMEOBJECT");
    DefaultAllocator* gfx = CreateAllocator<DefaultAllocator>("ALLOC_GFX");
    DefaultAllocator* profiler = CreateAllocator<DefaultAllocator>("ALLOC_PROFILER");
    RegisterAllocator(gameObject);
    RegisterAllocator(gfx);
    RegisterAllocator(profiler);
    AssignLabels({kMemBaseObject}, gameObject);
    AssignLabels(
        {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture},
        gfx);
    AssignLabels({kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString}, profiler);

    // Set last, when the slots are complete. m_IsInitialized stays set after clean-up, so the
    // allocators are not built a second time.
    m_IsInitialized.store(true);
    m_IsActive.store(true);
}

// The main thread's first call builds the allocators; a call on a thread without a temporary stack
// then gives it one. Size zero selects the default, which is the main thread's figure only on that
// first call.
void MemoryManager::ThreadInitialize(size_t size)
{
    size_t defaultSize = kThreadTempBlockSize;
    if (IsMainThread() && !m_IsInitialized.load())
    {
        InitializeAllocators();
        defaultSize = kMainThreadTempBlockSize;
    }
    // Threads started before the allocators exist, or initialised twice, keep
    // what they have: their temporary memory comes from Default.
    if (m_TempAllocator == nullptr || m_TempAllocator->IsReady())
        return;
    void* memory = Allocate(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    StackAllocator* stack = new (memory) StackAllocator(size != 0 ? size : defaultSize, "ALLOC_TEMP_THREAD");
    m_TempAllocator->ThreadInitialize(stack);
}

// Each thread drops its own state, and the main thread then shuts the manager down. Other threads
// must have finished with the allocators by then, as no lock guards their destruction.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (m_TempAllocator == nullptr)
        return;
    m_TempAllocator->ThreadCleanup();
    if (!IsMainThread())
        return;
    m_TempAllocator = nullptr;
    m_IsActive.store(false);
    // The slots are redirected before anything is destroyed. Clearing the general-heap flag forces
    // later calls through the IsActive check, while the dedicated flag stays for the block count.
    for (LabelSlot& slot : m_Labels)
        slot = LabelSlot{&m_FallbackAllocator, slot.flags & ~kGeneralHeapLabel};
    // The objects were placed in the manager's area, so only their destructors run and no storage
    // is freed.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator();
    m_NumAllocators = 0;
}

// Affects only the calling thread's stack, and does nothing where there is none.
void MemoryManager::SetTempAllocatorSize(size_t size)
{
    if (m_TempAllocator == nullptr)
        return;
    if (StackAllocator* stack = m_TempAllocator->GetCurrentAllocator())
        stack->SetBlockSize(size);
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    if (m_TempAllocator != nullptr)
        m_TempAllocator->FrameMaintenance(cleanup);
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// For threads other than the one running FrameMaintenance: it leaves the shared allocators alone.
void MemoryManager::ThreadFrameMaintenance()
{
    if (m_TempAllocator != nullptr)
        m_TempAllocator->FrameMaintenance(false);
}

// Lists the registered allocators only, so the fallback, custom and temporary ones do not appear.
// Text beyond the capacity is cut, and the result excludes the terminator.
size_t MemoryManager::FormatMemoryOverview(char* text, size_t capacity)
{
    size_t length = AppendFormat(text, capacity, 0, "Memory overview\n\n");
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        length = AppendFormat(text, capacity, length, "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                              allocator->GetName(), allocator->GetAllocatedBytes(), allocator->GetPeakAllocatedBytes(),
                              allocator->GetReservedBytes());
    }
    return length;
}

void MemoryManager::AppendMemoryOverview(std::string& text)
{
    char overview[kReportCapacity];
    // The figures are formatted before the string grows, so they do not include that growth.
    text.append(overview, FormatMemoryOverview(overview, sizeof(overview)));
}

void MemoryManager::ReportOutOfMemory(size_t size, int alignment, MemoryLabel label, const char* file, int line)
{
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;
    // Built on the stack: the heap has just failed.
    char report[kReportCapacity];
    size_t length = AppendFormat(report, sizeof(report), 0, "Could not allocate memory: System out of memory!\n");
    length =
        AppendFormat(report, sizeof(report), length, "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n",
                     size, alignment, GetMemoryLabelName(label));
    length = AppendFormat(report, sizeof(report), length, "Allocation happend at: Line:%d in %s\n", line,
                          file != nullptr ? file : "");
    // AppendFormat keeps length at 4095 or below, so at least one byte is left for the terminator.
    FormatMemoryOverview(report + length, sizeof(report) - length);
    // Printed through "%s" so that a percent sign in a file name is not read as a format. The
    // console comes before ReportMessage, which may itself need memory.
    PrintConsole("%s", report);
    ReportMessage(report, 0, "", 980, kLogModeError | kLogModeFatal | kLogModeInternalError);
    t_ReportingOutOfMemory = false;
}

namespace
{
alignas(MemoryManager) unsigned char s_MemoryManagerStorage[sizeof(MemoryManager)];

// Set once the manager exists; constant-initialised, so that it reads null
// before any static constructor runs. Every allocation reads it, so the check
// is kept apart from the construction, which is then small enough to inline.
std::atomic<MemoryManager*> s_MemoryManager{nullptr};

// The local static makes construction happen once even if several threads arrive together; each
// then stores the same pointer. Nothing in the constructor may allocate through GetMemoryManager,
// since re-entering this initialisation is undefined.
__attribute__((noinline)) MemoryManager& CreateMemoryManager()
{
    // Placed in static storage and never destroyed: late destructors still free through it.
    static MemoryManager* const manager = new (s_MemoryManagerStorage) MemoryManager();
    s_MemoryManager.store(manager, std::memory_order_release);
    return *manager;
}
} // namespace

MemoryManager& GetMemoryManager()
{
    // Pairs with the release store in CreateMemoryManager: a thread that sees the pointer also
    // sees the finished manager.
    MemoryManager* manager = s_MemoryManager.load(std::memory_order_acquire);
    return manager != nullptr ? *manager : CreateMemoryManager();
}

void* AllocateThroughManager(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().AllocateWithAllocator(size, alignment, label, options, file, line);
}

void FreeThroughManager(void* ptr, MemoryLabel label)
{
    GetMemoryManager().DeallocateWithAllocator(ptr, label);
}

void* ReallocateWithLabel(void* ptr, size_t size, int alignment, MemoryLabel label, int options, const char* file,
                          int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void StopAfterFailedAllocation()
{
    std::abort();
}

void* LabelledOperatorNew(size_t size, MemoryLabel label, bool /*flag*/, int alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void LabelledOperatorDelete(void* ptr, MemoryLabel label, bool /*flag*/)
{
    GetMemoryManager().Deallocate(ptr, label);
}

void* GlobalOperatorNew(size_t size)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New",
                                       0);
}

void* GlobalOperatorNewArray(size_t size)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]",
                                       0);
}

// The size goes on unchanged; a zero becomes 1 in AllocateWithAllocator. Without kAllocateMayFail,
// a failure is reported before null comes back.
void* GlobalOperatorNewNothrow(size_t size)
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

// A block made before initialisation is not in the NewDelete allocator's table, so the manager's
// owner search finds it in the fallback heap.
void GlobalOperatorDelete(void* ptr)
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void GlobalOperatorDeleteArray(void* ptr)
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

// The main thread has to call this first: on other threads it finds no temporary allocator until
// then and leaves them without a stack.
void InitializeThreadMemory()
{
    GetMemoryManager().ThreadInitialize(0);
}

void CleanupThreadMemory()
{
    GetMemoryManager().ThreadCleanup();
}
