#include "Runtime/Player/Web/FileStream.h"

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Player/Web/DownloadCache.h"

#include <lzma/LzmaDec.h>

#include <algorithm>
#include <ctime>

struct LzmaDecoderState
{
    CLzmaDec decoder;
};

namespace
{
constexpr size_t kChunkSize = 256 * 1024;
constexpr size_t kLzmaHeaderSize = LZMA_PROPS_SIZE + 8;
constexpr size_t kSharedDictionarySize = 8 * 1024 * 1024;

struct SharedDictionary
{
    Mutex mutex;
    void* buffer = nullptr;
    bool inUse = false;
};

SharedDictionary& GetSharedDictionary()
{
    static SharedDictionary shared;
    return shared;
}

void FreeSharedDictionary(void*)
{
    SharedDictionary& shared = GetSharedDictionary();
    MutexLock lock(shared.mutex);
    // A decoder still uses it; it is left to the end of the process.
    if (shared.inUse)
        return;
    FreeWithLabel(shared.buffer, kMemFile);
    shared.buffer = nullptr;
}

const StartupCleanupRegistration gSharedDictionaryRegistration(nullptr, &FreeSharedDictionary);

void* LzmaAlloc(void*, size_t size)
{
    return AllocateLzmaMemory(size);
}

void LzmaFree(void*, void* memory)
{
    FreeLzmaMemory(memory);
}

ISzAlloc gLzmaAllocator = {&LzmaAlloc, &LzmaFree};

uint64_t ReadLittleEndian64(const uint8_t* data)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | data[i];
    return value;
}
} // namespace

void* AllocateLzmaMemory(size_t size)
{
    if (size == 0 || size > kMaxLzmaDictionarySize)
        return nullptr;
    if (size == kSharedDictionarySize)
    {
        SharedDictionary& shared = GetSharedDictionary();
        MutexLock lock(shared.mutex);
        if (!shared.inUse)
        {
            if (shared.buffer == nullptr)
                shared.buffer = AllocateWithLabel(size, 16, kMemFile);
            shared.inUse = true;
            return shared.buffer;
        }
    }
    return AllocateWithLabel(size, 16, kMemFile);
}

void FreeLzmaMemory(void* memory)
{
    if (memory == nullptr)
        return;
    SharedDictionary& shared = GetSharedDictionary();
    {
        MutexLock lock(shared.mutex);
        if (memory == shared.buffer)
        {
            shared.inUse = false;
            return;
        }
    }
    FreeWithLabel(memory, kMemFile);
}

FileStream::~FileStream()
{
    m_MemberFile.Close();
    m_LockFile.Close();
    if (!m_Destination.empty() && DirectoryExists(m_Destination.c_str()))
        DeletePathRecursive(m_Destination.c_str());
}

void FileStream::AddFile(const std::string& name, uint64_t start, uint64_t end)
{
    m_Directory.push_back(WebFileEntry{name, std::string(), start, end});
}

void FileStream::SetCacheTarget(DownloadCache& cache, std::string url, const Hash128& versionHash)
{
    m_Cache = &cache;
    m_CacheURL = std::move(url);
    m_VersionHash = versionHash;
}

void FileStream::Complete()
{
    if (IsStopped())
        return;
    if (m_ExpectedCRC != 0)
    {
        uint32_t calculated = CRC32Finish(m_CRC);
        if (calculated != m_ExpectedCRC)
        {
            SetError(Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                            m_ExpectedCRC, calculated)
                         .c_str());
            return;
        }
    }
    if (m_Cache != nullptr)
        CommitToCache();
}

void FileStream::Abort()
{
    m_Aborted = true;
}

bool FileStream::CollectDirectory(const uint8_t* data, size_t length)
{
    m_DirectoryBuffer.insert(m_DirectoryBuffer.end(), data, data + length);
    bool hadError = !m_Error.empty();
    WebFileDirectoryResult result = ReadWebFileDirectory(*this, m_DirectoryBuffer.data(), m_DirectoryBuffer.size());
    if (result == kWebFileDirectoryIncomplete)
    {
        // Not an error yet: the rest of the directory is still to come.
        if (!hadError)
            m_Error.clear();
        if (m_DirectoryBuffer.size() > kMaxWebFileDirectoryBytes)
            SetError("Invalid Orvex Web File (Directory too large).");
    }
    if (result != kWebFileDirectoryComplete)
        return false;

    m_DirectoryComplete = true;
    std::vector<uint8_t>().swap(m_DirectoryBuffer);
    m_Written.assign(m_Directory.size(), 0);
    if (!MembersFitBody())
    {
        SetError("Invalid Orvex Web File (Member outside of the data).");
        return false;
    }
    if (!PrepareDestination())
        return false;
    SetFileFlags(m_Destination.c_str(), 1 | 2, 1 | 2);
    m_LockFile.Open(AppendPathName(m_Destination, "__lock").c_str(), kFileWriteMode);
    if (m_ExpectedCRC != 0)
        m_CRC = CRC32Begin();
    return true;
}

