#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CommandStreamBuffer;
class GfxDevice;
class Thread;
class ThreadedDisplayList;

// The consumer half of the threaded device: it owns the real device, reads
// the client's commands in order (on its thread, "OrvexGfxDeviceWorker") and
// performs each on the real device, filling the client's records with the
// real objects it makes. It plays display lists and answers the client's
// synchronous calls through semaphores.
class GfxDeviceWorker
{
public:
    // The name of the worker's thread.
    static constexpr const char* kThreadName = "OrvexGfxDeviceWorker";
    // The most entries of the worker's fixed tables; a command beyond them is
    // reported and refused.
    static constexpr int kMaxVertexStreams = 8;
    static constexpr int kMaxComputeConstantBuffers = 16;

    // Display lists nest this deep on a client's worker.
    static constexpr int kClientPlaybackDepth = 4;

    // The worker's counting semaphores: one signalled after a present that
    // asks for it (frame pacing), one after every CPU fence; the middle one
    // is not used.
    enum WorkerSemaphore
    {
        kPresentSemaphore = 0,
        kUnusedSemaphore = 1,
        kCPUFenceSemaphore = 2,
        kWorkerSemaphoreCount
    };

    // threaded: whether the worker may run on a thread of its own (a client
    // that records without a worker thread plays on the calling thread).
    GfxDeviceWorker(int maxPlaybackDepth, CommandStreamBuffer& mainStream, bool threaded = true);
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;
    // Ends the thread (after the client's quit command) and destroys the real
    // device on the calling thread.
    virtual ~GfxDeviceWorker();

    // Makes the real device and publishes it as the real device; with
    // runOnThread, on a threaded worker, the calling thread lets go of its
    // context and the worker thread takes it. Null when no device can be made.
    GfxDevice* Startup(GfxRendererType type, bool runOnThread);
    // Performs commands until the quit command.
    void Run();
    // Reads and performs one command.
    void RunCommand(CommandStreamBuffer& stream);
    // Plays a display list at once on the calling thread (no thread reads the
    // main stream, or the caller holds the device).
    void CallImmediate(ThreadedDisplayList* list);

    // The client's side of a synchronous command: returns once the worker
    // has performed it.
    void WaitForSignal() { m_SignalSemaphore.WaitForSignal(); }
    // Waits on one of the worker's semaphores: kPresentSemaphore returns once
    // the worker has presented a frame whose present asked for it.
    void WaitOnSemaphore(WorkerSemaphore index) { m_Semaphores[index].WaitForSignal(); }
    // Returns once the worker has passed the fence (a signed 32-bit
    // comparison, right across wrapping).
    void WaitOnCPUFence(uint32_t fence);
    // The real device's statistics as of the worker's last end of frame.
    void GetLastFrameStats(GfxDeviceStats& stats);
    GfxDevice* GetRealDevice() { return m_RealDevice; }
    bool HasThread() const { return m_Thread != nullptr; }
    // True on a worker's thread.
    static bool IsWorkerThread();

protected:
    virtual void ReportUnhandledCommand(int32_t lastCommand, int32_t command);
    virtual int GetThreadProcessor() const { return -1; }
    virtual int GetThreadPriority() const { return 2; }

private:
    static void* RunThread(void* worker);
    // A command's bulk data: by pointer, streamed into m_TempBuffer, or in
    // place in the stream (valid until the next release).
    const void* ReadDataBlock(CommandStreamBuffer& stream, size_t size, bool byPointer);
    void ReleaseTempBuffer();
    void PushDisplayList(ThreadedDisplayList* list);
    void PopDisplayList();
    void PerformCommand(CommandStreamBuffer& stream, int32_t command);
    // The bytes of a client's mapped write, into the real buffer's range.
    template<class Buffer>
    void WriteMappedBuffer(CommandStreamBuffer& stream);

    dynamic_array<uint8_t> m_TempBuffer{kMemDynamicArray};
    Semaphore m_Semaphores[kWorkerSemaphoreCount];
    Semaphore m_SignalSemaphore;
    Mutex m_StatsMutex;
    GfxDeviceStats m_Stats;
    GfxDevice* m_RealDevice = nullptr;
    std::unique_ptr<Thread> m_Thread;
    CommandStreamBuffer* m_CurrentStream;
    CommandStreamBuffer* m_MainStream;
    // One stream per nesting level, each in its own 64-byte aligned block
    // under the GfxThread label.
    std::unique_ptr<CommandStreamBuffer*[]> m_PlaybackStreams;
    std::unique_ptr<ThreadedDisplayList*[]> m_PlaybackLists;
    int m_PlaybackDepth = 0;
    int m_MaxPlaybackDepth;
    std::atomic<int32_t> m_CompletedCPUFence{0};
    bool m_Threaded;
    bool m_Quit = false;
};

// The worker of a client (threaded: the client sends to a worker thread),
// reading the client's main stream.
GfxDeviceWorker* CreateGfxDeviceWorker(bool threaded, CommandStreamBuffer& mainStream);
