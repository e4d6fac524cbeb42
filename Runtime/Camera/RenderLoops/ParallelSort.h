#pragma once

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

// An unstable sort of a render list that starts on the calling thread and
// hands large partitions to at most four jobs. Compare is copied into every
// job and only read. The caller waits on the fence before reading the list.
template<class T, class Compare>
void StartParallelSort(JobFence& fence, T* first, T* last, const Compare& compare);

// How many jobs a sort of n elements may start: none below 64 elements, one
// more for each doubling, at most four from 512 on.
inline int ParallelSortJobLimit(size_t n)
{
    int log2 = -1;
    for (size_t value = n; value != 0; value >>= 1)
        ++log2;
    return std::clamp(log2 - 5, 0, 4);
}

namespace ParallelSortDetail
{
constexpr int kMaxJobs = 4;
// Ranges up to this size are insertion-sorted; smaller parts are never handed off.
constexpr size_t kSmallRange = 31;

template<class T, class Compare>
struct Context;

template<class T, class Compare>
struct Slot
{
    Context<T, Compare>* context = nullptr;
    T* first = nullptr;
    T* last = nullptr;
    size_t budget = 0;
    std::optional<Compare> compare;
    JobFence fence;
};

template<class T, class Compare>
struct Context
{
    Slot<T, Compare> slots[kMaxJobs];
    std::atomic<int32_t> nextSlot{-1};
    int32_t jobLimit = 0;
};

template<class T, class Compare>
void Sort3(T* a, T* b, T* c, const Compare& compare)
{
    if (compare(*b, *a))
        std::swap(*a, *b);
    if (compare(*c, *b))
        std::swap(*b, *c);
    if (compare(*b, *a))
        std::swap(*a, *b);
}

template<class T, class Compare>
void InsertionSort(T* first, T* last, const Compare& compare)
{
    for (T* i = first + (first != last); i < last; ++i)
    {
        for (T* j = i; j > first && compare(*j, *(j - 1)); --j)
            std::swap(*j, *(j - 1));
    }
}

template<class T, class Compare>
void SiftDown(T* heap, size_t root, size_t count, const Compare& compare)
{
    for (size_t child = 2 * root + 1; child < count; child = 2 * root + 1)
    {
        if (child + 1 < count && compare(heap[child], heap[child + 1]))
            ++child;
        if (!compare(heap[root], heap[child]))
            return;
        std::swap(heap[root], heap[child]);
        root = child;
    }
}

template<class T, class Compare>
void HeapSort(T* first, T* last, const Compare& compare)
{
    const size_t n = size_t(last - first);
    for (size_t parent = n / 2; parent-- > 0;)
        SiftDown(first, parent, n, compare);
    for (size_t end = n; end-- > 1;)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, compare);
    }
}

template<class T, class Compare>
void SortRange(Context<T, Compare>& context, T* first, T* last, size_t budget, const Compare& compare);

template<class T, class Compare>
void RunSlot(void* userData)
{
    Slot<T, Compare>& slot = *static_cast<Slot<T, Compare>*>(userData);
    SortRange(*slot.context, slot.first, slot.last, slot.budget, *slot.compare);
}

template<class T, class Compare>
void HandOff(Context<T, Compare>& context, T* first, T* last, size_t budget, const Compare& compare)
{
    if (size_t(last - first) > kSmallRange)
    {
        const int32_t claimed = context.nextSlot.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (claimed >= 0 && claimed < context.jobLimit)
        {
            Slot<T, Compare>& slot = context.slots[claimed];
            slot.context = &context;
            slot.first = first;
            slot.last = last;
            slot.budget = budget;
            slot.compare.emplace(compare);
            ScheduleJob(slot.fence, &RunSlot<T, Compare>, &slot, JobFence());
            return;
        }
        // Later claims keep failing without the counter running away.
        context.nextSlot.store(context.jobLimit, std::memory_order_release);
    }
    SortRange(context, first, last, budget, compare);
}

template<class T, class Compare>
void SortRange(Context<T, Compare>& context, T* first, T* last, size_t budget, const Compare& compare)
{
    while (size_t(last - first) > kSmallRange && budget > 0)
    {
        const size_t n = size_t(last - first);
        T* middle = first + (n - 1) / 2;
        T* back = last - 1;
        if (n - 1 > 64)
        {
            const size_t s = (n - 1) / 8;
            Sort3(first, first + s, first + 2 * s, compare);
            Sort3(middle - s, middle, middle + s, compare);
            Sort3(back - 2 * s, back - s, back, compare);
            Sort3(first + s, middle, back - s, compare);
        }
        else
            Sort3(first, middle, back, compare);
        std::swap(*middle, *back);

        // The scans stop at elements equal to the pivot, so equal runs split evenly.
        T* i = first;
        T* j = back - 1;
        for (;;)
        {
            while (i < back - 1 && compare(*i, *back))
                ++i;
            while (j > first && compare(*back, *j))
                --j;
            if (i >= j)
                break;
            std::swap(*i, *j);
            ++i;
            --j;
        }
        std::swap(*i, *back);

        budget = budget / 4 + budget / 2;
        if (i - first < last - (i + 1))
        {
            HandOff(context, first, i, budget, compare);
            first = i + 1;
        }
        else
        {
            HandOff(context, i + 1, last, budget, compare);
            last = i;
        }
    }
    if (size_t(last - first) > kSmallRange)
        HeapSort(first, last, compare);
    else
        InsertionSort(first, last, compare);
}

template<class T, class Compare>
void CleanUp(void* userData)
{
    auto* context = static_cast<Context<T, Compare>*>(userData);
    // A slot is claimed either by the calling thread, done before this job
    // was scheduled, or by the job of a lower slot: waiting in slot order
    // sees every fence that was ever set.
    for (Slot<T, Compare>& slot : context->slots)
        SyncJobFence(slot.fence);
    context->~Context();
    FreeWithLabel(context, kMemTempJobAlloc);
}
} // namespace ParallelSortDetail

template<class T, class Compare>
void StartParallelSort(JobFence& fence, T* first, T* last, const Compare& compare)
{
    using Context = ParallelSortDetail::Context<T, Compare>;
    auto* context = new (AllocateWithLabel(sizeof(Context), 16, kMemTempJobAlloc)) Context();
    context->jobLimit = ParallelSortJobLimit(size_t(last - first));
    ParallelSortDetail::SortRange(*context, first, last, size_t(last - first), compare);
    ScheduleJob(fence, &ParallelSortDetail::CleanUp<T, Compare>, context, JobFence());
}
