/*
 * Guards one process-wide string with a lock; reads return a copy, so no caller holds a reference
 * into it.
 */
#include "Runtime/Core/Input/SystemCopyBuffer.h"

#include "Runtime/Core/Threads/Mutex.h"

namespace
{
Mutex gCopyBufferLock;

EngineString& CopyBuffer()
{
    static EngineString text;
    return text;
}
} // namespace

EngineString GetSystemCopyBuffer()
{
    MutexLock lock(gCopyBufferLock);
    return CopyBuffer();
}

void SetSystemCopyBuffer(const char* text)
{
    MutexLock lock(gCopyBufferLock);
    CopyBuffer() = text ? text : "";
}
