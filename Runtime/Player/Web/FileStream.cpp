#include "Runtime/Player/Web/FileStream.h"

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Player/Web/DownloadCache.h"

#include <lzma/LzmaDec.h>

#include <algorithm>
#include <cstring>
#include <ctime>

struct LzmaDecoderState
{
    CLzmaDec decoder;
};

namespace
{
// Decoded and stored bodies are handled in chunks of this size.
constexpr size_t kChunkSize = 256 * 1024;
// What a stored body's directory buffer holds before it first grows.
constexpr size_t kDirectoryReserve = 1024;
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
    // The sizes follow from the file's properties: past the cap the request
    // is refused and the decoder reports the header as invalid. An empty
    // request has no block to hand out.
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

void* FileStream::operator new(size_t size)
{
    return AllocateRequired(size, int(alignof(FileStream)), kMemFile);
}

void FileStream::operator delete(void* storage)
{
    FreeWithLabel(storage, kMemFile);
}

void FileStream::RecordFile(const std::string& name, uint64_t start, uint64_t end)
{
    m_Directory.push_back(WebFileEntry{name, std::string(), start, end});
}

void FileStream::Abort()
{
    m_Aborted = true;
}

void FileStream::SetFullPath(WebFileEntry& entry, std::string path)
{
    MutexLock lock(m_DirectoryMutex);
    entry.fullPath = std::move(path);
}

void FileStream::Complete()
{
    if (!IsStopped() && CheckCRC())
        Commit();
}

bool FileStream::CheckCRC()
{
    if (m_ExpectedCRC == 0)
        return true;
    uint32_t calculated = CRC32Finish(m_CRC);
    if (calculated == m_ExpectedCRC)
        return true;
    SetError(Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                    m_ExpectedCRC, calculated)
                 .c_str());
    return false;
}

void FileStream::DeleteUncommitted(MemberExtraction& members)
{
    if (members.destination.empty() || !DirectoryExists(members.destination.c_str()))
        return;
    members.memberFile.Close();
    members.lockFile.Close();
    FileSystem& files = GetFileSystem();
    files.DeletePath(AppendPathName(members.destination, "__lock").c_str(), false);
    for (const WebFileEntry& entry : m_Directory)
        if (!entry.fullPath.empty())
            files.DeletePath(entry.fullPath.c_str(), false);
    DeletePathRecursive(members.destination.c_str());
}

bool FileStream::CollectDirectory(MemberExtraction& members, const uint8_t* data, size_t length)
{
    dynamic_array<uint8_t>& buffer = members.directoryBuffer;
    size_t collected = buffer.size();
    if (collected + length > buffer.capacity())
        buffer.reserve(std::max(collected + length, 2 * buffer.capacity()));
    buffer.resize(collected + length);
    std::memcpy(buffer.data() + collected, data, length);
    bool hadError = !m_Error.empty();
    WebFileDirectoryResult result = ReadWebFileDirectory(*this, buffer.data(), buffer.size());
    if (result == kWebFileDirectoryIncomplete)
    {
        // Not an error yet: the rest of the directory is still to come.
        if (!hadError)
            m_Error.clear();
        // Each chunk reads the whole buffer again, so a directory that never
        // ends (a count far beyond its entries) would keep every decoded byte
        // and take ever longer; it is refused past a bound instead.
        if (buffer.size() > kMaxWebFileDirectoryBytes)
            SetError("Invalid Orvex Web File (Directory too large).");
    }
    // An invalid directory (a member name that leaves the destination) keeps
    // its error text: no later chunk can make it valid.
    if (result != kWebFileDirectoryComplete)
        return false;

    members.directoryComplete = true;
    dynamic_array<uint8_t>(kMemFile).swap(buffer);
    members.written.resize(m_Directory.size(), 0);
    // A member that ends past the body can never be complete, and the
    // download would count as complete without it.
    if (!MembersFitBody())
    {
        SetError("Invalid Orvex Web File (Member outside of the data).");
        return false;
    }
    return true;
}

bool FileStream::MembersFitBody()
{
    uint64_t size = GetExpectedSize();
    return std::all_of(m_Directory.begin(), m_Directory.end(), [size](const WebFileEntry& e) { return e.end <= size; });
}

bool FileStream::StartMembers(MemberExtraction& members, const uint8_t* data, size_t length)
{
    // After a failure there may be no destination to write to.
    if (IsStopped())
        return false;
    if (members.directoryComplete)
        return true;
    if (!CollectDirectory(members, data, length) || !PrepareDestination())
        return false;
    OpenDestination(members);
    return true;
}

