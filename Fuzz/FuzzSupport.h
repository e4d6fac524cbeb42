#pragma once

// What the reader fuzz targets share: the runtime set-up and a small element
// type with a string, a vector and a reference.
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cstdarg>
#include <cstdint>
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
