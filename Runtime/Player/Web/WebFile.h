#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class FileStream;

// Download blocks of a web stream; a header must fit in the first one.
constexpr uint32_t kWebStreamBlockSize = 0x20000;
// Upper bounds for what a downloaded file may ask of us before anything is
// allocated: its collected directory and its LZMA dictionary.
constexpr size_t kMaxWebFileDirectoryBytes = 4u << 20;
constexpr uint32_t kMaxLzmaDictionarySize = 64u << 20;
// A stored member extracted into memory gets its whole size when it is
// opened; a member larger than this (its size comes from the file) grows as
// its bytes arrive instead.
constexpr uint64_t kMaxPresizedMemberBytes = 64u << 20;

struct WebFileHeader
{
    uint32_t streamVersion = 0;
    std::string firstVersion;
    std::string secondVersion;
    uint32_t unnamed = 0;
    uint32_t headerSize = 0;
    uint32_t completeFileSize = 0;
    uint32_t levelsBeforeStreaming = 0;
    // Per level: a value kept as is, and the decoded body size at which the level is complete.
    std::vector<std::pair<uint32_t, uint32_t>> levels;
    bool complete = false;
    bool compressed = false;
};

struct WebFileEntry
{
    std::string name;
    // Set once the member has been written completely.
    std::string fullPath;
    uint64_t start = 0;
    uint64_t end = 0;
};

enum WebFileHeaderResult
{
    kWebFileHeaderComplete = 0,
    kWebFileHeaderNeedsMoreData = 1,
    kWebFileHeaderInvalid = 2,
};

// Reads the header at the start of [begin, end). A caller that gets
// kWebFileHeaderNeedsMoreData calls again later with a longer prefix of the file.
int ParseWebFileHeader(WebFileHeader& header, const uint8_t* begin, const uint8_t* end);

enum WebFileDirectoryResult
{
    kWebFileDirectoryComplete,
    kWebFileDirectoryIncomplete,
    // A member name that is absolute, climbs out of its folder or is empty.
    kWebFileDirectoryInvalid,
};

// Records the directory at the start of the decoded body [begin, begin + length)
// through FileStream::AddFile, replacing an earlier attempt. Unless complete,
// sets the stream's error text.
WebFileDirectoryResult ReadWebFileDirectory(FileStream& stream, const uint8_t* begin, size_t length);

// A new folder under base (which ends with '/') for the members of the
// stream's file, or the empty text when none could be made.
std::string CreateUniqueMemberFolder(FileStream& stream, const std::string& base);
