#pragma once

// What every internal call of the scripting API has in common: finding the
// engine object behind a script object, and registering natives by name.

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

#include <initializer_list>

// The engine object behind a script object. A null reference or one whose
// engine object is gone raises NullReferenceException with an empty message.
// No class check: the script side only passes objects of the right class.
template<class T>
T* ScriptingObjectToNativeOrThrow(ScriptObject* object)
{
    Object* native = ScriptObjectCachedPtr(object);
    if (native == nullptr) [[unlikely]]
        RaiseNullReferenceException(object);
    return static_cast<T*>(native);
}

// One internal call: its name without the parameter list, and its native.
struct InternalCallEntry
{
    template<class Function>
    InternalCallEntry(const char* name, Function* function)
        : m_Name(name), m_Function(reinterpret_cast<const void*>(function))
    {
    }

    const char* m_Name;
    const void* m_Function;
};

inline void RegisterInternalCalls(std::initializer_list<InternalCallEntry> calls)
{
    for (const InternalCallEntry& call : calls)
        RegisterInternalCall(call.m_Name, call.m_Function);
}

// The record that a native-record wrapper (Coroutine, AsyncOperation, ...)
// owns: a pointer in its first field after the runtime's header; null when it
// has none.
template<class T>
T*& NativeRecordOf(ScriptObject* wrapper)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + Moxtar::kObjectHeaderSize);
}
