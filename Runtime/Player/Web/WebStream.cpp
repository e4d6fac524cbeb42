/*
 * Turns downloaded bytes into extracted member files. Feed cuts the bytes into fixed blocks and
 * queues them; the stream's own thread takes the blocks in order, parses the header from the first
 * and passes the body to a FileStream. Progress reaches the main thread through atomics, from
 * which Update counts complete levels and sets readiness; once all levels are complete, the
 * written members are registered as archive paths. One global mutex guards the list of live
 * streams, their reference counts and their updates, while the queue and the end of decoding have
 * mutexes of their own.
 */
#include "Runtime/Player/Web/WebStream.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Player/Web/ArchiveMembers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Nine blocks of 131072 bytes hold the undecoded input to about 1.1 MiB; at that bound the feeder
// sleeps until a block is released.
constexpr int kMaxBlocksInUse = 9;
constexpr size_t kMaxPooledBlocks = 4;
constexpr double kPollPause = 0.05;

struct LiveStreams
{
    Mutex mutex;
    std::vector<WebStream*> streams;
};

LiveStreams& GetLiveStreams()
{
    static LiveStreams live;
    return live;
}

struct BlockPool
{
    Mutex mutex;
    std::vector<uint8_t*> blocks;
};

// Never destroyed: blocks pooled when the process ends without the clean-up
// pass stay reachable instead of being lost with the pool's list.
BlockPool& GetBlockPool()
{
    static BlockPool* pool = new BlockPool;
    return *pool;
}

void FreePooledBlocks(void*)
{
    BlockPool& pool = GetBlockPool();
    MutexLock lock(pool.mutex);
    for (uint8_t* block : pool.blocks)
        FreeWithLabel(block, kMemFile);
    pool.blocks.clear();
}

const StartupCleanupRegistration gWebStreamRegistration(nullptr, &StopAllWebStreams);
const StartupCleanupRegistration gBlockPoolRegistration(nullptr, &FreePooledBlocks);
} // namespace

void* WebStream::operator new(size_t size)
{
    return AllocateRequired(size, int(alignof(WebStream)), kMemFile);
}

void WebStream::operator delete(void* storage)
{
    FreeWithLabel(storage, kMemFile);
}

WebStream::WebStream(uint32_t expectedCRC, DownloadCache* cache, std::string cacheURL, const Hash128& versionHash)
    : m_ExpectedCRC(expectedCRC), m_Cache(cache), m_CacheURL(std::move(cacheURL)), m_VersionHash(versionHash)
{
    {
        LiveStreams& live = GetLiveStreams();
        MutexLock lock(live.mutex);
        live.streams.push_back(this);
        m_Linked = true;
    }
    m_Thread.SetName("WebStreamDecompression");
    // The thread starts last, since it uses the members at once. The reference count is left for
    // the creator's first Retain.
    m_Thread.Run(&DecompressionThreadMain, this);
}

WebStream::~WebStream()
{
    // The thread uses the file stream and the queue, so it has to be gone before either is taken
    // apart.
    m_Quit.store(true);
    m_Thread.WaitForExit(false);
    m_FileStream.reset();
    for (const QueuedBlock& queued : m_Queue)
        ReleaseDownloadBlock(queued.block);
}

void WebStream::Retain()
{
    MutexLock lock(GetLiveStreams().mutex);
    ++m_ReferenceCount;
}

void WebStream::Release()
{
    LiveStreams& live = GetLiveStreams();
    {
        MutexLock lock(live.mutex);
        if (--m_ReferenceCount > 0)
            return;
        // m_Linked is true exactly while the list holds the stream, so find cannot return end(),
        // which erase must not be given.
        if (m_Linked)
            live.streams.erase(std::find(live.streams.begin(), live.streams.end(), this));
        m_Linked = false;
    }
    // Destroyed outside the lock: the decoding thread may still need it.
    delete this;
}

