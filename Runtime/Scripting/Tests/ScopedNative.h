#pragma once

#include "Runtime/Moxtar/InternalCallRegistry.h"

// Registers a recording native under an internal-call name while it lives and
// puts back the native registered before. A wrapper keeps the function it
// resolved at its first call, so every test of one wrapper registers the same
// recording function.
class ScopedNative
{
public:
    template<class Function>
    ScopedNative(const char* name, Function* function) : m_Name(name), m_Previous(ResolveInternalCall(name))
    {
        RegisterInternalCall(name, reinterpret_cast<const void*>(function));
    }
    ~ScopedNative()
    {
        if (m_Previous != nullptr)
            RegisterInternalCall(m_Name, m_Previous);
    }
    ScopedNative(const ScopedNative&) = delete;
    ScopedNative& operator=(const ScopedNative&) = delete;

private:
    const char* m_Name;
    const void* m_Previous;
};
