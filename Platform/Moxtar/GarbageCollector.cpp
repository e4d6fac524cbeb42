#include "Platform/Moxtar/GarbageCollector.h"

#include "Platform/Moxtar/Class.h"
#include "Platform/Moxtar/Exception.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <gc/gc.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// g++ announces AddressSanitizer with a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define MOXTAR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOXTAR_LEAK_CHECKED 1
#endif
#endif
#if MOXTAR_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace Moxtar
{
namespace
{
// The heap starts this large so that short-lived objects are collected in a few
// large collections, not in many small ones whose fixed cost (stopping the
// threads, scanning the roots) would dominate the allocation.
constexpr size_t kInitialHeapBytes = 64u << 20;

pthread_t s_MainThread;
bool s_Initialized = false;
RuntimeThread s_MainRecord{true, 0};

// A thread that ends while attached would stay registered with the collector,
// whose next collection then fails to stop it and aborts the process. Its
// thread-exit destructor detaches it.
struct DetachAtThreadExit
{
    ~DetachAtThreadExit() { DetachThread(Detail::t_CurrentThread); }
};
thread_local DetachAtThreadExit t_DetachAtThreadExit;

std::atomic<int> s_StressInterval{0};
std::atomic<int> s_AllocationsSinceCollect{0};

void RunFinalizer(void* object, void*)
{
    try
    {
        static_cast<System::Object*>(object)->Finalize();
    }
    catch (const ManagedException& exception)
    {
        std::string text = std::string("Exception in finalizer of ") + exception.Get()->GetClass()->GetFullName();
        ReportMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    }
}

void CollectIfStressed()
{
    int interval = s_StressInterval.load(std::memory_order_relaxed);
    if (interval > 0 && s_AllocationsSinceCollect.fetch_add(1, std::memory_order_relaxed) + 1 >= interval)
    {
        s_AllocationsSinceCollect.store(0, std::memory_order_relaxed);
        GC_gcollect();
    }
}

// The handle table lives in uncollectable memory, which the collector scans
// as a root, so the targets stay alive. Handle h is slot h - 1.
class HandleTable
{
public:
    uint32_t Add(System::Object* target)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_FreeSlots.empty())
            Grow();
        uint32_t slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
        m_Slots[slot] = target;
        return slot + 1;
    }

    System::Object* Get(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return IsValid(handle) ? m_Slots[handle - 1] : nullptr;
    }

    void Free(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!IsValid(handle) || m_Slots[handle - 1] == nullptr)
            return;
        m_Slots[handle - 1] = nullptr;
        m_FreeSlots.push_back(handle - 1);
    }

private:
    bool IsValid(uint32_t handle) const { return handle != 0 && handle <= m_Capacity; }

    void Grow()
    {
        uint32_t capacity = m_Capacity == 0 ? 1024 : m_Capacity * 2;
        auto** slots = static_cast<System::Object**>(GC_MALLOC_UNCOLLECTABLE(capacity * sizeof(void*)));
        std::memset(slots, 0, capacity * sizeof(void*));
        if (m_Slots)
        {
            std::memcpy(slots, m_Slots, m_Capacity * sizeof(void*));
            GC_FREE(m_Slots);
        }
        for (uint32_t slot = capacity; slot > m_Capacity; --slot)
            m_FreeSlots.push_back(slot - 1);
        m_Slots = slots;
        m_Capacity = capacity;
    }

    std::mutex m_Mutex;
    System::Object** m_Slots = nullptr;
    uint32_t m_Capacity = 0;
    std::vector<uint32_t> m_FreeSlots;
};

// Never destroyed: an asynchronous call's thread frees its handle after the
// caller has seen the call end, possibly while the process exits and static
// destruction runs.
HandleTable& GetHandleTable()
{
    static HandleTable* const table = new HandleTable;
    return *table;
}
#if MOXTAR_LEAK_CHECKED
// The leak checker does not scan the collector's heap, so native memory that
// live script objects hold (a text generator's buffers, say) would count as
// leaked at exit. At exit, before the checker runs, every object a last
// collection finds reachable becomes one of its root regions.
void AddReachableObjectToLeakRoots(void* object, size_t bytes, void*)
{
    __lsan_register_root_region(object, bytes);
}