void WebStream::Feed(const uint8_t* data, size_t length, bool isLast)
{
    // A stored file that arrives whole is extracted at once on this thread.
    WebFileHeader header;
    if (isLast && !m_FedAnything && ParseWebFileHeader(header, data, data + length) == kWebFileHeaderComplete &&
        !header.compressed)
    {
        // The decoding thread already runs and, once it sees all data received and an empty queue,
        // goes on to check the length. The lock makes it wait until the file is extracted here; it
        // then finds the stream finished or failed and leaves.
        MutexLock lock(m_FinishMutex);
        m_FedAnything = true;
        m_AllDataReceived.store(true);
        ProcessBlock(data, length);
        if (CheckLength())
            Finish();
        return;
    }
    m_FedAnything = true;

    while (length != 0)
    {
        QueuedBlock queued = {nullptr, 0};
        {
            MutexLock lock(m_QueueMutex);
            // Topping up the last block keeps all blocks before it full, so a header that fits a
            // block lies whole in the first one. After a call with 5 bytes the next adds up to
            // 131067. The copy needs no lock while the block is out of the queue.
            if (!m_Queue.empty() && m_Queue.back().fill < kWebStreamBlockSize)
            {
                queued = m_Queue.back();
                m_Queue.pop_back();
            }
        }
        if (queued.block == nullptr && (queued.block = AcquireDownloadBlock()) == nullptr)
            break;
        size_t count = std::min(kWebStreamBlockSize - queued.fill, length);
        std::memcpy(queued.block + queued.fill, data, count);
        queued.fill += count;
        data += count;
        length -= count;
        MutexLock lock(m_QueueMutex);
        m_Queue.push_back(queued);
    }
    if (isLast)
        m_AllDataReceived.store(true);
}

void* WebStream::DecompressionThreadMain(void* self)
{
    WebStream& stream = *static_cast<WebStream*>(self);
    while (!stream.m_Quit.load())
    {
        // Read before the queue is emptied: when true, the last block is already queued and an
        // empty queue is the end of the file. Read afterwards, it could be set together with a
        // last block that this round did not see.
        bool allDataReceived = stream.m_AllDataReceived.load();
        for (;;)
        {
            QueuedBlock queued;
            {
                MutexLock lock(stream.m_QueueMutex);
                if (stream.m_Queue.empty() || (!allDataReceived && stream.m_Queue.front().fill < kWebStreamBlockSize))
                    break;
                queued = stream.m_Queue.front();
                stream.m_Queue.pop_front();
            }
            bool processed = stream.ProcessBlock(queued.block, queued.fill);
            stream.ReleaseDownloadBlock(queued.block);
            if (!processed)
                return nullptr;
        }
        if (allDataReceived)
        {
            MutexLock lock(stream.m_FinishMutex);
            // The feeding thread may have finished the file already; a second Finish would
            // complete the file stream twice.
            if (!stream.IsFinished() && !stream.HasError() && stream.CheckLength())
                stream.Finish();
            return nullptr;
        }
        Thread::Sleep(kPollPause);
    }
    if (stream.m_FileStream != nullptr)
        stream.m_FileStream->Abort();
    return nullptr;
}

void WebStream::Fail(const std::string& text)
{
    // The text must be in place before the flag that tells other threads to read it.
    m_ErrorText = text;
    m_Error.store(true, std::memory_order_release);
}

