#pragma once

// Gives the calling thread its temporary allocator / releases it.
// (Placeholder until the memory manager lands.)
void InitializeThreadMemory();
void CleanupThreadMemory();
