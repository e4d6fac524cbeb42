#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <vector>

// A value holding one object reference, to see how references are written and read.
struct ReferenceHolder
{
    PPtr<Object> m_Reference;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Reference, "m_Reference");
    }
};

// The bytes that `write` puts through a binary writer, in one buffer.
template<class WriteFunction>
std::vector<uint8_t> CollectWrittenBytes(uint32_t flags, WriteFunction write)
{
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(flags, cache);
    write(writer);
    writer.End();
    std::vector<uint8_t> bytes(cache.TotalLength());
    MemoryCacherReadBlocks reader(cache.Blocks(), cache.TotalLength(), cache.BlockSize());
    ReadCacherRange(reader, bytes.data(), 0, bytes.size());
    return bytes;
}

// The bytes a value's Serialize writes.
template<class T>
std::vector<uint8_t> WriteToBytes(T& value, uint32_t flags = 0)
{
    return CollectWrittenBytes(flags, [&](BinaryObjectWriter& writer) { value.Serialize(writer); });
}

// The bytes an object's serialization entry point writes.
inline std::vector<uint8_t> WriteObjectToBytes(Object& object, uint32_t flags = 0)
{
    return CollectWrittenBytes(flags, [&](BinaryObjectWriter& writer) { object.VirtualSerialize(writer); });
}

// Reads an object from bytes in one block through its entry point for the
// given reader, under the object's own label; returns where the reader ended.
template<class Reader = BinaryObjectReader>
size_t ReadObjectFromBytes(const std::vector<uint8_t>& bytes, Object& object, uint32_t flags = 0)
{
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    Reader reader(flags, object.GetMemoryLabel(), cacher, 0, bytes.size());
    object.VirtualSerialize(reader);
    return reader.End();
}

// Reads a value from bytes in one block with the given reader; returns the
// position the reader ended at.
template<class Reader, class T>
size_t ReadFromBytes(const std::vector<uint8_t>& bytes, T& value, uint32_t flags = 0)
{
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    Reader reader(flags, kMemTempAlloc, cacher, 0, bytes.size());
    value.Serialize(reader);
    return reader.End();
}
