#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

// The property name of the text, registered on first use.
inline FastPropertyName PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Leaves the program's other tests an empty registry, as start-up gives them:
// with none, the names they register wait as requests made before start-up
// and take the first numbers of whatever registry comes next.
inline void StartEmptyPropertyNameRegistry()
{
    CleanupPropertyNameRegistry();
    InitializePropertyNameRegistry();
}
