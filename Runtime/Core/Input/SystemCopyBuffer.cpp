#include "Runtime/Core/Input/SystemCopyBuffer.h"

#include "Runtime/Core/Threads/Mutex.h"

namespace
{
Mutex g_CopyBufferLock;

EngineString& CopyBuffer()
{
    static EngineString text;
    return text;
}
} // namespace

EngineString GetSystemCopyBuffer()
{
    MutexLock lock(g_CopyBufferLock);
    return CopyBuffer();
}

void SetSystemCopyBuffer(const char* text)
{
    MutexLock lock(g_CopyBufferLock);
    CopyBuffer() = text ? text : "";
}
