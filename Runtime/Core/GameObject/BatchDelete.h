#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

class CommandStreamBuffer;
class Object;

// Objects are unregistered and cleaned up on the main thread, up to 256 under
// one hold of the object-map lock; their destructors and memory are left to
// the "BatchDeleteObjects" thread, which reads them from a stream of records:
// a 32-bit count (0 stops the thread), padding to 8, then that many object
// pointers (null entries are skipped).
//
// A batch collects its pointers in its own slots and the commit writes them as
// one record: the destroy steps the commit runs may destroy further objects,
// whose records must not be submitted, and freed, while a record reserved
// earlier in the stream still holds objects whose steps have not run.
struct BatchDelete
{
    static constexpr int kMaxBatchSize = 256;

    int capacity = 0;
    int count = 0;
    // Objects announced at the beginning that later batches still hold.
    int remaining = 0;
    Object* objects[kMaxBatchSize];
};

void BeginBatchDelete(BatchDelete& batch, int count);
// A full batch is committed and a new one begun for the objects still
// announced (256 slots when more come than were announced).
void AddToBatchDelete(Object* object, BatchDelete& batch);
void CommitBatchDelete(BatchDelete& batch);

// Batched deletion of the live objects with these IDs; other IDs leave null slots.
void DeleteObjectsByInstanceIDs(const InstanceID* ids, int count);

void StartBatchDeleteThread();
void StopBatchDeleteThread();

// The stream that receives committed records: the deletion thread's while it
// runs. Without one, committed objects are freed at once on the caller's thread.
void SetBatchDeleteStream(CommandStreamBuffer* stream);
// Reads one record and deletes its objects; answers the record's count.
int ReadAndDeleteBatch(CommandStreamBuffer& stream);
