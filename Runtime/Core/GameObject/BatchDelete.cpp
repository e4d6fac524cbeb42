/*
 * Splits deletion into two halves: the committing thread runs the destroy steps under the
 * object-map lock, and the memory is freed wherever the resulting record is read. Beginning a
 * batch fixes its number of slots, adding fills them and commits when they run out, and a commit
 * runs the steps before it hands the pointers on. The shared gBatchDeleteStream decides where they
 * go: into one record on the stream, or, when it is null, to immediate freeing. Starting the
 * thread sets that pointer and stopping it clears it.
 */
#include "Runtime/Core/GameObject/BatchDelete.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <new>

namespace
{
constexpr size_t kStreamSize = 1024 * 1024;
constexpr int kDeletionThreadPriority = 1;

struct BatchDeleteThread
{
    Thread thread;
    CommandStreamBuffer stream;
};

BatchDeleteThread* gBatchDeleteThread = nullptr;
CommandStreamBuffer* gBatchDeleteStream = nullptr;

void* BatchDeleteLoop(void* userData)
{
    CommandStreamBuffer& stream = *static_cast<CommandStreamBuffer*>(userData);
    while (ReadAndDeleteBatch(stream) != 0)
    {
    }
    return nullptr;
}

void WriteRecord(CommandStreamBuffer& stream, Object* const* objects, int count)
{
    // The count goes first because the reader has no other way to know how many pointers follow.
    stream.WriteValueType<int32_t>(count);
    for (int index = 0; index < count; ++index)
        stream.WriteValueType<Object*>(objects[index]);
    stream.WriteSubmitData();
}

// Each object runs the whole of its destroy steps, so its destroy callbacks
// still find it by instance ID. The lock is held as DeleteObjectLocked holds it.
void UnregisterBatch(BatchDelete& batch)
{
    ObjectMapLock lock;
    for (int index = 0; index < batch.count; ++index)
    {
        if (batch.objects[index] != nullptr)
            Object::DestroySteps(batch.objects[index]);
    }
}
} // namespace

void BeginBatchDelete(BatchDelete& batch, int count)
{
    // With 600 objects announced, this batch gets 256 slots and 344 remain; the next gets 256 with
    // 88 remaining, and the last gets 88 with none.
    batch.capacity = std::clamp(count, 0, BatchDelete::kMaxBatchSize);
    batch.count = 0;
    batch.remaining = std::max(count - batch.capacity, 0);
}

void AddToBatchDelete(Object* object, BatchDelete& batch)
{
    // A persistent object is detached from its file here, before a commit runs its destroy steps.
    PersistentManager* manager = GetPersistentManager();
    if (object->IsPersistent() && manager != nullptr)
        manager->DetachObjectFromFile(object->GetInstanceID(), 1);
    if (batch.count == batch.capacity)
    {
        const int remaining = batch.remaining;
        CommitBatchDelete(batch);
        BeginBatchDelete(batch, remaining > 0 ? remaining : BatchDelete::kMaxBatchSize);
    }
    batch.objects[batch.count++] = object;
}

void CommitBatchDelete(BatchDelete& batch)
{
    UnregisterBatch(batch);
    // The record carries capacity entries, not count, and the slots start uninitialized, so the
    // unfilled ones must be nulled. With 3 of 5 slots used, the last two go out as null.
    std::fill(batch.objects + batch.count, batch.objects + batch.capacity, nullptr);
    if (gBatchDeleteStream != nullptr)
        WriteRecord(*gBatchDeleteStream, batch.objects, batch.capacity);
    else
    {
        for (int index = 0; index < batch.count; ++index)
            DeleteObjectAfterDestroySteps(batch.objects[index]);
    }
    batch.count = 0;
}

void DeleteObjectsByInstanceIDs(const InstanceID* ids, int count)
{
    BatchDelete batch;
    for (int first = 0; first < count; first += BatchDelete::kMaxBatchSize)
    {
        // Each round announces what is left, so 300 IDs give one batch of 256 and one of 44.
        BeginBatchDelete(batch, count - first);
        for (int index = 0; index < batch.capacity; ++index)
            batch.objects[index] = FindLiveObject(ids[first + index]);
        batch.count = batch.capacity;
        CommitBatchDelete(batch);
    }
}

int ReadAndDeleteBatch(CommandStreamBuffer& stream)
{
    const int32_t count = stream.ReadValueType<int32_t>();
    for (int index = 0; index < count; ++index)
        DeleteObjectAfterDestroySteps(stream.ReadValueType<Object*>());
    // Submitted after the last pointer is taken, because the writer may reuse the record's space
    // from then on.
    stream.ReadSubmitData();
    return count;
}

void SetBatchDeleteStream(CommandStreamBuffer* stream)
{
    gBatchDeleteStream = stream;
}

void StartBatchDeleteThread()
{
    void* block = AllocateWithLabel(sizeof(BatchDeleteThread), alignof(BatchDeleteThread), kMemGarbageCollector);
    gBatchDeleteThread = new (block) BatchDeleteThread();
    // The stream has to exist before the thread reads from it, and commits are routed to it last,
    // once a reader is running.
    gBatchDeleteThread->stream.Create(CommandStreamBuffer::kModeRing, kStreamSize);
    gBatchDeleteThread->thread.SetName("BatchDeleteObjects");
    gBatchDeleteThread->thread.SetPriority(kDeletionThreadPriority);
    gBatchDeleteThread->thread.Run(&BatchDeleteLoop, &gBatchDeleteThread->stream);
    SetBatchDeleteStream(&gBatchDeleteThread->stream);
}

void StopBatchDeleteThread()
{
    if (gBatchDeleteThread == nullptr)
        return;
    // Clearing the pointer first sends later commits down the direct path, so they do not land
    // behind the zero record. The thread works through the records ahead of that one before it
    // exits, and the stream may be destroyed only after the wait.
    SetBatchDeleteStream(nullptr);
    WriteRecord(gBatchDeleteThread->stream, nullptr, 0);
    gBatchDeleteThread->thread.WaitForExit(false);
    gBatchDeleteThread->stream.Destroy();
    gBatchDeleteThread->~BatchDeleteThread();
    FreeWithLabel(gBatchDeleteThread, kMemGarbageCollector);
    gBatchDeleteThread = nullptr;
}
