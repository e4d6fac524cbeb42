/*
 * Collects the fences of several for-each groups in one allocated record and turns them into a
 * single fence. Begin allocates the record, Add schedules a group into the next slot, and End
 * passes the record to a job that syncs the used slots and frees the memory. Until End the set
 * owns the record.
 */
#include "Runtime/Core/Jobs/JobFenceSet.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <new>

// The fences live right behind the record, in the same TempJobAlloc block.
struct JobFenceSet::Record
{
    int capacity;
    int count;

    JobFence* Fences() { return reinterpret_cast<JobFence*>(this + 1); }

    static Record* Create(int capacity)
    {
        size_t size = sizeof(Record) + sizeof(JobFence) * capacity;
        Record* record = new (AllocateWithLabel(size, 16, kMemTempJobAlloc)) Record{capacity, 0};
        for (int i = 0; i < capacity; ++i)
            new (&record->Fences()[i]) JobFence();
        return record;
    }

    static void SyncAllAndFree(void* userData)
    {
        Record* record = static_cast<Record*>(userData);
        for (int i = 0; i < record->count; ++i)
            SyncJobFence(record->Fences()[i]);
        FreeWithLabel(record, kMemTempJobAlloc);
    }
};

JobFenceSet::~JobFenceSet()
{
    // A set that was begun but never ended still waits for its groups.
    if (m_Record)
        Record::SyncAllAndFree(m_Record);
}

void JobFenceSet::Begin(JobFence& fence, int capacity)
{
    SyncJobFence(fence);
    if (m_Record)
        Record::SyncAllAndFree(m_Record);
    m_Record = Record::Create(capacity > 0 ? capacity : 0);
}

bool JobFenceSet::Add(JobForEachFunc function, void* userData, int count, const JobFence& dependency,
                      JobForEachCompletionFunc completion, int flags)
{
    // Calling Add before Begin or after End fails the same way as a full set.
    if (m_Record == nullptr || m_Record->count >= m_Record->capacity)
    {
        ReportMessage("JobFenceSet: no room for another fence", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    // The slot is used up even when the group has no jobs; its fence then stays empty and syncing
    // it returns at once.
    JobFence& slot = m_Record->Fences()[m_Record->count++];
    ScheduleJobForEachDepends(slot, function, userData, count, dependency, completion, flags);
    return true;
}

void JobFenceSet::End(JobFence& fence, int flags)
{
    SyncJobFence(fence);
    if (m_Record == nullptr)
        return;
    ScheduleJobNoDepends(fence, &Record::SyncAllAndFree, m_Record, flags & ~kJobKeepEmptyDependency);
    // The job owns the record now; keeping the pointer would make the destructor free it a second
    // time.
    m_Record = nullptr;
}
