#pragma once

#include <cstddef>
#include <cstdint>

namespace System
{
class Object;
}

namespace Moxtar
{
class Class;

// Starts the collector on the calling thread, which becomes the runtime's
// main thread (attached for good). Later calls do nothing.
void InitializeGarbageCollector();
bool IsMainThread();

// Zero-filled memory of the collected heap. Memory that holds no pointers is
// not scanned. The calling thread must be attached: an unattached thread gets
// null and an error in the log.
void* AllocateMemory(size_t size, bool containsPointers);
// A new instance of the class with its header filled in and its finalizer
// registered; no script constructor runs.
System::Object* AllocateObject(Class* klass, size_t size);

// A full collection. Finalizers of objects found unreachable are queued, not run.
void CollectGarbage();
// Runs the queued finalizers; only on the main thread (elsewhere it reports an
// error and runs nothing). Returns how many ran.
int RunPendingFinalizers();
size_t GetHeapSize();
// Test switch: a full collection every `allocations` allocations; 0 turns it off.
void SetCollectionStressInterval(int allocations);

// Strong handles: the target stays alive until the handle is freed. 0 is
// never a valid handle.
uint32_t NewStrongHandle(System::Object* target);
System::Object* GetHandleTarget(uint32_t handle);
void FreeHandle(uint32_t handle);

// One per attached thread, owned by the runtime.
struct RuntimeThread
{
    bool m_IsMain;
    // Managed allocations the thread has made, for benchmarks that show a
    // path allocates nothing.
    uint64_t m_Allocations;
};

namespace Detail
{
extern constinit thread_local RuntimeThread* t_CurrentThread;
}

// The calling thread's record, null when it is not attached. Inline: every
// invocation asks.
inline RuntimeThread* CurrentThread()
{
    return Detail::t_CurrentThread;
}
// Registers the calling thread with the collector; attaching an attached
// thread returns its record again.
RuntimeThread* AttachCurrentThread();
// Unregisters the calling thread, which must be the record's thread. The main
// thread stays attached.
void DetachThread(RuntimeThread* thread);

// Keeps the collector from running while the caller holds GC pointers in
// memory it cannot see (the liveness walk's work lists).
void DisableCollection();
void EnableCollection();
// The start of the heap block that holds `address`, null outside the heap;
// `size` is the block's size and `scanned` whether it may hold pointers.
void* FindHeapBlock(const void* address, size_t& size, bool& scanned);
} // namespace Moxtar
