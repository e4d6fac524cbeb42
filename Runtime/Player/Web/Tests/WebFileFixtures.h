/*
 * Builds the input for the web file tests in memory: a file header, a body made of a directory and
 * its members, and the LZMA form of such a body. Bodies come from MakeBody and may then go through
 * Compress. Integers in headers and directories are big-endian, but the size in front of
 * compressed data is little-endian.
 */
#pragma once

// The encoder is compiled as C, so its functions need C linkage to be found from C++.
extern "C"
{
#include <lzma/LzmaEnc.h>
}

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Builders for web files: headers, decoded bodies and LZMA "alone" bodies.
namespace webfixtures
{
typedef std::vector<uint8_t> Bytes;

// Highest byte first: 0x01020304 becomes 01 02 03 04.
inline void PutU32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The terminating zero is what ends a name for the reader, so the text must not contain one
// itself.
inline void PutText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

struct HeaderFields
{
    const char* signature = "OrvexRaw";
    uint32_t version = 2;
    uint32_t levelsBeforeStreaming = 0;
    std::vector<uint32_t> levelEnds;
    // Used only to work out the complete file size; MakeHeader doesn't append a body.
    uint32_t bodySize = 0;
};

// The header, with its size and the complete file size filled in.
inline Bytes MakeHeader(const HeaderFields& fields)
{
    Bytes out;
    PutText(out, fields.signature);
    PutU32(out, fields.version);
    PutText(out, "5.x");
    PutText(out, "build");
    PutU32(out, 7);
    // Both sizes are written as zero and patched at the end, once the length is known. With the
    // default fields the header size sits at 27 and the header is 43 bytes long.
    size_t headerSizeAt = out.size();
    PutU32(out, 0);
    PutU32(out, fields.levelsBeforeStreaming);
    PutU32(out, uint32_t(fields.levelEnds.size()));
    for (uint32_t end : fields.levelEnds)
    {
        PutU32(out, 1);
        PutU32(out, end);
    }
    size_t completeSizeAt = out.size();
    if (fields.version >= 2)
        PutU32(out, 0);
    if (fields.version >= 3)
        PutU32(out, 0xDEADBEEF);
    uint32_t headerSize = uint32_t(out.size());
    for (int i = 0; i < 4; ++i)
        out[headerSizeAt + i] = uint8_t(headerSize >> (24 - 8 * i));
    if (fields.version >= 2)
        for (int i = 0; i < 4; ++i)
            out[completeSizeAt + i] = uint8_t((headerSize + fields.bodySize) >> (24 - 8 * i));
    return out;
}

struct Member
{
    std::string name;
    std::string data;
};

// The directory followed by the members one after the other.
inline Bytes MakeBody(const std::vector<Member>& members)
{
    // Offsets count from the start of the body, so the directory is measured first. For {"a",
    // "xy"} and {"bc", "z"} it takes 4 + 10 + 11 = 25 bytes, and the offsets are 25 and 27.
    size_t directorySize = 4;
    for (const Member& member : members)
        directorySize += member.name.size() + 1 + 8;
    Bytes out;
    PutU32(out, uint32_t(members.size()));
    uint32_t offset = uint32_t(directorySize);
    for (const Member& member : members)
    {
        PutText(out, member.name);
        PutU32(out, offset);
        PutU32(out, uint32_t(member.data.size()));
        offset += uint32_t(member.data.size());
    }
    for (const Member& member : members)
        out.insert(out.end(), member.data.begin(), member.data.end());
    return out;
}

inline void* TestAlloc(void*, size_t size)
{
    return std::malloc(size);
}

inline void TestFree(void*, void* address)
{
    std::free(address);
}

// Properties, the size as 8 little-endian bytes, then the compressed data.
inline Bytes Compress(const Bytes& body, uint32_t dictionarySize = 1 << 20)
{
    ISzAlloc alloc = {&TestAlloc, &TestFree};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = dictionarySize;
    props.level = 5;
    // Leaves room for data that grows when encoded; the surplus is cut off at the end.
    Bytes out(13 + body.size() + body.size() / 2 + 1024);
    SizeT propsSize = LZMA_PROPS_SIZE;
    SizeT destLen = out.size() - 13;
    LzmaEncode(out.data() + 13, &destLen, body.data(), body.size(), &props, out.data(), &propsSize, 0, nullptr, &alloc,
               &alloc);
    // The size follows the five property bytes, lowest byte first.
    for (int i = 0; i < 8; ++i)
        out[5 + i] = uint8_t(uint64_t(body.size()) >> (8 * i));
    out.resize(13 + destLen);
    return out;
}

// Bytes that do not repeat quickly, so that compressed members stay large.
inline std::string Pattern(size_t size, uint32_t seed)
{
    std::string text(size, '\0');
    for (char& c : text)
    {
        // Unsigned arithmetic wraps, so equal seeds give equal text. The top byte is used because
        // the low bits of such a generator repeat soonest.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return text;
}
} // namespace webfixtures
