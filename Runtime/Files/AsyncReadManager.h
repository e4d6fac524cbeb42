#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileAccessor.h"

#include <atomic>
#include <cstdint>
#include <string>

enum AsyncReadStatus : uint32_t
{
    kAsyncReadDone = 0,
    // Queued or being worked on.
    kAsyncReadQueued = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNeverQueued = 3,
};

enum AsyncReadKind : uint32_t
{
    kAsyncReadFile = 0,
    // Close the cached file of the path.
    kAsyncReadCloseFile = 1,
    kAsyncReadCloseAllFiles = 2,
};

// One read (or close) for the read thread. The caller fills path, buffer, size,
// offset and kind, and keeps the request alive until it is done; it must not be
// queued again while it is queued.
struct AsyncReadRequest
{
    AsyncReadRequest() = default;
    AsyncReadRequest(const AsyncReadRequest&) = delete;
    AsyncReadRequest& operator=(const AsyncReadRequest&) = delete;

    std::string path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::atomic<uint32_t> status{kAsyncReadNeverQueued};
    uint32_t kind = kAsyncReadFile;
    bool waiting = false;
    Semaphore doneSignal;
};

// Reads files on the thread "AsyncReadManager", first in first out, keeping
// the five most recently used files open between requests.
class AsyncReadManager
{
public:
    static constexpr int kCachedFileCount = 5;

    AsyncReadManager();
    // Serves everything queued so far, then stops the thread; a request made
    // while it stops fails at once, so no waiter is left behind.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void Request(AsyncReadRequest& request);
    // Blocks while the request is queued.
    void WaitDone(AsyncReadRequest& request);
    void CloseCachedFile(const char* path);

private:
    struct CachedFile
    {
        File file;
        std::string path;
        uint32_t stamp = 0;
    };

    static void* ThreadEntry(void* self);
    void Run();
    void Serve(AsyncReadRequest& request);
    void Complete(AsyncReadRequest& request, uint32_t status);
    // The open file for the path, opened into the least recently used slot when needed.
    File* GetCachedFile(const std::string& path);
    void CloseSlot(CachedFile& slot);
    void CloseCachedPath(const std::string& path);
    void CloseAllCachedFiles();

    Mutex m_Mutex;
    dynamic_array<AsyncReadRequest*> m_Queue{kMemDynamicArray};
    bool m_Quit = false;
    bool m_Stopped = false;
    Semaphore m_WakeSignal;
    Thread m_Thread;
    // Used by the read thread alone.
    CachedFile m_Cache[kCachedFileCount];
    uint32_t m_UseCounter = 0;
};

void CreateAsyncReadManager();
void DestroyAsyncReadManager();
AsyncReadManager& GetAsyncReadManager();
void AsyncReadRequestPost(AsyncReadRequest& request);
void AsyncReadWait(AsyncReadRequest& request);
void AsyncReadCloseFile(const char* path);
