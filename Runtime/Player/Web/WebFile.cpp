/*
 * Reads the two tables of a web file, the header before the body and the directory at the body's
 * start, and makes the folder its members are extracted to. Both tables go through one
 * bounds-checked reader, so a cut range ends in a result code and not in a read past the end. Each
 * call parses from the first byte and keeps no position for the next. The folder is named after
 * the first directory entry, so the directory must be read before it is made.
 */
#include "Runtime/Player/Web/WebFile.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/Web/FileStream.h"

#include <cstring>

namespace
{
// Big-endian fields and NUL-terminated texts over a byte range; every read
// fails instead of passing the end.
class ByteReader
{
public:
    ByteReader(const uint8_t* begin, const uint8_t* end) : m_Position(begin), m_End(end) {}

    bool ReadU32(uint32_t& value)
    {
        if (m_End - m_Position < 4)
            return false;
        // Widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit an
        // int. The bytes 00 02 00 00 read as 131072.
        value = uint32_t(m_Position[0]) << 24 | uint32_t(m_Position[1]) << 16 | uint32_t(m_Position[2]) << 8 |
                uint32_t(m_Position[3]);
        m_Position += 4;
        return true;
    }

    bool ReadText(std::string& text)
    {
        // An empty range may come as two null pointers, which memchr must not see.
        if (m_Position == m_End)
            return false;
        const void* nul = std::memchr(m_Position, 0, size_t(m_End - m_Position));
        if (nul == nullptr)
            return false;
        text.assign(reinterpret_cast<const char*>(m_Position), static_cast<const uint8_t*>(nul) - m_Position);
        m_Position = static_cast<const uint8_t*>(nul) + 1;
        return true;
    }

    size_t Remaining() const { return size_t(m_End - m_Position); }

private:
    const uint8_t* m_Position;
    const uint8_t* m_End;
};

// A member name must stay inside the folder it is extracted to.
bool IsSafeMemberName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    // Depth counts the folders entered so far: a/../b goes 1, 0, 1 and passes, a/../../x reaches
    // -1 and is refused. Both kinds of slash separate, and the name must end below the folder
    // itself, so a/.. is refused at depth 0.
    int depth = 0;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t stop = name.find_first_of("/\\", start);
        if (stop == std::string::npos)
            stop = name.size();
        std::string_view component(name.data() + start, stop - start);
        if (component == "..")
        {
            if (--depth < 0)
                return false;
        }
        else if (!component.empty() && component != ".")
        {
            ++depth;
        }
        start = stop + 1;
    }
    return depth > 0;
}

bool IsFreePath(const std::string& path)
{
    return !FileExists(path.c_str()) && !DirectoryExists(path.c_str());
}
} // namespace

int ParseWebFileHeader(WebFileHeader& header, const uint8_t* begin, const uint8_t* end)
{
    ByteReader reader(begin, end);
    std::string signature;
    if (!reader.ReadText(signature))
        return kWebFileHeaderNeedsMoreData;
    if (signature != "OrvexWeb" && signature != "OrvexRaw")
        return kWebFileHeaderInvalid;
    header.compressed = signature == "OrvexWeb";

    if (!reader.ReadU32(header.streamVersion) || !reader.ReadText(header.firstVersion) ||
        !reader.ReadText(header.secondVersion) || !reader.ReadU32(header.unnamed) || !reader.ReadU32(header.headerSize))
        return kWebFileHeaderNeedsMoreData;
    // The stream skips headerSize bytes of the same range afterwards, so a size beyond the range
    // must not count as complete.
    if (header.headerSize > size_t(end - begin))
        return kWebFileHeaderNeedsMoreData;

    uint32_t levelCount = 0;
    if (!reader.ReadU32(header.levelsBeforeStreaming) || !reader.ReadU32(levelCount))
        return kWebFileHeaderNeedsMoreData;
    if (header.levelsBeforeStreaming > levelCount)
        return kWebFileHeaderInvalid;
    // The table is sized only once all its pairs are in the range: a count
    // read from the file allocates nothing the bytes do not back.
    if (uint64_t(levelCount) * 8 > reader.Remaining())
        return kWebFileHeaderNeedsMoreData;
    // The product above is 64 bits wide: a count of 0x20000000 times 8 would be 0 in 32 bits and
    // pass.
    header.levels.resize(levelCount);
    for (auto& level : header.levels)
        if (!reader.ReadU32(level.first) || !reader.ReadU32(level.second))
            return kWebFileHeaderNeedsMoreData;

    header.completeFileSize = 0;
    if (header.streamVersion >= 2 && !reader.ReadU32(header.completeFileSize))
        return kWebFileHeaderNeedsMoreData;
    uint32_t skipped = 0;
    if (header.streamVersion >= 3 && !reader.ReadU32(skipped))
        return kWebFileHeaderNeedsMoreData;
    header.complete = true;
    return kWebFileHeaderComplete;
}

WebFileDirectoryResult ReadWebFileDirectory(FileStream& stream, const uint8_t* begin, size_t length)
{
    MutexLock lock(stream.GetDirectoryMutex());
    // Each attempt starts with an empty list, as an incomplete one leaves behind the entries it
    // got through.
    stream.ClearFiles();
    ByteReader reader(begin, begin + length);
    uint32_t count = 0;
    bool complete = reader.ReadU32(count);
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        std::string name;
        uint32_t offset = 0;
        uint32_t size = 0;
        complete = reader.ReadText(name) && reader.ReadU32(offset) && reader.ReadU32(size);
        if (!complete)
            break;
        if (!IsSafeMemberName(name))
        {
            stream.SetError("Invalid Orvex Web File (Bad member name).");
            return kWebFileDirectoryInvalid;
        }
        // The name is checked in its raw form and stored normalised. The end is summed in 64 bits,
        // so offset 0xFFFFFFFF with size 2 gives 0x100000001 and does not wrap.
        stream.AddFile(NormalizePathName(name), offset, uint64_t(offset) + size);
    }
    if (complete)
        return kWebFileDirectoryComplete;
    stream.SetError("Invalid Orvex Web File (Can't read Directory).");
    return kWebFileDirectoryIncomplete;
}

std::string CreateUniqueMemberFolder(FileStream& stream, const std::string& base)
{
    std::string firstName;
    {
        // The name is copied out so that the mutex is free during the file system calls below.
        MutexLock lock(stream.GetDirectoryMutex());
        if (!stream.GetDirectory().empty())
            firstName = GetLastPathNameComponent(stream.GetDirectory().front().name);
    }
    // The marker may stand anywhere in the name. An empty directory leaves an empty name, which
    // matches no marker and goes on to the numbers.
    for (const char* marker : {"CAB-", "BuildPlayer-", "CustomAssetBundle-"})
    {
        if (firstName.find(marker) == std::string::npos)
            continue;
        std::string candidate = base + firstName;
        if (IsFreePath(candidate) && GetFileSystem().CreateDirectoryRecursive(candidate.c_str()))
            return candidate;
        break;
    }
    for (int number = 1; number <= 9999; ++number)
    {
        std::string candidate = base + "OrvexWebStream-" + std::to_string(number);
        // The first free number decides: if its folder cannot be created the result is empty, and
        // higher numbers are not tried.
        if (IsFreePath(candidate))
            return GetFileSystem().CreateDirectoryRecursive(candidate.c_str()) ? candidate : std::string();
    }
    return std::string();
}
