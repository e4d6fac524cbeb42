#pragma once

// The record that describes a capture device. Nothing in the engine fills it;
// its marshalled form is what a native taking it would read.

#include "Platform/Moxtar/NativeString.h"

#include <cstdint>

namespace OrvexEngine
{
struct WebCamDevice
{
    static constexpr int32_t kFrontFacingBit = 1 << 0;

    // The name as a native string made for one call, then the flags.
    struct Marshalled
    {
        char* name;
        int32_t flags;
    };
    Marshalled ToNative() const { return {Moxtar::AllocateNativeString(m_Name), m_Flags}; }
    static void FreeNative(Marshalled& native)
    {
        Moxtar::FreeNativeString(native.name);
        native.name = nullptr;
    }

    System::String* get_name() const { return m_Name; }
    bool get_isFrontFacing() const { return (m_Flags & kFrontFacingBit) != 0; }

    System::String* m_Name;
    int32_t m_Flags;
};
} // namespace OrvexEngine
