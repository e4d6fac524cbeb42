#pragma once

// The wrapper side of an internal call: script members that the engine
// implements call their native through a slot that is empty until the first
// call resolves it by the call's full name, parameter list included.

#include "Runtime/Moxtar/InternalCallRegistry.h"

#include <algorithm>
#include <cstddef>

namespace OrvexEngine
{
template<size_t N>
struct InternalCallName
{
    constexpr InternalCallName(const char (&text)[N]) { std::copy_n(text, N, m_Text); }
    char m_Text[N];
};

// One slot per internal-call name, shared by every member that calls it,
// whatever signature the member declares. Two threads that fill it at once
// store the same function.
template<InternalCallName Name>
const void*& InternalCallSlot()
{
    static const void* s_Slot = nullptr;
    return s_Slot;
}

template<InternalCallName Name, class Signature>
Signature* InternalCall()
{
    const void*& slot = InternalCallSlot<Name>();
    if (slot == nullptr) [[unlikely]]
        slot = ResolveRequiredInternalCall(Name.m_Text);
    return reinterpret_cast<Signature*>(const_cast<void*>(slot));
}
} // namespace OrvexEngine