bool WebStream::ProcessBlock(const uint8_t* data, size_t length)
{
    if (!m_HeaderSkipped)
    {
        // Needing more data is a failure too: this first block is either full or the whole file.
        if (ParseWebFileHeader(m_Header, data, data + length) != kWebFileHeaderComplete)
        {
            Fail("Invalid Orvex Web File (Can't parse header).");
            m_Quit.store(true);
            return false;
        }
        data += m_Header.headerSize;
        length -= m_Header.headerSize;
        m_HeaderSkipped = true;
    }
    // Only the block that creates the stream can be replayed into memory, since blocks processed
    // before it have already been released.
    bool created = m_FileStream == nullptr;
    if (created)
        CreateFileStream(m_Cache != nullptr && !m_CacheURL.empty());
    if (length != 0)
    {
        m_FileStream->ProcessData(data, length);
        // A cache download that fails in its first block is extracted to memory instead.
        if (!m_FileStream->GetError().empty() && created && m_WritesToCache.load())
        {
            m_FileStream->Abort();
            m_CacheURL.clear();
            CreateFileStream(false);
            m_FileStream->ProcessData(data, length);
        }
        m_Processed.store(m_FileStream->GetProcessedSize(), std::memory_order_release);
        if (!m_FileStream->GetError().empty())
        {
            Fail(m_FileStream->GetError());
            m_FileStream->Abort();
            return false;
        }
    }
    return true;
}

void WebStream::CreateFileStream(bool useCache)
{
    // Makes Update keep off the header and the cache flag while the stream is replaced; the store
    // at the end publishes them again.
    m_HasFileStream.store(false, std::memory_order_release);
    m_FileStream.reset();
    if (m_Header.compressed && useCache)
    {
        m_FileStream = std::make_unique<CompressedFileStreamDiskCache>(*m_Cache, m_CacheURL, m_VersionHash);
    }
    else if (m_Header.compressed)
    {
        m_FileStream = std::make_unique<CompressedFileStreamMemory>();
    }
    else
    {
        // Only stored files are given their expected size here. A complete size of 560 and a
        // header of 60 give 500; version 1 gives 0 - 60, which wraps to 4294967236.
        auto stored = useCache ? std::make_unique<UncompressedFileStreamDiskCache>(*m_Cache, m_CacheURL, m_VersionHash)
                               : std::make_unique<UncompressedFileStream>();
        // A 32-bit difference, so a version 1 file (no complete size) never matches.
        stored->SetExpectedSize(uint32_t(m_Header.completeFileSize - m_Header.headerSize));
        m_FileStream = std::move(stored);
    }
    m_FileStream->SetExpectedCRC(m_ExpectedCRC);
    m_WritesToCache.store(useCache);
    m_HasFileStream.store(true, std::memory_order_release);
}

bool WebStream::CheckLength()
{
    // An earlier failure passes, so that it keeps its own text instead of a length error.
    if (HasError())
        return true;
    if (m_FileStream != nullptr && m_FileStream->GetProcessedSize() == m_FileStream->GetExpectedSize())
        return true;
    Fail("Bad file length.");
    m_Finished.store(true, std::memory_order_release);
    if (m_FileStream != nullptr)
        m_FileStream->Abort();
    return false;
}

void WebStream::Finish()
{
    m_FileStream->Complete();
    // A failure already copied stays as it is: the main thread may be reading it.
    if (!m_FileStream->GetError().empty() && !HasError())
        Fail(m_FileStream->GetError());
    // Set after Complete returns, because the levels of a cache download are counted only from
    // then on.
    m_Finished.store(true, std::memory_order_release);
}

bool WebStream::Update()
{
    if (HasError() || !m_HasFileStream.load(std::memory_order_acquire))
        return false;
    const auto& levels = m_Header.levels;
    uint64_t processed = m_Processed.load(std::memory_order_acquire);
    uint32_t complete = m_LevelsComplete;
    // With level ends 100 and 200 and 150 bytes processed the count is 1. The call that counts the
    // last level returns true; later calls find no change and return false.
    while (complete < levels.size() && processed >= levels[complete].second)
        ++complete;
    if (complete == m_LevelsComplete)
        return false;
    // Cache downloads are usable only once committed.
    if (m_WritesToCache.load() && !IsFinished())
        return false;
    m_LevelsComplete = complete;
    m_Ready = complete >= m_Header.levelsBeforeStreaming;
    return complete >= levels.size();
}