void FileStream::OpenDestination(MemberExtraction& members)
{
    const uint32_t flags = kFileFlagDontBackup | kFileFlagHidden;
    SetFileFlags(members.destination.c_str(), flags, flags);
    members.lockFile.Open(AppendPathName(members.destination, "__lock").c_str(), kFileWriteMode);
    if (m_ExpectedCRC != 0)
        m_CRC = CRC32Begin();
}

bool FileStream::PrepareMemoryDestination(MemberExtraction& members)
{
    members.destination = CreateUniqueMemberFolder(*this, "mem:/");
    if (members.destination.empty())
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

bool FileStream::PrepareCacheDestination(MemberExtraction& members, const CacheTarget& target)
{
    std::string entry = target.cache.GetEntryPath(GetCacheEntryName(target.url, target.versionHash), false);
    if (DirectoryExists(entry.c_str()) && !DeletePathRecursive(entry.c_str()))
    {
        SetError("Couldn't remove existing cached file.");
        return false;
    }
    members.destination = target.cache.NewCacheTempFolder();
    // FreeSpace compares the free bytes below the limit with the need under
    // the cache's lock before it deletes anything.
    if (!target.cache.FreeSpace(GetExpectedSize()))
    {
        SetError("Not enough space in cache to write file.");
        return false;
    }
    // An empty path, which no folder could be made for, would name the
    // working folder.
    const char* destination = members.destination.c_str();
    if (members.destination.empty() || (!DirectoryExists(destination) && !CreateDirectory(destination)))
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

bool FileStream::CommitToCache(MemberExtraction& members, const CacheTarget& target)
{
    target.cache.GetEntryPath("", true);
    std::vector<std::string> names;
    for (const WebFileEntry& entry : m_Directory)
        names.push_back(entry.name);
    uint64_t infoSize = WriteCacheEntryInfo(members.destination, names, int64_t(std::time(nullptr)));
    if (infoSize == 0)
    {
        SetError("Couldn't write cache header file.");
        return false;
    }
    members.totalWritten += infoSize;
    members.lockFile.Close();
    GetFileSystem().DeletePath(AppendPathName(members.destination, "__lock").c_str(), false);
    std::string entryFolder = target.cache.GetEntryPath(GetCacheEntryName(target.url, target.versionHash), false);
    if (!MoveIntoCache(members.destination, entryFolder))
    {
        SetError("Couldn't move cache data into place.");
        return false;
    }
    for (WebFileEntry& entry : m_Directory)
    {
        // The members moved with their folder: the full paths the stream's
        // owner registers must name them where they now are.
        SetFullPath(entry, AppendPathName(entryFolder, entry.name));
        GetLocalFileSystemHost().SetExcludedFromBackup(entry.fullPath.c_str(), true);
    }
    PrintConsole("%s cached to %s\n", target.url.c_str(), entryFolder.c_str());
    target.cache.AddEntry(entryFolder, members.totalWritten);
    return true;
}

void FileStream::WriteMembers(MemberExtraction& members, const uint8_t* data, size_t length, uint64_t position,
                              UncompressedFileStream* memoryFiles)
{
    // Only one member file is open at a time; members that overlap the open
    // one wait for another pass, which is worth making only after a member closed.
    bool skipped = true;
    bool closed = true;
    while (skipped && closed)
    {
        skipped = closed = false;
        for (WebFileEntry& entry : m_Directory)
        {
            bool overlaps = entry.start <= position + length && position < entry.end;
            // A member is done once its full path is set: an empty one has
            // nothing to write yet still has to be created.
            if (!overlaps || !entry.fullPath.empty())
                continue;
            if (!members.openMember.empty() && members.openMember != entry.name)
            {
                skipped = true;
                continue;
            }
            closed |= WriteMember(members, entry, data, length, position, memoryFiles);
        }
    }
}

bool FileStream::WriteMember(MemberExtraction& members, WebFileEntry& entry, const uint8_t* data, size_t length,
                             uint64_t position, UncompressedFileStream* memoryFiles)
{
    size_t index = size_t(&entry - m_Directory.data());
    uint64_t size = entry.end - entry.start;
    uint64_t memberOffset = position > entry.start ? position - entry.start : 0;
    uint64_t chunkOffset = entry.start > position ? entry.start - position : 0;
    uint64_t count = std::min(size - memberOffset, length - chunkOffset);
    if (memberOffset != members.written[index])
    {
        // An earlier chunk went to an overlapping member while this one waited.
        SetError("Invalid Orvex Web File (Overlapping members).");
        return false;
    }
    std::string path = AppendPathName(members.destination, entry.name);
    if (members.openMember.empty())
    {
        GetFileSystem().CreateDirectoryRecursive(ParentPathName(path).c_str());
        if (memoryFiles != nullptr && !memoryFiles->CreateMemoryFile(path, size))
        {
            SetError("Couldn't create cache file in memory!");
            return false;
        }
        if (!members.memberFile.Open(path.c_str(), kFileWriteMode))
        {
            SetError("Couldn't open the cache file!");
            return false;
        }
        members.openMember = entry.name;
    }
    if (count != 0 && !members.memberFile.WriteAt(memberOffset, data + chunkOffset, count))
    {
        SetError("Couldn't write to the cache file!");
        return false;
    }
    members.written[index] += count;
    members.totalWritten += count;
    if (m_ExpectedCRC != 0)
        m_CRC = CRC32Update(m_CRC, data + chunkOffset, count);
    if (memberOffset + count != size)
        return false;
    members.memberFile.Close();
    members.openMember.clear();
    SetFullPath(entry, std::move(path));
    return true;
}

CompressedFileStream::CompressedFileStream() : m_Decoder(NewWithLabel<LzmaDecoderState>(kMemFile))
{
    LzmaDec_Construct(&m_Decoder->decoder);
}

CompressedFileStream::~CompressedFileStream()
{
    FreeDecoder();
    DeleteWithLabel(m_Decoder, kMemFile);
}

void CompressedFileStream::FreeDecoder()
{
    if (m_DecoderReady)
        LzmaDec_Free(&m_Decoder->decoder, &gLzmaAllocator);
    m_DecoderReady = false;
    dynamic_array<uint8_t>(kMemFile).swap(m_Output);
}

void CompressedFileStream::ProcessData(const uint8_t* data, size_t length)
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
        // so it is sized to the body (the decoder's minimum is 4 KiB): a small
        // file cannot ask for a large allocation.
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
        WriteDecompressed(produced);
        m_Decoded += produced;
    }
}

