/*
 * Serves file reads on one background thread. Request queues a pointer under the mutex and
 * signals; Run swaps the whole queue out and serves it without the lock; Complete stores the
 * status and wakes a waiter. The file cache needs no lock because it is touched by the thread
 * alone, or by the destructor once the thread has exited. CreateAsyncReadManager must run before
 * the free functions are used, since they dereference the global pointer unchecked.
 */
#include "Runtime/Files/AsyncReadManager.h"

#include "Runtime/Core/Log/LogAssert.h"

namespace
{
AsyncReadManager* gAsyncReadManager = nullptr;
}

AsyncReadManager::AsyncReadManager()
{
    m_Queue.reserve(16);
    m_Thread.SetName("AsyncReadManager");
    // The thread starts in the constructor body because m_Cache and m_UseCounter are declared
    // after m_Thread and must be initialised before it can use them.
    m_Thread.Run(&ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    {
        MutexLock lock(m_Mutex);
        m_Quit = true;
    }
    // The thread may be asleep on an empty queue, so it needs a wake-up to notice m_Quit.
    m_WakeSignal.Signal();
    m_Thread.WaitForExit();
    CloseAllCachedFiles();
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->Run();
    return nullptr;
}

void AsyncReadManager::Run()
{
    dynamic_array<AsyncReadRequest*> batch(kMemFile);
    batch.reserve(16);
    for (bool stop = false; !stop;)
    {
        m_WakeSignal.WaitForSignal();
        {
            // The quit flag is read in the same step that empties the queue, so
            // every request made before the thread stops is in its last batch.
            MutexLock lock(m_Mutex);
            // batch is empty here, so the swap empties the queue and the two buffers keep trading
            // places. One wake-up may collect several requests; later signals then find an empty
            // batch and do nothing.
            batch.swap(m_Queue);
            stop = m_Stopped = m_Quit;
        }
        for (AsyncReadRequest* request : batch)
            Serve(*request);
        batch.clear();
    }
}

void AsyncReadManager::Request(AsyncReadRequest& request)
{
    {
        MutexLock lock(m_Mutex);
        if (m_Stopped)
        {
            request.status = kAsyncReadFailed;
            return;
        }
        // The status is set before the request becomes visible to the thread; set afterwards, it
        // could overwrite a finished result and leave a waiter blocked.
        request.status = kAsyncReadQueued;
        m_Queue.push_back(&request);
    }
    m_WakeSignal.Signal();
}

void AsyncReadManager::WaitDone(AsyncReadRequest& request)
{
    if (request.status != kAsyncReadQueued)
        return;
    {
        // The status is checked again under the lock, because Complete may have run since the
        // first check. From then on Complete sees waiting and signals. It signals once, so a
        // request may have one waiter at a time.
        MutexLock lock(m_Mutex);
        if (request.status != kAsyncReadQueued)
            return;
        request.waiting = true;
    }
    request.doneSignal.WaitForSignal();
    // Complete signals while holding the mutex. Taking it here waits until Complete has left the
    // request, which the caller may destroy right after this returns.
    MutexLock lock(m_Mutex);
    request.waiting = false;
}

// The request lives on this stack, so the wait is needed for its lifetime too. Reads queued
// earlier are served before the close. Calling this on the read thread would make it wait for
// itself.
void AsyncReadManager::CloseCachedFile(const char* path)
{
    AsyncReadRequest request;
    request.path = path;
    request.kind = kAsyncReadCloseFile;
    Request(request);
    WaitDone(request);
}

void AsyncReadManager::Complete(AsyncReadRequest& request, uint32_t status)
{
    MutexLock lock(m_Mutex);
    // A caller that is not waiting may see the new status on its unlocked
    // fast path and release the request at once, so nothing of the request is
    // read after the status is stored unless a waiter still blocks on it.
    const bool waiting = request.waiting;
    request.status = status;
    if (waiting)
        request.doneSignal.Signal();
}

void AsyncReadManager::Serve(AsyncReadRequest& request)
{
    switch (request.kind)
    {
    case kAsyncReadCloseAllFiles:
        CloseAllCachedFiles();
        Complete(request, kAsyncReadDone);
        return;
    case kAsyncReadCloseFile:
        CloseCachedPath(request.path);
        Complete(request, kAsyncReadDone);
        return;
    case kAsyncReadFile:
    {
        // The whole count is compared: a short read of a huge request must not pass.
        File* file = GetCachedFile(request.path);
        const bool read = file != nullptr && file->ReadAt(request.offset, request.buffer, request.size) == request.size;
        Complete(request, read ? kAsyncReadDone : kAsyncReadFailed);
        return;
    }
    // An unknown kind still gets completed, so its waiter is released.
    default: Complete(request, kAsyncReadFailed);
    }
}

// Stamps grow with each lookup and 0 marks an empty slot, so the lowest stamp finds an empty slot
// before a used one: with 6, 3, 0, 5, 0 the third slot is taken. The returned pointer holds only
// until a later lookup or close reuses the slot.
File* AsyncReadManager::GetCachedFile(const std::string& path)
{
    const uint32_t stamp = ++m_UseCounter;
    CachedFile* oldest = &m_Cache[0];
    for (CachedFile& slot : m_Cache)
    {
        if (slot.stamp != 0 && slot.path == path)
        {
            slot.stamp = stamp;
            return &slot.file;
        }
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    }
    CloseSlot(*oldest);
    // If the open fails, the evicted slot stays empty with stamp 0 and is picked by a later miss.
    if (!oldest->file.Open(path.c_str(), kFileReadMode))
    {
        const std::string message = "Could not open file " + path + " for read";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    oldest->stamp = stamp;
    oldest->path = path;
    return &oldest->file;
}

void AsyncReadManager::CloseSlot(CachedFile& slot)
{
    slot.file.Close();
    slot.path.clear();
    slot.stamp = 0;
}

// Paths are compared as exact text, so a file cached under another spelling stays open.
void AsyncReadManager::CloseCachedPath(const std::string& path)
{
    for (CachedFile& slot : m_Cache)
    {
        if (slot.stamp != 0 && slot.path == path)
            CloseSlot(slot);
    }
}

void AsyncReadManager::CloseAllCachedFiles()
{
    for (CachedFile& slot : m_Cache)
    {
        if (slot.file.IsOpen())
            CloseSlot(slot);
    }
}

void CreateAsyncReadManager()
{
    gAsyncReadManager = new AsyncReadManager();
}

void DestroyAsyncReadManager()
{
    delete gAsyncReadManager;
    gAsyncReadManager = nullptr;
}

AsyncReadManager& GetAsyncReadManager()
{
    return *gAsyncReadManager;
}

void AsyncReadRequestPost(AsyncReadRequest& request)
{
    gAsyncReadManager->Request(request);
}

void AsyncReadWait(AsyncReadRequest& request)
{
    gAsyncReadManager->WaitDone(request);
}

void AsyncReadCloseFile(const char* path)
{
    gAsyncReadManager->CloseCachedFile(path);
}
