// Reads arbitrary bytes as a downloaded web file: the header, the directory
// at the start of the bytes, and the body behind the header through the
// matching file stream, fed in two chunks split where the first byte says.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Player/Web/FileStream.h"
#include "Runtime/Player/Web/WebFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntimeWithMemoryFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        UncompressedFileStream directory;
        ReadWebFileDirectory(directory, data, size);
    }

    WebFileHeader header;
    if (ParseWebFileHeader(header, data, data + size) != kWebFileHeaderComplete)
        return 0;
    const uint8_t* body = data + header.headerSize;
    size_t bodySize = size - header.headerSize;
    size_t split = bodySize == 0 ? 0 : data[0] % bodySize;
    std::unique_ptr<FileStream> stream;
    if (header.compressed)
    {
        stream = std::make_unique<CompressedFileStreamMemory>();
    }
    else
    {
        auto stored = std::make_unique<UncompressedFileStream>();
        stored->SetExpectedSize(uint32_t(header.completeFileSize - header.headerSize));
        stream = std::move(stored);
    }
    stream->SetExpectedCRC(header.unnamed);
    stream->ProcessData(body, split);
    stream->ProcessData(body + split, bodySize - split);
    stream->Complete();
    return 0;
}
