#pragma once

#include "Runtime/Core/Hash/CRC32.h"

#include <cstdint>
#include <cstring>

class SoundChannelInstance;

// The record the engine hands the kit as a sound's or channel's user data:
// a tag that names the owner's type, the owner, and the type's name text.
// Callbacks take a record only when its tag is that of the type they expect.
template<class T>
struct SoundUserDataGeneric
{
    uint32_t tag = GetTag();
    T* owner = nullptr;
    const char* typeName = GetUserDataString();

    // The owner's type, as text: each owner type defines its own.
    static const char* GetUserDataString();
    // The CRC-32 of that text, computed once.
    static uint32_t GetTag()
    {
        static const uint32_t tag = [] {
            const char* text = GetUserDataString();
            return CRC32Finish(CRC32Update(CRC32Begin(), text, std::strlen(text)));
        }();
        return tag;
    }
};

template<>
inline const char* SoundUserDataGeneric<SoundChannelInstance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}
