#include "Runtime/Core/Memory/MemoryManager.h"

void InitializeThreadMemory() {}
void CleanupThreadMemory() {}