void* AddReachableObjectsToLeakRoots(void*)
{
    GC_enumerate_reachable_objects_inner(AddReachableObjectToLeakRoots, nullptr);
    return nullptr;
}

void ShowLiveObjectsToLeakChecker()
{
    GC_gcollect();
    GC_call_with_alloc_lock(AddReachableObjectsToLeakRoots, nullptr);
}
#endif
} // namespace

constinit thread_local RuntimeThread* Detail::t_CurrentThread = nullptr;

void InitializeGarbageCollector()
{
    if (s_Initialized)
        return;
    GC_INIT();
    GC_expand_hp(kInitialHeapBytes);
    GC_allow_register_threads();
    // Finalizers run only when RunPendingFinalizers asks, on the main thread.
    GC_set_finalize_on_demand(1);
    s_MainThread = pthread_self();
    Detail::t_CurrentThread = &s_MainRecord;
    s_Initialized = true;
#if MOXTAR_LEAK_CHECKED
    // Registered after the checker's own exit handler, so it runs before it.
    std::atexit(ShowLiveObjectsToLeakChecker);
#endif
}

bool IsMainThread()
{
    return s_Initialized && pthread_equal(pthread_self(), s_MainThread);
}

void* AllocateMemory(size_t size, bool containsPointers)
{
    if (Detail::t_CurrentThread == nullptr)
    {
        ReportMessage("Managed allocation refused: the calling thread is not attached to the script runtime", 0,
                      __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    ++Detail::t_CurrentThread->m_Allocations;
    CollectIfStressed();
    // The collector's per-thread free lists, without the detour through GC_malloc.
    void* memory = GC_malloc_kind(size, containsPointers ? GC_I_NORMAL : GC_I_PTRFREE);
    if (memory == nullptr)
    {
        ReportMessage("Out of memory on the managed heap", 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    if (!containsPointers)
        std::memset(memory, 0, size);
    return memory;
}

System::Object* AllocateObject(Class* klass, size_t size)
{
    void* memory = AllocateMemory(size, klass->ContainsReferences());
    if (memory == nullptr)
        return nullptr;
    System::Object* object = klass->m_Construct(memory);
    object->m_Class = klass;
    if (klass->m_HasFinalizer)
        GC_register_finalizer_no_order(object, RunFinalizer, nullptr, nullptr, nullptr);
    return object;
}

void CollectGarbage()
{
    GC_gcollect();
}

int RunPendingFinalizers()
{
    if (!IsMainThread())
    {
        ReportMessage("Finalizers run only on the main thread", 0, __FILE__, __LINE__, kLogModeError);
        return 0;
    }
    return GC_invoke_finalizers();
}

size_t GetHeapSize()
{
    return GC_get_heap_size();
}

void SetCollectionStressInterval(int allocations)
{
    s_StressInterval.store(allocations);
    s_AllocationsSinceCollect.store(0);
}

uint32_t NewStrongHandle(System::Object* target)
{
    return GetHandleTable().Add(target);
}

System::Object* GetHandleTarget(uint32_t handle)
{
    return GetHandleTable().Get(handle);
}

void FreeHandle(uint32_t handle)
{
    GetHandleTable().Free(handle);
}

RuntimeThread* AttachCurrentThread()
{
    if (Detail::t_CurrentThread != nullptr)
        return Detail::t_CurrentThread;
    GC_stack_base stackBase;
    GC_get_stack_base(&stackBase);
    GC_register_my_thread(&stackBase);
    Detail::t_CurrentThread = new RuntimeThread{false, 0};
    (void)&t_DetachAtThreadExit;
    return Detail::t_CurrentThread;
}

void DetachThread(RuntimeThread* thread)
{
    if (thread == nullptr || thread->m_IsMain || thread != Detail::t_CurrentThread)
        return;
    GC_unregister_my_thread();
    delete thread;
    Detail::t_CurrentThread = nullptr;
}

void DisableCollection()
{
    GC_disable();
}

void EnableCollection()
{
    GC_enable();
}

void* FindHeapBlock(const void* address, size_t& size, bool& scanned)
{
    void* base = GC_base(const_cast<void*>(address));
    if (base == nullptr)
        return nullptr;
    scanned = GC_get_kind_and_size(base, &size) != GC_I_PTRFREE;
    return base;
}
} // namespace Moxtar
