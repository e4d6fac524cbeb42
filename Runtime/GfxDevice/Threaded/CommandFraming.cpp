/*
 * Implements the variable-length part of the command framing: names, bulk data and raw blocks.
 * Small data is copied through the stream's slots, while large blocks use its chunked calls, with
 * the same alignment and chunk size on both sides. The functions that return a pointer fall back
 * to zeroes or an empty text, so their callers never receive null.
 */
#include "Runtime/GfxDevice/Threaded/CommandFraming.h"

#include <algorithm>

namespace
{
// What a failed read answers.
alignas(16) const uint8_t kZeroValue[kMaxCommandValueSize] = {};
} // namespace

void WriteCommandName(CommandStreamBuffer& stream, const char* name)
{
    const char* text = name != nullptr ? name : "";
    // The NUL is counted: "abc" is framed as size 4, and null as size 1.
    const size_t size = std::strlen(text) + 1;
    WriteCommandValue(stream, int32_t(size));
    WriteCommandBytes(stream, text, size, kCommandStreamAlignment);
}

void WriteCommandData(CommandStreamBuffer& stream, const void* data, size_t size, bool byPointer)
{
    if (byPointer)
    {
        WriteCommandValue(stream, data);
        return;
    }
    // Half of an 8 MiB ring is 4 MiB, so a larger block is chunked there; other modes copy it
    // inline.
    if (stream.GetMode() == CommandStreamBuffer::kModeRing && size > stream.GetCurrentSize() / 2)
    {
        WriteCommandStreamedData(stream, data, size);
        return;
    }
    stream.WriteSubmitData();
    WriteCommandBytes(stream, data, size, kCommandStreamAlignment);
    stream.WriteSubmitData();
}

void WriteCommandStreamedData(CommandStreamBuffer& stream, const void* data, size_t size)
{
    stream.WriteStreamingData(data, size, kCommandStreamAlignment, kCommandStreamChunkSize);
}

const void* ReadCommandBytes(CommandStreamBuffer& stream, size_t size, size_t alignment)
{
    const void* data = stream.GetReadDataPointer(CommandValueSize(size), alignment);
    return data != nullptr ? data : kZeroValue;
}

const char* ReadCommandName(CommandStreamBuffer& stream)
{
    const int32_t size = ReadCommandValue<int32_t>(stream);
    // A failed read of the size yields 0, which must not reach text[size - 1].
    if (size <= 0)
        return "";
    const auto* text = static_cast<const char*>(stream.GetReadDataPointer(CommandValueSize(size_t(size)), 4));
    // The writer always ends the text with its NUL; a cut stream gives "".
    return text != nullptr && text[size - 1] == '\0' ? text : "";
}

void ReadCommandStreamedData(CommandStreamBuffer& stream, void* destination, size_t size)
{
    stream.ReadStreamingData(destination, size, kCommandStreamAlignment, kCommandStreamChunkSize);
}
