#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <atomic>

// Base of data shared between threads: a reference count that starts at 1.
// The object lives in memory from AllocateWithLabel; the last Release
// destroys it and frees it under the label the caller passes.
class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release(MemoryLabel label);
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    virtual ~ThreadSharedObject() = default;

private:
    std::atomic<int> m_RefCount{1};
};