bool FileStream::MembersFitBody()
{
    uint64_t size = GetExpectedSize();
    return std::all_of(m_Directory.begin(), m_Directory.end(), [size](const WebFileEntry& e) { return e.end <= size; });
}

bool FileStream::PrepareDestination()
{
    if (m_Cache != nullptr)
        return PrepareCacheDestination();
    GetFileSystem().MountMemoryFileSystem();
    m_Destination = CreateUniqueMemberFolder(*this, "mem:/");
    if (m_Destination.empty())
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

bool FileStream::PrepareCacheDestination()
{
    std::string entry = m_Cache->GetEntryPath(GetCacheEntryName(m_CacheURL, m_VersionHash), false);
    if (DirectoryExists(entry.c_str()) && !DeletePathRecursive(entry.c_str()))
    {
        SetError("Couldn't remove existing cached file.");
        return false;
    }
    m_Destination = m_Cache->NewCacheTempFolder();
    if (!m_Cache->FreeSpace(GetExpectedSize()))
    {
        SetError("Not enough space in cache to write file.");
        return false;
    }
    if (m_Destination.empty() || !DirectoryExists(m_Destination.c_str()))
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

bool FileStream::CommitToCache()
{
    m_Cache->GetEntryPath("", true);
    std::vector<std::string> names;
    for (const WebFileEntry& entry : m_Directory)
        names.push_back(entry.name);
    uint64_t infoSize = WriteCacheEntryInfo(m_Destination, names, int64_t(std::time(nullptr)));
    if (infoSize == 0)
    {
        SetError("Couldn't write cache header file.");
        return false;
    }
    m_TotalWritten += infoSize;
    m_LockFile.Close();
    GetFileSystem().DeletePath(AppendPathName(m_Destination, "__lock").c_str(), false);
    std::string entryFolder = m_Cache->GetEntryPath(GetCacheEntryName(m_CacheURL, m_VersionHash), false);
    if (!MoveIntoCache(m_Destination, entryFolder))
    {
        SetError("Couldn't move cache data into place.");
        return false;
    }
    for (WebFileEntry& entry : m_Directory)
    {
        entry.fullPath = AppendPathName(entryFolder, entry.name);
        SetFileFlags(entry.fullPath.c_str(), 2 | 8, 2 | 8);
    }
    PrintConsole("%s cached to %s\n", m_CacheURL.c_str(), entryFolder.c_str());
    m_Cache->AddEntry(entryFolder, m_TotalWritten);
    return true;
}

void FileStream::WriteMembers(const uint8_t* data, size_t length, uint64_t position)
{
    // After a failure there may be no destination to write to.
    if (IsStopped())
        return;
    if (!m_DirectoryComplete && !CollectDirectory(data, length))
        return;
    uint64_t expected = GetExpectedSize();
    length = position >= expected ? 0 : size_t(std::min<uint64_t>(length, expected - position));

    // Only one member file is open at a time; members that overlap the open
    // one wait for another pass, which is worth making only after a member closed.
    bool skipped = true;
    bool closed = true;
    while (skipped && closed)
    {
        skipped = closed = false;
        for (size_t i = 0; i < m_Directory.size(); ++i)
        {
            WebFileEntry& entry = m_Directory[i];
            bool overlaps = entry.start <= position + length && position < entry.end;
            // A member is done once its full path is set: an empty one has
            // nothing to write yet still has to be created.
            if (!overlaps || !entry.fullPath.empty())
                continue;
            if (!m_OpenMember.empty() && m_OpenMember != entry.name)
            {
                skipped = true;
                continue;
            }
            closed |= WriteMember(entry, data, length, position);
        }
    }
}

bool FileStream::WriteMember(WebFileEntry& entry, const uint8_t* data, size_t length, uint64_t position)
{
    size_t index = size_t(&entry - m_Directory.data());
    uint64_t size = entry.end - entry.start;
    uint64_t memberOffset = position > entry.start ? position - entry.start : 0;
    uint64_t chunkOffset = entry.start > position ? entry.start - position : 0;
    uint64_t count = std::min(size - memberOffset, length - chunkOffset);
    if (memberOffset != m_Written[index])
    {
        // An earlier chunk went to an overlapping member while this one waited.
        SetError("Invalid Orvex Web File (Overlapping members).");
        return false;
    }
    std::string path = AppendPathName(m_Destination, entry.name);
    if (m_OpenMember.empty())
    {
        GetFileSystem().CreateDirectoryRecursive(ParentPathName(path).c_str());
        // A stored body extracted into memory gives each member its whole size
        // at once, so that its writes never grow the buffer.
        if (GetStreamKind() == kFileStreamUncompressedMemory && size <= kMaxPresizedMemberBytes &&
            !GetFileSystem().GetMemoryFileSystem().SetFileData(path.c_str(), nullptr, size, false))
        {
            SetError("Couldn't create cache file in memory!");
            return false;
        }
        if (!m_MemberFile.Open(path.c_str(), kFileWriteMode))
        {
            SetError("Couldn't open the cache file!");
            return false;
        }
        m_OpenMember = entry.name;
    }
    if (count != 0 && !m_MemberFile.WriteAt(memberOffset, data + chunkOffset, count))
    {
        SetError("Couldn't write to the cache file!");
        return false;
    }
    m_Written[index] += count;
    m_TotalWritten += count;
    if (m_ExpectedCRC != 0)
        m_CRC = CRC32Update(m_CRC, data + chunkOffset, count);
    if (memberOffset + count != size)
        return false;
    m_MemberFile.Close();
    m_OpenMember.clear();
    entry.fullPath = path;
    return true;
}

CompressedFileStreamMemory::CompressedFileStreamMemory() : m_Decoder(std::make_unique<LzmaDecoderState>())
{
    LzmaDec_Construct(&m_Decoder->decoder);
}

CompressedFileStreamMemory::~CompressedFileStreamMemory()
{
    FreeDecoder();
}

void CompressedFileStreamMemory::FreeDecoder()
{
    if (m_DecoderReady)
        LzmaDec_Free(&m_Decoder->decoder, &gLzmaAllocator);
    m_DecoderReady = false;
    std::vector<uint8_t>().swap(m_Output);
}

void CompressedFileStreamMemory::ProcessData(const uint8_t* data, size_t length)
{
    if (IsStopped())
        return;
    if (!m_DecoderReady)
    {
        if (length < kLzmaHeaderSize)
        {
            SetError(Format("Invalid Orvex Web File (LZMA header to short, got %d, needed %d).", int(length),
                            int(kLzmaHeaderSize))
                         .c_str());
            return;
        }
        m_UncompressedSize = ReadLittleEndian64(data + LZMA_PROPS_SIZE);
        // A dictionary larger than the whole body is never used past its end,
        // so it is sized to the body (the decoder's minimum is 4 KiB).
        uint8_t props[LZMA_PROPS_SIZE];
        std::copy(data, data + LZMA_PROPS_SIZE, props);
        uint32_t dictionary =
            uint32_t(props[1]) | uint32_t(props[2]) << 8 | uint32_t(props[3]) << 16 | uint32_t(props[4]) << 24;
        dictionary = uint32_t(std::min<uint64_t>(dictionary, std::max<uint64_t>(m_UncompressedSize, 4096)));
        for (int i = 0; i < 4; ++i)
            props[1 + i] = uint8_t(dictionary >> (8 * i));
        SRes result = LzmaDec_Allocate(&m_Decoder->decoder, props, LZMA_PROPS_SIZE, &gLzmaAllocator);
        if (result != SZ_OK)
        {
            SetError(Format("Invalid Orvex Web File (Couldn't Decode LZMA Header, Error %d, props: "
                            "%02x%02x%02x%02x%02x)",
                            result, data[0], data[1], data[2], data[3], data[4])
                         .c_str());
            return;
        }
        LzmaDec_Init(&m_Decoder->decoder);
        m_Output.resize(kChunkSize);
        m_DecoderReady = true;
        data += kLzmaHeaderSize;
        length -= kLzmaHeaderSize;
    }

    while (m_Decoded < m_UncompressedSize)
    {
        uint64_t remaining = m_UncompressedSize - m_Decoded;
        SizeT produced = SizeT(std::min<uint64_t>(remaining, kChunkSize));
        ELzmaFinishMode finish = produced == remaining ? LZMA_FINISH_END : LZMA_FINISH_ANY;
        SizeT consumed = length;
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(&m_Decoder->decoder, m_Output.data(), &produced, data, &consumed, finish, &status) !=
            SZ_OK)
        {
            SetError("Invalid Orvex Web File (Decompression Failure).");
            return;
        }
        data += consumed;
        length -= consumed;
        // The decoder keeps a partial input sequence itself; it needs more bytes.
        if (produced == 0)
            return;
        WriteMembers(m_Output.data(), produced, m_Decoded);
        m_Decoded += produced;
    }
}

void CompressedFileStreamMemory::Complete()
{
    FileStream::Complete();
    FreeDecoder();
}

void CompressedFileStreamMemory::Abort()
{
    FileStream::Abort();
    FreeDecoder();
}

void UncompressedFileStream::ProcessData(const uint8_t* data, size_t length)
{
    if (IsAborted())
        return;
    if (m_Processed > m_ExpectedSize)
    {
        ErrorString(Format("Processing more than expected, %d < %d", int(m_Processed), int(m_ExpectedSize)).c_str());
        return;
    }
    while (length != 0)
    {
        size_t chunk = std::min(length, kChunkSize);
        WriteMembers(data, chunk, m_Processed);
        m_Processed += chunk;
        data += chunk;
        length -= chunk;
    }
}
