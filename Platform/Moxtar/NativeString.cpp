/*
 * Copies script strings into malloc memory for native callers; the extra byte carries the
 * terminator, and a null string or a failed allocation gives null.
 */
#include "Platform/Moxtar/NativeString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Moxtar
{
char* AllocateNativeString(System::String* string)
{
    if (string == nullptr)
        return nullptr;
    const std::string bytes = ToUTF8(string);
    char* text = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (text != nullptr)
        std::memcpy(text, bytes.c_str(), bytes.size() + 1);
    return text;
}

void FreeNativeString(char* text)
{
    std::free(text);
}
} // namespace Moxtar
