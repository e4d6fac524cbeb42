#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

// The property name of the text, registered on first use.
inline FastPropertyName PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}
