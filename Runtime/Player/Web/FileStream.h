#pragma once

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Player/Web/WebFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LzmaDecoderState;
class DownloadCache;

enum FileStreamKind
{
    kFileStreamCompressedMemory = 0,
    kFileStreamCompressedCache = 1,
    kFileStreamUncompressedMemory = 2,
    kFileStreamUncompressedCache = 3,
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
    virtual ~FileStream();

    virtual void ProcessData(const uint8_t* data, size_t length) = 0;
    // Checks the CRC once the last chunk has been fed.
    virtual void Complete();
    virtual void Abort();
    virtual FileStreamKind GetStreamKind() const = 0;
    virtual uint64_t GetExpectedSize() const = 0;
    virtual uint64_t GetProcessedSize() const = 0;

    void AddFile(const std::string& name, uint64_t start, uint64_t end);
    void ClearFiles() { m_Directory.clear(); }
    const std::vector<WebFileEntry>& GetDirectory() const { return m_Directory; }
    Mutex& GetDirectoryMutex() { return m_DirectoryMutex; }

    const std::string& GetError() const { return m_Error; }
    void SetError(std::string error) { m_Error = std::move(error); }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    const std::string& GetDestination() const { return m_Destination; }

protected:
    // Members go to a temporary folder of the cache, moved into place on commit.
    void SetCacheTarget(DownloadCache& cache, std::string url, const Hash128& versionHash);
    bool IsStopped() const { return m_Aborted || !m_Error.empty(); }
    bool IsAborted() const { return m_Aborted; }
    // Hands on the decoded body range [position, position + length).
    void WriteMembers(const uint8_t* data, size_t length, uint64_t position);

private:
    bool CollectDirectory(const uint8_t* data, size_t length);
    bool PrepareDestination();
    bool PrepareCacheDestination();
    bool CommitToCache();
    bool WriteMember(WebFileEntry& entry, const uint8_t* data, size_t length, uint64_t position);
    bool MembersFitBody();

    std::vector<WebFileEntry> m_Directory;
    // Bytes written so far per member, to notice bytes an overlapping member kept from it.
    std::vector<uint64_t> m_Written;
    Mutex m_DirectoryMutex;
    std::string m_Error;
    bool m_Aborted = false;
    uint32_t m_ExpectedCRC = 0;
    uint32_t m_CRC = 0;

    std::vector<uint8_t> m_DirectoryBuffer;
    bool m_DirectoryComplete = false;
    std::string m_Destination;
    std::string m_OpenMember;
    File m_MemberFile;
    File m_LockFile;
    uint64_t m_TotalWritten = 0;
    DownloadCache* m_Cache = nullptr;
    std::string m_CacheURL;
    Hash128 m_VersionHash;
};

// A body in the LZMA "alone" layout, decoded in 256 KiB chunks.
class CompressedFileStreamMemory : public FileStream
{
public:
    CompressedFileStreamMemory();
    ~CompressedFileStreamMemory() override;

    void ProcessData(const uint8_t* data, size_t length) override;
    void Complete() override;
    void Abort() override;
    FileStreamKind GetStreamKind() const override { return kFileStreamCompressedMemory; }
    uint64_t GetExpectedSize() const override { return m_UncompressedSize; }
    uint64_t GetProcessedSize() const override { return m_Decoded; }

private:
    void FreeDecoder();

    std::unique_ptr<LzmaDecoderState> m_Decoder;
    bool m_DecoderReady = false;
    uint64_t m_UncompressedSize = 0;
    uint64_t m_Decoded = 0;
    std::vector<uint8_t> m_Output;
};

// A stored body; its expected size comes from the header.
class UncompressedFileStream : public FileStream
{
public:
    void ProcessData(const uint8_t* data, size_t length) override;
    FileStreamKind GetStreamKind() const override { return kFileStreamUncompressedMemory; }
    uint64_t GetExpectedSize() const override { return m_ExpectedSize; }
    uint64_t GetProcessedSize() const override { return m_Processed; }
    void SetExpectedSize(uint64_t size) { m_ExpectedSize = size; }

private:
    uint64_t m_ExpectedSize = 0;
    uint64_t m_Processed = 0;
};

class CompressedFileStreamDiskCache : public CompressedFileStreamMemory
{
public:
    CompressedFileStreamDiskCache(DownloadCache& cache, std::string url, const Hash128& versionHash)
    {
        SetCacheTarget(cache, std::move(url), versionHash);
    }
    FileStreamKind GetStreamKind() const override { return kFileStreamCompressedCache; }
};

class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(DownloadCache& cache, std::string url, const Hash128& versionHash)
    {
        SetCacheTarget(cache, std::move(url), versionHash);
    }
    FileStreamKind GetStreamKind() const override { return kFileStreamUncompressedCache; }
};

// The allocator every LZMA decoder uses: dictionaries above the cap are
// refused, and 8 MiB dictionaries share one buffer that is kept between downloads.
void* AllocateLzmaMemory(size_t size);
void FreeLzmaMemory(void* memory);
