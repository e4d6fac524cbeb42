#pragma once

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/Web/FileStream.h"
#include "Runtime/Player/Web/WebFile.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// Receives a web file while it downloads, queues it in 128 KiB blocks and
// extracts its members on the thread "WebStreamDecompression". Reference
// counted: the members live as long as the stream.
class WebStream
{
public:
    // 0 means no CRC check. With a cache, the members are stored in it under
    // the URL and version hash (or extracted to memory when that fails at once).
    explicit WebStream(uint32_t expectedCRC, DownloadCache* cache = nullptr, std::string cacheURL = std::string(),
                       const Hash128& versionHash = Hash128());
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;
    // Streams live under the label File.
    static void* operator new(size_t size);
    static void operator delete(void* storage);

    // Each newly arrived range of the file in order, from its first byte on.
    void Feed(const uint8_t* data, size_t length, bool isLast);
    bool IsReady() const;
    // Waits until the decoding thread has ended, then counts the levels.
    void WaitForDecoding();
    bool HasError() const { return m_Error.load(std::memory_order_acquire); }
    // Valid once HasError answers true.
    const std::string& GetErrorText() const { return m_ErrorText; }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    uint32_t GetLevelsComplete() const { return m_LevelsComplete; }
    // Null until the first block has been parsed; owned by the stream.
    FileStream* GetFileStream() const { return m_FileStream.get(); }
    Thread& GetThread() { return m_Thread; }

    void Retain();
    void Release();

private:
    friend void UpdateAllWebStreams();
    friend void StopAllWebStreams(void*);
    struct QueuedBlock
    {
        uint8_t* block;
        size_t fill;
    };

    ~WebStream();
    static void* DecompressionThreadMain(void* self);
    bool ProcessBlock(const uint8_t* data, size_t length);
    void CreateFileStream(bool useCache);
    bool CheckLength();
    void Finish();
    void Fail(const std::string& text);
    // Counts the complete levels; true once all are, when the stream needs no more updates.
    bool Update();
    // Update under the live-list lock; once every level is complete, the
    // members are registered and the stream leaves the list. True then.
    bool UpdateLinked();
    // Each extracted member under the archive root that the first member's
    // name gives (GetArchiveRootPath), joined with its own name.
    void RegisterMembers();
    uint8_t* AcquireDownloadBlock();
    void ReleaseDownloadBlock(uint8_t* block);

    std::atomic<int> m_BlocksInUse{0};
    uint32_t m_ExpectedCRC;
    DownloadCache* m_Cache;
    std::string m_CacheURL;
    Hash128 m_VersionHash;
    uint32_t m_LevelsComplete = 0;
    int m_ReferenceCount = 0;
    bool m_Linked = false;
    bool m_Ready = false;
    bool m_HeaderSkipped = false;
    bool m_FedAnything = false;
    std::atomic<bool> m_Quit{false};
    std::atomic<bool> m_AllDataReceived{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Error{false};
    std::atomic<bool> m_HasFileStream{false};
    std::atomic<bool> m_WritesToCache{false};
    // Decoded body bytes handled so far, for the main thread's level count.
    std::atomic<uint64_t> m_Processed{0};
    std::string m_ErrorText;
    WebFileHeader m_Header;
    Thread m_Thread;
    std::unique_ptr<FileStream> m_FileStream;
    // Held while the last data is checked and the file stream completed, which
    // either the decoding thread or a feeder with the whole file does.
    Mutex m_FinishMutex;
    Mutex m_QueueMutex;
    std::deque<QueuedBlock> m_Queue;
};

// Called once per frame by the player loop.
void UpdateAllWebStreams();
// Tells every decoding thread to stop and waits for them; run at shutdown.
void StopAllWebStreams(void*);