// The caller holds the live streams' mutex, which is why the list is changed here without locking.
bool WebStream::UpdateLinked()
{
    if (!Update())
        return false;
    RegisterMembers();
    if (m_Linked)
    {
        LiveStreams& live = GetLiveStreams();
        live.streams.erase(std::find(live.streams.begin(), live.streams.end(), this));
        m_Linked = false;
    }
    return true;
}

void WebStream::RegisterMembers()
{
    FileStream& files = *m_FileStream;
    // Taken while the live streams' mutex is held, so the two must not be locked the other way
    // round. A member not yet written has an empty fullPath and is passed over.
    MutexLock lock(files.GetDirectoryMutex());
    const std::vector<WebFileEntry>& directory = files.GetDirectory();
    if (directory.empty())
        return;
    // The file names the archive's folder, as a bundle read from it names its archive root.
    const std::string root = GetArchiveRootPath(GetLastPathNameComponent(directory.front().name));
    for (const WebFileEntry& entry : directory)
    {
        if (!entry.fullPath.empty())
            RegisterArchiveMember(AppendPathName(root, entry.name), entry.fullPath);
    }
}

bool WebStream::IsReady() const
{
    // A failed stream counts as ready so that waiting callers go on and find the error.
    if (HasError())
        return true;
    if (m_ExpectedCRC != 0 && !IsFinished())
        return false;
    return m_Ready;
}

void WebStream::WaitForDecoding()
{
    // The thread ends once the last range is fed and decoded, or the stream fails or is told to
    // quit, so a caller that still has data to feed must not wait here.
    m_Thread.WaitForExit(false);
    MutexLock lock(GetLiveStreams().mutex);
    UpdateLinked();
}

void UpdateAllWebStreams()
{
    LiveStreams& live = GetLiveStreams();
    MutexLock lock(live.mutex);
    for (size_t i = 0; i < live.streams.size();)
    {
        // A stream whose levels are all complete leaves the list.
        if (!live.streams[i]->UpdateLinked())
            ++i;
    }
}

void StopAllWebStreams(void*)
{
    std::vector<WebStream*> streams;
    {
        LiveStreams& live = GetLiveStreams();
        MutexLock lock(live.mutex);
        // All are told to quit before the first is joined, so their pauses overlap. Once unlinked,
        // a later Release does not search the list for them.
        for (WebStream* stream : live.streams)
        {
            stream->m_Quit.store(true);
            stream->m_Linked = false;
        }
        streams.swap(live.streams);
    }
    // Joined outside the lock, which the threads' owners may be waiting for.
    for (WebStream* stream : streams)
        stream->m_Thread.WaitForExit(false);
}

uint8_t* WebStream::AcquireDownloadBlock()
{
    // The place is reserved first and given back if there is none: with nine in use the sum is 10.
    while (m_BlocksInUse.fetch_add(1) + 1 > kMaxBlocksInUse)
    {
        m_BlocksInUse.fetch_sub(1);
        // A stream told to quit at shutdown drains its queue no more; its
        // feeder would wait for a free block for ever.
        if (HasError() || m_Quit.load())
            return nullptr;
        Thread::Sleep(kPollPause);
    }
    BlockPool& pool = GetBlockPool();
    {
        MutexLock lock(pool.mutex);
        if (!pool.blocks.empty())
        {
            uint8_t* block = pool.blocks.back();
            pool.blocks.pop_back();
            return block;
        }
    }
    return static_cast<uint8_t*>(AllocateWithLabel(kWebStreamBlockSize, 16, kMemFile));
}

void WebStream::ReleaseDownloadBlock(uint8_t* block)
{
    // The count falls even when the block stays in the pool, which all streams share and which
    // keeps at most four.
    m_BlocksInUse.fetch_sub(1);
    BlockPool& pool = GetBlockPool();
    {
        MutexLock lock(pool.mutex);
        if (pool.blocks.size() < kMaxPooledBlocks)
        {
            pool.blocks.push_back(block);
            return;
        }
    }
    FreeWithLabel(block, kMemFile);
}
