#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Player/Web/WebFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct LzmaDecoderState;
class DownloadCache;
class MemoryFileSystem;
class UncompressedFileStream;

enum FileStreamKind
{
    kFileStreamCompressedMemory = 0,
    kFileStreamCompressedCache = 1,
    kFileStreamUncompressedMemory = 2,
    kFileStreamUncompressedCache = 3,
};

// What a stream keeps while it writes the members of a decoded body out: the
// destination folder, the one member file open at a time and the lock file.
struct MemberExtraction
{
    explicit MemberExtraction(size_t directoryReserve = 0) { directoryBuffer.reserve(directoryReserve); }

    std::string destination;
    std::string openMember;
    File memberFile;
    File lockFile;
    uint64_t totalWritten = 0;
    // The decoded bytes collected until the directory is complete.
    dynamic_array<uint8_t> directoryBuffer{kMemFile};
    bool directoryComplete = false;
    // Bytes written so far per member, to notice bytes an overlapping member kept from it.
    dynamic_array<uint64_t> written{kMemFile};
};

// Where a cache stream puts its download: the cache, and the URL and version
// hash that name the entry.
struct CacheTarget
{
    DownloadCache& cache;
    std::string url;
    Hash128 versionHash;
};

// Turns the body of a web file into member files under "mem:/", or into a
// download cache entry, while it is fed chunk by chunk. Errors are reported
// only through the error text; an uncommitted destination folder and
// everything in it goes away with the stream.
class FileStream
{
public:
    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    virtual ~FileStream() = default;
    // Streams live under the label File.
    static void* operator new(size_t size);
    static void operator delete(void* storage);

    virtual void ProcessData(const uint8_t* data, size_t length) = 0;
    // Checks the CRC once the last chunk has been fed, then commits.
    virtual void Complete();
    virtual void Abort();
    virtual FileStreamKind GetStreamKind() const = 0;
    virtual uint64_t GetExpectedSize() const = 0;
    virtual uint64_t GetProcessedSize() const = 0;
    // Records one directory entry; called by ReadWebFileDirectory under the directory lock.
    virtual void AddFile(const std::string& name, uint64_t start, uint64_t end) = 0;

    void ClearFiles() { m_Directory.clear(); }
    // Read under the directory lock: the decoding thread sets the full paths.
    const std::vector<WebFileEntry>& GetDirectory() const { return m_Directory; }
    Mutex& GetDirectoryMutex() { return m_DirectoryMutex; }

    const std::string& GetError() const { return m_Error; }
    void SetError(std::string error) { m_Error = std::move(error); }
    // 0 means that no check is made.
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }

protected:
    bool IsStopped() const { return m_Aborted || !m_Error.empty(); }
    bool IsAborted() const { return m_Aborted; }
    void RecordFile(const std::string& name, uint64_t start, uint64_t end);

    // Makes the folder the members are written to, once the directory is complete.
    virtual bool PrepareDestination() = 0;
    // Puts the written members in place once the CRC matched.
    virtual bool Commit() = 0;

    // Until the directory is complete, collects it from the chunks of the
    // decoded body, then prepares and opens the destination; false while no
    // member can be written.
    bool StartMembers(MemberExtraction& members, const uint8_t* data, size_t length);
    // Writes the decoded body range [position, position + length) to the
    // members it covers. With memoryFiles, a member is first made in memory
    // at its whole size.
    void WriteMembers(MemberExtraction& members, const uint8_t* data, size_t length, uint64_t position,
                      UncompressedFileStream* memoryFiles);
    // False (with the error text set) when an expected CRC does not match.
    bool CheckCRC();
    // Whatever the stream wrote and did not commit goes.
    void DeleteUncommitted(MemberExtraction& members);
    // Under the directory lock, which readers of the full paths take.
    void SetFullPath(WebFileEntry& entry, std::string path);
    // The destination of the memory streams: a new folder under "mem:/", on
    // the memory file system the caller mounted.
    bool PrepareMemoryDestination(MemberExtraction& members);
    // The destination of the cache streams: a temporary folder of the cache,
    // moved into place as the entry on commit.
    bool PrepareCacheDestination(MemberExtraction& members, const CacheTarget& target);
    bool CommitToCache(MemberExtraction& members, const CacheTarget& target);

