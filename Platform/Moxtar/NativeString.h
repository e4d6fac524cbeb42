#pragma once

// Native character strings that a record's marshalled form hands to native
// code for one call.

#include "Platform/Moxtar/String.h"

namespace Moxtar
{
// The string as a NUL-terminated UTF-8 native allocation; FreeNativeString
// releases it after the call. Null gives null.
char* AllocateNativeString(System::String* string);
void FreeNativeString(char* text);
} // namespace Moxtar
