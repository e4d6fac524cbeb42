#pragma once

#include "Runtime/Core/Streams/CommandStreamBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// How device commands are framed in a CommandStreamBuffer. Every value takes
// its size rounded up to 4 bytes (a bool takes a 4-byte cell of which only
// the first byte means anything). Values whose type needs 8-byte alignment
// (pointers, 64-bit sizes, records holding either) start at the next
// multiple of 8, the skipped bytes left unwritten; all others start where the
// position stands, however long they are. A value never straddles the end of
// a ring: the stream moves it to offset 0, and the reader, asking for the
// same size, looks for it there. Writer and reader therefore must ask for the
// same sizes in the same order: a reader that misreads one value loses the
// rest of the stream.

// Bulk data streamed through the ring goes in chunks of this size.
constexpr size_t kCommandStreamChunkSize = 4096;
// A count that precedes the bytes of a chunk-streamed block.
constexpr size_t kCommandStreamAlignment = 4;

constexpr size_t CommandValueAlignment(size_t naturalAlignment)
{
    return naturalAlignment >= 8 ? 8 : 4;
}

constexpr size_t CommandValueSize(size_t size)
{
    return (size + 3) & ~size_t(3);
}

// The largest fixed-size value a command holds.
constexpr size_t kMaxCommandValueSize = 256;

template<class T>
constexpr bool kIsCommandValue = std::is_trivially_copyable_v<T> && alignof(T) <= 8;

inline void WriteCommandBytes(CommandStreamBuffer& stream, const void* data, size_t size, size_t alignment)
{
    void* slot = stream.GetWriteDataPointer(CommandValueSize(size), alignment);
    if (slot != nullptr && size != 0)
        std::memcpy(slot, data, size);
}

template<class T>
void WriteCommandValue(CommandStreamBuffer& stream, const T& value)
{
    static_assert(kIsCommandValue<T>);
    WriteCommandBytes(stream, &value, sizeof(T), CommandValueAlignment(alignof(T)));
}

inline void WriteCommand(CommandStreamBuffer& stream, GfxCommand command)
{
    WriteCommandValue(stream, int32_t(command));
}

// The elements back to back as one block, so that the reader can use them in
// place; the count goes first, written by the caller as its command says.
template<class T>
void WriteCommandArray(CommandStreamBuffer& stream, const T* items, size_t count)
{
    static_assert(kIsCommandValue<T>);
    if (count != 0)
        WriteCommandBytes(stream, items, sizeof(T) * count, CommandValueAlignment(alignof(T)));
}

// The length plus one, then the text with its NUL; null writes "".
void WriteCommandName(CommandStreamBuffer& stream, const char* name);

// Bulk data: by pointer when the caller keeps it alive until the command has
// been performed; streamed in chunks when it is more than half a ring (it
// could not be copied into the ring whole); otherwise copied in, with
// everything before it published first so that the reader can make room.
void WriteCommandData(CommandStreamBuffer& stream, const void* data, size_t size, bool byPointer);

// A block cut into chunks that are published one by one, so that the reader
// consumes it while it is written; always copied, whatever its size.
void WriteCommandStreamedData(CommandStreamBuffer& stream, const void* data, size_t size);

// Reading. A stream that ends early (a display list cut short) reads zeroes.
// At most kMaxCommandValueSize bytes.
const void* ReadCommandBytes(CommandStreamBuffer& stream, size_t size, size_t alignment);

template<class T>
T ReadCommandValue(CommandStreamBuffer& stream)
{
    static_assert(kIsCommandValue<T> && sizeof(T) <= kMaxCommandValueSize);
    T value;
    std::memcpy(&value, ReadCommandBytes(stream, sizeof(T), CommandValueAlignment(alignof(T))), sizeof(T));
    return value;
}

// The elements in place, valid until the reader releases its position; null
// for a count of 0 or when the stream ends first.
template<class T>
const T* ReadCommandArray(CommandStreamBuffer& stream, size_t count)
{
    static_assert(kIsCommandValue<T>);
    if (count == 0)
        return nullptr;
    return static_cast<const T*>(
        stream.GetReadDataPointer(CommandValueSize(sizeof(T) * count), CommandValueAlignment(alignof(T))));
}

// In place, like an array; "" when the stream ends first.
const char* ReadCommandName(CommandStreamBuffer& stream);

// A chunk-streamed block into the destination; null skips it.
void ReadCommandStreamedData(CommandStreamBuffer& stream, void* destination, size_t size);