private:
    // Collects the directory from the chunks of the decoded body until it is
    // complete; true when this chunk completed it.
    bool CollectDirectory(MemberExtraction& members, const uint8_t* data, size_t length);
    // The destination is prepared: marks it, opens its lock file, starts the CRC.
    void OpenDestination(MemberExtraction& members);
    bool WriteMember(MemberExtraction& members, WebFileEntry& entry, const uint8_t* data, size_t length,
                     uint64_t position, UncompressedFileStream* memoryFiles);
    bool MembersFitBody();

    std::vector<WebFileEntry> m_Directory;
    Mutex m_DirectoryMutex;
    std::string m_Error;
    bool m_Aborted = false;
    uint32_t m_ExpectedCRC = 0;
    uint32_t m_CRC = 0;
};

// A body in the LZMA "alone" layout, decoded in 256 KiB chunks.
class CompressedFileStream : public FileStream
{
public:
    CompressedFileStream();
    ~CompressedFileStream() override;

    void ProcessData(const uint8_t* data, size_t length) override;
    void Complete() override;
    void Abort() override;
    uint64_t GetExpectedSize() const override { return m_UncompressedSize; }
    uint64_t GetProcessedSize() const override { return m_Decoded; }

protected:
    // The next count decoded bytes, in the output buffer; the decoded count
    // still names where they start.
    virtual void WriteDecompressed(size_t count) = 0;

    const uint8_t* GetOutput() const { return m_Output.data(); }
    uint64_t GetDecodedCount() const { return m_Decoded; }

private:
    void FreeDecoder();

    LzmaDecoderState* m_Decoder;
    bool m_DecoderReady = false;
    uint64_t m_UncompressedSize = 0;
    uint64_t m_Decoded = 0;
    dynamic_array<uint8_t> m_Output{kMemFile};
};

class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    ~CompressedFileStreamMemory() override;

    FileStreamKind GetStreamKind() const override { return kFileStreamCompressedMemory; }
    void AddFile(const std::string& name, uint64_t start, uint64_t end) override { RecordFile(name, start, end); }
    // Empty until the directory is complete.
    const std::string& GetDestination() const { return m_Members.destination; }

protected:
    void WriteDecompressed(size_t count) override;
    bool Commit() override { return true; }
    bool PrepareDestination() override;

    MemberExtraction m_Members;
};

class CompressedFileStreamDiskCache : public CompressedFileStreamMemory
{
public:
    CompressedFileStreamDiskCache(DownloadCache& cache, std::string url, const Hash128& versionHash)
        : m_Cache{cache, std::move(url), versionHash}
    {
    }
    FileStreamKind GetStreamKind() const override { return kFileStreamCompressedCache; }

protected:
    bool Commit() override { return CommitToCache(m_Members, m_Cache); }
    bool PrepareDestination() override { return PrepareCacheDestination(m_Members, m_Cache); }

private:
    CacheTarget m_Cache;
};

// A stored body; its expected size comes from the header.
class UncompressedFileStream : public FileStream
{
public:
    UncompressedFileStream();
    ~UncompressedFileStream() override;

    void ProcessData(const uint8_t* data, size_t length) override;
    FileStreamKind GetStreamKind() const override { return kFileStreamUncompressedMemory; }
    uint64_t GetExpectedSize() const override { return m_ExpectedSize; }
    uint64_t GetProcessedSize() const override { return m_Processed; }
    void AddFile(const std::string& name, uint64_t start, uint64_t end) override { RecordFile(name, start, end); }
    void SetExpectedSize(uint64_t size) { m_ExpectedSize = size; }
    // Empty until the directory is complete.
    const std::string& GetDestination() const { return m_Members.destination; }

protected:
    // The member extraction makes the members through CreateMemoryFile.
    friend class FileStream;

    bool Commit() override { return true; }
    bool PrepareDestination() override;
    virtual void WriteData(const uint8_t* data, size_t length);
    // The member file at its whole size, so that its writes never grow it.
    virtual bool CreateMemoryFile(const std::string& path, uint64_t size);

    MemberExtraction m_Members;

private:
    uint64_t m_ExpectedSize = 0;
    uint64_t m_Processed = 0;
    dynamic_array<uint8_t> m_Staging{kMemFile};
    MemoryFileSystem* m_MemoryFileSystem = nullptr;
};

class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(DownloadCache& cache, std::string url, const Hash128& versionHash)
        : m_Cache{cache, std::move(url), versionHash}
    {
    }
    FileStreamKind GetStreamKind() const override { return kFileStreamUncompressedCache; }

protected:
    bool Commit() override { return CommitToCache(m_Members, m_Cache); }
    bool PrepareDestination() override { return PrepareCacheDestination(m_Members, m_Cache); }

private:
    CacheTarget m_Cache;
};

// The allocator every LZMA decoder uses: dictionaries above the cap are
// refused, and 8 MiB dictionaries share one buffer that is kept between downloads.
void* AllocateLzmaMemory(size_t size);
void FreeLzmaMemory(void* memory);
