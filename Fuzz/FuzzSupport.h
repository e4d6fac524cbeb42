#pragma once

// What the fuzz targets share: the runtime set-up, a reader of the input
// bytes and a small element type with a string, a vector and a reference.
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace FuzzSupport
{
inline int SilenceConsole(int, const char*, va_list)
{
    return 0;
}

// Labels then go to the malloc-backed allocators, where the address sanitizer
// sees every block; the readers' reports of bad input are not printed.
inline void InitializeRuntime()
{
    GetMemoryManager().ThreadInitialize(0);
    RunStartupCallbacks();
    SetConsolePrintHook(&SilenceConsole);
}

// As InitializeRuntime, with a file system whose "mem:/" files the targets
// write their inputs to for readers that open a path.
inline void InitializeRuntimeWithMemoryFiles()
{
    InitializeRuntime();
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
}

// Reads the input front to back; every read is bounded by what remains, and
// what lies past the end reads as zeros.
class InputBytes
{
public:
    InputBytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Empty() const { return m_Position >= m_Size; }
    uint8_t Byte() { return Empty() ? 0 : m_Data[m_Position++]; }
    template<class T>
    T Value()
    {
        T value{};
        const size_t count = std::min(sizeof(T), m_Size - m_Position);
        std::memcpy(&value, m_Data + m_Position, count);
        m_Position += count;
        return value;
    }
    std::string Text(size_t length)
    {
        length = std::min(length, m_Size - m_Position);
        std::string text(reinterpret_cast<const char*>(m_Data + m_Position), length);
        m_Position += length;
        return text;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// The start of each blockSize-byte block of bytes, as a block cacher takes them.
inline std::vector<uint8_t*> SplitIntoBlocks(std::vector<uint8_t>& bytes, size_t blockSize)
{
    std::vector<uint8_t*> blocks;
    for (size_t offset = 0; offset < bytes.size(); offset += blockSize)
        blocks.push_back(bytes.data() + offset);
    return blocks;
}

struct Element
{
    EngineString m_Name;
    Vector3f m_Position;
    PPtr<Object> m_Reference;
    static const char* GetTypeString() { return "Element"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Reference, "m_Reference");
    }
};
} // namespace FuzzSupport