void CompressedFileStream::Complete()
{
    FileStream::Complete();
    FreeDecoder();
}

void CompressedFileStream::Abort()
{
    FileStream::Abort();
    FreeDecoder();
}

CompressedFileStreamMemory::~CompressedFileStreamMemory()
{
    DeleteUncommitted(m_Members);
}

bool CompressedFileStreamMemory::PrepareDestination()
{
    GetFileSystem().MountMemoryFileSystem();
    return PrepareMemoryDestination(m_Members);
}

void CompressedFileStreamMemory::WriteDecompressed(size_t count)
{
    const uint8_t* data = GetOutput();
    if (!StartMembers(m_Members, data, count))
        return;
    uint64_t position = GetDecodedCount();
    uint64_t size = GetExpectedSize();
    size_t length = position >= size ? 0 : size_t(std::min<uint64_t>(count, size - position));
    WriteMembers(m_Members, data, length, position, nullptr);
}

UncompressedFileStream::UncompressedFileStream() : m_Members(kDirectoryReserve) {}

UncompressedFileStream::~UncompressedFileStream()
{
    DeleteUncommitted(m_Members);
}

void UncompressedFileStream::ProcessData(const uint8_t* data, size_t length)
{
    if (IsAborted())
        return;
    if (m_Staging.empty())
        m_Staging.resize(kChunkSize);
    if (m_Processed > m_ExpectedSize)
    {
        ErrorString(Format("Processing more than expected, %d < %d", int(m_Processed), int(m_ExpectedSize)).c_str());
        return;
    }
    while (length != 0)
    {
        size_t chunk = std::min(length, kChunkSize);
        std::memcpy(m_Staging.data(), data, chunk);
        WriteData(m_Staging.data(), chunk);
        m_Processed += chunk;
        data += chunk;
        length -= chunk;
    }
}

bool UncompressedFileStream::PrepareDestination()
{
    m_MemoryFileSystem = &GetFileSystem().MountMemoryFileSystem();
    return PrepareMemoryDestination(m_Members);
}

void UncompressedFileStream::WriteData(const uint8_t* data, size_t length)
{
    if (!StartMembers(m_Members, data, length))
        return;
    bool inMemory = GetStreamKind() == kFileStreamUncompressedMemory;
    WriteMembers(m_Members, data, length, m_Processed, inMemory ? this : nullptr);
}

bool UncompressedFileStream::CreateMemoryFile(const std::string& path, uint64_t size)
{
    // The size comes from the file: a member larger than the cap grows as
    // its bytes arrive instead of being given its size at once.
    if (size > kMaxPresizedMemberBytes)
        return true;
    return m_MemoryFileSystem->SetFileData(path.c_str(), nullptr, size, false);
}
