#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// The start-up pass brings up the common-string table and the instance-ID map.
inline void EnsureSerializeTestEnvironment()
{
    static const bool initialized = [] {
        RunStartupCallbacks();
        return true;
    }();
    (void)initialized;
}

// Collects console output while it lives instead of printing it.
class CapturedMessages
{
public:
    CapturedMessages()
    {
        Lines().clear();
        SetConsolePrintHook(&Capture);
    }
    ~CapturedMessages() { SetConsolePrintHook(nullptr); }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // How many lines hold the text.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos;
        return count;
    }

private:
    static int Capture(int, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        Lines().push_back(buffer);
        return 0;
    }
};

// The bytes a value's Serialize writes.
template <class T>
std::vector<uint8_t> WriteToBytes(T& value, uint32_t flags = 0)
{
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BinaryObjectWriter writer(flags, cache);
    value.Serialize(writer);
    writer.End();
    std::vector<uint8_t> bytes(cache.TotalLength());
    MemoryCacherReadBlocks reader(cache.Blocks(), cache.TotalLength(), cache.BlockSize());
    ReadCacherRange(reader, bytes.data(), 0, bytes.size());
    return bytes;
}

// Reads a value from bytes in one block with the given reader; returns the
// position the reader ended at.
template <class Reader, class T>
size_t ReadFromBytes(const std::vector<uint8_t>& bytes, T& value, uint32_t flags = 0)
{
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    Reader reader(flags, kMemTempAlloc, cacher, 0, bytes.size());
    value.Serialize(reader);
    return reader.End();
}
