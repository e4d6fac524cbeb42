#pragma once

#include "Runtime/Core/Containers/EngineString.h"

// The process-wide clipboard text of the immediate-mode GUI.
EngineString GetSystemCopyBuffer();
void SetSystemCopyBuffer(const char* text);
